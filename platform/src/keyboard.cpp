#include "platform/keyboard.h"

#include <cstdlib>

namespace platform {

bool isTypeable(char32_t c) {
    switch (c) {
        case U'\r':
        case U'\n':
        case U'\t':
        case U'\b':
        case U'\x1B':
            return true;
        default:
            break;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return false;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c <= 0x10FFFF;
}

bool RecordingKeySink::typeCharacter(char32_t c, const MayGoOn&, std::string* refusal) {
    if (!isTypeable(c))
        return false;
    {
        std::lock_guard lock(mutex_);
        if (refused_.find(c) != std::u32string::npos) {
            if (refusal)
                *refusal = refusedWhy_;
            return false;
        }
        keys_.push_back({false, c});
    }
    changed_.notify_all();
    return true;
}

void RecordingKeySink::refuse(std::u32string characters, std::string reason) {
    std::lock_guard lock(mutex_);
    refused_ = std::move(characters);
    refusedWhy_ = std::move(reason);
}

bool RecordingKeySink::typeEnter(const MayGoOn&, std::string* refusal) {
    {
        std::lock_guard lock(mutex_);
        if (refused_.find(U'\n') != std::u32string::npos) {
            if (refusal)
                *refusal = refusedWhy_;
            return false;
        }
        keys_.push_back({true, 0});
    }
    changed_.notify_all();
    return true;
}

std::vector<RecordingKeySink::Key> RecordingKeySink::keys() const {
    std::lock_guard lock(mutex_);
    return keys_;
}

std::u32string RecordingKeySink::text() const {
    std::lock_guard lock(mutex_);
    std::u32string out;
    for (const auto& key : keys_)
        out.push_back(key.enter ? U'\n' : key.ch);
    return out;
}

std::size_t RecordingKeySink::count() const {
    std::lock_guard lock(mutex_);
    return keys_.size();
}

void RecordingKeySink::clear() {
    std::lock_guard lock(mutex_);
    keys_.clear();
}

bool RecordingKeySink::waitForCount(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return keys_.size() >= n; });
}

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

constexpr char kReadme[] = "see \"Typing on Wayland\" in the README";

}  // namespace

Session Session::fromEnvironment() {
    Session session;
    session.display = environment("DISPLAY");
    session.waylandDisplay = environment("WAYLAND_DISPLAY");
    session.sessionType = environment("XDG_SESSION_TYPE");
    return session;
}

bool Session::wayland() const {
    return !waylandDisplay.empty() || sessionType == "wayland";
}

KeySinkMakers realKeySinkMakers() {
    return {
        [](const std::string& display, std::string* error) {
            return makeXTestKeySink(display.c_str(), error);
        },
        [](const std::string& device, std::string* error) {
            return makeUinputKeySink(device, error);
        },
    };
}

KeySinkChoice chooseKeySink(const Session& session, const KeySinkMakers& makers) {
    KeySinkChoice choice;
    std::string xtestWhy;
    std::string uinputWhy;
    const auto tryXTest = [&] {
        if (session.display.empty())
            return false;
        choice.sink = makers.xtest(session.display, &xtestWhy);
        choice.road = choice.sink ? KeyRoad::XTest : KeyRoad::NoRoad;
        return choice.sink != nullptr;
    };
    const auto tryUinput = [&] {
        choice.sink = makers.uinput(session.uinputDevice, &uinputWhy);
        choice.road = choice.sink ? KeyRoad::Uinput : KeyRoad::NoRoad;
        return choice.sink != nullptr;
    };

    if (session.wayland()) {
        // XTest reaches only the windows of X programs (XWayland); uinput
        // reaches every window.
        if (tryUinput())
            return choice;
        if (tryXTest()) {
            choice.notice = "This is a Wayland session, and " + uinputWhy +
                            ", so Pelloran types through XWayland: only windows of X programs "
                            "get the keys; native Wayland windows get none. To type into every "
                            "window, give your user " +
                            session.uinputDevice + " through a udev rule for a group of its own (" +
                            kReadme +
                            "), log out and in again (a new group reaches your programs only "
                            "from a new login), and start Pelloran again.";
            return choice;
        }
        choice.error =
            "No way to type keystrokes in this Wayland session: Pelloran types "
            "through " +
            session.uinputDevice + ", and " + uinputWhy + " (" + kReadme + "); ";
        choice.error += session.display.empty()
                            ? "nor is there an XWayland display ($DISPLAY is not set) to type "
                              "into X programs."
                            : "nor can it type into X programs on XWayland: " + xtestWhy + ".";
        return choice;
    }
    if (!session.display.empty()) {
        if (tryXTest() || tryUinput())
            return choice;
        choice.error =
            "No way to type keystrokes on this X display: " + xtestWhy + "; and " + uinputWhy + ".";
        return choice;
    }
    if (tryUinput())
        return choice;
    choice.error =
        "No way to type keystrokes here: there is no display ($DISPLAY and "
        "$WAYLAND_DISPLAY are not set), and " +
        uinputWhy + ".";
    return choice;
}

}  // namespace platform

#include "platform/keyboard.h"

#include <unistd.h>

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

bool RecordingKeySink::typeCharacter(char32_t c) {
    if (!isTypeable(c))
        return false;
    {
        std::lock_guard lock(mutex_);
        keys_.push_back({false, c});
    }
    changed_.notify_all();
    return true;
}

bool RecordingKeySink::typeEnter() {
    {
        std::lock_guard lock(mutex_);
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

std::unique_ptr<KeySink> makeKeySink(std::string* error) {
    std::string reasons;
    std::string why;
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        if (auto sink = makeXTestKeySink(display, &why))
            return sink;
        reasons += why;
    } else {
        reasons += "no X display ($DISPLAY is not set)";
    }
    if (access("/dev/uinput", W_OK) == 0) {
        if (auto sink = makeUinputKeySink("/dev/uinput", &why))
            return sink;
        reasons += "; " + why;
    } else {
        reasons += "; /dev/uinput is not writable";
    }
    if (error)
        *error = reasons;
    return nullptr;
}

}  // namespace platform

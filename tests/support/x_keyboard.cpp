/*
 * Wraps an Xlib connection to one display, opened by open and closed by the destructor, so that a
 * live XKeyboard always has a live display. Layouts are loaded by running setxkbmap against the
 * display name kept in State. Locks, latches, the level-five modifier and spare keycodes are read
 * and changed through XKB calls on that connection. useSpareKeycodes calls spareKeycodes to check
 * what the server actually kept.
 */
#include "x_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "child_process.h"

namespace fennick::test {

struct XKeyboard::State {
    Display* display = nullptr;
    std::string name;
};

std::ostream& operator<<(std::ostream& out, const KeyboardLocks& locks) {
    // The group prints 1-based, so locked group 0 shows as "group 1".
    return out << "locked modifiers " << std::hex << locks.mods << std::dec << ", group "
               << locks.group + 1;
}

std::unique_ptr<XKeyboard> XKeyboard::open(const std::string& display) {
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(display.c_str());
    if (!state->display)
        return nullptr;
    state->name = display;
    return std::unique_ptr<XKeyboard>(new XKeyboard(std::move(state)));
}

XKeyboard::XKeyboard(std::unique_ptr<State> state) : state_(std::move(state)) {}

XKeyboard::~XKeyboard() {
    XCloseDisplay(state_->display);
}

bool XKeyboard::load(const std::string& layout, const std::string& variant, std::string* why) {
    std::vector<std::string> argv{"setxkbmap", "-display", state_->name, "-layout", layout};
    if (!variant.empty()) {
        argv.push_back("-variant");
        argv.push_back(variant);
    }
    // Used only in messages; for layout "de" with an empty variant it reads "setxkbmap -layout
    // de".
    const std::string what =
        "setxkbmap -layout " + layout + (variant.empty() ? "" : " -variant ") + variant;
    const auto setxkbmap = ChildProcess::start(argv);
    if (!setxkbmap) {
        if (why)
            *why = "setxkbmap (x11-xkb-utils) cannot be started";
        return false;
    }
    // It ends within moments; one that hangs fails instead.
    const bool ended = waitUntil([&] { return !setxkbmap->running(); }, std::chrono::seconds(20));
    // A setxkbmap still running after 20 s is terminated, and the reason then says "did not end"
    // rather than giving its status.
    const int status = ended ? setxkbmap->wait() : setxkbmap->terminate();
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (why)
            *why = what + (ended ? " failed: status " + std::to_string(status) : " did not end");
        return false;
    }
    return true;
}

void XKeyboard::lock(const KeyboardLocks& locks) {
    // The mask 0xFF covers all eight real modifiers, so every one that is not in locks.mods is
    // unlocked.
    XkbLockModifiers(state_->display, XkbUseCoreKbd, 0xFF, locks.mods);
    XkbLockGroup(state_->display, XkbUseCoreKbd, static_cast<unsigned int>(locks.group));
    // Waits for the server to apply both changes before returning, so a following locks() sees
    // them.
    XSync(state_->display, False);
}

KeyboardLocks XKeyboard::locks() const {
    XkbStateRec state{};
    XkbGetState(state_->display, XkbUseCoreKbd, &state);
    return {state.locked_mods, state.locked_group};
}

bool XKeyboard::latchesClear() const {
    XkbStateRec state{};
    XkbGetState(state_->display, XkbUseCoreKbd, &state);
    return state.latched_mods == 0 && state.latched_group == 0;
}

// Compares the atom name of each virtual modifier with "LevelFive" and maps a match to real
// modifiers; if it is bound to Mod3, the result is Mod3Mask (0x20).
unsigned int XKeyboard::levelFive() const {
    XkbDescPtr keyboard = XkbGetMap(state_->display, XkbVirtualModsMask, XkbUseCoreKbd);
    unsigned int mask = 0;
    if (keyboard && XkbGetNames(state_->display, XkbVirtualModNamesMask, keyboard) == Success) {
        for (int i = 0; i < XkbNumVirtualMods; ++i) {
            const Atom name = keyboard->names->vmods[i];
            char* text = name != None ? XGetAtomName(state_->display, name) : nullptr;
            if (text && std::string(text) == "LevelFive")
                XkbVirtualModsToReal(keyboard, 1u << i, &mask);
            if (text)
                XFree(text);
        }
    }
    if (keyboard)
        XkbFreeKeyboard(keyboard, 0, True);
    return mask;
}

int XKeyboard::spareKeycodes() const {
    XkbDescPtr keyboard = XkbGetMap(state_->display, XkbKeySymsMask, XkbUseCoreKbd);
    if (!keyboard)
        return 0;
    int spare = 0;
    for (int kc = keyboard->min_key_code; kc <= keyboard->max_key_code; ++kc) {
        // A keycode with no groups has no symbols at all.
        if (XkbKeyNumGroups(keyboard, kc) == 0)
            ++spare;
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return spare;
}

bool XKeyboard::useSpareKeycodes(int leave) {
    XkbDescPtr keyboard = XkbGetMap(state_->display, XkbKeySymsMask, XkbUseCoreKbd);
    if (!keyboard)
        return false;
    std::vector<KeyCode> spare;
    for (int kc = keyboard->min_key_code; kc <= keyboard->max_key_code; ++kc) {
        if (XkbKeyNumGroups(keyboard, kc) == 0)
            spare.push_back(static_cast<KeyCode>(kc));
    }
    XkbFreeKeyboard(keyboard, 0, True);
    // Written as i + leave < size so that nothing underflows when leave exceeds the spare count.
    // With 10 spare and leave 3, keycodes 0 to 6 of the list get symbols and 3 stay spare.
    for (std::size_t i = 0; i + static_cast<std::size_t>(leave) < spare.size(); ++i) {
        // Keysyms of the form 0x01000000 plus a code point stand for that Unicode character, so
        // these are U+E000, U+E001, and so on, one distinct symbol per keycode.
        KeySym symbol = 0x100E000 + i;
        XChangeKeyboardMapping(state_->display, spare[i], 1, &symbol, 1);
    }
    XSync(state_->display, False);
    // A refused mapping leaves more keycodes spare than expected; when leave is at least the spare
    // count, the expected count is the whole spare count.
    return spareKeycodes() == std::min<int>(leave, static_cast<int>(spare.size()));
}

}  // namespace fennick::test

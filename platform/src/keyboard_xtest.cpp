// XTest keystroke injection.
#include "platform/keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <list>
#include <map>
#include <mutex>

namespace platform {

namespace {

// The keysym of a character: Latin-1 characters have their own value,
// everything else the Unicode keysym range.
KeySym keysymFor(char32_t c) {
    switch (c) {
        case U'\r':
        case U'\n':
            return XK_Return;
        case U'\t':
            return XK_Tab;
        case U'\b':
            return XK_BackSpace;
        case U'\x1B':
            return XK_Escape;
        default:
            break;
    }
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
        return c;
    return 0x01000000 | c;
}

// Holds the X server for this connection alone while it lives: the layout
// cannot change between the moment a key is chosen from it and the moment
// the key is pressed.
class ServerGrab {
public:
    explicit ServerGrab(Display* display) : display_(display) { XGrabServer(display_); }
    ~ServerGrab() {
        XUngrabServer(display_);
        XSync(display_, False);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* display_;
};

// A key that types a keysym: the keycode, and whether Shift goes with it.
struct Key {
    KeyCode code = 0;
    bool shifted = false;
};

class XTestKeySink final : public KeySink {
public:
    explicit XTestKeySink(Display* display) : display_(display) {
        // Told of every change of the keyboard's map (a layout loaded, a
        // keycode remapped, a new keyboard), so that it is read again then.
        const unsigned int changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(display_, XkbUseCoreKbd, changes, changes);
    }

    ~XTestKeySink() override {
        {
            // Give the spare keycodes back as they were, without symbols:
            // those that still hold what they were lent (a layout loaded
            // since has taken the others back).
            const ServerGrab grab(display_);
            if (loadKeyboard()) {
                KeySym none[2] = {NoSymbol, NoSymbol};
                for (const auto& [keycode, keysym] : borrowed_)
                    XChangeKeyboardMapping(display_, keycode, 2, none, 1);
            }
        }
        if (keyboard_)
            XkbFreeKeyboard(keyboard_, 0, True);
        XCloseDisplay(display_);
    }

    XTestKeySink(const XTestKeySink&) = delete;
    XTestKeySink& operator=(const XTestKeySink&) = delete;

    bool typeCharacter(char32_t c) override {
        if (!isTypeable(c))
            return false;
        std::lock_guard lock(mutex_);
        const ServerGrab grab(display_);
        // The layout, or the group of a layout with several, may have changed
        // since the last key: the keys are looked up in what holds now.
        if (!loadKeyboard())
            return false;
        const KeySym keysym = keysymFor(c);
        Key key;
        if (!findKey(keysym, key)) {
            key.code = borrowKeycode(keysym);
            if (key.code == 0)
                return false;
        }
        press(key);
        return true;
    }

    bool typeEnter() override {
        std::lock_guard lock(mutex_);
        const ServerGrab grab(display_);
        Key key;
        if (!loadKeyboard() || !findKey(XK_Return, key))
            return false;
        press(key);
        return true;
    }

private:
    // Reads the keyboard's state, and its map again when it has changed.
    bool loadKeyboard() {
        // A round trip: every notice of a change the server made before it
        // has come by its end.
        XkbStateRec state{};
        if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success)
            return false;
        group_ = state.group;
        bool changed = keyboard_ == nullptr;
        // The connection takes no other events than those notices (and the
        // core keymap notice, which no client can refuse).
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            changed = true;
        }
        if (changed)
            loadMap();
        return keyboard_ != nullptr;
    }

    // Reads the keyboard's map. Borrowed keycodes that no longer hold what
    // they were lent (a new layout was loaded over them) are no longer ours:
    // they are forgotten, never reused or cleared.
    void loadMap() {
        if (keyboard_)
            XkbFreeKeyboard(keyboard_, 0, True);
        keyboard_ = XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        if (!keyboard_)
            return;
        for (auto it = borrowed_.begin(); it != borrowed_.end();) {
            if (holdsOnly(it->first, it->second)) {
                ++it;
            } else {
                recent_.remove(it->first);
                it = borrowed_.erase(it);
            }
        }
        shift_ = 0;
        for (const KeySym shift : {XK_Shift_L, XK_Shift_R}) {
            for (int kc = keyboard_->min_key_code; shift_ == 0 && kc <= keyboard_->max_key_code;
                 ++kc) {
                if (XkbKeyNumGroups(keyboard_, kc) > 0 &&
                    XkbKeySymEntry(keyboard_, kc, 0, 0) == shift)
                    shift_ = static_cast<KeyCode>(kc);
            }
        }
    }

    // Whether every symbol of the keycode is `keysym` (a keycode lent to it).
    bool holdsOnly(KeyCode keycode, KeySym keysym) const {
        const int count = XkbKeyNumSyms(keyboard_, keycode);
        const KeySym* syms = XkbKeySymsPtr(keyboard_, keycode);
        return count > 0 && std::all_of(syms, syms + count, [&](KeySym s) { return s == keysym; });
    }

    // A key that gives the keysym in the keyboard's current group, unshifted
    // or with Shift, as the server and the receiving window translate it.
    bool findKey(KeySym keysym, Key& key) const {
        for (int kc = keyboard_->min_key_code; kc <= keyboard_->max_key_code; ++kc) {
            for (const bool shifted : {false, true}) {
                if (shifted && shift_ == 0)
                    continue;
                const unsigned int state = XkbBuildCoreState(shifted ? ShiftMask : 0, group_);
                unsigned int consumed = 0;
                KeySym got = NoSymbol;
                if (XkbTranslateKeyCode(keyboard_, static_cast<KeyCode>(kc), state, &consumed,
                                        &got) &&
                    got == keysym) {
                    key = {static_cast<KeyCode>(kc), shifted};
                    return true;
                }
            }
        }
        return false;
    }

    // Maps a spare keycode (one without symbols) to the keysym, reusing the
    // least recently mapped one when all are taken. 0 when the keymap has no
    // spare keycode.
    KeyCode borrowKeycode(KeySym keysym) {
        for (auto it = recent_.begin(); it != recent_.end(); ++it) {
            if (borrowed_[*it] == keysym) {
                recent_.splice(recent_.end(), recent_, it);
                return recent_.back();
            }
        }
        KeyCode keycode = 0;
        for (int kc = keyboard_->min_key_code; keycode == 0 && kc <= keyboard_->max_key_code;
             ++kc) {
            if (XkbKeyNumGroups(keyboard_, kc) == 0)
                keycode = static_cast<KeyCode>(kc);
        }
        if (keycode == 0 && !recent_.empty()) {
            keycode = recent_.front();
            recent_.pop_front();
        }
        if (keycode == 0)
            return 0;
        KeySym both[2] = {keysym, keysym};
        XChangeKeyboardMapping(display_, keycode, 2, both, 1);
        borrowed_[keycode] = keysym;
        recent_.push_back(keycode);
        return keycode;
    }

    void press(const Key& key) {
        const bool shifted = key.shifted && shift_ != 0;
        if (shifted)
            XTestFakeKeyEvent(display_, shift_, True, CurrentTime);
        XTestFakeKeyEvent(display_, key.code, True, CurrentTime);
        XTestFakeKeyEvent(display_, key.code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display_, shift_, False, CurrentTime);
    }

    std::mutex mutex_;
    Display* display_;
    XkbDescPtr keyboard_ = nullptr;  // the map as last read
    int group_ = 0;                  // the keyboard's group as last read
    KeyCode shift_ = 0;
    std::map<KeyCode, KeySym> borrowed_;  // spare keycode -> keysym mapped now
    std::list<KeyCode> recent_;           // borrowed keycodes, least recent first
};

}  // namespace

std::unique_ptr<KeySink> makeXTestKeySink(const char* displayName, std::string* error) {
    Display* display = XOpenDisplay(displayName);
    if (!display) {
        if (error)
            *error = std::string("cannot open X display ") + (displayName ? displayName : "");
        return nullptr;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        if (error)
            *error = "the X display has no XTest extension";
        return nullptr;
    }
    // The keys are chosen by the keyboard extension's map and state, which
    // hold the layout and its current group.
    int opcode = 0;
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        if (error)
            *error = "the X display has no XKEYBOARD extension";
        return nullptr;
    }
    return std::make_unique<XTestKeySink>(display);
}

}  // namespace platform

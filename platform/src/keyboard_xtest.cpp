// XTest keystroke injection.
#include "platform/keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

class XTestKeySink final : public KeySink {
public:
    explicit XTestKeySink(Display* display) : display_(display) {
        XDisplayKeycodes(display_, &minKeycode_, &maxKeycode_);
        shift_ = XKeysymToKeycode(display_, XK_Shift_L);
        loadMapping();
    }

    ~XTestKeySink() override {
        // Give the spare keycodes back as they were: without symbols.
        KeySym none[2] = {NoSymbol, NoSymbol};
        for (const auto& [keycode, keysym] : borrowed_) {
            XChangeKeyboardMapping(display_, keycode, 2, none, 1);
        }
        XSync(display_, False);
        XFree(mapping_);
        XCloseDisplay(display_);
    }

    XTestKeySink(const XTestKeySink&) = delete;
    XTestKeySink& operator=(const XTestKeySink&) = delete;

    bool typeCharacter(char32_t c) override {
        if (!isTypeable(c))
            return false;
        std::lock_guard lock(mutex_);
        // The layout may have changed since the last key (a layout switch).
        loadMapping();
        const KeySym keysym = keysymFor(c);
        KeyCode keycode = 0;
        bool shifted = false;
        if (!findKey(keysym, keycode, shifted)) {
            keycode = borrowKeycode(keysym);
            if (keycode == 0)
                return false;
        }
        press(keycode, shifted);
        return true;
    }

    bool typeEnter() override {
        std::lock_guard lock(mutex_);
        KeyCode keycode = 0;
        bool shifted = false;
        if (!findKey(XK_Return, keycode, shifted))
            return false;
        press(keycode, false);
        return true;
    }

private:
    void loadMapping() {
        if (mapping_)
            XFree(mapping_);
        mapping_ = XGetKeyboardMapping(display_, static_cast<KeyCode>(minKeycode_),
                                       maxKeycode_ - minKeycode_ + 1, &symsPerCode_);
        spares_.clear();
        for (int kc = minKeycode_; kc <= maxKeycode_; ++kc) {
            bool empty = true;
            for (int i = 0; i < symsPerCode_; ++i)
                empty = empty && symbol(kc, i) == NoSymbol;
            if (empty || borrowed_.count(static_cast<KeyCode>(kc))) {
                spares_.push_back(static_cast<KeyCode>(kc));
            }
        }
    }

    KeySym symbol(int keycode, int index) const {
        if (!mapping_ || index >= symsPerCode_)
            return NoSymbol;
        return mapping_[(keycode - minKeycode_) * symsPerCode_ + index];
    }

    // A key of the first group that gives the keysym unshifted or with Shift.
    bool findKey(KeySym keysym, KeyCode& keycode, bool& shifted) const {
        for (int kc = minKeycode_; kc <= maxKeycode_; ++kc) {
            KeySym plain = symbol(kc, 0);
            KeySym shift = symbol(kc, 1);
            if (shift == NoSymbol && plain != NoSymbol) {
                // A single symbol stands for both levels, in its lower and
                // upper case.
                KeySym lower = 0;
                KeySym upper = 0;
                XConvertCase(plain, &lower, &upper);
                plain = lower;
                shift = upper;
            }
            if (plain == keysym || shift == keysym) {
                keycode = static_cast<KeyCode>(kc);
                shifted = plain != keysym;
                if (shifted && shift_ == 0)
                    continue;
                return true;
            }
        }
        return false;
    }

    // Maps a spare keycode to the keysym, reusing the least recently mapped
    // one when all are taken. 0 when the keymap has no spare keycode.
    KeyCode borrowKeycode(KeySym keysym) {
        for (auto it = recent_.begin(); it != recent_.end(); ++it) {
            if (borrowed_[*it] == keysym) {
                recent_.splice(recent_.end(), recent_, it);
                return recent_.back();
            }
        }
        KeyCode keycode = 0;
        if (borrowed_.size() < spares_.size()) {
            for (const KeyCode kc : spares_) {
                if (!borrowed_.count(kc)) {
                    keycode = kc;
                    break;
                }
            }
        } else if (!recent_.empty()) {
            keycode = recent_.front();
            recent_.pop_front();
        }
        if (keycode == 0)
            return 0;
        KeySym both[2] = {keysym, keysym};
        XChangeKeyboardMapping(display_, keycode, 2, both, 1);
        XSync(display_, False);
        borrowed_[keycode] = keysym;
        recent_.push_back(keycode);
        return keycode;
    }

    void press(KeyCode keycode, bool shifted) {
        if (shifted)
            XTestFakeKeyEvent(display_, shift_, True, CurrentTime);
        XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display_, shift_, False, CurrentTime);
        XSync(display_, False);
    }

    std::mutex mutex_;
    Display* display_;
    int minKeycode_ = 8;
    int maxKeycode_ = 255;
    int symsPerCode_ = 0;
    KeySym* mapping_ = nullptr;
    KeyCode shift_ = 0;
    std::vector<KeyCode> spares_;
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
    return std::make_unique<XTestKeySink>(display);
}

}  // namespace platform

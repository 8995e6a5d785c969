#pragma once
// The keyboard of an X display as its user sets it: the layout, loaded with
// setxkbmap (x11-xkb-utils), and the locks (modifiers and group).

#include <memory>
#include <ostream>
#include <string>

namespace fennick::test {

// Locked modifiers (X modifier masks) and the locked group (0: the first).
struct KeyboardLocks {
    unsigned int mods = 0;
    int group = 0;
    bool operator==(const KeyboardLocks&) const = default;
};

std::ostream& operator<<(std::ostream& out, const KeyboardLocks& locks);

class XKeyboard {
public:
    // A connection of its own to `display`; null when it cannot be opened.
    static std::unique_ptr<XKeyboard> open(const std::string& display);
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    // Loads a layout: setxkbmap's -layout (one, or a list of groups) and,
    // where not empty, -variant. False, with the reason, where setxkbmap
    // cannot be started, fails or does not end within 20 s.
    bool load(const std::string& layout, const std::string& variant, std::string* why);
    // Locks exactly these modifiers and this group, as the lock keys do.
    void lock(const KeyboardLocks& locks);
    KeyboardLocks locks() const;
    // Whether no modifier and no group is latched: a latch left behind would
    // change the user's next key.
    bool latchesClear() const;
    // The real modifiers of the layout's level-5 modifier; 0 without one.
    unsigned int levelFive() const;
    // Keycodes without symbols, which a program may lend to characters.
    int spareKeycodes() const;
    // Gives every spare keycode but `leave` of them a symbol of its own (of
    // the Unicode private use area, which no test types), as a keymap that
    // uses almost every keycode has them. False where the server refuses.
    bool useSpareKeycodes(int leave);

private:
    struct State;
    explicit XKeyboard(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace fennick::test

#pragma once
// A small X window of a test that takes the keyboard focus and turns the key
// presses it receives back into characters; and a keyboard that presses keys
// on a display as a user would.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace fennick::test {

class KeyWindow {
public:
    // Opens its own connection to the display, maps a window and gives it the
    // focus. Null, with the reason, when that fails.
    static std::unique_ptr<KeyWindow> open(const std::string& display, std::string* why);
    ~KeyWindow();
    KeyWindow(const KeyWindow&) = delete;
    KeyWindow& operator=(const KeyWindow&) = delete;

    // Characters of the key presses received so far (Return as '\n'), once at
    // least `count` of them have come or the limit has passed.
    std::u32string collect(std::size_t count, std::chrono::milliseconds limit);
    // Characters of every key press the X server has handled so far, without
    // waiting for more: for a test that knows the typing side is done.
    std::u32string typed();
    // The window.
    unsigned long window() const;

private:
    struct State;
    explicit KeyWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Presses keys through XTest, so that the window with the keyboard focus
// gets them as it gets a user's: the modifiers go down first and come up
// last.
class KeyPresser {
public:
    // Opens its own connection to the display. Null, with the reason, when
    // that or the XTest extension fails.
    static std::unique_ptr<KeyPresser> open(const std::string& display, std::string* why);
    ~KeyPresser();
    KeyPresser(const KeyPresser&) = delete;
    KeyPresser& operator=(const KeyPresser&) = delete;

    // `key` and `modifiers` are X key symbols (XK_Return, XK_Control_L).
    // False when the keyboard has no key for one of them.
    bool press(unsigned long key, const std::vector<unsigned long>& modifiers = {});
    // The keycode press() presses for `key`; 0 where the keyboard has none.
    unsigned int keycode(unsigned long key) const;

private:
    struct State;
    explicit KeyPresser(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace fennick::test

#pragma once
// A small X window of a test that takes the keyboard focus and turns the key
// presses it receives back into characters.

#include <chrono>
#include <memory>
#include <string>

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

private:
    struct State;
    explicit KeyWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace fennick::test

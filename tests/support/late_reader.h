#pragma once
// A window of its own process (tests/support/late_reader_main.cpp) that
// reads its key events late, as a terminal on a loaded machine does, and
// looks each key up only when it reads it: a key whose keycode was mapped to
// another character in between reads as that character.

#include <chrono>
#include <memory>
#include <string>

#include "child_process.h"

namespace fennick::test {

class LateReader {
public:
    // Starts the reader on `display`, sleeping `lateness` before it reads each
    // key press; returns once its window has the keyboard focus. Null, with
    // the reason, when it does not get there within 20 s.
    static std::unique_ptr<LateReader> start(const std::string& display,
                                             std::chrono::microseconds lateness, std::string* why);
    ~LateReader();
    LateReader(const LateReader&) = delete;
    LateReader& operator=(const LateReader&) = delete;

    // The characters it has read (UTF-8, Return as "\n"), once the text
    // holds at least `bytes` bytes or nothing more came for `silence`.
    std::string collect(std::size_t bytes, std::chrono::milliseconds silence);
    // Its window.
    unsigned long window() const { return window_; }

private:
    LateReader() = default;
    std::unique_ptr<ChildProcess> process_;
    int output_ = -1;
    std::string text_;
    unsigned long window_ = 0;
};

}  // namespace fennick::test

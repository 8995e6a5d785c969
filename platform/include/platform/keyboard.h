#pragma once
// Keystroke injection: characters typed into whatever window has the
// keyboard focus. Three sinks: XTest on an X display, a uinput virtual
// keyboard where /dev/uinput is writable, and a recording sink for tests.
// Every sink is safe to call from several threads; each key is typed whole.

#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class KeySink {
public:
    virtual ~KeySink() = default;

    // Types one character (key down, key up). Returns false, typing nothing,
    // when the sink has no way to type it. Control characters other than
    // CR and LF (Return), HT (Tab), BS (BackSpace) and ESC (Escape) are never
    // typed.
    virtual bool typeCharacter(char32_t c) = 0;

    // Types the Return key, down then up.
    virtual bool typeEnter() = 0;
};

// True for the characters any sink may type: printable characters (not
// C0/C1 controls, surrogates or values above U+10FFFF) and the four keys above.
bool isTypeable(char32_t c);

// Records what would have been typed.
class RecordingKeySink final : public KeySink {
public:
    struct Key {
        bool enter = false;  // typeEnter(), else typeCharacter(ch)
        char32_t ch = 0;
        bool operator==(const Key&) const = default;
    };

    bool typeCharacter(char32_t c) override;
    bool typeEnter() override;

    std::vector<Key> keys() const;
    // The characters typed, with "\n" for each typeEnter().
    std::u32string text() const;
    std::size_t count() const;
    void clear();

    // Waits (real time, for tests that type from another thread) until at
    // least n keys have been recorded; false when the limit passes first.
    bool waitForCount(std::size_t n, std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Key> keys_;
};

// XTest on an X display (null: $DISPLAY). Every key is looked up in the
// layout, and the layout's group, in force when it is typed, so the layout
// may change at any time. A character that has no key there is typed
// through a spare keycode that is mapped to it for the moment; spare
// keycodes are given back when the sink is destroyed, those a layout loaded
// since has not taken back. Returns null, with the reason in *error, when
// the display or its XTest or XKEYBOARD extension is not there.
std::unique_ptr<KeySink> makeXTestKeySink(const char* display, std::string* error);

// A virtual keyboard through /dev/uinput (or `device`). It presses keys of a
// US layout, so it types ASCII characters and the four control keys; other
// characters are refused. The desktop reads the keys through its own layout,
// which this sink cannot see: the characters are right where that is US. Returns null, with the reason, when the device
// cannot be opened or set up. Waits on the clock for the desktop to take up
// the new device.
std::unique_ptr<KeySink> makeUinputKeySink(const std::string& device, std::string* error,
                                           Clock& clock = steadyClock());

// The US-layout key of an ASCII character for the uinput sink: a Linux
// input key code and whether Shift is held; code 0 when there is none.
struct UinputKey {
    int code = 0;
    bool shift = false;
};
UinputKey uinputKeyFor(char32_t c);

// The sink for this session: XTest when an X display answers, else uinput
// when /dev/uinput is writable; null, with the reasons, when neither works.
std::unique_ptr<KeySink> makeKeySink(std::string* error);

}  // namespace platform

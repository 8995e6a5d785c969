#pragma once
// Keystroke injection: characters typed into whatever window has the
// keyboard focus. Three sinks: XTest on an X display, a uinput virtual
// keyboard where /dev/uinput is writable, and a recording sink for tests.
// Every sink is safe to call from several threads; each key is typed whole.

#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Whether the caller may still type. A sink that has to wait before it can
// type a key asks it all along the wait: once it no longer holds, the sink
// stops waiting at once and types nothing. Empty: the caller may always type.
using MayGoOn = std::function<bool()>;

// How a sink's road to the windows stands where it can be lost and found
// again (an X display that went away, and answers again), counted since
// the sink was made. While it is lost every key is refused at once, with
// `lost` as the reason.
struct RoadState {
    std::uint64_t losses = 0;     // times the road was lost
    std::uint64_t returns = 0;    // times it was found again
    std::uint64_t scansLost = 0;  // scans with keys refused while it was lost (as scansToNoWindow)
    std::string road;             // what it is, for the user: "the X display :1"
    std::string lost;             // the last loss, as keys are refused for it
    bool lostNow() const { return losses > returns; }
};

class KeySink {
public:
    virtual ~KeySink() = default;

    // Types one character (key down, key up). Returns false, typing nothing,
    // when the sink has no way to type it, or when `mayGoOn` stopped holding
    // while it waited to type it. Control characters other than CR and LF
    // (Return), HT (Tab), BS (BackSpace) and ESC (Escape) are never typed.
    // Where it has no way to type it (no key, a key the layer below refused,
    // a device or display gone) and `refusal` is not null, *refusal says why,
    // in words for the user ("the X server refused to lend it a spare
    // keycode: BadValue ..."); it is left alone otherwise.
    virtual bool typeCharacter(char32_t c, const MayGoOn& mayGoOn,
                               std::string* refusal = nullptr) = 0;

    // Types the Return key, down then up; false as typeCharacter().
    virtual bool typeEnter(const MayGoOn& mayGoOn, std::string* refusal = nullptr) = 0;

    // Scans whose keys reached no window (typed while no window had the
    // keyboard focus), counted since the sink was made: a scan is a run of
    // such keys, ended by a Return, by a key that reached a window, or by a
    // pause of kScanGap. Sinks that cannot see the focus count none.
    virtual std::uint64_t scansToNoWindow() const { return 0; }

    // How the road stands (RoadState). Sinks whose road cannot be lost
    // give an empty state. Safe to call while another thread types.
    virtual RoadState roadState() const { return {}; }
};

// Longer than any pause within a message, also on a loaded machine; two
// scans without an end character that come closer than this count as one.
inline constexpr auto kScanGap = std::chrono::milliseconds(1000);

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

    // Types at once: it never waits. Refuses the characters of `refused`
    // (set by a test), as a sink does that has no key for them.
    bool typeCharacter(char32_t c, const MayGoOn& mayGoOn, std::string* refusal = nullptr) override;
    bool typeEnter(const MayGoOn& mayGoOn, std::string* refusal = nullptr) override;

    // Characters it refuses from now on ('\n': typeEnter()), and the
    // reason it gives.
    void refuse(std::u32string characters, std::string reason);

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
    std::u32string refused_;
    std::string refusedWhy_;
};

// XTest on an X display (null: $DISPLAY). Every key is looked up in the
// layout of the keyboard XTest presses it on (the XTEST keyboard, whose
// layout under XWayland is its own, whatever key the user pressed last), its
// groups and the keyboard's state in force when it is typed, locks included:
// the key gets the Shift, AltGr and group that make the receiving window
// read the character whatever lock the keyboard holds (Caps Lock, Shift
// Lock, a level-5 or group lock); a group other than the active one is
// latched for that key alone, so every lock stays as the user left it. A key
// types a character by its named key symbol (Cyrillic_pe, EuroSign) as by
// its Unicode one. A character that no group has is typed through a spare
// keycode mapped to it for the moment. A window looks a key up when it reads its
// event, which may be late: a spare keycode keeps its character until its
// last press was delivered `grace` ago, and the typing waits on `clock`
// rather than remap one sooner, for as long as the caller may go on. Spare
// keycodes are given back when the sink is destroyed (after the same grace),
// those a layout loaded since has not taken back. An error the X server
// sends on the sink's connection never ends the program (nor does one on
// another Xlib connection of the program's): a lend or a key press the
// server refuses is a key not typed, with the server's error as the
// refusal. Once the connection is lost, no Xlib call is made on it again,
// not even to close it (Xlib may keep it locked): every key is refused at
// once, and at most once every kReopenGap, as keys come, the display is
// opened anew; once it answers, the keys are typed again (roadState()
// counts both). The program ignores SIGPIPE, which a write to a lost
// display raises. Returns null, with the reason in *error, when the
// display or its XTest or XKEYBOARD extension is not there.
inline constexpr auto kBorrowedKeyGrace = std::chrono::milliseconds(1000);
inline constexpr auto kReopenGap = std::chrono::milliseconds(1000);
std::unique_ptr<KeySink> makeXTestKeySink(const char* display, std::string* error,
                                          Clock& clock = steadyClock(),
                                          Clock::Duration grace = kBorrowedKeyGrace);

// A virtual keyboard through /dev/uinput (or `device`). It presses keys of a
// US layout, so it types ASCII characters and the four control keys; other
// characters are refused. The desktop reads the keys through its own layout,
// which this sink cannot see: the characters are right where that is US.
// It never waits to type a key.
// Caps Lock is followed through the keyboard lights the desktop sets on the
// device, so letters arrive in their case while it is on. Returns null, with
// the reason (the device does not exist, is not writable, cannot be set up),
// when the device cannot be opened or set up. Waits on the clock for the
// desktop to take up the new device.
std::unique_ptr<KeySink> makeUinputKeySink(const std::string& device, std::string* error,
                                           Clock& clock = steadyClock());

// The US-layout key of an ASCII character for the uinput sink: a Linux
// input key code and whether Shift is held, with Caps Lock on or off; code 0
// when there is none.
struct UinputKey {
    int code = 0;
    bool shift = false;
};
UinputKey uinputKeyFor(char32_t c, bool capsLock = false);

// What kind of session the program runs in, read from the environment.
struct Session {
    std::string display;         // $DISPLAY: an X display, or XWayland's
    std::string waylandDisplay;  // $WAYLAND_DISPLAY
    std::string sessionType;     // $XDG_SESSION_TYPE
    std::string uinputDevice = "/dev/uinput";

    static Session fromEnvironment();
    // A Wayland session: $WAYLAND_DISPLAY is set or $XDG_SESSION_TYPE says so.
    bool wayland() const;
};

// The two roads a key can take.
enum class KeyRoad { NoRoad, XTest, Uinput };

// The sink chosen for a session.
struct KeySinkChoice {
    std::unique_ptr<KeySink> sink;  // null: no road
    KeyRoad road = KeyRoad::NoRoad;
    // Where the road cannot reach every window (XTest on a Wayland session:
    // XWayland windows only), what to tell the user while the program runs:
    // which windows get no keys and how to let the program use uinput.
    std::string notice;
    // Without a road, what is missing, in words of the session's kind.
    std::string error;
};

// How the sinks are made (a seam for tests).
struct KeySinkMakers {
    std::function<std::unique_ptr<KeySink>(const std::string& display, std::string* error)> xtest;
    std::function<std::unique_ptr<KeySink>(const std::string& device, std::string* error)> uinput;
};
KeySinkMakers realKeySinkMakers();

// The sink for this session. X11: XTest, else uinput. Wayland: uinput where
// the device can be used (it reaches every window); else XTest on XWayland
// with the notice. No display: uinput.
KeySinkChoice chooseKeySink(const Session& session,
                            const KeySinkMakers& makers = realKeySinkMakers());

}  // namespace platform

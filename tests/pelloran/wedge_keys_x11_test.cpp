// End to end, on a private desktop (Xvfb with openbox): scans written to a
// pseudo-terminal reach a window that reads its key events late, as a
// terminal on a loaded machine does, through the wedge and the XTest
// keyboard. Each arrives exactly whatever lock the keyboard holds, and the
// locks are as they were afterwards; under a layout without Latin letters a
// long line arrives exactly although its characters go through borrowed
// keycodes or another group; a stop does not wait for a borrowed keycode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>

#include "late_reader.h"
#include "platform/pty.h"
#include "pty_wedge.h"
#include "reader_waits.h"
#include "scanner_end.h"
#include "wedge.h"
#include "x_keyboard.h"
#include "x_proxy.h"
#include "xkeys.h"
#include "xvfb.h"
// Xlib's macros clash with GoogleTest: include it last.
#include <X11/X.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;
using pelloran::Encoding;
using pelloran::test::sendFromScanner;
using pelloran::test::settled;

namespace {

// How late the reader reads each key press.
constexpr auto kLateness = 500us;
// Bound on the reader's silence before a test gives up on the rest.
constexpr auto kSilence = 20000ms;

using Locks = fennick::test::KeyboardLocks;

// Per test a desktop of its own (a window manager that saw another test's
// layouts and locks may be left in a state of its own), a late reader with
// the keyboard focus and a wedge whose port COM1 is a pseudo-terminal, typing
// through XTest. The wedge's pauses take no time, so the keys come as fast
// as the X server takes them; the keyboard's grace for borrowed keycodes is
// real time, as the reader's lateness is.
class WedgeKeys : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!fennick::test::XDesktop::installed(&why))
            GTEST_SKIP() << why;
        desktop_ = fennick::test::XDesktop::start(&why);
        ASSERT_TRUE(desktop_) << why;
        keyboard_ = fennick::test::XKeyboard::open(desktop_->display());
        ASSERT_TRUE(keyboard_);
    }
    void TearDown() override {
        wedge_.reset();
        keys_.reset();
        reader_.reset();
        keyboard_.reset();
        desktop_.reset();
    }

    // Loads a keyboard layout (setxkbmap's -layout and -variant).
    void useLayout(const std::string& layout, const std::string& variant = {}) {
        std::string why;
        ASSERT_TRUE(keyboard_->load(layout, variant, &why)) << why;
    }

    void lock(const Locks& locks) {
        keyboard_->lock(locks);
        ASSERT_EQ(keyboard_->locks(), locks);
    }

    // A late reader with the focus, and the wedge with COM1 open.
    void startTyping() {
        std::string why;
        reader_ = fennick::test::LateReader::start(desktop_->display(), kLateness, &why);
        ASSERT_TRUE(reader_) << why;
        ASSERT_NO_FATAL_FAILURE(startWedge());
    }

    // A keyboard of its own (on `display`, the desktop's where empty), and
    // the wedge with COM1 open.
    void startWedge(const std::string& display = {}) {
        std::string why;
        wedge_.reset();
        keys_.reset();
        keys_ = platform::makeXTestKeySink(
            (display.empty() ? desktop_->display() : display).c_str(), &why);
        ASSERT_TRUE(keys_) << why;
        wedge_ = pelloran::test::wedgeOnPtys(*keys_, clock_, ports_);
        ASSERT_TRUE(wedge_->open(1, pelloran::LineSettings{})) << wedge_->lastError();
    }

    // Sends a scan and waits until the wedge has typed it.
    void scan(const std::string& bytes) {
        sendFromScanner(ports_[0], bytes);
        sent_ += bytes.size();
        ASSERT_TRUE(settled(*wedge_, 1, sent_));
    }

    std::unique_ptr<fennick::test::XDesktop> desktop_;
    std::unique_ptr<fennick::test::XKeyboard> keyboard_;
    std::unique_ptr<fennick::test::LateReader> reader_;
    std::unique_ptr<platform::KeySink> keys_;
    std::vector<platform::PtyPair> ports_ = std::vector<platform::PtyPair>(1);
    platform::VirtualClock clock_;
    std::unique_ptr<pelloran::Wedge> wedge_;
    std::uint64_t sent_ = 0;
};

// Whatever lock the keyboard holds, a line with both cases, digits and
// signs arrives as the scanner read it, also characters of no key (typed
// through a borrowed keycode), among them small letters whose capitals the
// X server does not know (µ ß ÿ ł я), and the locks stay as the user left
// them.
TEST_F(WedgeKeys, EveryLockLeavesTheTextAsReadAndTheLocksAsTheyWere) {
    const char kAscii[] = "Hello World abcXYZ 0-9 [x]{Y} @#~\r";
    const char kUtf8[] =
        "\xC3\xA9t\xC3\xA9 \xC3\x89T\xC3\x89 \xC3\xBC\xC3\x9C Zz "
        "\xC2\xB5\xC3\x9F\xC3\xBF \xC5\x82\xC5\x81 \xD1\x8F\xD0\xAF\r";
    const struct {
        const char* label;
        const char* layout;
        const char* variant;
        Locks locks;
    } rows[] = {
        // First without a lock: the characters of no key are then lent
        // keycodes that Caps Lock would capitalise.
        {"no lock", "us", "", {0, 0}},
        // Keycodes lent while Caps Lock is on (a new layout gave the others
        // back).
        {"Caps Lock from the layout's start", "gb", "", {LockMask, 0}},
        {"Caps Lock", "us", "", {LockMask, 0}},
        {"Caps Lock and Num Lock", "us", "", {LockMask | Mod2Mask, 0}},
        {"Shift Lock", "us", "", {ShiftMask, 0}},
        {"Caps Lock and Shift Lock", "us", "", {LockMask | ShiftMask, 0}},
        // The level-5 lock of a layout of eight levels: every letter key
        // gives its fifth level.
        {"level-5 lock", "de", "neo", {0, 0}},
        {"Caps Lock and the second group locked", "us,ru", "", {LockMask, 1}},
    };
    ASSERT_NO_FATAL_FAILURE(startTyping());
    std::string expected;
    std::string layout;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Only a new layout is loaded: keycodes lent under one lock stay
        // lent when the next row locks another.
        if (layout != std::string(row.layout) + "(" + row.variant + ")") {
            layout = std::string(row.layout) + "(" + row.variant + ")";
            ASSERT_NO_FATAL_FAILURE(useLayout(row.layout, row.variant));
        }
        Locks locks = row.locks;
        if (std::string(row.variant) == "neo") {
            locks.mods = keyboard_->levelFive();
            ASSERT_NE(locks.mods, 0u) << "the layout has no level-5 modifier";
        }
        ASSERT_NO_FATAL_FAILURE(lock(locks));
        for (const bool utf8 : {false, true}) {
            wedge_->options().encoding = static_cast<int>(utf8 ? Encoding::Utf8 : Encoding::Ascii);
            const std::string line = utf8 ? kUtf8 : kAscii;
            ASSERT_NO_FATAL_FAILURE(scan(line));
            expected += line.substr(0, line.size() - 1) + "\n";
            ASSERT_EQ(reader_->collect(expected.size(), kSilence), expected);
        }
        EXPECT_EQ(keyboard_->locks(), locks);
        EXPECT_TRUE(keyboard_->latchesClear());
    }
}

// Characters of the layout beyond Latin-1 are typed with its own keys:
// Cyrillic letters from the second group of us,ru (latched for the key
// where the first is active), the euro sign and "@" with AltGr under de and
// fr, under Caps Lock too. No spare keycode is lent for them, and the locks
// stay as the user left them.
TEST_F(WedgeKeys, CharactersOfTheLayoutAreTypedWithItsOwnKeys) {
    const struct {
        const char* layout;
        Locks locks;
        const char* scan;  // UTF-8
    } rows[] = {
        {"us,ru", {0, 0}, "Hi \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\x81\r"},
        {"us,ru", {0, 1}, "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 Hi\r"},
        {"us,ru", {LockMask, 1}, "\xD0\xBF\xD0\x9F Hi\r"},
        {"de", {0, 0}, "\xE2\x82\xAC @ \xC2\xB5 \xC3\xA4\xC3\x84\r"},
        {"de", {LockMask, 0}, "\xE2\x82\xAC @ Ab\r"},
        {"fr", {0, 0}, "\xE2\x82\xAC @ 1\r"},
    };
    ASSERT_NO_FATAL_FAILURE(startTyping());
    wedge_->options().encoding = static_cast<int>(Encoding::Utf8);
    std::string expected;
    std::string layout;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.layout) + " " + row.scan);
        if (layout != row.layout) {
            layout = row.layout;
            ASSERT_NO_FATAL_FAILURE(useLayout(row.layout));
        }
        ASSERT_NO_FATAL_FAILURE(lock(row.locks));
        const int spare = keyboard_->spareKeycodes();
        const std::string line = row.scan;
        ASSERT_NO_FATAL_FAILURE(scan(line));
        expected += line.substr(0, line.size() - 1) + "\n";
        ASSERT_EQ(reader_->collect(expected.size(), kSilence), expected);
        EXPECT_EQ(keyboard_->spareKeycodes(), spare) << "a spare keycode was lent";
        EXPECT_EQ(keyboard_->locks(), row.locks);
        EXPECT_TRUE(keyboard_->latchesClear());
    }
    EXPECT_TRUE(wedge_->news().take().empty());
}

// A random line of printable ASCII characters.
std::string randomLine(std::size_t length, unsigned int seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    std::string line;
    for (std::size_t i = 0; i < length; ++i)
        line += static_cast<char>(printable(random));
    return line;
}

// Under a layout whose active group has no Latin letters, a long line
// arrives exactly in a window that reads each key late: the letters come
// from the layout's other group, or, where no group has them, through
// borrowed keycodes that keep their characters until the reader had time to
// read them.
TEST_F(WedgeKeys, ALongLineArrivesExactlyUnderALayoutWithoutLatinLetters) {
    const struct {
        const char* layout;
        int group;
        std::size_t length;
    } rows[] = {
        {"us,ru", 1, 2000},
        // Every Latin letter goes through one of the few spare keycodes.
        {"ru", 0, 80},
    };
    ASSERT_NO_FATAL_FAILURE(startTyping());
    std::string expected;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.layout) + " group " + std::to_string(row.group + 1));
        ASSERT_NO_FATAL_FAILURE(useLayout(row.layout));
        ASSERT_NO_FATAL_FAILURE(lock({0, row.group}));
        const std::string line = randomLine(row.length, static_cast<unsigned int>(row.length));
        ASSERT_NO_FATAL_FAILURE(scan(line + "\r"));
        expected += line + "\n";
        const std::string got = reader_->collect(expected.size(), kSilence);
        ASSERT_EQ(got.size(), expected.size()) << got;
        const auto differs = std::mismatch(got.begin(), got.end(), expected.begin()).first;
        const std::size_t at = static_cast<std::size_t>(differs - got.begin());
        ASSERT_EQ(at, got.size()) << "arrived \"" << got.substr(at < 10 ? 0 : at - 10, 20)
                                  << "\" where \"" << expected.substr(at < 10 ? 0 : at - 10, 20)
                                  << "\" was sent";
        EXPECT_EQ(keyboard_->locks(), (Locks{0, row.group}));
        EXPECT_TRUE(keyboard_->latchesClear());
    }
}

// Under a layout without Latin letters, a line of more distinct letters
// than the keyboard has spare keycodes: once every spare keycode was lent
// to one of the first letters, the next letter waits for the first keycode's
// grace. Pause, Disconnect and Exit during that wait each return at once,
// and no key comes after them: a Return pressed right after arrives last.
TEST_F(WedgeKeys, PauseDisconnectAndExitDoNotWaitForABorrowedKeycode) {
    ASSERT_NO_FATAL_FAILURE(useLayout("ru"));
    ASSERT_NO_FATAL_FAILURE(lock({0, 0}));
    const std::size_t spare = static_cast<std::size_t>(keyboard_->spareKeycodes());
    // Characters of no key under ru: Latin letters, then Latin-1 letters
    // (the wedge types a byte above 0x7F in ASCII as that character).
    std::string line;
    for (char c = 'a'; c <= 'z'; ++c)
        line += c;
    for (char c = 'A'; c <= 'Z'; ++c)
        line += c;
    for (int c = 0xC0; c <= 0xFF; ++c)
        line += static_cast<char>(c);
    ASSERT_GT(line.size(), spare + 10) << spare << " spare keycodes";
    line.resize(spare + 10);
    // As the late reader writes it: UTF-8.
    const auto received = [](const std::string& latin1) {
        std::string utf8;
        for (const char c : latin1) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x80) {
                utf8 += c;
            } else {
                utf8 += static_cast<char>(0xC0 | (u >> 6));
                utf8 += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        return utf8;
    };
    std::string why;
    const auto presser = fennick::test::KeyPresser::open(desktop_->display(), &why);
    ASSERT_TRUE(presser) << why;
    const struct {
        const char* name;
        std::function<void(pelloran::Wedge&)> stop;
    } stops[] = {
        {"Pause", [](pelloran::Wedge& w) { w.setPaused(1, true); }},
        {"Disconnect", [](pelloran::Wedge& w) { w.close(1); }},
        {"Exit", [](pelloran::Wedge& w) { w.closeAll(); }},
    };
    ASSERT_NO_FATAL_FAILURE(startTyping());
    std::string expected;
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        // A fresh keyboard: every spare keycode is free.
        ASSERT_NO_FATAL_FAILURE(startWedge());
        sendFromScanner(ports_[0], line + "\r");
        const std::string before = expected;
        std::string got = reader_->collect(before.size() + spare, kSilence);
        ASSERT_GE(got.size(), before.size() + spare) << "the line is not being typed: " << got;

        const auto start = std::chrono::steady_clock::now();
        stop.stop(*wedge_);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_LT(took, pelloran::test::kStopBound)
            << stop.name << " returned after " << took.count() << " ms";
        ASSERT_TRUE(presser->press(XK_Return));
        // A key that came after the stop would come after the Return, once
        // its keycode's grace had passed.
        got = reader_->collect(std::string::npos, platform::kBorrowedKeyGrace + 500ms);
        ASSERT_FALSE(got.empty());
        ASSERT_EQ(got.back(), '\n')
            << "keys after " << stop.name << ": " << got.substr(before.size());
        const std::string typed = got.substr(before.size(), got.size() - before.size() - 1);
        EXPECT_EQ(typed, received(line).substr(0, typed.size()));
        EXPECT_LT(typed.size(), received(line).size()) << "the whole line was typed";
        expected = got;
    }
}

// The X server refuses to lend a keycode (as XWayland refuses XKEYBOARD
// SetMap): a scan in Latin-1 whose "é" and "ï" no key of the layout has is
// typed without them, the program goes on, and the wedge tells which
// characters of which port were not typed and why; the next scan is typed.
TEST_F(WedgeKeys, CharactersTheServerRefusesAKeyForAreToldAndTheRestIsTyped) {
    std::string why;
    const auto proxy = fennick::test::XProxy::start(desktop_->display(), &why);
    ASSERT_TRUE(proxy) << why;
    proxy->refuseKeymapChanges(true);
    reader_ = fennick::test::LateReader::start(desktop_->display(), kLateness, &why);
    ASSERT_TRUE(reader_) << why;
    ASSERT_NO_FATAL_FAILURE(startWedge(proxy->display()));
    ASSERT_NO_FATAL_FAILURE(scan("caf\xE9 na\xEFve\r"));
    EXPECT_EQ(reader_->collect(9, kSilence), "caf nave\n");
    const auto told = wedge_->news().take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].headline,
              "COM1: \xC3\xA9 (U+00E9) and \xC3\xAF (U+00EF) of a scan were not typed");
    EXPECT_EQ(told[0].detail.rfind("the X server refused to lend it a spare keycode: BadValue", 0),
              0u)
        << told[0].detail;
    EXPECT_NE(told[0].detail.find("XKEYBOARD SetMap"), std::string::npos) << told[0].detail;
    ASSERT_NO_FATAL_FAILURE(scan("ok\r"));
    EXPECT_EQ(reader_->collect(12, kSilence), "caf nave\nok\n");
    wedge_.reset();
    keys_.reset();
}

// A window that reads each key a good while after it came (less than a lent
// keycode's grace): the last characters of a scan, typed through a lent
// keycode, read right even though the program ends at once after them (the
// keycode is given back only after the grace).
TEST_F(WedgeKeys, AKeycodeLentToTheLastKeysIsKeptForAReaderThatReadsLate) {
    std::string why;
    reader_ = fennick::test::LateReader::start(desktop_->display(), 300ms, &why);
    ASSERT_TRUE(reader_) << why;
    ASSERT_NO_FATAL_FAILURE(startWedge());
    wedge_->options().encoding = static_cast<int>(Encoding::Utf8);
    ASSERT_NO_FATAL_FAILURE(scan("a\xC3\xA9\xC3\xA9"));
    wedge_.reset();
    keys_.reset();  // the program ends
    // Each key comes 0.3 s after the one before: a pause ten times as long
    // means the rest never comes.
    EXPECT_EQ(reader_->collect(5, 3000ms), "a\xC3\xA9\xC3\xA9");
}

}  // namespace

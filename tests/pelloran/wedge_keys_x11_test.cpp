// End to end, on a private desktop (Xvfb with openbox): scans written to a
// pseudo-terminal reach a window that reads its key events late, as a
// terminal on a loaded machine does, through the wedge and the XTest
// keyboard. Each arrives exactly whatever lock the keyboard holds, and the
// locks are as they were afterwards; under a layout without Latin letters a
// long line arrives exactly although its characters go through borrowed
// keycodes or another group.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "child_process.h"
#include "late_reader.h"
#include "platform/pty.h"
#include "pty_wedge.h"
#include "reader_waits.h"
#include "scanner_end.h"
#include "wedge.h"
#include "xvfb.h"
// Xlib's macros clash with GoogleTest: include it last.
#include <X11/XKBlib.h>

using namespace std::chrono_literals;
using pelloran::Encoding;
using pelloran::test::sendFromScanner;
using pelloran::test::settled;

namespace {

// How late the reader reads each key press.
constexpr auto kLateness = 500us;
// Bound on the reader's silence before a test gives up on the rest.
constexpr auto kSilence = 20000ms;

// The keyboard's locks: modifiers and group.
struct Locks {
    unsigned int mods = 0;
    int group = 0;
    bool operator==(const Locks&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Locks& locks) {
    return out << "locked modifiers " << std::hex << locks.mods << std::dec << ", group "
               << locks.group + 1;
}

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
        x_ = XOpenDisplay(desktop_->display().c_str());
        ASSERT_NE(x_, nullptr);
    }
    void TearDown() override {
        wedge_.reset();
        keys_.reset();
        reader_.reset();
        if (x_)
            XCloseDisplay(x_);
        desktop_.reset();
    }

    // Loads a keyboard layout (setxkbmap's -layout and -variant).
    void useLayout(const std::string& layout, const std::string& variant = {}) {
        std::vector<std::string> argv{"setxkbmap", "-display", desktop_->display(), "-layout",
                                      layout};
        if (!variant.empty()) {
            argv.push_back("-variant");
            argv.push_back(variant);
        }
        const auto setxkbmap = fennick::test::ChildProcess::start(argv);
        ASSERT_TRUE(setxkbmap) << "setxkbmap (x11-xkb-utils) cannot be started";
        const bool ended = fennick::test::waitUntil([&] { return !setxkbmap->running(); }, 20s);
        const int status = ended ? setxkbmap->wait() : setxkbmap->terminate();
        ASSERT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "setxkbmap -layout " << layout << " " << variant << ": " << status;
    }

    void lock(const Locks& locks) {
        XkbLockModifiers(x_, XkbUseCoreKbd, 0xFF, locks.mods);
        XkbLockGroup(x_, XkbUseCoreKbd, static_cast<unsigned int>(locks.group));
        XSync(x_, False);
        ASSERT_EQ(locksNow(), locks);
    }

    // The real modifiers of the layout's level-5 modifier.
    unsigned int levelFive() {
        XkbDescPtr keyboard = XkbGetMap(x_, XkbVirtualModsMask, XkbUseCoreKbd);
        unsigned int mask = 0;
        if (keyboard && XkbGetNames(x_, XkbVirtualModNamesMask, keyboard) == Success) {
            for (int i = 0; i < XkbNumVirtualMods; ++i) {
                const Atom name = keyboard->names->vmods[i];
                char* text = name != None ? XGetAtomName(x_, name) : nullptr;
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

    Locks locksNow() {
        XkbStateRec state{};
        XkbGetState(x_, XkbUseCoreKbd, &state);
        return {state.locked_mods, state.locked_group};
    }

    // Latches left behind would change the user's next key.
    bool latchesClear() {
        XkbStateRec state{};
        XkbGetState(x_, XkbUseCoreKbd, &state);
        return state.latched_mods == 0 && state.latched_group == 0;
    }

    // A late reader with the focus, and the wedge with COM1 open.
    void startTyping() {
        std::string why;
        reader_ = fennick::test::LateReader::start(desktop_->display(), kLateness, &why);
        ASSERT_TRUE(reader_) << why;
        keys_ = platform::makeXTestKeySink(desktop_->display().c_str(), &why);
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
    Display* x_ = nullptr;
    std::unique_ptr<fennick::test::LateReader> reader_;
    std::unique_ptr<platform::KeySink> keys_;
    std::vector<platform::PtyPair> ports_ = std::vector<platform::PtyPair>(1);
    platform::VirtualClock clock_;
    std::unique_ptr<pelloran::Wedge> wedge_;
    std::uint64_t sent_ = 0;
};

// Whatever lock the keyboard holds, a line with both cases, digits and
// signs arrives as the scanner read it, also characters of no key (typed
// through a borrowed keycode), and the locks stay as the user left them.
TEST_F(WedgeKeys, EveryLockLeavesTheTextAsReadAndTheLocksAsTheyWere) {
    const char kAscii[] = "Hello World abcXYZ 0-9 [x]{Y} @#~\r";
    const char kUtf8[] = "\xC3\xA9t\xC3\xA9 \xC3\x89T\xC3\x89 \xC3\xBC\xC3\x9C Zz\r";
    const struct {
        const char* label;
        const char* layout;
        const char* variant;
        Locks locks;
    } rows[] = {
        // First without a lock: the characters of no key are then lent
        // keycodes that Caps Lock would capitalise.
        {"no lock", "us", "", {0, 0}},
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
            locks.mods = levelFive();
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
        EXPECT_EQ(locksNow(), locks);
        EXPECT_TRUE(latchesClear());
    }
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
        EXPECT_EQ(locksNow(), (Locks{0, row.group}));
        EXPECT_TRUE(latchesClear());
    }
}

}  // namespace

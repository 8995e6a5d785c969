#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "x_keyboard.h"
#include "x_proxy.h"
#include "xkeys.h"
#include "xvfb.h"

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "child_process.h"

// Xlib's macros clash with GoogleTest: include it last.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

// Xlib made safe for threads before any other call, as Qt's X11 platform
// makes it in the programs: a connection then has a lock, which a broken
// connection may leave held.
const bool xlibThreads = XInitThreads() != 0;

using platform::isTypeable;
using platform::KeySink;
using platform::RecordingKeySink;

TEST(Keyboard, WhichCharactersAreTypeable) {
    const struct {
        char32_t c;
        bool typeable;
    } cases[] = {
        {U'a', true},     {U' ', true},      {U'~', true},    {U'\r', true},   {U'\n', true},
        {U'\t', true},    {U'\b', true},     {U'\x1B', true}, {0x00, false},   {0x07, false},
        {0x1A, false},    {0x7F, false},     {0x85, false},   {0x9F, false},   {0xA0, true},
        {0xE9, true},     {0x4E2D, true},    {0xD83D, false}, {0xDFFF, false}, {0x1F600, true},
        {0x10FFFF, true}, {0x110000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTypeable(c.c), c.typeable) << std::hex << static_cast<std::uint32_t>(c.c);
}

TEST(Keyboard, RecordingSinkRecordsWhatIsTyped) {
    RecordingKeySink sink;
    EXPECT_TRUE(sink.typeCharacter(U'x', {}));
    EXPECT_FALSE(sink.typeCharacter(0x07, {}));
    EXPECT_TRUE(sink.typeEnter({}));
    EXPECT_TRUE(sink.typeCharacter(U'\r', {}));
    EXPECT_EQ(sink.keys(),
              (std::vector<RecordingKeySink::Key>{{false, U'x'}, {true, 0}, {false, U'\r'}}));
    EXPECT_EQ(sink.text(), U"x\n\r");
    EXPECT_TRUE(sink.waitForCount(3, std::chrono::milliseconds(0)));
    EXPECT_FALSE(sink.waitForCount(4, std::chrono::milliseconds(1)));
}

TEST(Keyboard, UinputKeysFollowTheUsLayout) {
    const struct {
        char32_t c;
        int code;
        bool shift;
    } cases[] = {
        {U'a', KEY_A, false},     {U'A', KEY_A, true},       {U'0', KEY_0, false},
        {U')', KEY_0, true},      {U'~', KEY_GRAVE, true},   {U'"', KEY_APOSTROPHE, true},
        {U' ', KEY_SPACE, false}, {U'\r', KEY_ENTER, false}, {U'\n', KEY_ENTER, false},
        {U'\t', KEY_TAB, false},  {U'\x1B', KEY_ESC, false}, {U'\xE9', 0, false},
        {0x4E2D, 0, false},       {0x07, 0, false},
    };
    for (const auto& c : cases) {
        const auto key = platform::uinputKeyFor(c.c);
        EXPECT_EQ(key.code, c.code) << std::hex << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(key.shift, c.shift) << std::hex << static_cast<std::uint32_t>(c.c);
    }
    // Every printable ASCII character has a key.
    for (char32_t c = 0x20; c < 0x7F; ++c)
        EXPECT_NE(platform::uinputKeyFor(c).code, 0) << static_cast<std::uint32_t>(c);
}

// With Caps Lock on, a letter takes Shift for its lower case and none for
// its upper case; other keys are as without it.
TEST(Keyboard, UinputKeysFollowCapsLock) {
    const struct {
        char32_t c;
        int code;
        bool shift;
    } cases[] = {
        {U'a', KEY_A, true},          {U'A', KEY_A, false},        {U'z', KEY_Z, true},
        {U'Z', KEY_Z, false},         {U'1', KEY_1, false},        {U'!', KEY_1, true},
        {U'[', KEY_LEFTBRACE, false}, {U'{', KEY_LEFTBRACE, true}, {U'\r', KEY_ENTER, false},
    };
    for (const auto& c : cases) {
        const auto key = platform::uinputKeyFor(c.c, true);
        EXPECT_EQ(key.code, c.code) << static_cast<char>(c.c);
        EXPECT_EQ(key.shift, c.shift) << static_cast<char>(c.c);
    }
}

TEST(Keyboard, UinputRefusesAMissingDevice) {
    std::string error;
    EXPECT_FALSE(platform::makeUinputKeySink("/nonexistent/uinput", &error));
    EXPECT_NE(error.find("/nonexistent/uinput"), std::string::npos);
}

// An X server with a window that has the keyboard focus and reads what it
// gets, and an XTest keyboard on it that waits on a virtual clock.
class XTestKeys : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!fennick::test::XvfbServer::installed())
            GTEST_SKIP() << "Xvfb is not installed";
        xvfb_ = fennick::test::XvfbServer::start(&why);
        ASSERT_TRUE(xvfb_) << why;
        window_ = fennick::test::KeyWindow::open(xvfb_->display(), &why);
        ASSERT_TRUE(window_) << why;
        sink_ = platform::makeXTestKeySink(xvfb_->display().c_str(), &why, clock_);
        ASSERT_TRUE(sink_) << why;
    }

    platform::VirtualClock clock_;
    std::unique_ptr<fennick::test::XvfbServer> xvfb_;
    std::unique_ptr<fennick::test::KeyWindow> window_;
    std::unique_ptr<KeySink> sink_;
};

TEST_F(XTestKeys, TypeIntoTheFocusedWindow) {
    // Keys of the layout (plain and shifted), characters the layout lacks
    // (typed through spare keycodes), control keys, and Enter.
    const std::u32string text = U"aZ1!~ \u00E9\u4E2D\U0001F600\u0E01\u4E2D\t";
    for (const char32_t c : text)
        EXPECT_TRUE(sink_->typeCharacter(c, {})) << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_FALSE(sink_->typeCharacter(0x07, {}));
    EXPECT_TRUE(sink_->typeEnter({}));
    EXPECT_EQ(window_->collect(text.size() + 1, std::chrono::seconds(10)), text + U"\n");
}

// The road the keys take for each kind of session, through fake sink
// makers: which maker was asked, which road was taken, and what the user is
// told.
TEST(KeyRoad, IsChosenByTheSession) {
    const std::string kNoXTest = "the X display has no XTest extension";
    const std::string kNoDevice = "/dev/uinput does not exist (the uinput module is not loaded)";
    const struct {
        const char* label;
        platform::Session session;
        bool xtestWorks;
        bool uinputWorks;
        platform::KeyRoad road;
        std::vector<std::string> asked;  // makers asked, in order
        std::vector<std::string> told;   // in the notice, or the error without a road
    } rows[] = {
        {"X11", {":5", "", "x11"}, true, true, platform::KeyRoad::XTest, {"xtest :5"}, {}},
        {"X11 without XTest",
         {":5", "", ""},
         false,
         true,
         platform::KeyRoad::Uinput,
         {"xtest :5", "uinput /dev/uinput"},
         {}},
        {"Wayland",
         {":1", "wayland-0", "wayland"},
         true,
         true,
         platform::KeyRoad::Uinput,
         {"uinput /dev/uinput"},
         {}},
        {"Wayland by its session type",
         {":1", "", "wayland"},
         true,
         true,
         platform::KeyRoad::Uinput,
         {"uinput /dev/uinput"},
         {}},
        {"Wayland without uinput",
         {":1", "wayland-0", ""},
         true,
         false,
         platform::KeyRoad::XTest,
         {"uinput /dev/uinput", "xtest :1"},
         {"Wayland session", "native Wayland windows get none", kNoDevice,
          "\"Typing on Wayland\" in the README", "log out and in again", "start Pelloran again"}},
        {"Wayland without uinput or XWayland",
         {"", "wayland-0", ""},
         true,
         false,
         platform::KeyRoad::NoRoad,
         {"uinput /dev/uinput"},
         {"Wayland session", kNoDevice, "$DISPLAY is not set"}},
        {"Wayland without uinput or XTest",
         {":1", "wayland-0", ""},
         false,
         false,
         platform::KeyRoad::NoRoad,
         {"uinput /dev/uinput", "xtest :1"},
         {"Wayland session", kNoDevice, kNoXTest}},
        {"no display",
         {"", "", ""},
         true,
         true,
         platform::KeyRoad::Uinput,
         {"uinput /dev/uinput"},
         {}},
        {"no display and no uinput",
         {"", "", "tty"},
         true,
         false,
         platform::KeyRoad::NoRoad,
         {"uinput /dev/uinput"},
         {"no display", "$WAYLAND_DISPLAY", kNoDevice}},
        {"X11 without XTest or uinput",
         {":5", "", ""},
         false,
         false,
         platform::KeyRoad::NoRoad,
         {"xtest :5", "uinput /dev/uinput"},
         {"X display", kNoXTest, kNoDevice}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::string> asked;
        const platform::KeySinkMakers makers{
            [&](const std::string& display, std::string* error) -> std::unique_ptr<KeySink> {
                asked.push_back("xtest " + display);
                if (row.xtestWorks)
                    return std::make_unique<RecordingKeySink>();
                *error = kNoXTest;
                return nullptr;
            },
            [&](const std::string& device, std::string* error) -> std::unique_ptr<KeySink> {
                asked.push_back("uinput " + device);
                if (row.uinputWorks)
                    return std::make_unique<RecordingKeySink>();
                *error = kNoDevice;
                return nullptr;
            },
        };
        const platform::KeySinkChoice choice = platform::chooseKeySink(row.session, makers);
        EXPECT_EQ(choice.road, row.road);
        EXPECT_EQ(choice.sink != nullptr, row.road != platform::KeyRoad::NoRoad);
        EXPECT_EQ(asked, row.asked);
        const std::string& said = choice.sink ? choice.notice : choice.error;
        EXPECT_EQ(said.empty(), row.told.empty()) << said;
        for (const std::string& words : row.told)
            EXPECT_NE(said.find(words), std::string::npos) << words << " not in: " << said;
    }
}

// The session's kind comes from the environment a desktop sets.
TEST(KeyRoad, TheSessionIsReadFromTheEnvironment) {
    const struct {
        const char* display;
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    } rows[] = {
        {":0", nullptr, "x11", false},           {":0", "wayland-0", nullptr, true},
        {":1", nullptr, "wayland", true},        {nullptr, nullptr, "tty", false},
        {nullptr, "wayland-1", "wayland", true},
    };
    const auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    for (const auto& row : rows) {
        set("DISPLAY", row.display);
        set("WAYLAND_DISPLAY", row.waylandDisplay);
        set("XDG_SESSION_TYPE", row.sessionType);
        const platform::Session session = platform::Session::fromEnvironment();
        EXPECT_EQ(session.display, row.display ? row.display : "");
        EXPECT_EQ(session.wayland(), row.wayland)
            << (row.display ? row.display : "-") << " "
            << (row.waylandDisplay ? row.waylandDisplay : "-") << " "
            << (row.sessionType ? row.sessionType : "-");
        EXPECT_EQ(session.uinputDevice, "/dev/uinput");
    }
    for (const auto& [name, value] : saved)
        set(name, value ? value->c_str() : nullptr);
}

// What the uinput road says of a device it cannot use, in the words the
// box shows: a missing device is not called unwritable.
TEST(KeyRoad, SaysWhatIsWrongWithTheDevice) {
    char dir[] = "/tmp/keyboard-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string missing = std::string(dir) + "/uinput";
    const std::string plainFile = std::string(dir) + "/file";
    std::fclose(std::fopen(plainFile.c_str(), "w"));

    std::string why;
    EXPECT_FALSE(platform::makeUinputKeySink(missing, &why));
    EXPECT_EQ(why, missing + " does not exist (the uinput module is not loaded)");
    EXPECT_FALSE(platform::makeUinputKeySink(plainFile, &why));
    EXPECT_EQ(why.rfind("cannot set up a virtual keyboard on " + plainFile, 0), 0u) << why;

    // Through the real makers, in a Wayland session without XWayland.
    platform::Session session;
    session.waylandDisplay = "wayland-0";
    session.uinputDevice = missing;
    const auto choice = platform::chooseKeySink(session);
    EXPECT_EQ(choice.road, platform::KeyRoad::NoRoad);
    EXPECT_NE(choice.error.find("Wayland"), std::string::npos) << choice.error;
    EXPECT_NE(choice.error.find(missing + " does not exist"), std::string::npos) << choice.error;
    EXPECT_EQ(choice.error.find("not writable"), std::string::npos) << choice.error;

    std::remove(plainFile.c_str());
    rmdir(dir);
}

// Keys typed while no window has the keyboard focus reach none: each scan
// of them is counted once. A scan ends with Return, with a key that reached
// a window, or with a pause of kScanGap (on the sink's clock).
TEST_F(XTestKeys, CountEachScanThatReachesNoWindow) {
    Display* x = XOpenDisplay(xvfb_->display().c_str());
    ASSERT_NE(x, nullptr);
    const auto focus = [x](Window to) {
        XSetInputFocus(x, to, RevertToNone, CurrentTime);
        XSync(x, False);
    };
    const auto type = [this](const std::u32string& text) {
        for (const char32_t c : text)
            ASSERT_TRUE(sink_->typeCharacter(c, {}));
    };

    type(U"in\r");
    EXPECT_EQ(sink_->scansToNoWindow(), 0u);
    EXPECT_EQ(window_->collect(3, std::chrono::seconds(10)), U"in\n");
    focus(None);
    type(U"ab\r");
    EXPECT_EQ(sink_->scansToNoWindow(), 1u);
    type(U"cd");
    ASSERT_TRUE(sink_->typeEnter({}));
    EXPECT_EQ(sink_->scansToNoWindow(), 2u);
    // A pause within a scan.
    type(U"ef");
    clock_.advance(platform::kScanGap / 2);
    type(U"gh");
    EXPECT_EQ(sink_->scansToNoWindow(), 3u);
    // A pause between two scans without an end.
    clock_.advance(platform::kScanGap);
    type(U"ij");
    EXPECT_EQ(sink_->scansToNoWindow(), 4u);
    // A key that reaches a window ends the scan.
    focus(PointerRoot);
    type(U"k");
    focus(None);
    type(U"l");
    EXPECT_EQ(sink_->scansToNoWindow(), 5u);
    XCloseDisplay(x);
}

// Characters that no layout key has take the spare keycodes in turn; once
// every one was pressed less than the grace ago, the next waits (on the
// sink's clock) only while its caller may go on: it then types nothing and
// returns at once, and asked without a bound it waits the grace and types.
TEST_F(XTestKeys, WaitForALentKeycodeOnlyWhileTheirCallerMayGoOn) {
    static constexpr auto kGoesOnFor = std::chrono::milliseconds(300);
    const platform::MayGoOn goOn = [this] { return clock_.elapsed() < kGoesOnFor; };
    std::u32string typed;
    char32_t next = 0x4E00;
    while (sink_->typeCharacter(next, goOn)) {
        ASSERT_EQ(clock_.elapsed(), platform::Clock::Duration::zero())
            << "typed after a wait: a keycode was free, or it waited on once its caller could "
               "not go on";
        ASSERT_LT(typed.size(), 256u) << "never waited for a keycode";
        typed += next++;
    }
    EXPECT_GE(clock_.elapsed(), kGoesOnFor);
    EXPECT_LT(clock_.elapsed(), kGoesOnFor + std::chrono::milliseconds(10)) << "waited on";
    EXPECT_EQ(window_->collect(typed.size(), std::chrono::seconds(10)), typed);
    EXPECT_EQ(window_->collect(typed.size() + 1, std::chrono::milliseconds(300)), typed)
        << "typed after its caller stopped it";

    ASSERT_TRUE(sink_->typeCharacter(next, {}));
    EXPECT_GE(clock_.elapsed(), platform::kBorrowedKeyGrace);
    typed += next;
    EXPECT_EQ(window_->collect(typed.size(), std::chrono::seconds(10)), typed);
}

// Whether a keycode of the display's keymap, read afresh, carries the keysym.
bool mapped(const std::string& display, KeySym keysym) {
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr)
        return false;
    const bool found = XKeysymToKeycode(x, keysym) != 0;
    XCloseDisplay(x);
    return found;
}

// A lent keycode keeps its character for the grace after its last press,
// not its first: a character pressed again and again through one keycode
// holds it until a window had the time to read the last press. The sink's
// end waits for the same grace before it gives the keycode back.
TEST_F(XTestKeys, ALentKeycodeIsKeptForTheGraceAfterItsLastPress) {
    const auto grace = platform::kBorrowedKeyGrace;
    const auto keyboard = fennick::test::XKeyboard::open(xvfb_->display());
    ASSERT_TRUE(keyboard);
    // One spare keycode: every character of no key takes that one.
    ASSERT_TRUE(keyboard->useSpareKeycodes(1));
    std::string why;
    sink_ = platform::makeXTestKeySink(xvfb_->display().c_str(), &why, clock_);
    ASSERT_TRUE(sink_) << why;

    ASSERT_TRUE(sink_->typeCharacter(U'\u00E9', {}));
    clock_.advance(grace * 9 / 10);
    ASSERT_TRUE(sink_->typeCharacter(U'\u00E9', {}));  // the same keycode, pressed again
    const auto lastPress = clock_.elapsed();
    // The window reads its keys as they are asked for: before the keycode
    // goes to the next character, on the clock that makes that wait instant.
    ASSERT_EQ(window_->collect(2, std::chrono::seconds(10)), U"\u00E9\u00E9");
    clock_.advance(grace / 5);  // past the first press's grace, within the last's
    ASSERT_TRUE(sink_->typeCharacter(U'\u00F8', {}));
    EXPECT_GE(clock_.elapsed(), lastPress + grace)
        << "the keycode was lent again before its last press had its grace";
    EXPECT_EQ(window_->collect(3, std::chrono::seconds(10)), U"\u00E9\u00E9\u00F8");

    const auto ending = clock_.elapsed();
    ASSERT_TRUE(mapped(xvfb_->display(), 0xF8));
    clock_.advance(grace / 4);
    sink_.reset();
    EXPECT_GE(clock_.elapsed(), ending + grace) << "given back before the grace";
    EXPECT_FALSE(mapped(xvfb_->display(), 0xF8)) << "not given back";
}

// A keymap without a spare keycode: a character that no key types is
// refused, with the reason, and the characters of the layout are typed.
TEST_F(XTestKeys, WithoutASpareKeycodeACharacterOfNoKeyIsRefusedWithTheReason) {
    const auto keyboard = fennick::test::XKeyboard::open(xvfb_->display());
    ASSERT_TRUE(keyboard);
    ASSERT_TRUE(keyboard->useSpareKeycodes(0));
    std::string refusal;
    EXPECT_TRUE(sink_->typeCharacter(U'a', {}, &refusal));
    EXPECT_FALSE(sink_->typeCharacter(U'\u00E9', {}, &refusal));
    EXPECT_EQ(refusal,
              "no key of the keyboard's layout types it, and the keymap has no spare keycode to "
              "lend it");
    EXPECT_TRUE(sink_->typeCharacter(U'b', {}));
    EXPECT_EQ(window_->collect(2, std::chrono::seconds(10)), U"ab");
}

// The keyboard on an X server that refuses to change the keyboard's map,
// as XWayland may, or that goes away: a proxy in front of the test's Xvfb.
class XTestKeysOnARefusingServer : public XTestKeys {
protected:
    void SetUp() override {
        XTestKeys::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // As Pelloran does: a write to a display that went away fails
        // rather than raise SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        std::string why;
        proxy_ = fennick::test::XProxy::start(xvfb_->display(), &why);
        ASSERT_TRUE(proxy_) << why;
        sink_ = platform::makeXTestKeySink(proxy_->display().c_str(), &why, clock_);
        ASSERT_TRUE(sink_) << why;
    }
    void TearDown() override {
        sink_.reset();
        proxy_.reset();
    }

    // Types `text`; the characters refused, each with its reason.
    std::vector<std::pair<char32_t, std::string>> type(const std::u32string& text) {
        std::vector<std::pair<char32_t, std::string>> refused;
        for (const char32_t c : text) {
            std::string why;
            if (!sink_->typeCharacter(c, {}, &why))
                refused.emplace_back(c, why);
        }
        return refused;
    }

    std::unique_ptr<fennick::test::XProxy> proxy_;
};

// The server refuses the lend of a spare keycode (BadValue for XKEYBOARD
// SetMap): the character is refused with the server's error, the program
// goes on, and so does the typing: the rest of the line arrives, and once
// the server takes lends again the character is typed.
TEST_F(XTestKeysOnARefusingServer, ACharacterWhoseLendTheServerRefusesIsToldAndTheRestTyped) {
    proxy_->refuseKeymapChanges(true);
    const auto refused = type(U"caf\u00E9 na\u00EFve");
    ASSERT_TRUE(sink_->typeEnter({}));
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].first, U'\u00E9');
    EXPECT_EQ(refused[1].first, U'\u00EF');
    for (const auto& [c, why] : refused) {
        EXPECT_EQ(why.rfind("the X server refused to lend it a spare keycode: BadValue", 0), 0u)
            << why;
        EXPECT_NE(why.find("for request XKEYBOARD SetMap"), std::string::npos) << why;
    }
    EXPECT_GE(proxy_->refused(), 2);
    EXPECT_EQ(window_->collect(9, std::chrono::seconds(10)), U"caf nave\n");

    proxy_->refuseKeymapChanges(false);
    EXPECT_TRUE(type(U"\u00E9").empty());
    EXPECT_EQ(window_->collect(10, std::chrono::seconds(10)), U"caf nave\n\u00E9");
    // Giving the keycode back is refused too: the end goes on all the same.
    proxy_->refuseKeymapChanges(true);
    const int before = proxy_->refused();
    sink_.reset();
    EXPECT_GT(proxy_->refused(), before) << "nothing was given back";
}

// The server goes away: every key after it is refused, saying so, and the
// program goes on; the keyboard ends without waiting for a grace.
TEST_F(XTestKeysOnARefusingServer, AServerThatGoesAwayIsToldAndEndsNothing) {
    ASSERT_TRUE(type(U"a\u00E9").empty());
    proxy_->goAway();
    const std::string lost = "the connection to the X display " + proxy_->display() + " was lost";
    for (const char32_t* text : {U"b", U"\u00E9", U"\u00F8"}) {
        const auto refused = type(text);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].second, lost);
    }
    std::string why;
    EXPECT_FALSE(sink_->typeEnter({}, &why));
    EXPECT_EQ(why, lost);
    const auto ending = clock_.elapsed();
    sink_.reset();
    EXPECT_EQ(clock_.elapsed(), ending);
    EXPECT_EQ(window_->collect(2, std::chrono::seconds(10)), U"a\u00E9");
}

// The server goes away while another thread types (as each port's reader
// does in Pelloran). Xlib then keeps the connection locked by that thread,
// so any call on it from another one, closing it included, would wait for
// ever: the keyboard's end, on the thread that made it, returns all the
// same.
TEST_F(XTestKeysOnARefusingServer, ItsEndReturnsAfterTheServerWentAwayWhileAnotherThreadTyped) {
    ASSERT_TRUE(xlibThreads);
    std::atomic<int> typed{0};
    std::string refusal;
    std::thread typist([&] {
        // Types until a key is refused; at most a few seconds of keys.
        for (int i = 0; i < 20000; ++i) {
            if (!sink_->typeCharacter(static_cast<char32_t>(U'a' + i % 26), {}, &refusal))
                return;
            ++typed;
        }
    });
    const bool typing = fennick::test::waitUntil([&] { return typed > 10; }, 10s);
    proxy_->goAway();
    typist.join();
    ASSERT_TRUE(typing) << "no key was typed";
    EXPECT_EQ(refusal, "the connection to the X display " + proxy_->display() + " was lost");

    // Ended here, on the thread that made it, as the program ends it; a
    // thread of the test's own watches the time.
    std::atomic<bool> ended{false};
    std::thread watch([&] {
        if (!fennick::test::waitUntil([&] { return ended.load(); }, 10s)) {
            ADD_FAILURE() << "the keyboard's end has waited 10 s on the lost connection";
            std::fflush(stdout);
            std::_Exit(1);  // the end would wait for ever
        }
    });
    sink_.reset();
    ended = true;
    watch.join();
}

// The server goes away, and later a server answers on the display again:
// while it is away every key is refused at once, and once it answers the
// keys are typed again, on a connection opened anew, which is looked for at
// most once every kReopenGap. The loss, the return and the scans refused
// meanwhile are counted.
TEST_F(XTestKeysOnARefusingServer, ADisplayThatAnswersAgainIsTypedOnAgain) {
    ASSERT_TRUE(type(U"a\u00E9").empty());
    EXPECT_EQ(sink_->roadState().losses, 0u);
    const std::string lost = "the connection to the X display " + proxy_->display() + " was lost";
    proxy_->goAway();
    const auto refused = type(U"bc");
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[1].second, lost);
    platform::RoadState road = sink_->roadState();
    EXPECT_EQ(road.road, "the X display " + proxy_->display());
    EXPECT_EQ(road.lost, lost);
    EXPECT_TRUE(road.lostNow());
    EXPECT_EQ(road.losses, 1u);
    EXPECT_EQ(road.scansLost, 1u);

    // A gap later, while it is still away: looked for, and refused.
    clock_.advance(platform::kReopenGap);
    EXPECT_EQ(type(U"d").size(), 1u);
    proxy_->comeBack();
    // Back, but looked for too soon after the last look: refused.
    EXPECT_EQ(type(U"e").size(), 1u);
    clock_.advance(platform::kReopenGap);
    const auto after = type(U"f\u00F8");
    EXPECT_TRUE(after.empty()) << after.front().second;
    road = sink_->roadState();
    EXPECT_FALSE(road.lostNow());
    EXPECT_EQ(road.losses, 1u);
    EXPECT_EQ(road.returns, 1u);
    EXPECT_EQ(road.scansLost, 2u) << "b and c; d and e, a gap later";
    EXPECT_EQ(window_->collect(4, 10s), U"a\u00E9f\u00F8");
}

// The server refuses a key press (XTEST FakeInput): the key is not typed,
// and is told with the server's error; once the server takes key presses
// again, keys are typed.
TEST_F(XTestKeysOnARefusingServer, AKeyPressTheServerRefusesIsNotTyped) {
    proxy_->refuseKeyPresses(true);
    const auto refused = type(U"a");
    std::string why;
    EXPECT_FALSE(sink_->typeEnter({}, &why));
    proxy_->refuseKeyPresses(false);
    EXPECT_TRUE(type(U"b").empty());
    ASSERT_EQ(refused.size(), 1u);
    for (const std::string& text : {refused[0].second, why}) {
        EXPECT_EQ(text.rfind("the X server refused the key press: BadValue", 0), 0u) << text;
        EXPECT_NE(text.find("for request XTEST 2"), std::string::npos) << text;
    }
    EXPECT_EQ(window_->collect(1, 10s), U"b");
}

// A server that refuses to tell of keymap changes (XKEYBOARD SelectEvents)
// gives no keyboard: the keys would be looked up in a map gone stale.
TEST_F(XTestKeysOnARefusingServer, NoKeyboardWhereTheServerRefusesToTellOfKeymapChanges) {
    proxy_->refuseKeyboardNotices(true);
    std::string why;
    EXPECT_FALSE(platform::makeXTestKeySink(proxy_->display().c_str(), &why, clock_));
    EXPECT_EQ(
        why.rfind("the X display " + proxy_->display() + " refused to tell of keymap changes: ", 0),
        0u)
        << why;
    EXPECT_NE(why.find("for request XKEYBOARD SelectEvents"), std::string::npos) << why;
}

// Another part of the program sets an error handler of its own after the
// keyboard's: the keyboard puts its own back before it looks, so an error
// on its connection is still its own, and a lend the server refuses is
// told as such rather than taken by the other handler.
TEST_F(XTestKeysOnARefusingServer, ARefusalIsToldAfterAnotherHandlerWasSet) {
    static int taken = 0;
    taken = 0;
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) {
        ++taken;
        return 0;
    });
    proxy_->refuseKeymapChanges(true);
    const auto refused = type(U"\u00E9");
    XSetErrorHandler(before);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(
        refused[0].second.rfind("the X server refused to lend it a spare keycode: BadValue", 0), 0u)
        << refused[0].second;
    EXPECT_EQ(taken, 0) << "the other handler took the keyboard's error";
}

// Error handlers of other parts of the program (a toolkit's), each of which
// passes the errors it does not know on to the handler it replaced, as the
// keyboard's does: in whatever order they and the keyboard's come, an error
// of another connection goes through each once, and ends there.
namespace chain {

constexpr int kLinks = 2;
constexpr int kLoop = 50;  // calls deep: the handlers call each other
XErrorHandler before[kLinks] = {};
int calls[kLinks] = {};
int depth = 0;
bool looped = false;

template <int N>
int handler(Display* display, XErrorEvent* event) {
    ++calls[N];
    if (++depth > kLoop) {
        looped = true;
    } else if (before[N] != nullptr) {
        before[N](display, event);
    }
    --depth;
    return 0;
}

constexpr XErrorHandler kHandlers[kLinks] = {handler<0>, handler<1>};

}  // namespace chain

TEST_F(XTestKeys, HandlersThatPassErrorsOnNeverCallEachOtherWithoutEnd) {
    Display* other = XOpenDisplay(xvfb_->display().c_str());
    ASSERT_NE(other, nullptr);
    const struct {
        const char* label;
        int links;           // handlers set after the keyboard's, in turn
        bool keyAfter;       // a key typed after them (the keyboard's handler put back)
        bool keyboardAfter;  // a new keyboard made after them
    } cases[] = {
        {"one handler after the keyboard's", 1, false, false},
        {"one handler after the keyboard's, then a key", 1, true, false},
        {"two handlers after the keyboard's, then a key", 2, true, false},
        {"one handler after the keyboard's, then a new keyboard", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The keyboard's own, put back by its first key.
        ASSERT_TRUE(sink_->typeCharacter(U'a', {}));
        const XErrorHandler keyboards = XSetErrorHandler(chain::kHandlers[0]);
        chain::before[0] = keyboards;
        for (int i = 1; i < c.links; ++i)
            chain::before[i] = XSetErrorHandler(chain::kHandlers[i]);
        std::unique_ptr<KeySink> second;
        if (c.keyAfter) {
            ASSERT_TRUE(sink_->typeCharacter(U'b', {}));
        }
        if (c.keyboardAfter) {
            std::string why;
            second = platform::makeXTestKeySink(xvfb_->display().c_str(), &why, clock_);
            ASSERT_TRUE(second) << why;
        }
        chain::looped = false;
        std::fill(std::begin(chain::calls), std::end(chain::calls), 0);
        KeySym symbol = 0x100E000;
        XChangeKeyboardMapping(other, 0, 1, &symbol, 1);  // keycode 0: BadValue
        XSync(other, False);
        EXPECT_FALSE(chain::looped)
            << "the handlers called each other " << chain::kLoop << " times deep";
        for (int i = 0; i < c.links; ++i)
            EXPECT_EQ(chain::calls[i], 1) << "handler " << i;
        XSetErrorHandler(keyboards);
    }
    XCloseDisplay(other);
}

// An error on another Xlib connection of the program (a toolkit's, here
// the test's own) goes to the handler that was in force before the
// keyboard's, and where that was Xlib's default, which would end the
// program, it is written out and the program goes on.
TEST_F(XTestKeys, AnErrorOnAnotherConnectionGoesToItsHandlerAndEndsNothing) {
    Display* other = XOpenDisplay(xvfb_->display().c_str());
    ASSERT_NE(other, nullptr);
    KeySym symbol = 0x100E000;
    const auto refusedRequest = [&] {
        XChangeKeyboardMapping(other, 0, 1, &symbol, 1);  // keycode 0: BadValue
        XSync(other, False);
    };
    // The default: only written out.
    refusedRequest();

    static int seen = 0;
    seen = 0;
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent* e) {
        seen = e->error_code;
        return 0;
    });
    // The keyboard's next key puts its own handler back, with this one behind.
    ASSERT_TRUE(sink_->typeCharacter(U'a', {}));
    refusedRequest();
    EXPECT_EQ(seen, BadValue);
    XSetErrorHandler(before);
    XCloseDisplay(other);
}

TEST(Keyboard, XTestRefusesAMissingDisplay) {
    std::string error;
    EXPECT_FALSE(platform::makeXTestKeySink(":4711", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "xkeys.h"
#include "xvfb.h"

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

// Xlib's macros clash with GoogleTest: include it last.
#include <X11/Xlib.h>

namespace {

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
    EXPECT_TRUE(sink.typeCharacter(U'x'));
    EXPECT_FALSE(sink.typeCharacter(0x07));
    EXPECT_TRUE(sink.typeEnter());
    EXPECT_TRUE(sink.typeCharacter(U'\r'));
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

TEST(Keyboard, XTestTypesIntoTheFocusedWindow) {
    std::string why;
    if (!fennick::test::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const auto xvfb = fennick::test::XvfbServer::start(&why);
    ASSERT_TRUE(xvfb) << why;
    auto window = fennick::test::KeyWindow::open(xvfb->display(), &why);
    ASSERT_TRUE(window) << why;
    auto sink = platform::makeXTestKeySink(xvfb->display().c_str(), &why);
    ASSERT_TRUE(sink) << why;

    // Keys of the layout (plain and shifted), characters the layout lacks
    // (typed through spare keycodes), control keys, and Enter.
    const std::u32string text = U"aZ1!~ \u00E9\u4E2D\U0001F600\u0E01\u4E2D\t";
    for (const char32_t c : text)
        EXPECT_TRUE(sink->typeCharacter(c)) << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_FALSE(sink->typeCharacter(0x07));
    EXPECT_TRUE(sink->typeEnter());
    EXPECT_EQ(window->collect(text.size() + 1, std::chrono::seconds(10)), text + U"\n");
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
          "\"Typing on Wayland\" in the README"}},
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
TEST(Keyboard, XTestCountsEachScanThatReachesNoWindow) {
    std::string why;
    if (!fennick::test::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const auto xvfb = fennick::test::XvfbServer::start(&why);
    ASSERT_TRUE(xvfb) << why;
    auto window = fennick::test::KeyWindow::open(xvfb->display(), &why);
    ASSERT_TRUE(window) << why;
    platform::VirtualClock clock;
    auto sink = platform::makeXTestKeySink(xvfb->display().c_str(), &why, clock);
    ASSERT_TRUE(sink) << why;
    Display* x = XOpenDisplay(xvfb->display().c_str());
    ASSERT_NE(x, nullptr);
    const auto focus = [x](Window to) {
        XSetInputFocus(x, to, RevertToNone, CurrentTime);
        XSync(x, False);
    };
    const auto type = [&sink](const std::u32string& text) {
        for (const char32_t c : text)
            ASSERT_TRUE(sink->typeCharacter(c));
    };

    type(U"in\r");
    EXPECT_EQ(sink->scansToNoWindow(), 0u);
    EXPECT_EQ(window->collect(3, std::chrono::seconds(10)), U"in\n");
    focus(None);
    type(U"ab\r");
    EXPECT_EQ(sink->scansToNoWindow(), 1u);
    type(U"cd");
    ASSERT_TRUE(sink->typeEnter());
    EXPECT_EQ(sink->scansToNoWindow(), 2u);
    // A pause within a scan.
    type(U"ef");
    clock.advance(platform::kScanGap / 2);
    type(U"gh");
    EXPECT_EQ(sink->scansToNoWindow(), 3u);
    // A pause between two scans without an end.
    clock.advance(platform::kScanGap);
    type(U"ij");
    EXPECT_EQ(sink->scansToNoWindow(), 4u);
    // A key that reaches a window ends the scan.
    focus(PointerRoot);
    type(U"k");
    focus(None);
    type(U"l");
    EXPECT_EQ(sink->scansToNoWindow(), 5u);
    XCloseDisplay(x);
}

TEST(Keyboard, XTestRefusesAMissingDisplay) {
    std::string error;
    EXPECT_FALSE(platform::makeXTestKeySink(":4711", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

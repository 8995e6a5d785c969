#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "xkeys.h"
#include "xvfb.h"

#include <linux/input-event-codes.h>

namespace {

using platform::isTypeable;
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

TEST(Keyboard, XTestRefusesAMissingDisplay) {
    std::string error;
    EXPECT_FALSE(platform::makeXTestKeySink(":4711", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

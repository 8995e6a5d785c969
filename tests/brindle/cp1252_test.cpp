/*
 * Checks the Windows-1252 conversions: each of the 256 bytes turns into a character and back into
 * itself, some bytes map to fixed code points, and characters the code page lacks come out as '?'.
 */
#include "res/cp1252.h"

#include <gtest/gtest.h>

using namespace brindle;

TEST(Cp1252, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const char32_t ch = cp1252ToUnicode(static_cast<std::uint8_t>(b));
        EXPECT_EQ(unicodeToCp1252(ch), b) << b;
    }
}

TEST(Cp1252, KnownCharacters) {
    struct Case { std::uint8_t byte; char32_t ch; };
    const Case cases[] = {{0x41, U'A'}, {0x80, 0x20AC}, {0x99, 0x2122}, {0x9F, 0x0178},
                          {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
    for (const Case& c : cases) EXPECT_EQ(cp1252ToUnicode(c.byte), c.ch) << int(c.byte);
}

TEST(Cp1252, TextWithoutAByteBecomesQuestionMark) {
    // The character at U+20AC has a byte, 0x80. The one at U+4E2D has none, so it becomes '?'.
    EXPECT_EQ(utf16ToCp1252(u"A\u20ACB\u4E2D"), std::string("A\x80" "B?"));
    // A surrogate pair is one character, so one '?'.
    EXPECT_EQ(utf16ToCp1252(u"x\U0001F600y"), "x?y");
    EXPECT_EQ(cp1252ToUtf16("\x80\x9F"), u"\u20AC\u0178");
}

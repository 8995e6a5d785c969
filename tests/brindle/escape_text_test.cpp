/*
 * Tests the escape-text helpers in both directions. The readers take text in which a backslash, a
 * lower-case x and two hex digits stand for one byte, and turn it into bytes, hex or a byte count.
 * The writers turn bytes back into text, escaping control and high bytes. Each table case runs
 * every reader on the same text, so their results must agree. Buffer cases check that the
 * fixed-size reader stays inside its window.
 */
#include "link/escape_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace brindle;

namespace {

// Builds bytes from ints, because a literal such as "\x1DA" would run the following letter into
// its hex escape.
std::string bytesOf(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// Views the string's bytes as unsigned without copying, so the span is only valid while the string
// lives.
std::span<const std::uint8_t> spanOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Reading escape text: the bytes a text stands for, their hex form and the count.
struct ReadCase {
    std::string text;
    std::string bytes;
    std::string hex;
};

// Built once on first call and shared by every loop over it.
const std::vector<ReadCase>& readCases() {
    static const std::vector<ReadCase> cases = {
        {"", "", ""},
        {"ABC", "ABC", "414243"},
        {"A\\x0DB", bytesOf({0x41, 0x0D, 0x42}), "410D42"},
        {"\\x0d", bytesOf({0x0D}), "0D"},               // lower-case digits
        {"\\xaB\\xFf", bytesOf({0xAB, 0xFF}), "ABFF"},  // mixed case
        {"\\x00A", bytesOf({0x00, 0x41}), "0041"},      // a zero byte shifts nothing
        {"\\x4", "\\x4", "5C7834"},                     // cut short by the end
        {"A\\x4", "A\\x4", "415C7834"},
        {"\\X41", "\\X41", "5C583431"},  // capital X is no escape
        {"\\xG1", "\\xG1", "5C784731"},  // not a hex digit
        {"\\x1G", "\\x1G", "5C783147"},
        {"\\", "\\", "5C"},                          // lone backslash at the end
        {"a\\\\x41", "a\\A", "615C41"},              // backslash before an escape
        {"\xE9\x80\xFF", "\xE9\x80\xFF", "E980FF"},  // bytes 0x80-0xFF
        {"\\x41\\x42\\x", "AB\\x", "41425C78"},
    };
    return cases;
}

TEST(EscapeText, ReadsTextsIntoBytesHexAndCount) {
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UnescapeHexText(c.text), c.bytes);
        // The "pre" prefix shows that EscapeTextToHex appends rather than replaces.
        std::string hex = "pre";
        EscapeTextToHex(hex, c.text);
        EXPECT_EQ(hex, "pre" + c.hex);
        // The count must match the bytes read, e.g. "A\\x0DB" gives A, 0x0D, B, so 3.
        EXPECT_EQ(CountEscapedChars(c.text), c.bytes.size());
    }
}

TEST(EscapeText, UnescapeFillsExactlyTheBufferAndZeroesTheRest) {
    struct Case {
        std::string text;
        std::size_t n;
        std::string expected;
    };
    const Case cases[] = {
        {"ABC", 2, "AB"},
        {"A", 2, bytesOf({0x41, 0})},
        {"", 3, bytesOf({0, 0, 0})},
        {"\\x1D", 2, bytesOf({0x1D, 0})},
        {"\\x1DA", 2, bytesOf({0x1D, 0x41})},
        {"\\x00A", 3, bytesOf({0x00, 0x41, 0})},
        {"XY", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A guard byte behind the window shows nothing is written past n.
        std::vector<std::uint8_t> buffer(c.n + 1, 0xEE);
        // With n=2, "\\x1DA" fills 0x1D then 0x41; a shorter text such as "A" leaves the rest
        // zero.
        UnescapeHexText(std::span(buffer).first(c.n), c.text);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end() - 1), c.expected);
        EXPECT_EQ(buffer.back(), 0xEE);
    }
}

TEST(EscapeText, BytesToTextEscapesControlAndHighBytesAndStopsAtZero) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {bytesOf({0x41, 0x1B, 0x80, 0x7F, 0x00, 0x42}), "A\\x1B\\x80\x7F"},
        {bytesOf({0x01, 0x1F, 0x20, 0xFF}), "\\x01\\x1F \\xFF"},
        {"\\x41", "\\x41"},  // a backslash is not doubled
        {bytesOf({0x00, 0x41}), ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Three writers must give the same text: one returns it, one replaces the target and one
        // appends to it.
        EXPECT_EQ(EscapeControlBytesCounted(spanOf(c.bytes)), c.text);
        std::string replaced = "old";
        EscapeControlBytes(spanOf(c.bytes), replaced);
        EXPECT_EQ(replaced, c.text);
        std::string appended = "old";
        FormatEscapedText(spanOf(c.bytes), appended);
        EXPECT_EQ(appended, "old" + c.text);
    }
}

TEST(EscapeText, EveryByteRoundTripsThroughTextExceptADeviceTextThatLooksLikeAnEscape) {
    // Starts at 1 because a zero byte ends the written text, so byte 0 cannot come back.
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(UnescapeHexText(EscapeControlBytesCounted(spanOf(one))), one) << b;
    }
    // 5C 78 34 31 reads back as the single byte 0x41.
    const std::string device = "\\x41";
    // The backslash is not doubled, so the device's own text reads back as an escape.
    EXPECT_EQ(UnescapeHexText(EscapeControlBytesCounted(spanOf(device))), "A");
}

TEST(EscapeText, ReadersNeverChangeTheirText) {
    const std::string original = "a\\x0d\\xab";
    std::string text = original;
    std::array<std::uint8_t, 4> buffer{};
    // Four bytes hold the three this text reads to, plus one zero.
    UnescapeHexText(buffer, text);
    std::string hex;
    EscapeTextToHex(hex, text);
    CountEscapedChars(text);
    // The text is unchanged after all three readers have run on it.
    EXPECT_EQ(text, original);
    EXPECT_EQ(hex, "610DAB");
}

}  // namespace

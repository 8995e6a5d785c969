/*
 * Tests KWSTRING, a string of 16-bit units, through small helpers: str and bytes copy the exact
 * units or bytes out, zeros included, and make builds a string from an explicit unit count. The
 * tests cover the construction defaults, borrowed buffers, and how the growth step changes. They
 * check that most operations work on whole units, and that escapes and hex text follow the escape
 * style. Wildcards compare by low byte, but AllInRanges compares whole units. Conversions with the
 * KSTRING byte string put each unit's low byte first, and numbers are parsed out of text.
 */
#include "rellith/kwstring.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The length is passed explicitly, so zero units inside the string are kept for the comparison.
std::u16string str(const KWSTRING& s) {
    return std::u16string(s.text(), s.length());
}

std::vector<unsigned char> bytes(const KSTRING& s) {
    return std::vector<unsigned char>(s.data(), s.data() + s.length());
}

KWSTRING make(const std::u16string& units) {
    return KWSTRING(units.data(), static_cast<uint32_t>(units.size()), true, false);
}

TEST(KWString, ConstructionDefaults) {
    KWSTRING s;
    // A default string has capacity 200, a growth step of 40, escape style 1, and no x in escapes.
    EXPECT_EQ(s.Capacity(), 200u);
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.growthIncrement(), 40u);
    EXPECT_EQ(s.escapeStyle(), 1);
    EXPECT_FALSE(s.escapeWithX());

    char16_t caller[] = u"abc";
    // With the last argument true the string borrows the caller's array: data points into it, the
    // capacity is its 3 units, and it cannot grow.
    KWSTRING borrowed(caller, false, false, true);
    EXPECT_TRUE(borrowed.isBorrowed());
    EXPECT_EQ(borrowed.data(), caller);
    EXPECT_EQ(borrowed.Capacity(), 3u);
    EXPECT_FALSE(borrowed.AppendChar(u'd')) << "no auto-resize";
    // The refused append leaves the caller's terminator at index 3 untouched.
    EXPECT_EQ(caller[3], 0);

    // A copy of a borrowed string owns its own units.
    KWSTRING copy(borrowed);
    EXPECT_FALSE(copy.isBorrowed());
    EXPECT_EQ(str(copy), u"abc");
}

TEST(KWString, GrowthStartsAtFortyUnits) {
    // The string starts with capacity 0, and the first growth gives exactly the 2 units "ab"
    // needs.
    KWSTRING s(0, true);
    ASSERT_TRUE(s.Append(u"ab"));
    EXPECT_EQ(s.Capacity(), 2u);
    ASSERT_TRUE(s.AppendChar(u'c'));
    // The next request multiplies the step of 40 by 100, so the capacity becomes the 3 units
    // needed plus 4000.
    EXPECT_EQ(s.growthIncrement(), 4000u) << "a hundredfold of 40 after one request";
    EXPECT_EQ(s.Capacity(), 3u + 4000u);
    for (int i = 0; i < 300'000; ++i)
        ASSERT_TRUE(s.AppendChar(u'x'));
    EXPECT_LE(s.growthIncrement(), 64000u);
    EXPECT_EQ(s.data()[s.length()], 0);
}

TEST(KWString, SharedOperationsWorkOnUnits) {
    struct Row {
        const char* name;
        std::u16string before;
        std::function<bool(KWSTRING&)> op;
        bool result;
        std::u16string after;
    };
    // TrimLeft removes the space and the tab but not U+00A0, and MakeUpper changes only a-z, so é
    // stays. PutNumber(0, 0x1234, 3) writes one byte per unit, low byte first, over 3 units: 0x34,
    // 0x12, 0. AppendNumber does the same over 2 units.
    const std::vector<Row> rows = {
        {"Append", u"ab", [](KWSTRING& s) { return s.Append(u"\u20AC"); }, true, u"ab\u20AC"},
        {"InsertAt", u"ad", [](KWSTRING& s) { return s.InsertAt(u"bc", 1); }, true, u"abcd"},
        {"Remove", u"abcd", [](KWSTRING& s) { return s.Remove(1, 2); }, true, u"ad"},
        {"ReplaceAll", u"a\u0100a", [](KWSTRING& s) { return s.ReplaceAll(u"\u0100", u"--"); },
         true, u"a--a"},
        {"TrimLeft", u" \t\u00A0x", [](KWSTRING& s) { return s.TrimLeft(); }, true, u"\u00A0x"},
        {"MakeUpper", u"az\u00E9", [](KWSTRING& s) { return s.MakeUpper(); }, true, u"AZ\u00E9"},
        // Only the units A-Z change; U+0141 has the low byte of "A" but stays.
        {"MakeLower", u"AZ\u0141", [](KWSTRING& s) { return s.MakeLower(); }, true, u"az\u0141"},
        {"PutNumber", u"", [](KWSTRING& s) { return s.PutNumber(0, 0x1234u, 3); }, true,
         std::u16string{0x34, 0x12, 0}},
        {"AppendNumber", u"a", [](KWSTRING& s) { return s.AppendNumber(uint8_t{0xFF}, 2); }, true,
         std::u16string{u'a', 0xFF, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KWSTRING s = make(row.before);
        EXPECT_EQ(row.op(s), row.result);
        EXPECT_EQ(str(s), row.after);
    }

    KWSTRING n = make(std::u16string{0x34, 0x12, 0x100});
    uint32_t v = 0;
    EXPECT_TRUE(n.GetNumber(0, 2, v));
    EXPECT_EQ(v, 0x1234u);
    EXPECT_TRUE(n.GetNumber(1, 2, v));
    // GetNumber(1, 2) reads the units 0x12 and 0x100. Each whole unit is weighted, giving 0x12 +
    // 0x100 × 256 = 0x10012.
    EXPECT_EQ(v, 0x12u + 0x100u * 256u) << "unit x 256^i";

    KWSTRING hay(u"\u0100ab\u0100ab", true, false);
    uint32_t at = 0;
    // The needle matches at 0 and at 3. Passing -1 gives back 3, the last match.
    EXPECT_TRUE(hay.Find(u"\u0100a", 2, true, -1, at));
    EXPECT_EQ(at, 3u);
    // With false the comparison ignores case, so "AB" equals "ab".
    EXPECT_EQ(hay.Compare(u"\u0100AB\u0100AB", false), 0);
    EXPECT_EQ(hay.Compare(u"\u0101", true), 1);
}

TEST(KWString, EscapesFollowTheEscapeStyle) {
    struct Row {
        const char* name;
        std::u16string before;
        uint8_t style;
        bool withX;
        bool all;
        std::u16string after;
    };
    const std::vector<Row> rows = {
        {"unicode escape", u"\u20AC", 1, false, true, u"\\u20AC"},
        {"style 0 takes the low byte", u"\u20AC", 0, false, true, u"\\AC"},
        {"style 0 with x", u"\u20AC", 0, true, true, u"\\xAC"},
        {"non-printable only", u"a\\\u00E9", 1, false, false, u"a\\\\\\u00E9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KWSTRING s = make(row.before);
        s.setEscapeStyle(row.style);
        s.setEscapeWithX(row.withX);
        ASSERT_TRUE(row.all ? s.EscapeAll() : s.EscapeNonPrintable());
        EXPECT_EQ(str(s), row.after);
        EXPECT_EQ(s.length(), row.after.size());
    }

    // Each escape is read by itself.
    KWSTRING u(u"\\u20AC\\x41\\X42\\43\\\\\\U00e9", true, false);
    ASSERT_TRUE(u.Unescape());
    EXPECT_EQ(str(u), u"\u20ACABC\\\u00E9");
    // G is not a hex digit, so Unescape fails and keeps only the text before the bad escape.
    KWSTRING bad(u"ok\\u12G4", true, false);
    EXPECT_FALSE(bad.Unescape());
    EXPECT_EQ(str(bad), u"ok");

    std::u16string all;
    // The edge units are zero, 0x1F, backslash, 0x7F, 0xFF, 0x100, the lone surrogate 0xD800 and
    // 0xFFFF, and each must survive escaping and unescaping.
    for (char16_t c : {0x0000, 0x001F, 0x005C, 0x007F, 0x00FF, 0x0100, 0xD800, 0xFFFF})
        all.push_back(c);
    KWSTRING round = make(all);
    ASSERT_TRUE(round.EscapeNonPrintable());
    ASSERT_TRUE(round.Unescape());
    EXPECT_EQ(str(round), all);
}

TEST(KWString, HexTextFollowsTheEscapeStyle) {
    KWSTRING s = make(std::u16string{0x20AC, 0x0041});
    // Style 1 gives four hex digits per unit: {0x20AC, 0x41} becomes "20AC0041" and converts back.
    ASSERT_TRUE(s.BytesToHex());
    EXPECT_EQ(str(s), u"20AC0041");
    ASSERT_TRUE(s.HexToBytes());
    EXPECT_EQ(str(s), (std::u16string{0x20AC, 0x0041}));

    KWSTRING two = make(std::u16string{0x20AC, 0x0041});
    // Style 0 writes only each low byte, so 0x20AC comes back as 0x00AC.
    two.setEscapeStyle(0);
    ASSERT_TRUE(two.BytesToHex());
    EXPECT_EQ(str(two), u"AC41");
    ASSERT_TRUE(two.HexToBytes());
    EXPECT_EQ(str(two), (std::u16string{0x00AC, 0x0041}));

    KWSTRING quoted(u"20AC\"hi\"0", true, false);
    bool open = false;
    // The quoted "hi" passes through as units, and the single trailing 0 gives a zero unit and
    // sets open.
    ASSERT_TRUE(quoted.HexToBytesQuoted(open));
    EXPECT_EQ(str(quoted), (std::u16string{0x00AC, u'h', u'i', 0x0000}));
    EXPECT_TRUE(open) << "the last group was cut short by the end";

    KWSTRING broken(u"0041zz", true, false);
    // "zz" is not hex, so the call fails, but "0041" has already become A, which stays.
    EXPECT_FALSE(broken.HexToBytes());
    EXPECT_EQ(str(broken), u"A");
}

TEST(KWString, WildcardsCompareLowBytes) {
    // Units are compared by low byte: 0x0141 matches A and 0x015A matches Z. ? takes 0x2000, #
    // takes the digit 7, and * takes x. Match consumes 5 units, and the '!' left over makes
    // MatchWhole fail.
    KWSTRING pattern(u"A?#*Z", true, false);
    uint32_t consumed = 0;
    const std::u16string text = {0x0141, 0x2000, u'7', u'x', 0x015A, u'!'};
    EXPECT_TRUE(pattern.Match(text.data(), static_cast<uint32_t>(text.size()), true, consumed));
    EXPECT_EQ(consumed, 5u);
    EXPECT_FALSE(pattern.MatchWhole(text.data(), static_cast<uint32_t>(text.size()), true));
    uint32_t at = 0;
    // # matches the digits at 2 and 4, and -1 gives back the last one, 4.
    EXPECT_TRUE(KWSTRING(u"#", true, false).FindMatch(u"ab3c4", 5, true, -1, at));
    EXPECT_EQ(at, 4u);
}

TEST(KWString, CopyOutAndTextToBytes) {
    KWSTRING s = make(std::u16string{0x0041, 0x20AC});
    unsigned char out[6];
    std::fill(std::begin(out), std::end(out), 0xEE);
    // Two units go out as four bytes, low byte first, and the fifth byte keeps its 0xEE.
    EXPECT_TRUE(s.CopyOut(0, 2, out, 4));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 5),
              (std::vector<unsigned char>{0x41, 0x00, 0xAC, 0x20, 0xEE}));

    char text[6];
    std::fill(std::begin(text), std::end(text), '\x55');
    // In a char buffer, two units take four bytes plus a two-byte zero terminator, six in all. The
    // return value counts units.
    EXPECT_EQ(s.CopyToText(text, 6), 2u);
    EXPECT_EQ(text[4], 0);
    EXPECT_EQ(text[5], 0);
    std::fill(std::begin(text), std::end(text), '\x55');
    EXPECT_EQ(s.CopyToText(text, 5), 2u);
    EXPECT_EQ(text[4], '\x55') << "no room for a two-byte terminator";

    // The char16_t form writes the units and then a single zero unit.
    char16_t units[3];
    EXPECT_EQ(s.CopyToText(units, 3), 2u);
    EXPECT_EQ(units[1], 0x20AC);
    EXPECT_EQ(units[2], 0);
}

TEST(KWString, ConversionsWithTheByteString) {
    struct Row {
        const char* name;
        std::function<bool(KWSTRING&, KSTRING&)> op;
        bool result;
        std::u16string wideAfter;
        std::vector<unsigned char> bytesAfter;
    };
    // The wide string starts as {0x0041, 0x00E9, 0x20AC}; the byte string as "xy".
    const std::u16string w = {0x0041, 0x00E9, 0x20AC};
    const std::vector<unsigned char> xy = {'x', 'y'};
    // Unit ranges are inclusive and each unit gives two bytes, low byte first, and (2, 1) walks
    // downward. (0, 3) passes the last index 2, so it fails and b stays "xy". The narrow forms
    // keep only low bytes. From bytes, 'x' 0x78 and 'y' 0x79 pair into 0x7978, or 0x7879 when read
    // in reverse. AppendWidened(&b, 1, 1) turns the single byte 'y' into a unit.
    const std::vector<Row> rows = {
        {"CopyBytesTo first two",
         [](KWSTRING& s, KSTRING& b) { return s.CopyBytesTo(&b, 0, 1); },
         true,
         w,
         {0x41, 0x00, 0xE9, 0x00}},
        {"CopyBytesTo whole",
         [](KWSTRING& s, KSTRING& b) { return s.CopyBytesTo(&b); },
         true,
         w,
         {0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20}},
        {"AppendBytesTo descending",
         [](KWSTRING& s, KSTRING& b) { return s.AppendBytesTo(&b, 2, 1); },
         true,
         w,
         {'x', 'y', 0xAC, 0x20, 0xE9, 0x00}},
        {"AppendBytesTo out of range",
         [](KWSTRING& s, KSTRING& b) { return s.AppendBytesTo(&b, 0, 3); }, false, w, xy},
        {"AppendNarrowTo",
         [](KWSTRING& s, KSTRING& b) { return s.AppendNarrowTo(&b, 0, 2); },
         true,
         w,
         {'x', 'y', 0x41, 0xE9, 0xAC}},
        {"CopyNarrowTo",
         [](KWSTRING& s, KSTRING& b) { return s.CopyNarrowTo(&b); },
         true,
         w,
         {0x41, 0xE9, 0xAC}},
        {"AppendWidened", [](KWSTRING& s, KSTRING& b) { return s.AppendWidened(&b, 1, 1); }, true,
         u"A\u00E9\u20ACy", xy},
        {"AssignWidened", [](KWSTRING& s, KSTRING& b) { return s.AssignWidened(&b); }, true, u"xy",
         xy},
        {"AssignFromBytes", [](KWSTRING& s, KSTRING& b) { return s.AssignFromBytes(&b); }, true,
         std::u16string{0x7978}, xy},
        {"AppendFromBytes", [](KWSTRING& s, KSTRING& b) { return s.AppendFromBytes(&b, 0, 1); },
         true, std::u16string{0x0041, 0x00E9, 0x20AC, 0x7978}, xy},
        {"AppendFromBytes descending",
         [](KWSTRING& s, KSTRING& b) { return s.AppendFromBytes(&b, 1, 0); }, true,
         std::u16string{0x0041, 0x00E9, 0x20AC, 0x7879}, xy},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KWSTRING s = make(w);
        KSTRING b("xy", true, false);
        EXPECT_EQ(row.op(s, b), row.result);
        EXPECT_EQ(str(s), row.wideAfter);
        EXPECT_EQ(bytes(b), row.bytesAfter);
    }

    KSTRING filled("old", true, false);
    EXPECT_TRUE(KWSTRING().CopyBytesTo(&filled));
    EXPECT_EQ(filled.length(), 0u) << "an empty wide string gives an empty byte string";
    KWSTRING wide(u"old", true, false);
    KSTRING none;
    EXPECT_TRUE(wide.AssignFromBytes(&none));
    EXPECT_EQ(wide.length(), 0u);
    // 'a' 0x61 and 'b' 0x62 form 0x6261, and 'c' has no partner.
    KSTRING odd("abc", true, false);
    EXPECT_TRUE(wide.AssignFromBytes(&odd));
    EXPECT_EQ(str(wide), std::u16string{0x6261}) << "an odd last byte is left out";
    // This four-byte string made with the last flag true cannot take the six bytes three units
    // need, so the copy fails and "keep" stays.
    KSTRING fixedOut("keep", true, true);
    EXPECT_FALSE(make(w).CopyBytesTo(&fixedOut));
    EXPECT_EQ(std::string(fixedOut.text()), "keep");
}

TEST(KWString, NumbersInText) {
    KWSTRING s(u" -42.5", true, false);
    uint32_t consumed = 0;
    // The number stops at the dot: the space, the minus sign and two digits are consumed, four
    // units in all.
    EXPECT_EQ(s.ParseDecimal(0, consumed), -42);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(KWSTRING(u"fF\u0661", true, false).ParseHex(0, consumed), 0xFFu)
        << "a non-ASCII digit ends the number";
    int32_t v = 0;
    KWSTRING take(u"  -12,34", true, false);
    // TakeInteger skips the blanks, reads -12, and removes it along with the comma, leaving "34".
    EXPECT_TRUE(take.TakeInteger(v));
    EXPECT_EQ(v, -12);
    EXPECT_EQ(str(take), u"34");

    uint32_t values[4] = {};
    uint32_t position = 0;
    uint32_t count = 0;
    KWSTRING list(u"1.64.2.15", true, false);
    // Numbers separated by dots are read into values, giving a count of 4.
    EXPECT_TRUE(rellith::ParseNumberList(&list, position, 4, count, values));
    EXPECT_EQ(std::vector<uint32_t>(values, values + count), (std::vector<uint32_t>{1, 64, 2, 15}));
    // A list with two dots in a row is refused, and count reads 2 afterwards.
    EXPECT_FALSE(rellith::ParseNumberList(u"1..2", 4, position, 4, count, values));
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(KWSTRING(u"09", true, false).AllInRanges('0', '9'));
    // AllInRanges compares whole units: U+0130 has low byte 0x30 yet fits neither '0'-'9' nor
    // 0x30-0x30, unlike Match, which compares low bytes.
    EXPECT_FALSE(KWSTRING(u"0\u0130", true, false).AllInRanges('0', '9', 0x30, 0x30));
}

}  // namespace

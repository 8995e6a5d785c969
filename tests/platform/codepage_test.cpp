/*
 * Tests decoders that turn a byte stream into UTF-32 text piece by piece: each keeps a half-read
 * character across decode calls and emits it when its last byte arrives, appending to the caller's
 * output. Malformed or unmapped bytes are dropped without any replacement character. checkTable
 * runs every case whole, split at each position and byte by byte, so results must not depend on
 * how the input is cut. The UTF-8 encoder is checked by reading its output back through a UTF-8
 * decoder.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using platform::TextDecoder;
using Factory = std::function<std::unique_ptr<TextDecoder>()>;

struct Case {
    const char* label;
    std::string bytes;
    std::u32string expected;
};

// A cut of 0 gives an empty first piece and a cut at the size an empty second piece, so both ends
// are covered.
std::u32string decodeInPieces(TextDecoder& decoder, const std::string& bytes, std::size_t cut) {
    std::u32string out;
    decoder.decode(std::string_view(bytes).substr(0, cut), out);
    decoder.decode(std::string_view(bytes).substr(cut), out);
    return out;
}

// Every case decodes the same whole, cut in two at every position, and fed
// one byte at a time.
void checkTable(const Factory& make, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The cut runs from 0 to the size inclusive: a four-byte case is tried five ways, plus
        // once byte by byte.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            // Each run gets a fresh decoder, so a byte left pending by one run cannot leak into
            // the next.
            auto decoder = make();
            ASSERT_TRUE(decoder);
            EXPECT_EQ(decodeInPieces(*decoder, c.bytes, cut), c.expected) << "cut at " << cut;
        }
        auto decoder = make();
        std::u32string out;
        for (const char b : c.bytes)
            decoder->decode(std::string_view(&b, 1), out);
        EXPECT_EQ(out, c.expected) << "byte by byte";
    }
}

TEST(ByteDecoder, EveryByteIsItsOwnCharacter) {
    std::string all;
    std::u32string expected;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
        // The expected code point is built from the int b, so bytes above 0x7F must decode as
        // 128–255 and not as negative values.
        expected.push_back(static_cast<char32_t>(b));
    }
    checkTable(platform::makeByteDecoder, {{"all bytes", all, expected}});
}

// Invalid input vanishes: surrogates, values above the Unicode range, overlong forms, stray
// continuations and bytes F5–FF. A sequence broken off by ASCII or by a new lead byte is dropped,
// and the interrupting byte starts afresh. Literals are split where a letter follows a hex escape,
// because the escape would otherwise swallow hex-digit letters such as a, A and b.
TEST(Utf8Decoder, Table) {
    checkTable(platform::makeUtf8Decoder,
               {
                   {"ascii", "AZ09\r", U"AZ09\r"},
                   {"two bytes", "\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
                   {"three bytes", "\xE4\xB8\xAD\xE2\x82\xAC", U"\u4E2D\u20AC"},
                   {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
                   {"highest", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
                   {"surrogate dropped", "a\xED\xA0\x80z", U"az"},
                   {"above U+10FFFF dropped", "\xF4\x90\x80\x80!", U"!"},
                   {"overlong two", "\xC0\xAF\xC1\xBFx", U"x"},
                   {"overlong three", "\xE0\x80\xAFx", U"x"},
                   {"overlong four", "\xF0\x80\x80\xAFx", U"x"},
                   {"stray continuation",
                    "\x80"
                    "a\xBF",
                    U"a"},
                   {"cut off by ascii",
                    "\xE4\xB8"
                    "A",
                    U"A"},
                   {"cut off by a new lead", "\xE4\xC3\xA9", U"\u00E9"},
                   {"bytes F5-FF",
                    "\xF5\xFE\xFF"
                    "b",
                    U"b"},
               });
}

TEST(Utf8Decoder, KeepsAnUnfinishedCharacterUntilItsLastByte) {
    auto decoder = platform::makeUtf8Decoder();
    std::u32string out;
    decoder->decode("ok\xF0\x9F", out);
    EXPECT_EQ(out, U"ok");
    // midCharacter reports true while lead bytes wait for their continuation bytes.
    EXPECT_TRUE(decoder->midCharacter());
    decoder->decode("\x98\x80", out);
    EXPECT_EQ(out, U"ok\U0001F600");
    EXPECT_FALSE(decoder->midCharacter());

    decoder->decode("\xE4", out);
    // reset throws the pending lead byte away, so the continuation bytes that follow are stray and
    // produce nothing.
    decoder->reset();
    decoder->decode("\xB8\xAD", out);  // continuation bytes without their start
    EXPECT_EQ(out, U"ok\U0001F600");
}

// The encoder writes each length of UTF-8 at its edges, and what it writes
// the decoder reads back as the same character.
TEST(Utf8Encoder, EachLengthAtItsEdgesReadsBack) {
    const struct {
        char32_t c;
        const char* bytes;
    } cases[] = {{U'\0', ""},  // the NUL byte itself
                 {U'\x7F', "\x7F"},
                 {U'\x80', "\xC2\x80"},
                 {U'\xE9', "\xC3\xA9"},
                 {U'\x7FF', "\xDF\xBF"},
                 {U'\x800', "\xE0\xA0\x80"},
                 {U'\xFFFD', "\xEF\xBF\xBD"},
                 {U'\U00010000', "\xF0\x90\x80\x80"},
                 {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"}};
    for (const auto& c : cases) {
        std::string out;
        platform::appendUtf8(out, c.c);
        // A C string ends at its first NUL, so the U+0000 case is written as "" and the expected
        // single NUL byte is built here.
        const std::string expected = c.c == 0 ? std::string(1, '\0') : std::string(c.bytes);
        EXPECT_EQ(out, expected) << "U+" << std::hex << static_cast<unsigned>(c.c);
        std::u32string back;
        // A fresh decoder per case, so each read-back starts with nothing pending.
        platform::makeUtf8Decoder()->decode(out, back);
        EXPECT_EQ(back, std::u32string(1, c.c)) << "U+" << std::hex << static_cast<unsigned>(c.c);
    }
}

// Code page 950: a lead byte followed by a byte that cannot be a trail is dropped and the second
// byte decodes alone; a lead byte at the end is held back and emits nothing.
TEST(CodePageDecoder, Big5) {
    checkTable([] { return platform::makeCodePageDecoder(950); },
               {
                   {"example", "\xA4\xA4", U"\u4E2D"},
                   {"mixed",
                    "A\xA4\xA4\xA4\xE5"
                    "B",
                    U"A\u4E2D\u6587B"},
                   {"punctuation", "\xA1\x40", U"\u3000"},
                   {"lead before a non-trail", "\xA4\x0D", U"\r"},
                   {"lead at the end only", "x\xA4", U"x"},
               });
}

// Code page 936 accepts trail bytes below 0x80, maps the single byte 0x80 to a character of its
// own, and drops 0xFF.
TEST(CodePageDecoder, Gbk) {
    checkTable([] { return platform::makeCodePageDecoder(936); },
               {
                   {"zhong", "\xD6\xD0", U"\u4E2D"},
                   {"trail below 0x80", "\x81\x40", U"\u4E02"},
                   {"euro", "\x80", U"\u20AC"},
                   {"0xFF dropped",
                    "\xFF"
                    "a",
                    U"a"},
               });
}

// Code page 932: the listed single bytes stand alone, a lead/trail pair with no mapping is dropped
// whole, and the backslash byte stays a backslash.
TEST(CodePageDecoder, ShiftJis) {
    checkTable([] { return platform::makeCodePageDecoder(932); },
               {
                   {"kanji", "\x92\x86", U"\u4E2D"},
                   {"half-width katakana are single bytes", "\xB1\xB2\xDF", U"\uFF71\uFF72\uFF9F"},
                   {"katakana then kanji", "\xB1\x92\x86", U"\uFF71\u4E2D"},
                   {"undefined single bytes dropped",
                    "\x80\xA0\xFD"
                    "a",
                    U"a"},
                   {"pair without a character dropped",
                    "\x85\x40"
                    "a",
                    U"a"},
                   {"lead before a non-trail", "\x81\x7F", U"\x7F"},
                   {"backslash stays", "\\", U"\\"},
               });
}

// Code page 874 is single-byte: each defined byte gives one character, including the last byte of
// the input, and undefined ones are dropped.
TEST(CodePageDecoder, Thai) {
    checkTable([] { return platform::makeCodePageDecoder(874); },
               {
                   {"ko kai", "\xA1", U"\u0E01"},
                   {"word", "\xC3\xA1", U"\u0E23\u0E01"},
                   {"last byte too", "a\xA1", U"a\u0E01"},
                   {"undefined dropped",
                    "\xDB"
                    "b",
                    U"b"},
               });
}

TEST(CodePageDecoder, OnlyTheFourCodePagesExist) {
    for (int cp : {932, 936, 950, 874})
        EXPECT_TRUE(platform::makeCodePageDecoder(cp)) << cp;
    // Any other number, including 0 and 65001, gives an empty pointer rather than a decoder.
    for (int cp : {0, 1252, 949, 65001})
        EXPECT_FALSE(platform::makeCodePageDecoder(cp)) << cp;
}

}  // namespace

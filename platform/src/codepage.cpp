/*
 * Turns received bytes into Unicode code points, with one decoder kind per text encoding behind
 * the TextDecoder interface and a factory function for each. Every decoder keeps the state of a
 * partly received character between decode calls, so a character split across two reads still
 * comes out whole; midCharacter reports such a held part and reset drops it. The UTF-8 decoder
 * checks each sequence itself and silently drops malformed bytes. The code page decoder sorts lead
 * and trail bytes by a layout table and hands each whole character to an iconv conversion to
 * UTF-32LE. appendUtf8 goes the other way, encoding one code point as UTF-8.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace platform {

namespace {

class ByteDecoder final : public TextDecoder {
public:
    // Each byte becomes the code point of the same value, so 0xE9 yields U+00E9; nothing is ever
    // held between calls.
    void decode(std::string_view bytes, std::u32string& out) override {
        for (const char b : bytes)
            out.push_back(static_cast<unsigned char>(b));
    }
    bool midCharacter() const override { return false; }
    void reset() override {}
};

class Utf8Decoder final : public TextDecoder {
public:
    void decode(std::string_view bytes, std::u32string& out) override {
        for (const char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            // A continuation byte shifts six more bits into value_: for E2 82 AC, start leaves
            // value_ = 0x2, then 0x82 gives 0x82 and 0xAC gives 0x20AC, pushed once need_ reaches
            // zero.
            if (need_ > 0) {
                if (b >= lower_ && b <= upper_) {
                    value_ = (value_ << 6) | (b & 0x3Fu);
                    // The tighter bounds set by start apply only to the second byte; later
                    // continuation bytes take the full 0x80-0xBF range.
                    lower_ = 0x80;
                    upper_ = 0xBF;
                    if (--need_ == 0)
                        out.push_back(value_);
                    continue;
                }
                // Cut off: drop what was gathered and look at this byte afresh.
                need_ = 0;
            }
            start(b, out);
        }
    }

    bool midCharacter() const override { return need_ > 0; }
    // Drops a partly gathered character, so the next byte is read as the start of a new one.
    void reset() override { need_ = 0; }

private:
    // The first byte of a character; the bounds of the second byte exclude
    // overlong forms, surrogates and values above U+10FFFF.
    void start(unsigned char b, std::u32string& out) {
        lower_ = 0x80;
        upper_ = 0xBF;
        if (b < 0x80) {
            out.push_back(b);
        } else if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1;
            value_ = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need_ = 2;
            value_ = b & 0x0Fu;
            if (b == 0xE0)
                lower_ = 0xA0;
            if (b == 0xED)
                upper_ = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need_ = 3;
            value_ = b & 0x07u;
            if (b == 0xF0)
                lower_ = 0x90;
            if (b == 0xF4)
                upper_ = 0x8F;
        }
        // 0x80-0xC1 and 0xF5-0xFF start nothing: dropped.
    }

    int need_ = 0;  // continuation bytes still to come
    char32_t value_ = 0;
    unsigned char lower_ = 0x80;
    unsigned char upper_ = 0xBF;
};

// Byte ranges of one double-byte code page.
struct CodePageLayout {
    int codePage;
    const char* iconvName;
    // Lead bytes: [leadLow1, leadHigh1] and [leadLow2, leadHigh2].
    unsigned char leadLow1, leadHigh1, leadLow2, leadHigh2;
    // Trail bytes: [0x40, 0x7E] and [trailLow2, trailHigh2].
    unsigned char trailLow2, trailHigh2;
};

// Code page 874 has no lead bytes (empty ranges).
constexpr std::array<CodePageLayout, 4> kLayouts = {{
    {932, "CP932", 0x81, 0x9F, 0xE0, 0xFC, 0x80, 0xFC},
    {936, "CP936", 0x81, 0xFE, 0x81, 0xFE, 0x80, 0xFE},
    {950, "CP950", 0x81, 0xFE, 0x81, 0xFE, 0xA1, 0xFE},
    {874, "CP874", 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00},
}};

class CodePageDecoder final : public TextDecoder {
public:
    CodePageDecoder(const CodePageLayout& layout, iconv_t cd) : layout_(layout), cd_(cd) {}
    ~CodePageDecoder() override { iconv_close(cd_); }
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    void decode(std::string_view bytes, std::u32string& out) override {
        for (const char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            // The lead byte is held in hasLead_ across calls, so a pair split between two reads
            // still converts as one character.
            if (hasLead_) {
                hasLead_ = false;
                if (isTrail(b)) {
                    const char pair[2] = {static_cast<char>(lead_), static_cast<char>(b)};
                    convert(pair, 2, out);
                    continue;
                }
                // Not a trail byte: the lead alone is dropped, this byte stands.
            }
            // Bytes below 0x80 pass through without iconv, also right after a dropped lead byte.
            if (b < 0x80) {
                out.push_back(b);
            } else if (isLead(b)) {
                hasLead_ = true;
                lead_ = b;
            } else {
                // A high byte that is not a lead converts on its own; with the 874 layout isLead
                // is never true, because every range there has its low bound above its high bound.
                convert(&ch, 1, out);
            }
        }
    }

    bool midCharacter() const override { return hasLead_; }
    void reset() override { hasLead_ = false; }

private:
    bool isLead(unsigned char b) const {
        return (b >= layout_.leadLow1 && b <= layout_.leadHigh1) ||
               (b >= layout_.leadLow2 && b <= layout_.leadHigh2);
    }
    bool isTrail(unsigned char b) const {
        return (b >= 0x40 && b <= 0x7E) || (b >= layout_.trailLow2 && b <= layout_.trailHigh2);
    }

    // Converts one character's bytes; nothing comes out when iconv has no
    // character for them.
    void convert(const char* bytes, std::size_t size, std::u32string& out) {
        // Resets the conversion state, so a failed earlier call cannot affect this character.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes);
        std::size_t inLeft = size;
        unsigned char buffer[16];
        char* outPtr = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof buffer;
        // A failed conversion, or input left over, yields no character at all rather than a
        // partial one.
        if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return;
        if (inLeft != 0)
            return;
        const std::size_t produced = sizeof buffer - outLeft;
        // The buffer holds UTF-32LE, four bytes per code point, assembled least significant byte
        // first; a trailing group shorter than four bytes is ignored.
        for (std::size_t i = 0; i + 4 <= produced; i += 4) {
            out.push_back(static_cast<char32_t>(buffer[i] | (buffer[i + 1] << 8) |
                                                (buffer[i + 2] << 16) |
                                                (static_cast<std::uint32_t>(buffer[i + 3]) << 24)));
        }
    }

    // Refers to an entry of kLayouts, which has static storage and so outlives every decoder.
    const CodePageLayout& layout_;
    iconv_t cd_;
    bool hasLead_ = false;
    unsigned char lead_ = 0;
};

}  // namespace

std::unique_ptr<TextDecoder> makeByteDecoder() {
    return std::make_unique<ByteDecoder>();
}

std::unique_ptr<TextDecoder> makeUtf8Decoder() {
    return std::make_unique<Utf8Decoder>();
}

std::unique_ptr<TextDecoder> makeCodePageDecoder(int codePage) {
    for (const auto& layout : kLayouts) {
        if (layout.codePage != codePage)
            continue;
        // The decoder takes ownership of the descriptor and closes it in its destructor; nullptr
        // comes back when iconv cannot open the conversion or the code page is not in kLayouts.
        const iconv_t cd = iconv_open("UTF-32LE", layout.iconvName);
        if (cd == reinterpret_cast<iconv_t>(-1))
            return nullptr;
        return std::make_unique<CodePageDecoder>(layout, cd);
    }
    return nullptr;
}

// For U+20AC: 0xE0 | (0x20AC >> 12) = 0xE2, 0x80 | ((0x20AC >> 6) & 0x3F) = 0x82, 0x80 | (0x20AC &
// 0x3F) = 0xAC. Every value from 0x10000 up takes the four-byte form.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace platform

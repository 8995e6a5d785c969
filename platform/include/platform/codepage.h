#pragma once
// Streaming text decoders: bytes in, Unicode code points out (and the one
// encoder back to UTF-8). Bytes arrive in
// pieces (one serial read at a time), so a character whose bytes are split
// between two calls is kept until its last byte arrives. Bytes that form no
// character are dropped, never passed on as something else.

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class TextDecoder {
public:
    virtual ~TextDecoder() = default;

    // Appends the characters completed by `bytes` to `out`.
    virtual void decode(std::string_view bytes, std::u32string& out) = 0;

    // True while the first bytes of an unfinished character are kept.
    virtual bool midCharacter() const = 0;

    // Forgets a kept unfinished character.
    virtual void reset() = 0;
};

// Each byte is the character of its own value (U+0000-U+00FF).
std::unique_ptr<TextDecoder> makeByteDecoder();

// UTF-8 as the Unicode standard defines it: overlong forms, surrogates,
// values above U+10FFFF, stray continuation bytes and cut-off sequences are
// dropped; decoding resumes at the next byte that can start a character.
std::unique_ptr<TextDecoder> makeUtf8Decoder();

// The Windows code pages 932 (Shift-JIS), 936 (GBK), 950 (Big5) and 874
// (Thai) through the system's iconv. Bytes below 0x80 are ASCII; a lead byte
// takes the next byte as its trail when that is a valid trail byte and is
// dropped otherwise. Returns null for another code page, or when iconv does
// not know it.
std::unique_ptr<TextDecoder> makeCodePageDecoder(int codePage);

// Appends `c` (a Unicode scalar value) to `out` as UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace platform

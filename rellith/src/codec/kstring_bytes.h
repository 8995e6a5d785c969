#pragma once
// Moving bytes between KSTRING and the codecs' byte buffers.
#include <cstring>
#include <limits>

#include "codec/bytes.h"
#include "rellith/kstring.h"

namespace rellith::codec {

inline ByteView viewOf(const KSTRING& string) {
    return ByteView(string.data(), string.length());
}

// Writes the NUL after the last byte, except past the end of a borrowed
// buffer.
inline void terminate(KSTRING& string) {
    if (!string.isBorrowed() || string.length() < string.Capacity()) {
        string.data()[string.length()] = 0;
    }
}

// Replaces the contents with bytes, growing the string as the codecs do
// (regardless of auto-resize); false for a fixed string, a result of 4 GiB or
// more, or when the string cannot grow. On failure the string is unchanged.
inline bool replaceContents(KSTRING& string, ByteView bytes) {
    if (string.isFixed() || bytes.size() >= std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    const auto count = static_cast<uint32_t>(bytes.size());
    if (string.Capacity() < count && !string.Resize(count, true)) {
        return false;
    }
    if (string.Capacity() < count || !string.SetLength(count)) {
        return false;
    }
    if (count > 0) {
        std::memmove(string.data(), bytes.data(), count);
    }
    terminate(string);
    return true;
}

// A string as a pixel sink: its length becomes the image's size (growing
// it as the codecs do) and the decoder writes the bytes in place; expected
// > 0 refuses images of more pixels. The caller terminates the string once
// the pixels are written.
struct StringPixels {
    KSTRING* string;
    std::size_t expected;
};

inline std::uint8_t* stringPixels(void* context, int width, int height) {
    auto* target = static_cast<StringPixels*>(context);
    KSTRING& string = *target->string;
    const std::size_t count = pixelCount(width, height);
    if ((target->expected > 0 && count > target->expected) || string.isFixed() ||
        count >= std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    const auto length = static_cast<uint32_t>(count);
    if (string.Capacity() < length && !string.Resize(length, true)) {
        return nullptr;
    }
    if (string.Capacity() < length || !string.SetLength(length)) {
        return nullptr;
    }
    return string.data();
}

// Decodes the string's own bytes into pixels written straight into it:
// decode(input, sink, context) runs on a copy of the input (the coded form,
// usually far smaller than the pixels), and on failure the string gets its
// bytes back.
template <typename Decode>
bool decodeInPlace(KSTRING& string, std::size_t expected, Decode decode) {
    const ByteBuffer input(string.data(), string.data() + string.length());
    StringPixels target{&string, expected};
    if (!decode(ByteView(input), stringPixels, static_cast<void*>(&target))) {
        replaceContents(string, input);
        return false;
    }
    terminate(string);
    return true;
}

}  // namespace rellith::codec

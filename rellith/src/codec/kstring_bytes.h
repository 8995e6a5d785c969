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

}  // namespace rellith::codec

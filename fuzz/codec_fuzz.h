#pragma once
// Helpers shared by the fuzz targets: small numbers and pieces taken from
// the front of the input to choose modes, sizes and replies.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace codec_fuzz {

struct Input {
    const std::uint8_t* data;
    std::size_t size;

    // The next byte, or 0 when none is left.
    unsigned take() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
    // A number in 1..limit from two bytes.
    int takeSize(int limit) { return static_cast<int>((take() << 8 | take()) % limit) + 1; }
    // A piece of at most `limit` bytes, its length taken first; what is
    // left when less remains.
    std::string_view takePiece(std::size_t limit = 255) {
        const std::size_t want = take() % (limit + 1);
        const std::size_t n = want < size ? want : size;
        const std::string_view piece(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return piece;
    }
};

}  // namespace codec_fuzz

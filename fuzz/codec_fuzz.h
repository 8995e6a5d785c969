#pragma once
// Helpers shared by the codec fuzz targets: small numbers taken from the
// front of the input to choose modes and sizes.
#include <cstddef>
#include <cstdint>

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
};

}  // namespace codec_fuzz

#include "codec/bilevel.h"

namespace rellith::codec {

void packRows(const std::uint8_t* pixels, int width, int height, int threshold, OneBits ones,
              std::uint8_t* out) {
    const bool lightIsOne = ones == OneBits::Light;
    const auto w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * w;
        unsigned acc = 0;
        std::size_t x = 0;
        for (; x < w; ++x) {
            const bool light = row[x] >= threshold;
            acc = (acc << 1) | (light == lightIsOne ? 1u : 0u);
            if ((x & 7) == 7) {
                *out++ = static_cast<std::uint8_t>(acc);
                acc = 0;
            }
        }
        if ((x & 7) != 0) {
            *out++ = static_cast<std::uint8_t>(acc << (8 - (x & 7)));
        }
    }
}

void unpackRows(const std::uint8_t* bits, int width, int height, std::uint8_t one,
                std::uint8_t zero, std::uint8_t* out) {
    const std::size_t rowBytes = packedRowBytes(width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bits + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            *out++ = (row[x >> 3] & (0x80u >> (x & 7))) != 0 ? one : zero;
        }
    }
}

void binarize(const std::uint8_t* source, std::uint8_t* destination, std::size_t count,
              int threshold) {
    for (std::size_t i = 0; i < count; ++i) {
        destination[i] = source[i] < threshold ? 0 : 255;
    }
}

}  // namespace rellith::codec

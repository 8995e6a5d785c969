#pragma once
// Bit rows shared by the packed, headed, BMP and TIFF formats: one bit per
// pixel, most significant bit first, each row padded with 0 bits to a whole
// byte.
#include <array>
#include <cstddef>
#include <cstdint>

namespace rellith::codec {

constexpr std::size_t packedRowBytes(int width) {
    return (static_cast<std::size_t>(width) + 7) / 8;
}

// Which pixels become 1 bits.
enum class OneBits { Light, Dark };

// Packs height rows of width pixels into height x packedRowBytes(width)
// bytes at out. Light pixels are those at or above the threshold.
void packRows(const std::uint8_t* pixels, int width, int height, int threshold, OneBits ones,
              std::uint8_t* out);

// Widens bit rows to one byte per pixel, eight pixels per table look-up: a
// 1 bit gives one, a 0 bit gives zero.
class BitWidener {
public:
    BitWidener(std::uint8_t one, std::uint8_t zero);

    // Writes width pixels at out from packedRowBytes(width) bytes at bits.
    void row(const std::uint8_t* bits, int width, std::uint8_t* out) const;

private:
    std::array<std::array<std::uint8_t, 8>, 256> pixels_;  // by byte value
};

// Expands height rows of packedRowBytes(width) bytes into width x height
// pixels: a 1 bit gives one, a 0 bit gives zero.
void unpackRows(const std::uint8_t* bits, int width, int height, std::uint8_t one,
                std::uint8_t zero, std::uint8_t* out);

// Each byte below the threshold becomes 0, every other byte 255.
void binarize(const std::uint8_t* source, std::uint8_t* destination, std::size_t count,
              int threshold);

}  // namespace rellith::codec

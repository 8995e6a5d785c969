// Bit rows: packing and widening work many pixels at a time; each row's
// bytes must match the pixel-by-pixel definition at every width, threshold
// and mix of colours, including a row's last partial byte.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/bilevel.h"

namespace {

using rellith::codec::OneBits;
using Bytes = std::vector<uint8_t>;

// Pixels with uniform stretches (whole words of one colour), values at and
// around the thresholds, and noise.
Bytes samplePixels(int width, int height) {
    // The seed depends only on the size, so both tests see the same pixels for a width on every
    // run.
    std::mt19937 random(static_cast<unsigned>(width * 7 + height));
    Bytes pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Pixels come in 64-pixel stretches that cycle through four kinds. Indices 0–63 are 0,
        // 64–127 are 255, 128–191 are 126 to 129, and 192–255 are noise.
        const auto stretch = (i / 64) % 4;
        pixels[i] = stretch == 0   ? 0
                    : stretch == 1 ? 255
                    : stretch == 2 ? static_cast<uint8_t>(126 + random() % 4)
                                   : static_cast<uint8_t>(random());
    }
    return pixels;
}

// Reference packing, one bit per pixel with the first pixel in the high bit. Bits past the width
// stay 0. For example, x = 9 sets mask 0x40 in the row's byte 1.
Bytes packOneByOne(const Bytes& pixels, int width, int height, int threshold, OneBits ones) {
    const std::size_t rowBytes = rellith::codec::packedRowBytes(width);
    Bytes rows(rowBytes * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool light = pixels[static_cast<std::size_t>(y) * width + x] >= threshold;
            // A bit is 1 when the pixel's lightness matches the polarity that `ones` asks for.
            if (light == (ones == OneBits::Light)) {
                rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return rows;
}

TEST(BitRows, PackingMatchesThePixelByPixelRule) {
    for (const int width : {1, 7, 8, 15, 16, 17, 31, 33, 64, 130, 2048}) {
        const int height = 3;
        const Bytes pixels = samplePixels(width, height);
        // Thresholds of 0 or below make every pixel light, and thresholds of 256 or more make none
        // light, so all-ones and all-zeros rows are covered.
        for (const int threshold : {-5, 0, 1, 127, 128, 129, 255, 256, 300}) {
            for (const OneBits ones : {OneBits::Light, OneBits::Dark}) {
                // The 0xAA fill exposes any byte or padding bit that packRows leaves unwritten.
                Bytes rows(rellith::codec::packedRowBytes(width) * height, 0xAA);
                rellith::codec::packRows(pixels.data(), width, height, threshold, ones,
                                         rows.data());
                EXPECT_EQ(rows, packOneByOne(pixels, width, height, threshold, ones))
                    << "width " << width << " threshold " << threshold;
            }
        }
    }
}

TEST(BitRows, WideningMatchesThePixelByPixelRuleAndStaysInTheRow) {
    for (const int width : {1, 7, 8, 9, 63, 64, 65, 127, 128, 130, 2048}) {
        const int height = 3;
        const Bytes rows =
            packOneByOne(samplePixels(width, height), width, height, 128, OneBits::Light);
        const std::size_t rowBytes = rellith::codec::packedRowBytes(width);
        // Swapped and non-extreme pairs show that unpackRows uses the given values rather than
        // assuming 255 and 0.
        for (const auto& [one, zero] : {std::pair<uint8_t, uint8_t>{255, 0}, {0, 255}, {9, 200}}) {
            const std::size_t count = static_cast<std::size_t>(width) * height;
            // The 16 guard bytes past width × height must still read 0x5C afterwards.
            Bytes pixels(count + 16, 0x5C);  // the guard must stay untouched
            rellith::codec::unpackRows(rows.data(), width, height, one, zero, pixels.data());
            Bytes expected(count + 16, 0x5C);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const bool set = (rows[y * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0;
                    expected[static_cast<std::size_t>(y) * width + x] = set ? one : zero;
                }
            }
            EXPECT_EQ(pixels, expected) << "width " << width << " one " << int{one};
        }
    }
}

}  // namespace

#include "codec/bilevel.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rellith::codec {

namespace {

// Each byte value with its bits in reverse order.
constexpr std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            reversed |= ((value >> bit) & 1u) << (7 - bit);
        }
        table[value] = static_cast<std::uint8_t>(reversed);
    }
    return table;
}();

}  // namespace

void packRows(const std::uint8_t* pixels, int width, int height, int threshold, OneBits ones,
              std::uint8_t* out) {
    const bool lightIsOne = ones == OneBits::Light;
    const auto w = static_cast<std::size_t>(width);
#if defined(__SSE2__)
    // Sixteen pixels at a time: a signed comparison of the pixels moved by
    // 128 against threshold - 1 moved the same way marks the light ones, and
    // the lane mask (first pixel lowest) is reversed into two row bytes.
    // Thresholds outside 1..255 make every pixel one colour and take the
    // plain loop.
    const bool lanes = threshold >= 1 && threshold <= 255;
    const __m128i bias = _mm_set1_epi8(-128);
    const __m128i limit = _mm_set1_epi8(static_cast<char>((threshold - 1) ^ 0x80));
    const unsigned invert = lightIsOne ? 0u : 0xFFFFu;
#endif
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * w;
        std::size_t x = 0;
#if defined(__SSE2__)
        for (; lanes && x + 16 <= w; x += 16) {
            const __m128i moved =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), bias);
            const unsigned light =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(moved, limit))) ^ invert;
            *out++ = kReversed[light & 0xFFu];
            *out++ = kReversed[light >> 8];
        }
#endif
        unsigned acc = 0;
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

BitWidener::BitWidener(std::uint8_t one, std::uint8_t zero) {
    for (unsigned value = 0; value < 256; ++value) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            pixels_[value][bit] = (value & (0x80u >> bit)) != 0 ? one : zero;
        }
    }
}

void BitWidener::row(const std::uint8_t* bits, int width, std::uint8_t* out) const {
    const auto whole = static_cast<std::size_t>(width) / 8;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixty-four pixels from eight bytes. Eight bytes of one colour, common
    // in scanned pages, are plain stores; otherwise each pair of bytes is
    // spread over sixteen lanes, each lane keeping its own bit, and set lanes
    // become one, the others zero.
    const __m128i bit = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i zero = _mm_set1_epi8(static_cast<char>(pixels_[0][0]));
    const __m128i one = _mm_set1_epi8(static_cast<char>(pixels_[255][0]));
    const __m128i flip = _mm_xor_si128(zero, one);
    for (; i + 8 <= whole; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bits + i, 8);
        auto* to = reinterpret_cast<__m128i*>(out + 8 * i);
        if (word == 0 || word == ~std::uint64_t{0}) {
            const __m128i fill = word == 0 ? zero : one;
            for (int k = 0; k < 4; ++k) {
                _mm_storeu_si128(to + k, fill);
            }
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            __m128i spread = _mm_cvtsi32_si128(bits[i + 2 * k] | (bits[i + 2 * k + 1] << 8));
            spread = _mm_unpacklo_epi8(spread, spread);
            spread = _mm_unpacklo_epi16(spread, spread);
            spread = _mm_unpacklo_epi32(spread, spread);
            const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit);
            _mm_storeu_si128(to + k, _mm_xor_si128(zero, _mm_and_si128(set, flip)));
        }
    }
#endif
    for (; i < whole; ++i) {
        std::memcpy(out + 8 * i, pixels_[bits[i]].data(), 8);
    }
    if (const auto rest = static_cast<std::size_t>(width) % 8; rest != 0) {
        std::memcpy(out + 8 * whole, pixels_[bits[whole]].data(), rest);
    }
}

void unpackRows(const std::uint8_t* bits, int width, int height, std::uint8_t one,
                std::uint8_t zero, std::uint8_t* out) {
    const BitWidener widener(one, zero);
    const std::size_t rowBytes = packedRowBytes(width);
    for (int y = 0; y < height; ++y) {
        widener.row(bits + static_cast<std::size_t>(y) * rowBytes, width,
                    out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    }
}

void binarize(const std::uint8_t* source, std::uint8_t* destination, std::size_t count,
              int threshold) {
    for (std::size_t i = 0; i < count; ++i) {
        destination[i] = source[i] < threshold ? 0 : 255;
    }
}

}  // namespace rellith::codec

#pragma once
// Sample images and data shared by the codec tests.
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace codec_samples {

using Bytes = std::vector<std::uint8_t>;

struct Image {
    std::string name;
    int width;
    int height;
    Bytes pixels;
};

// Black and white blocks and stripes with runs of many lengths; starts dark.
inline Image bilevelPattern() {
    Image image{"bilevel", 77, 41, {}};
    image.pixels.resize(77 * 41);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const bool dark = ((x / (1 + y % 7)) + (y / 5)) % 2 == 0;
            image.pixels[static_cast<std::size_t>(y * image.width + x)] = dark ? 0 : 255;
        }
    }
    return image;
}

inline Image gradient() {
    Image image{"gradient", 97, 61, {}};
    image.pixels.resize(97 * 61);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.pixels[static_cast<std::size_t>(y * image.width + x)] =
                static_cast<std::uint8_t>((x * 255 / 96 + y * 2) & 0xFF);
        }
    }
    return image;
}

inline Bytes randomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

inline Image noise() {
    Image image{"noise", 83, 67, randomBytes(83 * 67, 7)};
    image.pixels[0] = 0;  // a dark first pixel keeps the depth-1 run code unambiguous
    return image;
}

inline Image onePixel() {
    return Image{"1x1", 1, 1, {0x5A}};
}

// The widest image: a gradient with a bilevel band and some noise.
inline Image wide() {
    Image image{"wide", 2048, 3, {}};
    image.pixels.resize(2048 * 3);
    const Bytes random = randomBytes(2048, 11);
    for (int x = 0; x < 2048; ++x) {
        image.pixels[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x / 8);
        image.pixels[static_cast<std::size_t>(2048 + x)] = (x / 37) % 2 == 0 ? 0 : 255;
        image.pixels[static_cast<std::size_t>(4096 + x)] = random[static_cast<std::size_t>(x)];
    }
    return image;
}

inline std::vector<Image> images() {
    return {bilevelPattern(), gradient(), noise(), onePixel(), wide()};
}

// An image-like megabyte: smooth rows with noise and text-like bilevel strips.
inline Bytes megabyte() {
    Bytes bytes(1024 * 1024);
    std::mt19937 random(3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t x = i % 640;
        const std::size_t y = i / 640;
        const bool strip = (y / 16) % 3 == 0;
        bytes[i] = strip ? (((x / 3) ^ (y / 2)) % 5 == 0 ? 0 : 255)
                         : static_cast<std::uint8_t>((x + y) / 5 + random() % 3);
    }
    return bytes;
}

struct Data {
    std::string name;
    Bytes bytes;
};

inline std::vector<Data> data() {
    return {{"empty", {}}, {"one", {0x41}}, {"1MB", megabyte()}};
}

// Pixels as the bilevel formats give them back: 0 below 128, else 255.
inline Bytes binarized(const Bytes& pixels) {
    Bytes out(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        out[i] = pixels[i] < 128 ? 0 : 255;
    }
    return out;
}

// Bytes from a text of '0' and '1' (other characters ignored), padded with
// 0 bits to a whole byte.
inline Bytes bits(std::string_view text) {
    Bytes out;
    int count = 0;
    for (const char c : text) {
        if (c != '0' && c != '1') {
            continue;
        }
        if (count % 8 == 0) {
            out.push_back(0);
        }
        if (c == '1') {
            out.back() = static_cast<std::uint8_t>(out.back() | (0x80 >> (count % 8)));
        }
        ++count;
    }
    return out;
}

inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline double meanAbsoluteError(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size() || a.empty()) {
        return 1e9;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    }
    return sum / static_cast<double>(a.size());
}

}  // namespace codec_samples

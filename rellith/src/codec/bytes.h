#pragma once
// Byte views and buffers shared by the image codecs, and the limits that
// every codec checks its input against.
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

namespace rellith::codec {

using ByteView = std::span<const std::uint8_t>;
using ByteBuffer = std::vector<std::uint8_t>;

// Width and height of every image format lie in 1..kMaxImageSide.
inline constexpr int kMaxImageSide = 2048;

// Largest result a decompressor produces when the caller names no expected
// size: far above any image or tagged data the engine sends, small enough
// that a hostile stream cannot exhaust memory.
inline constexpr std::size_t kMaxDecompressedSize = 32u * 1024u * 1024u;

// True when width and height are both in 1..kMaxImageSide.
constexpr bool validImageSize(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// Pixel count of a valid image (never overflows: both sides are at most 2048).
constexpr std::size_t pixelCount(std::int64_t width, std::int64_t height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Where a decoder writes its pixels: called once the image's size is known,
// returns room for width x height bytes, or null to refuse the image. The
// decoder writes every byte.
using PixelSink = std::uint8_t* (*)(void* context, int width, int height);

// A byte buffer as a pixel sink, sized to the image; expected > 0 refuses
// images of more pixels.
struct BufferPixels {
    ByteBuffer* out;
    std::size_t expected;
};

// The sink of a BufferPixels context. The buffer is not cleared first, so
// one already of the size is not filled twice.
inline std::uint8_t* bufferPixels(void* context, int width, int height) {
    auto* target = static_cast<BufferPixels*>(context);
    const std::size_t count = pixelCount(width, height);
    if (target->expected > 0 && count > target->expected) {
        return nullptr;
    }
    try {
        target->out->resize(count);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return target->out->data();
}

inline std::uint32_t readLe16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

inline std::uint32_t readLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void appendLe16(ByteBuffer& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void appendLe32(ByteBuffer& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 24));
}

inline void putLe32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace rellith::codec

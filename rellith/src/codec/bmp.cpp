/*
 * Builds and reads uncompressed 1-bit and 8-bit BMP images of grey pixels held one byte per pixel.
 * buildBmp writes the two headers, the palette and zero-filled padded rows, then fills the rows
 * bottom-up, packing bits at depth 1. parseBmp accepts only the field values buildBmp writes,
 * checks that the rows fit in the data, and widens depth-1 bits back to 255 and 0. Both share the
 * row-padding and palette-size helpers, so the sizes they compute agree.
 */
#include "codec/bmp.h"

#include <cstring>

#include "codec/bilevel.h"

namespace rellith::codec {
namespace {

// 14-byte file header plus 40-byte information header.
constexpr std::size_t kHeadersSize = 54;
constexpr std::uint32_t kInfoHeaderSize = 40;

// For example, width 10 gives 2 packed bytes at depth 1, padded to 4, and 10 bytes at depth 8,
// padded to 12.
std::size_t paddedRowBytes(int width, int depth) {
    const std::size_t bytes = depth == 8 ? static_cast<std::size_t>(width) : packedRowBytes(width);
    return (bytes + 3) & ~static_cast<std::size_t>(3);
}

// Four bytes (blue, green, red, zero) per colour: 256 greys at depth 8, two entries at depth 1.
std::size_t paletteBytes(int depth) {
    return depth == 8 ? 1024 : 8;
}

}  // namespace

bool buildBmp(ByteView pixels, int width, int height, int depth, int threshold, ByteBuffer& out) {
    out.clear();
    if ((depth != 1 && depth != 8) || !validImageSize(width, height) ||
        pixels.size() != pixelCount(width, height)) {
        return false;
    }
    const std::size_t rowBytes = paddedRowBytes(width, depth);
    const std::size_t palette = paletteBytes(depth);
    const std::size_t offset = kHeadersSize + palette;
    // For example, width 10, height 3, depth 1: offset 54 + 8 = 62 and file size 62 + 4 x 3 = 74.
    const std::size_t fileSize = offset + rowBytes * static_cast<std::size_t>(height);
    out.reserve(fileSize);
    out.push_back('B');
    out.push_back('M');
    appendLe32(out, static_cast<std::uint32_t>(fileSize));
    appendLe16(out, 0);
    appendLe16(out, 0);
    appendLe32(out, static_cast<std::uint32_t>(offset));
    appendLe32(out, kInfoHeaderSize);
    appendLe32(out, static_cast<std::uint32_t>(width));
    appendLe32(out, static_cast<std::uint32_t>(height));
    appendLe16(out, 1);
    appendLe16(out, static_cast<std::uint32_t>(depth));
    appendLe32(out, 0);  // compression
    appendLe32(out, 0);  // image size
    appendLe32(out, 0);  // horizontal resolution
    appendLe32(out, 0);  // vertical resolution
    const std::uint32_t colours = 1u << depth;
    appendLe32(out, colours);
    appendLe32(out, colours);
    if (depth == 1) {
        // Index 0 is black and index 1 is white, so a 1 bit is a white pixel.
        const std::uint8_t blackThenWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        out.insert(out.end(), blackThenWhite, blackThenWhite + 8);
    } else {
        for (unsigned i = 0; i < 256; ++i) {
            const auto grey = static_cast<std::uint8_t>(i);
            out.insert(out.end(), {grey, grey, grey, 0});
        }
    }
    // Zero-fills the rows, so the padding after each row's pixels stays 0.
    out.resize(fileSize, 0);
    std::uint8_t* rows = out.data() + offset;
    const auto w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up: file row y holds image row height - 1 - y.
        const std::uint8_t* source = pixels.data() + static_cast<std::size_t>(height - 1 - y) * w;
        std::uint8_t* target = rows + static_cast<std::size_t>(y) * rowBytes;
        if (depth == 8) {
            std::memcpy(target, source, w);
        } else {
            // Packed one row at a time because each row starts on its own padded offset; light
            // pixels become 1 bits, matching the white palette entry.
            packRows(source, width, 1, threshold, OneBits::Light, target);
        }
    }
    return true;
}

bool parseBmp(ByteView data, ByteBuffer& pixels, int& width, int& height, int& depth) {
    pixels.clear();
    // Requires at least one byte past the headers.
    if (data.size() < kHeadersSize + 1 || data[0] != 'B' || data[1] != 'M') {
        return false;
    }
    const std::uint8_t* p = data.data();
    const std::uint32_t fileSize = readLe32(p + 2);
    const std::uint32_t offset = readLe32(p + 10);
    // Read as signed, so a negative (top-down) height fails validImageSize.
    const auto w = static_cast<std::int32_t>(readLe32(p + 18));
    const auto h = static_cast<std::int32_t>(readLe32(p + 22));
    const auto bits = static_cast<int>(readLe16(p + 28));
    // Reserved fields 0, information header 40, one plane and no compression, as buildBmp writes
    // them.
    if ((bits != 1 && bits != 8) || readLe16(p + 6) != 0 || readLe16(p + 8) != 0 ||
        readLe32(p + 14) != kInfoHeaderSize || readLe16(p + 26) != 1 || readLe32(p + 30) != 0 ||
        !validImageSize(w, h)) {
        return false;
    }
    const std::uint32_t colours = 1u << bits;
    const std::uint32_t used = readLe32(p + 46);
    const std::uint32_t important = readLe32(p + 50);
    // The used and important colour counts may be 0 or the full palette.
    if ((used != 0 && used != colours) || (important != 0 && important != colours)) {
        return false;
    }
    const std::size_t palette = paletteBytes(bits);
    const std::size_t rowBytes = paddedRowBytes(w, bits);
    const std::size_t rowsSize = rowBytes * static_cast<std::size_t>(h);
    const std::size_t total = static_cast<std::size_t>(offset) + rowsSize;
    // Rows must start after the palette and end within the data, and the file-size field may equal
    // the end or be 40 less.
    if (offset < kHeadersSize + palette || (fileSize != total && fileSize + 40 != total) ||
        total > data.size()) {
        return false;
    }
    if (bits == 1) {
        const std::uint8_t blackThenWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        // Any other depth-1 palette is refused, so a 1 bit always reads as white.
        if (std::memcmp(p + kHeadersSize, blackThenWhite, 8) != 0) {
            return false;
        }
    }
    pixels.resize(pixelCount(w, h));
    const auto stride = static_cast<std::size_t>(w);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* source = p + offset + static_cast<std::size_t>(h - 1 - y) * rowBytes;
        std::uint8_t* target = pixels.data() + static_cast<std::size_t>(y) * stride;
        if (bits == 8) {
            std::memcpy(target, source, stride);
        } else {
            unpackRows(source, w, 1, 255, 0, target);
        }
    }
    // The outputs are set only once the whole image has been read.
    width = w;
    height = h;
    depth = bits;
    return true;
}

}  // namespace rellith::codec

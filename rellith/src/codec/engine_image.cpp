/*
 * Encodes and decodes the engine's headed image format. buildEngineImage writes the 36-byte text
 * header and a body that is either raw (8-bit pixels, or rows packed by packRows) or coded by
 * packEngineImage. packEngineImage uses a nibble delta code at depth 8 and a run-length code at
 * depth 1. parseEngineImage checks and reads the header back, then dispatches to unpackEngineImage
 * or to raw copying; decoding succeeds only when exactly width x height pixels result. Each public
 * function clears its output first and leaves it empty on failure.
 */
#include "codec/engine_image.h"

#include <cstdio>
#include <cstring>

#include "codec/bilevel.h"
#include "rellith/kstring.h"

namespace rellith::codec {
namespace {

// Written after the last pixel's codes; the decoder stops at the pixel count and never reads them.
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
// A leading byte 1 means the first run is dark; without it the first run is light.
constexpr std::uint8_t kRunMarkerDarkFirst = 1;

// Packs 4-bit codes high half first. Even calls append a byte and odd calls fill its low half, so
// an odd count leaves a zero low nibble.
class NibbleWriter {
public:
    explicit NibbleWriter(ByteBuffer& out) : out_(out) {}
    void put(unsigned nibble) {
        if (high_) {
            out_.push_back(static_cast<std::uint8_t>(nibble << 4));
        } else {
            out_.back() = static_cast<std::uint8_t>(out_.back() | (nibble & 0x0F));
        }
        high_ = !high_;
    }
    void putByte(std::uint8_t byte) {
        put(byte >> 4);
        put(byte & 0x0F);
    }

private:
    ByteBuffer& out_;
    bool high_ = true;
};

// Example: pixels 100, 103, 101 give the nibbles 8 6 4 (escape, then 0x64), 3, and 14 for -2. The
// CR and LF bytes follow as 0 D 0 A, and the whole packs into the bytes 86 43 E0 D0 A0.
bool packNibbleDelta(ByteView pixels, ByteBuffer& out) {
    out.reserve(pixels.size() + pixels.size() / 2 + 3);
    NibbleWriter nibbles(out);
    int previous = -1000;  // out of range: the first pixel is always escaped
    for (const std::uint8_t pixel : pixels) {
        const int delta = pixel - previous;
        // Deltas from -7 to 7 fit a nibble as two's complement, so -2 becomes 14. The nibble 8 is
        // kept for the escape, which is followed by the pixel's full byte.
        if (delta >= -7 && delta <= 7) {
            nibbles.put(static_cast<unsigned>(delta) & 0x0F);
        } else {
            nibbles.put(8);
            nibbles.putByte(pixel);
        }
        previous = pixel;
    }
    nibbles.putByte(kCr);
    nibbles.putByte(kLf);
    return true;
}

// A run over 255 is split into 0 bytes, each standing for 255 more pixels of the same colour, then
// the rest: 600 becomes 0, 0, 90. Runs here are at least 1, so no run is written as a lone 0.
void putRun(ByteBuffer& out, std::size_t run) {
    while (run > 255) {
        out.push_back(0);
        run -= 255;
    }
    out.push_back(static_cast<std::uint8_t>(run));
}

bool packRunLengths(ByteView pixels, int threshold, ByteBuffer& out) {
    // Needs at least one pixel. Runs alternate colour starting with the first pixel's, where light
    // means at or above threshold.
    bool light = pixels[0] >= threshold;
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < pixels.size() && (pixels[i] >= threshold) == light) {
        ++i;
    }
    run = i;
    if (!light) {
        out.push_back(kRunMarkerDarkFirst);
    } else if (run == 1) {
        return false;  // would read back as the dark-first marker
    }
    putRun(out, run);
    while (i < pixels.size()) {
        light = !light;
        const std::size_t start = i;
        while (i < pixels.size() && (pixels[i] >= threshold) == light) {
            ++i;
        }
        putRun(out, i - start);
    }
    return true;
}

// Mirrors packNibbleDelta. Codes 0..7 add, 9..15 add code - 16, and 8 loads the next two nibbles
// as the new value. start is a byte offset, turned into a nibble index, and nibbles after the last
// pixel are left unread.
bool unpackNibbleDelta(ByteView data, std::size_t start, std::size_t total, ByteBuffer& out) {
    std::size_t nibble = start * 2;
    const std::size_t end = data.size() * 2;
    auto next = [&]() -> unsigned {
        const std::uint8_t byte = data[nibble / 2];
        return (nibble++ & 1) == 0 ? byte >> 4 : byte & 0x0F;
    };
    int value = 0;
    while (out.size() < total && nibble < end) {
        const unsigned code = next();
        if (code < 8) {
            value += static_cast<int>(code);
        } else if (code > 8) {
            value += static_cast<int>(code) - 16;
        } else {
            if (end - nibble < 2) {
                return false;
            }
            const unsigned high = next();
            value = static_cast<int>((high << 4) | next());
        }
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return out.size() == total;
}

bool unpackRunLengths(ByteView data, std::size_t start, std::size_t total, ByteBuffer& out) {
    std::size_t position = start;
    // 255 is light and 0 dark, matching the encoder's rule for the first run.
    std::uint8_t colour = 255;
    if (position < data.size() && data[position] == kRunMarkerDarkFirst) {
        colour = 0;
        ++position;
    }
    while (out.size() < total && position < data.size()) {
        const std::uint8_t code = data[position++];
        // A 0 byte adds 255 pixels without flipping the colour, so a split run continues.
        const std::size_t run = code == 0 ? 255 : code;
        if (run > total - out.size()) {
            return false;  // the last run overshoots the image
        }
        out.insert(out.end(), run, colour);
        if (code != 0) {
            colour = static_cast<std::uint8_t>(255 - colour);
        }
    }
    return out.size() == total;
}

// Reads one 4-character decimal field with the byte string's decimal
// parser (white space and a sign may stand before the digits, as "%04d"
// writes negative numbers); all four characters must be used.
bool parseField(const KSTRING& header, uint32_t start, int& value) {
    uint32_t consumed = 0;
    const int32_t parsed = header.ParseDecimal(start, start + 3, consumed);
    if (consumed != 4) {
        return false;
    }
    value = parsed;
    return true;
}

// Four characters of %04d hold -999 up to 9999.
bool fitsField(int value) {
    return value >= -999 && value <= 9999;
}

}  // namespace

bool packEngineImage(ByteView pixels, int width, int height, int depth, int threshold,
                     ByteBuffer& out) {
    out.clear();
    if (!validImageSize(width, height) || pixels.size() != pixelCount(width, height)) {
        return false;
    }
    bool packed = false;
    if (depth == 8) {
        packed = packNibbleDelta(pixels, out);
    } else if (depth == 1) {
        packed = packRunLengths(pixels, threshold, out);
    }
    if (!packed) {
        out.clear();
    }
    return packed;
}

bool unpackEngineImage(ByteView data, std::size_t start, int width, int height, int depth,
                       ByteBuffer& out) {
    out.clear();
    if (!validImageSize(width, height) || start > data.size()) {
        return false;
    }
    const std::size_t total = pixelCount(width, height);
    out.reserve(total);
    bool unpacked = false;
    if (depth == 8) {
        unpacked = unpackNibbleDelta(data, start, total, out);
    } else if (depth == 1) {
        unpacked = unpackRunLengths(data, start, total, out);
    }
    if (!unpacked) {
        out.clear();
    }
    return unpacked;
}

bool buildEngineImage(ByteView pixels, bool coded, int width, int height, int depth, int threshold,
                      int left, int top, int right, int bottom, int subsample, ByteBuffer& out) {
    out.clear();
    if ((depth != 1 && depth != 8) || !validImageSize(width, height) ||
        pixels.size() != pixelCount(width, height) || !fitsField(left) || !fitsField(top) ||
        !fitsField(right) || !fitsField(bottom) || !fitsField(subsample)) {
        return false;
    }
    ByteBuffer body;
    if (coded) {
        if (!packEngineImage(pixels, width, height, depth, threshold, body)) {
            return false;
        }
    } else if (depth == 8) {
        body.assign(pixels.begin(), pixels.end());
    } else {
        body.resize(packedRowBytes(width) * static_cast<std::size_t>(height));
        packRows(pixels.data(), width, height, threshold, OneBits::Light, body.data());
    }
    // The header is 4 lead characters, the depth digit, 'b', T or U, and '(', then seven
    // 4-character fields: 8 + 28 = 36. A wider number makes the string longer, which the length
    // check rejects.
    char header[96];
    const int length =
        std::snprintf(header, sizeof header, "]!!)%db%c(%04d%04d%04d%04d%04d%04d%04d", depth,
                      coded ? 'T' : 'U', width, height, left, top, right, bottom, subsample);
    if (length != static_cast<int>(kEngineHeaderSize)) {
        return false;
    }
    out.reserve(kEngineHeaderSize + body.size());
    out.assign(header, header + kEngineHeaderSize);
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

bool parseEngineImage(ByteView data, ByteBuffer& pixels, EngineImageInfo& info) {
    pixels.clear();
    if (data.size() < kEngineHeaderSize) {
        return false;
    }
    if (std::memcmp(data.data(), "]!!)", 4) != 0) {
        // A coded body without a header, sized by what the caller knows.
        if ((info.depth != 1 && info.depth != 8) || !validImageSize(info.width, info.height)) {
            return false;
        }
        info.coded = true;
        return unpackEngineImage(data, 0, info.width, info.height, info.depth, pixels);
    }
    // Byte 4 is the depth digit; byte 6 tells coded (T) from plain (U).
    if ((data[4] != '1' && data[4] != '8') || data[5] != 'b' ||
        (data[6] != 'T' && data[6] != 'U') || data[7] != '(') {
        return false;
    }
    // The fields go into a local copy, so info changes only on success.
    EngineImageInfo header;
    header.depth = data[4] - '0';
    header.coded = data[6] == 'T';
    int* const fields[] = {&header.width, &header.height, &header.left,     &header.top,
                           &header.right, &header.bottom, &header.subsample};
    // Wraps the 36 header bytes as a KSTRING to use its decimal parser; the seven fields start at
    // offsets 8, 12, ... 32.
    const KSTRING text(const_cast<std::uint8_t*>(data.data()),
                       static_cast<uint32_t>(kEngineHeaderSize), false, true, true);
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (!parseField(text, static_cast<uint32_t>(8 + 4 * i), *fields[i])) {
            return false;
        }
    }
    if (!validImageSize(header.width, header.height)) {
        return false;
    }
    const std::size_t total = pixelCount(header.width, header.height);
    if (header.coded) {
        if (!unpackEngineImage(data, kEngineHeaderSize, header.width, header.height, header.depth,
                               pixels)) {
            return false;
        }
    } else if (header.depth == 8) {
        // data holds at least the header here, so the subtraction cannot wrap; bytes after the
        // pixels are ignored.
        if (data.size() - kEngineHeaderSize < total) {
            return false;
        }
        pixels.assign(data.begin() + kEngineHeaderSize,
                      data.begin() + static_cast<std::ptrdiff_t>(kEngineHeaderSize + total));
    } else {
        const std::size_t bytes =
            packedRowBytes(header.width) * static_cast<std::size_t>(header.height);
        if (data.size() - kEngineHeaderSize < bytes) {
            return false;
        }
        pixels.resize(total);
        unpackRows(data.data() + kEngineHeaderSize, header.width, header.height, 255, 0,
                   pixels.data());
    }
    info = header;
    return true;
}

// Example: 640 x 480 gives the prefix 06400480 before the coded body. The threshold 128 only
// matters at depth 1, so it has no effect here.
bool packEngineImageSized(ByteView pixels, int width, int height, ByteBuffer& out) {
    out.clear();
    ByteBuffer body;
    if (!packEngineImage(pixels, width, height, 8, 128, body)) {
        return false;
    }
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%04d%04d", width, height);
    out.assign(prefix, prefix + 8);
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

}  // namespace rellith::codec

/*
 * Converts an 8-bit grey image, one byte per pixel with rows top to bottom, in place in the
 * caller's buffer into one bit per pixel, bilevel or PackBits TIFF, palette TIFF, BMP or JPEG.
 * ConvertImage checks the buffer and length and then picks a writer. The TIFF writers build their
 * image data first and then a little-endian header and directory in the first 208 bytes. BMP moves
 * the rows behind a 1080-byte header. ImageOutputLength gives the buffer size each fixed-size
 * format needs, using the same arithmetic the writers check against.
 */
#include "image_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rellith/jpeg_interface.h"
#include "talvane.h"

namespace talvane {

namespace {

// Room for the TIFF header: 10 bytes, up to 16 directory entries of 12 bytes and a 4-byte
// next-directory link make 206 bytes, so the data starts at 208.
constexpr uint32_t kTiffDataOffset = 208;
// The BMP headers (14 + 40 bytes) and a 256-entry, 4-byte palette take 1078 bytes, and the pixel
// data starts just past them at 1080.
constexpr uint32_t kBmpDataOffset = 1080;

// Little-endian stores: the low byte goes first, as the "II" byte order of the TIFF header and the
// BMP format both require.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes in one row of one-bit pixels, rounded up: a width of 10 gives 2.
uint32_t rowBytes(uint32_t width) {
    return (width + 7) / 8;
}
// Rounds up to a multiple of 4 (5 becomes 8, 8 stays 8). It takes a 64-bit count but returns 32
// bits.
uint32_t aligned4(uint64_t n) {
    return static_cast<uint32_t>((n + 3) & ~uint64_t{3});
}

// Thresholds `pixels` into `out` (which may be the same buffer).
uint32_t threshold(const uint8_t* pixels, uint8_t* out, const ImageGeometry& g) {
    // The first pass finds the darkest and brightest pixel of the whole image.
    const uint64_t count = uint64_t{g.width} * g.height;
    uint8_t low = 255, high = 0;
    for (uint64_t i = 0; i < count; ++i) {
        low = std::min(low, pixels[i]);
        high = std::max(high, pixels[i]);
    }
    // The cut sits three sevenths of the way from the darkest pixel to the brightest. With low 20
    // and high 230 it is (60 + 920) / 7 = 140, so only pixels above 140 become 1 bits.
    const int level = (low * 3 + high * 4) / 7;
    uint32_t o = 0;
    // Working in place is possible because the output never overtakes the input. When the byte for
    // pixels x..x+7 of row y is written, it lands at or before y*width + x, and that pixel has
    // already been read.
    for (uint32_t y = 0; y < g.height; ++y) {
        const uint8_t* row = pixels + uint64_t{y} * g.width;
        // Each row starts a new byte. Leftover bits at the row's end stay 0, so a width of 10
        // gives two bytes per row.
        for (uint32_t x = 0; x < g.width; x += 8) {
            uint8_t byte = 0;
            for (uint32_t b = 0; b < 8 && x + b < g.width; ++b) {
                if (row[x + b] > level)
                    byte |= static_cast<uint8_t>(0x80 >> b);
            }
            out[o++] = byte;
        }
    }
    // The byte count written, rowBytes(width) * height, which becomes the new image length.
    return o;
}

// PackBits of each row of `data` (rows of rowLength bytes) appended to out.
void packBits(const uint8_t* data, uint32_t rows, uint32_t rowLength, std::vector<uint8_t>& out) {
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = data + uint64_t{r} * rowLength;
        uint32_t i = 0;
        while (i < rowLength) {
            // Counts how many bytes repeat the one at i, capped at 128, the most one PackBits run
            // can carry.
            uint32_t run = 1;
            while (i + run < rowLength && run < 128 && row[i + run] == row[i])
                ++run;
            if (run >= 2) {
                // A run of 2 to 128 equal bytes is a negative count 1 - run followed by the byte.
                // Five equal bytes give 0xFC.
                out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
                out.push_back(row[i]);
                i += run;
                continue;
            }
            // A literal up to the next pair of equal bytes, at most 128.
            uint32_t end = i + 1;
            // A literal grows until the next two equal bytes begin, the row ends, or it holds 128
            // bytes. A lone pair at the end of the row stays in the literal.
            while (end < rowLength && end - i < 128 &&
                   !(end + 1 < rowLength && row[end] == row[end + 1]))
                ++end;
            // The literal header is its length minus one (0 to 127), followed by the bytes
            // themselves. Rows are encoded separately, so no run crosses a row.
            out.push_back(static_cast<uint8_t>(end - i - 1));
            out.insert(out.end(), row + i, row + end);
            i = end;
        }
    }
}

// One 12-byte TIFF directory entry. value holds the number itself or, for the rationals and the
// 768-value map, the offset where the data sits.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;  // 3 SHORT, 4 LONG, 5 RATIONAL
    uint32_t count;
    uint32_t value;
};

// Header, directory and resolutions of a TIFF whose n data bytes are
// already at offset 208; returns the offset after the resolutions.
uint32_t writeTiffHeader(uint8_t* out, const TiffEntry* entries, uint16_t count, uint32_t n) {
    // Clears the whole header area first. The 16-bit values of SHORT entries and the unused tail
    // of the 208 bytes then read zero.
    std::memset(out, 0, kTiffDataOffset);
    out[0] = 'I';
    out[1] = 'I';
    put16(out + 2, 42);
    put32(out + 4, 8);
    put16(out + 8, count);
    uint8_t* e = out + 10;
    for (uint16_t i = 0; i < count; ++i, e += 12) {
        put16(e, entries[i].tag);
        put16(e + 2, entries[i].type);
        put32(e + 4, entries[i].count);
        // A single SHORT fills only the first two bytes of the 4-byte value field. The other two
        // stay zero from the memset.
        if (entries[i].type == 3 && entries[i].count == 1)
            put16(e + 8, entries[i].value);
        else
            put32(e + 8, entries[i].value);
    }
    put32(e, 0);  // no further directory
    // The resolution rationals follow the data padded to 4 bytes. With n = 13, r = 16 + 208 = 224,
    // and the padding bytes 221 to 223 are zeroed next.
    const uint32_t r = aligned4(n) + kTiffDataOffset;
    std::memset(out + kTiffDataOffset + n, 0, r - kTiffDataOffset - n);
    for (uint32_t k = 0; k < 2; ++k) {
        // Both rationals are 120/1. They sit at r and r + 8, which are the values of the two
        // RATIONAL entries the callers pass.
        put32(out + r + 8 * k, 120);
        put32(out + r + 8 * k + 4, 1);
    }
    return r + 16;
}

// Builds a one-bit TIFF, uncompressed or PackBits. The buffer is changed only after the size check
// passes, so a KVX_ERR_COMPRESS return leaves the grey image intact.
uint32_t bilevelTiff(bool packed, uint8_t* buffer, uint32_t bufferSize, uint32_t& length,
                     const ImageGeometry& g) {
    // The data is prepared aside, so a buffer that is too small stays as
    // it was.
    std::vector<uint8_t> bits(uint64_t{rowBytes(g.width)} * g.height);
    threshold(buffer, bits.data(), g);
    std::vector<uint8_t> data;
    if (packed) {
        // The reserve covers the PackBits worst case: one header byte per 128 literal bytes plus
        // one per row.
        data.reserve(bits.size() + bits.size() / 64 + g.height);
        packBits(bits.data(), g.height, rowBytes(g.width), data);
    } else {
        data = std::move(bits);
    }
    const auto n = static_cast<uint32_t>(data.size());
    const uint64_t total = uint64_t{aligned4(n)} + kTiffDataOffset + 16;
    // The header, the data padded to 4 and 16 bytes of rationals must all fit. For PackBits the
    // size is known only now, so it cannot be checked earlier.
    if (total > bufferSize)
        return KVX_ERR_COMPRESS;
    const uint32_t r = aligned4(n) + kTiffDataOffset;
    // The directory entries must be in ascending tag order as the TIFF format asks. This table is
    // also the only place that sets the compression value (32773 for PackBits, 1 for none) and the
    // one-bit depth.
    const TiffEntry entries[] = {
        {254, 4, 1, 0},
        {256, 4, 1, g.width},
        {257, 4, 1, g.height},
        {258, 3, 1, 1},
        {259, 3, 1, packed ? 32773u : 1u},
        {262, 3, 1, 1},
        {273, 4, 1, kTiffDataOffset},
        {278, 4, 1, g.height},
        {279, 4, 1, n},
        {282, 5, 1, r},
        {283, 5, 1, r + 8},
    };
    // The data is copied to its place before the header is written. writeTiffHeader zeroes only
    // the first 208 bytes and the padding after the data.
    std::memcpy(buffer + kTiffDataOffset, data.data(), n);
    length = writeTiffHeader(buffer, entries, 11, n);
    return KVX_SUCCESS;
}

// Writes an 8-bit palette TIFF. The grey bytes move up by 208 bytes to make room for the header,
// and a 768-entry colour map follows the rationals.
uint32_t paletteTiff(uint8_t* buffer, uint32_t bufferSize, uint32_t& length,
                     const ImageGeometry& g) {
    const uint64_t n = uint64_t{g.width} * g.height;
    const uint64_t total = ImageOutputLength(KVX_IMAGE_TIFF_GREY, g);
    // The check uses ImageOutputLength, so both agree on aligned4(n) + 208 + 16 + 1536 bytes.
    if (total > bufferSize)
        return KVX_ERR_COMPRESS;
    const auto n32 = static_cast<uint32_t>(n);
    const uint32_t r = aligned4(n) + kTiffDataOffset;
    // memmove, not memcpy, because the source and destination overlap whenever the image is larger
    // than 208 bytes.
    std::memmove(buffer + kTiffDataOffset, buffer, n);
    const TiffEntry entries[] = {
        {254, 4, 1, 0},
        {256, 4, 1, g.width},
        {257, 4, 1, g.height},
        {258, 3, 1, 8},
        {259, 3, 1, 1},
        {262, 3, 1, 3},
        {273, 4, 1, kTiffDataOffset},
        {277, 3, 1, 1},
        {278, 4, 1, g.height},
        {279, 4, 1, n32},
        {282, 5, 1, r},
        {283, 5, 1, r + 8},
        {284, 3, 1, 1},
        {296, 3, 1, 2},
        {317, 3, 1, 1},
        {320, 3, 768, r + 16},
    };
    const uint32_t map = writeTiffHeader(buffer, entries, 16, n32);
    // Three ramps of 256 16-bit values, one per colour channel, each running 0, 256, ..., 65280.
    // Every index therefore maps to a grey of the same level.
    for (uint32_t i = 0; i < 768; ++i)
        put16(buffer + map + 2 * i, (i % 256) * 256);
    // 768 entries of 2 bytes make the 1536 bytes counted in ImageOutputLength.
    length = map + 1536;
    return KVX_SUCCESS;
}

// Writes an 8-bit palette BMP. Each row is padded to a multiple of 4 bytes, and the row order
// becomes bottom-up, which a positive BMP height requires.
uint32_t bmp(uint8_t* buffer, uint32_t bufferSize, uint32_t& length, const ImageGeometry& g) {
    // Width 10 gives a stride of 12, so each row gets 2 zero bytes.
    const uint32_t stride = aligned4(g.width);
    const uint64_t size = uint64_t{stride} * g.height;
    if (kBmpDataOffset + size > bufferSize)
        return KVX_ERR_COMPRESS;
    // Each row to its padded place, from the last row, so nothing is
    // overwritten before it moved; then the rows in bottom-up order.
    for (uint32_t y = g.height; y-- > 0;) {
        uint8_t* to = buffer + kBmpDataOffset + uint64_t{y} * stride;
        std::memmove(to, buffer + uint64_t{y} * g.width, g.width);
        std::memset(to + g.width, 0, stride - g.width);
    }
    // Swapping row y with row height-1-y reverses the order. An odd middle row stays where it is.
    for (uint32_t y = 0; y < g.height / 2; ++y)
        std::swap_ranges(buffer + kBmpDataOffset + uint64_t{y} * stride,
                         buffer + kBmpDataOffset + uint64_t{y + 1} * stride,
                         buffer + kBmpDataOffset + uint64_t{g.height - 1 - y} * stride);
    uint8_t* h = buffer;
    // Clearing the headers leaves the compression field and each palette entry's fourth byte zero.
    std::memset(h, 0, kBmpDataOffset);
    h[0] = 'B';
    h[1] = 'M';
    // The file size at offset 2 and the pixel-data offset at 10 belong to the 14-byte file header.
    // The 40-byte information header starts at 14.
    put32(h + 2, static_cast<uint32_t>(kBmpDataOffset + size));
    put32(h + 10, kBmpDataOffset);
    put32(h + 14, 40);
    put32(h + 18, g.width);
    put32(h + 22, g.height);
    put16(h + 26, 1);
    put16(h + 28, 8);
    put32(h + 34, static_cast<uint32_t>(size));
    put32(h + 38, 4724);
    put32(h + 42, 4724);
    // 256 colours used and 256 important, matching the palette written below at offset 54.
    put32(h + 46, 256);
    put32(h + 50, 256);
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t* p = h + 54 + 4 * i;
        // Palette entries are blue, green, red and a zero byte. Equal components make entry i the
        // grey of level i.
        p[0] = p[1] = p[2] = static_cast<uint8_t>(i);
    }
    length = static_cast<uint32_t>(kBmpDataOffset + size);
    return KVX_SUCCESS;
}

}  // namespace

// The length argument is not used. The result is the one-bit length, computed from the geometry.
uint32_t ThresholdImage(uint8_t* buffer, uint32_t, const ImageGeometry& geometry) {
    return threshold(buffer, buffer, geometry);
}

// Sizes match the checks in the writers. For 100 x 50 pixels, one-bit is 13 * 50 = 650 bytes,
// bilevel TIFF is 652 + 208 + 16 = 876, and BMP is 1080 + 100 * 50 = 6080.
uint64_t ImageOutputLength(uint32_t format, const ImageGeometry& g) {
    const uint64_t n = uint64_t{g.width} * g.height;
    switch (format) {
        case KVX_IMAGE_ONE_BIT:
            return uint64_t{rowBytes(g.width)} * g.height;
        case KVX_IMAGE_TIFF_BILEVEL:
            return aligned4(uint64_t{rowBytes(g.width)} * g.height) + kTiffDataOffset + 16;
        case KVX_IMAGE_TIFF_GREY:
            return aligned4(n) + kTiffDataOffset + 16 + 1536;
        case KVX_IMAGE_BMP:
            return kBmpDataOffset + uint64_t{aligned4(g.width)} * g.height;
        case KVX_IMAGE_TIFF_PACKBITS:
        case KVX_IMAGE_JPEG:
            return 0;
        default:
            // Raw and any unknown format keep one byte per pixel.
            return n;
    }
}

uint32_t ConvertImage(uint32_t format, uint8_t* buffer, uint32_t bufferSize, uint32_t& length,
                      const ImageGeometry& geometry, int jpegQuality) {
    // Raw and formats above BMP are returned as they are, before any check of the buffer.
    if (format == KVX_IMAGE_RAW || format > KVX_IMAGE_BMP)
        return KVX_SUCCESS;
    const uint64_t pixels = uint64_t{geometry.width} * geometry.height;
    // The grey image must not be empty, must fit in the stated length, and the length must fit in
    // the buffer. Otherwise KVX_ERR_INVALID_PARAMETER is returned and nothing is changed.
    if (!buffer || pixels == 0 || pixels > length || length > bufferSize)
        return KVX_ERR_INVALID_PARAMETER;
    switch (format) {
        case KVX_IMAGE_ONE_BIT:
            length = threshold(buffer, buffer, geometry);
            return KVX_SUCCESS;
        case KVX_IMAGE_TIFF_BILEVEL:
        case KVX_IMAGE_TIFF_PACKBITS:
            return bilevelTiff(format == KVX_IMAGE_TIFF_PACKBITS, buffer, bufferSize, length,
                               geometry);
        case KVX_IMAGE_TIFF_GREY:
            return paletteTiff(buffer, bufferSize, length, geometry);
        case KVX_IMAGE_JPEG: {
            CJpegInterface jpeg;
            JpegImageSize size{static_cast<int32_t>(geometry.width),
                               static_cast<int32_t>(geometry.height)};
            uint32_t out = 0;
            // The JPEG interface compresses within the whole buffer and reports the compressed
            // size in out. A nonzero return becomes KVX_ERR_COMPRESS.
            if (jpeg.JpegCompressData(buffer, bufferSize, &out, &size, jpegQuality,
                                      JPEG_METHOD_SLOW_INTEGER) != 0)
                return KVX_ERR_COMPRESS;
            length = out;
            return KVX_SUCCESS;
        }
        default:
            // Any format not handled above that reaches this point goes to bmp.
            return bmp(buffer, bufferSize, length, geometry);
    }
}

}  // namespace talvane

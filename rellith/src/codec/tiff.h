#pragma once
// Single-strip little-endian TIFF files of the imager link: bilevel
// uncompressed, bilevel CCITT Group 4 (T.6) and 8-bit grey. The Group 4
// encoder is our own; Group 4 data is decoded by libtiff's fax decoder,
// fed from memory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/bytes.h"

namespace rellith::codec {

inline constexpr std::uint16_t kTiffPrivateEndTag = 34171;

// T.6 coding of height bit rows (width / 8 bytes each, width a multiple of
// 8, a 1 bit black), the first reference line white, ended by the
// end-of-facsimile-block code and 0 bits up to a whole byte. Appends to out
// and returns the number of bytes appended.
std::size_t encodeG4(const std::uint8_t* rows, int width, int height, ByteBuffer& out);

// Decodes a Group 4 strip into height rows of (width + 7) / 8 bytes through
// libtiff. Fails on any error or warning of the decoder (damaged or cut
// data).
bool decodeG4(ByteView strip, int width, int height, ByteBuffer& rows);

// The header, directory, resolutions and description, ready for a strip of
// stripBytes bytes. For Group 4, width is the padded width.
ByteBuffer buildTiffHeader(int width, int height, std::uint32_t stripBytes, bool grey, bool g4,
                           std::optional<std::string_view> description, bool privateTag);

// Writes the whole file. Bilevel pixels below the threshold become 1 bits
// (black). Fails on a size outside 1..2048 or too few pixels.
bool writeTiff(ByteBuffer& out, ByteView pixels, int width, int height, bool grey, bool g4,
               std::optional<std::string_view> description, bool privateTag, int threshold);

struct TiffInfo {
    int width = 0;
    int height = 0;
    int bitsPerSample = 0;
    int compression = 0;
    std::string description;
};

// Reads a file of the shape writeTiff produces into width x height pixel
// bytes (bilevel as 0 and 255) that the sink provides, once the file's
// entries have been checked. Bilevel rows are widened as they are decoded.
bool parseTiff(ByteView data, PixelSink sink, void* context, TiffInfo& info);

// parseTiff into a buffer; on failure the buffer is empty.
bool parseTiff(ByteView data, ByteBuffer& pixels, TiffInfo& info);

}  // namespace rellith::codec

#pragma once
// Uncompressed 1-bit and 8-bit BMP files of grey images: 14-byte file
// header, 40-byte information header, palette, rows bottom-up padded to a
// multiple of 4 bytes.
#include "codec/bytes.h"

namespace rellith::codec {

// Fails on a size outside 1..2048, a pixel count other than
// width x height, or a depth other than 1 or 8. At depth 1 a pixel at or
// above the threshold is white.
bool buildBmp(ByteView pixels, int width, int height, int depth, int threshold, ByteBuffer& out);

// Reads a file of the shape buildBmp writes (and one whose file-size field
// is 40 less). Top-down files (negative height) and sizes outside 1..2048
// are refused. Depth-1 pixels become 255 (white) and 0 (black).
bool parseBmp(ByteView data, ByteBuffer& pixels, int& width, int& height, int& depth);

}  // namespace rellith::codec

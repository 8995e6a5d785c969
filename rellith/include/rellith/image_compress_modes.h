#pragma once
// The compression modes in which data and images travel between the host
// and the imager engine.
#include <cstdint>

enum IMAGE_COMPRESS_MODES : std::int32_t {
    IMAGE_COMPRESS_NONE = 0,
    IMAGE_COMPRESS_LZSS = 1,
    IMAGE_COMPRESS_HUFFMAN = 2,          // row delta, then adaptive Huffman
    IMAGE_COMPRESS_JPEG = 3,             // slow integer DCT
    IMAGE_COMPRESS_JPEG_FAST = 4,        // fast integer DCT
    IMAGE_COMPRESS_JPEG_ALIAS = 5,       // treated as 3
    IMAGE_COMPRESS_DEFLATE = 6,          // zlib level 9, default strategy
    IMAGE_COMPRESS_DEFLATE_HUFFMAN = 7,  // zlib level 9, Huffman only
    IMAGE_COMPRESS_LZO = 8,              // LZO1X-999
};

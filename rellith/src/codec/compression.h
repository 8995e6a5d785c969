#pragma once
// The two dispatch operations that compress or decompress a KSTRING in
// place by IMAGE_COMPRESS_MODES, and the CRC-16 of KModem blocks.
#include <cstdint>

#include "codec/crc16.h"
#include "rellith/image_compress_modes.h"
#include "rellith/kstring.h"

namespace rellith {

inline constexpr int kDefaultRowWidth = 640;
inline constexpr int kDefaultJpegWidth = 480;
inline constexpr int kDefaultJpegHeight = 640;
inline constexpr int kDefaultJpegQuality = 80;

// True on success; the string then holds the result. On failure it keeps
// its contents. Mode 2 uses rowWidth; modes 3-5 take width x height pixels
// from the front of the string (there must be that many).
bool CompressImageData(KSTRING* data, int mode);
bool CompressImageData(KSTRING* data, int mode, int rowWidth);
bool CompressImageData(KSTRING* data, int mode, int rowWidth, int jpegWidth, int jpegHeight,
                       int quality, int smoothing);

// True on success; the string then holds the result and, for JPEG, width
// and height the image's size (else 0). expectedSize > 0 is the most bytes
// the result may have; a stream that produces more fails. On failure the
// string keeps its contents.
bool DecompressImageData(KSTRING* data, int mode, int& width, int& height, bool blockSmoothing,
                         uint32_t expectedSize);
bool DecompressImageData(KSTRING* data, int mode, bool blockSmoothing, uint32_t expectedSize);

}  // namespace rellith

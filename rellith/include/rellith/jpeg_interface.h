#pragma once
// CJpegInterface: 8-bit grey JPEG compression and decompression in the
// caller's own buffer, used by the imager SDK for its JPEG output and for
// JPEG images received from the engine.
#include <cstdint>

#include "rellith/export.h"

// libjpeg's DCT method numbers, passed through as they are.
enum _tagJPEG_METHOD : std::int32_t {
    JPEG_METHOD_SLOW_INTEGER = 0,
    JPEG_METHOD_FAST_INTEGER = 1,
    JPEG_METHOD_FLOAT = 2,
};

// Width and height of an image in pixels.
struct JpegImageSize {
    std::int32_t width;
    std::int32_t height;
};
static_assert(sizeof(JpegImageSize) == 8);

class RELLITH_API CJpegInterface {
public:
    CJpegInterface();
    CJpegInterface& operator=(const CJpegInterface&);

    // buffer holds width x height pixels and receives the JPEG; its length
    // goes to *jpegLength. Results: 0 success; 1 a bad pointer, or a size
    // outside 1..2048 or larger than the buffer; 3 the JPEG does not fit
    // the buffer, or cannot be made (the pixels then stay in the buffer).
    int JpegCompressData(unsigned char* buffer, std::uint32_t bufferSize, std::uint32_t* jpegLength,
                         JpegImageSize* imageSize, int quality, _tagJPEG_METHOD method);

    // buffer holds a JPEG of jpegLength bytes and receives its pixels.
    // Results: 0 success (*pixelCount and *imageSize set); 1 a bad pointer
    // or a JPEG longer than the buffer; 2 no memory; 4 decoding failed, the
    // image is larger than 2048 x 2048, or its pixels do not fit the buffer.
    int JpegDecompressData(unsigned char* buffer, std::uint32_t jpegLength,
                           std::uint32_t bufferSize, std::uint32_t* pixelCount,
                           JpegImageSize* imageSize);
};

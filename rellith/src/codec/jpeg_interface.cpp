/*
 * Implements the CJpegInterface calls that work in one caller buffer: compression reads grey
 * pixels from it and writes the JPEG back over them, decompression reads a JPEG from it and writes
 * grey pixels back over it. Both return 0 on success and 1 for bad pointers or sizes; compression
 * returns 3 on any codec or memory failure, decompression 2 when its private copy cannot be
 * allocated and 4 when decoding fails.
 */
#include "rellith/jpeg_interface.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/jpeg_memory.h"

namespace {

// Context for callerBufferSink: the caller's buffer and its size in bytes.
struct CallerBufferSink {
    unsigned char* buffer;
    std::size_t capacity;
};

// Rows go straight into the caller's buffer; an image that does not fit
// is refused before any row is written.
std::uint8_t* callerBufferSink(void* context, int width, int height) {
    auto* sink = static_cast<CallerBufferSink*>(context);
    if (rellith::codec::pixelCount(width, height) > sink->capacity) {
        return nullptr;
    }
    return sink->buffer;
}

}  // namespace

CJpegInterface::CJpegInterface() = default;

CJpegInterface& CJpegInterface::operator=(const CJpegInterface&) = default;

int CJpegInterface::JpegCompressData(unsigned char* buffer, std::uint32_t bufferSize,
                                     std::uint32_t* jpegLength, JpegImageSize* imageSize,
                                     int quality, _tagJPEG_METHOD method) {
    if (rellith::IsBadPointer(buffer) != 0 || rellith::IsBadPointer(jpegLength) != 0 ||
        rellith::IsBadPointer(imageSize) != 0) {
        return 1;
    }
    const int width = imageSize->width;
    const int height = imageSize->height;
    if (!rellith::codec::validImageSize(width, height) ||
        rellith::codec::pixelCount(width, height) > bufferSize) {
        return 1;
    }
    // The capture holds up to 4/3 of the buffer, and never more than the limit.
    const std::size_t capture = std::min<std::size_t>(static_cast<std::size_t>(bufferSize) * 4 / 3,
                                                      rellith::kJpegCaptureLimit);
    // The stream is built in its own buffer because compression reads its pixels from buffer until
    // it ends; a bufferSize of 300000 gives a 400000-byte capture.
    try {
        rellith::codec::JpegStream stream(capture);
        if (!rellith::codec::jpegCompress(buffer, bufferSize, width, height, quality, 0,
                                          static_cast<J_DCT_METHOD>(method), stream)) {
            return 3;
        }
        const rellith::codec::ByteView jpeg = stream.bytes();
        // A JPEG larger than the buffer cannot be copied back even if the capture held it, so it
        // fails with jpegLength left unchanged.
        if (jpeg.size() > bufferSize) {
            return 3;
        }
        std::memcpy(buffer, jpeg.data(), jpeg.size());
        *jpegLength = static_cast<std::uint32_t>(jpeg.size());
        return 0;
    } catch (const std::bad_alloc&) {
        // JpegStream's constructor allocates with new, so a capture too large to allocate ends
        // here.
        return 3;
    }
}

int CJpegInterface::JpegDecompressData(unsigned char* buffer, std::uint32_t jpegLength,
                                       std::uint32_t bufferSize, std::uint32_t* pixelCount,
                                       JpegImageSize* imageSize) {
    // The outputs are cleared once the arguments pass, so every later failure reports a 0 x 0
    // image.
    if (rellith::IsBadPointer(buffer) != 0 || rellith::IsBadPointer(pixelCount) != 0 ||
        rellith::IsBadPointer(imageSize) != 0 || jpegLength > bufferSize) {
        return 1;
    }
    *pixelCount = 0;
    imageSize->width = 0;
    imageSize->height = 0;
    // The JPEG is read from a private copy while the pixels overwrite the buffer.
    unsigned char* copy =
        new (std::nothrow) unsigned char[static_cast<std::size_t>(jpegLength) + 2];
    if (copy == nullptr) {
        return 2;
    }
    std::memcpy(copy, buffer, jpegLength);
    // The sink hands the decoder the same buffer the JPEG came from and refuses images of more
    // than bufferSize pixels before any row is written.
    CallerBufferSink sink{buffer, bufferSize};
    int width = 0;
    int height = 0;
    const bool decoded =
        rellith::codec::jpegDecompress(rellith::codec::ByteView(copy, jpegLength), JDCT_ISLOW, true,
                                       callerBufferSink, &sink, width, height);
    // The copy is freed before the result is checked, so both outcomes release it.
    delete[] copy;
    if (!decoded) {
        return 4;
    }
    *pixelCount = static_cast<std::uint32_t>(rellith::codec::pixelCount(width, height));
    imageSize->width = width;
    imageSize->height = height;
    return 0;
}

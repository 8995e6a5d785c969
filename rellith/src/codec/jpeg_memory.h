#pragma once
// JPEG compression and decompression of 8-bit grey images entirely in
// memory through libjpeg: a destination manager that captures the stream,
// a source manager over a memory block, and an error manager that ends the
// operation (not the process) on a library error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include "codec/bytes.h"

namespace rellith {

// Most bytes of compressed stream an operation captures.
inline constexpr std::size_t kJpegCaptureLimit = 1048576;

// The capture of one compression: the caller's buffer, the limit (at most
// the buffer's size), and the count of bytes the library produced. A stream
// longer than the limit ends with produced 0 and overflow set.
struct JpegCapture {
    std::uint8_t* buffer = nullptr;
    std::size_t limit = 0;
    std::size_t produced = 0;
    bool overflow = false;
};

// Installs the memory destination on a compression object; produced count 0.
void UseMemoryDestination(j_compress_ptr cinfo, JpegCapture* capture);

// Copies the captured stream; returns the count copied, or 0 when the
// destination is null or smaller than the stream.
std::size_t CopyCapturedJpeg(const JpegCapture& capture, std::uint8_t* destination,
                             std::size_t size);

std::size_t CapturedJpegSize(const JpegCapture& capture);

// Installs a source over a JPEG held in memory. When the data runs out
// after the start, a fake end-of-image marker is supplied (with the
// library's premature-end warning); an empty input is the library's error.
void UseMemorySource(j_decompress_ptr cinfo, const std::uint8_t* data, std::size_t length);

// 0 readable, 1 null, 2 the first byte cannot be read (the platform's probe).
int IsBadPointer(const void* pointer);

}  // namespace rellith

namespace rellith::codec {

// A compressed stream captured in a buffer of its own of up to limit bytes.
// The buffer is left uninitialised: the library writes the stream straight
// into it and only the written part is read (untouched pages are never
// faulted in).
class JpegStream {
public:
    explicit JpegStream(std::size_t limit)
        : buffer_(new std::uint8_t[limit]), capture_{buffer_.get(), limit, 0, false} {}

    JpegCapture* capture() { return &capture_; }
    ByteView bytes() const { return {buffer_.get(), CapturedJpegSize(capture_)}; }

private:
    std::unique_ptr<std::uint8_t[]> buffer_;
    JpegCapture capture_;
};

// Compresses width x height grey pixels (at least that many bytes must be
// available) with the given quality (cut to 0..100, baseline forced),
// smoothing (cut to 0..100) and DCT method. Fails on a bad size, a library
// error, or a stream longer than captureLimit bytes.
bool jpegCompress(const std::uint8_t* pixels, std::size_t available, int width, int height,
                  int quality, int smoothing, J_DCT_METHOD method, std::size_t captureLimit,
                  ByteBuffer& out);

// As above into a stream, whose limit is the capture limit.
bool jpegCompress(const std::uint8_t* pixels, std::size_t available, int width, int height,
                  int quality, int smoothing, J_DCT_METHOD method, JpegStream& stream);

// Decodes a JPEG into 8-bit grey rows. Fails on a library error, on a size
// outside 1..2048, or when the sink refuses.
bool jpegDecompress(ByteView jpeg, J_DCT_METHOD method, bool blockSmoothing, PixelSink sink,
                    void* context, int& width, int& height);

// jpegDecompress into a buffer sized by the image; expected > 0 refuses
// images of more pixels.
bool jpegDecompress(ByteView jpeg, J_DCT_METHOD method, bool blockSmoothing, std::size_t expected,
                    ByteBuffer& out, int& width, int& height);

}  // namespace rellith::codec

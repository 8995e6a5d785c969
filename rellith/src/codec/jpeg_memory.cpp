/*
 * Adapts libjpeg to memory: a destination manager writes the compressed stream into a JpegCapture
 * buffer and counts any excess through a scratch buffer, a source manager hands an in-memory JPEG
 * over in one piece, and an error manager's exit longjmps back into compressCore or
 * decompressCore. Those two functions own the setjmp point and make every library call;
 * jpegCompress and jpegDecompress wrap them with size checks, the overflow check and output
 * resets. A library error after setjmp destroys the object and returns false.
 */
#include "codec/jpeg_memory.h"

#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

#include "platform/pointer_probe.h"

namespace rellith {
namespace {

// Size of the scratch buffer that absorbs output past the capture limit.
constexpr std::size_t kWorkBufferSize = 4096;

// libjpeg's standard error manager with its fatal-error exit replaced: the
// message code is recorded and control returns to the operation, which then
// fails. Messages are not printed: a library has no console of its own.
struct ErrorManager {
    // pub comes first so the jpeg_error_mgr pointer libjpeg holds can be cast back to ErrorManager
    // in errorExit.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code;
};

// Does not return: it jumps to the setjmp in the core function, which destroys the object and
// fails.
void errorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    manager->code = cinfo->err->msg_code;
    std::longjmp(manager->jump, 1);
}

void outputMessage(j_common_ptr) {}

void installErrorManager(ErrorManager& manager) {
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = errorExit;
    manager.pub.output_message = outputMessage;
    manager.code = 0;
}

// The library writes straight into the capture buffer. Once it is full,
// the rest of the stream goes through a small scratch buffer only to be
// counted: the capture then fails as too long.
struct Destination {
    // pub comes first so cinfo->dest casts back to Destination.
    jpeg_destination_mgr pub;
    JpegCapture* capture;
    // Null until the capture buffer first fills; taken from the image pool and released with the
    // image.
    JOCTET* scratch;
};

// Sends the rest of the stream to the scratch buffer, allocated on first use.
void useScratch(j_compress_ptr cinfo, Destination* dest) {
    // Allocated once per image and reused for every later fill, since its contents are only
    // counted and never read.
    if (dest->scratch == nullptr) {
        dest->scratch = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kWorkBufferSize));
    }
    dest->pub.next_output_byte = dest->scratch;
    dest->pub.free_in_buffer = kWorkBufferSize;
}

// A zero limit leaves no capture buffer to write, so output goes to scratch from the start and any
// byte produced overflows.
void initDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->scratch = nullptr;
    dest->capture->produced = 0;
    if (dest->capture->limit == 0) {
        useScratch(cinfo, dest);
        return;
    }
    dest->pub.next_output_byte = dest->capture->buffer;
    dest->pub.free_in_buffer = dest->capture->limit;
}

// Called whenever the current buffer is full (the capture buffer once, then
// the scratch buffer each time).
boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    // The buffer just filled is counted in full: the capture's limit the first time, then 4096
    // bytes for each scratch fill.
    dest->capture->produced += dest->scratch == nullptr ? dest->capture->limit : kWorkBufferSize;
    useScratch(cinfo, dest);
    return TRUE;
}

// Adds the bytes written into the current buffer. With limit 1000 and a 1200-byte stream, 1000 is
// counted at the first fill and 200 here; 1200 > 1000, so produced becomes 0 and overflow is set.
// A stream of exactly 1000 bytes ends with produced 1000 either way.
void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    JpegCapture& target = *dest->capture;
    const std::size_t size = dest->scratch == nullptr ? target.limit : kWorkBufferSize;
    target.produced += size - dest->pub.free_in_buffer;
    if (target.produced > target.limit) {
        target.produced = 0;
        target.overflow = true;
    }
}

// The whole JPEG is handed to the library as one buffer; there is nothing
// to copy.
struct Source {
    // pub comes first so cinfo->src casts back to Source.
    jpeg_source_mgr pub;
    const std::uint8_t* data;
    std::size_t length;
    bool given;  // the data has been handed over
};

// A fake end-of-image marker for a stream that stops short.
constexpr JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

// Rearms the one-time hand-over for each decompression started on this source.
void initSource(j_decompress_ptr cinfo) {
    reinterpret_cast<Source*>(cinfo->src)->given = false;
}

// The first call gives the library the whole block. An empty source errors out through the
// longjmp; once the data is used up, every further call supplies the two-byte end marker with the
// library's warning, so decoding of a truncated stream can finish.
boolean fillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    if (!src->given && src->length > 0) {
        src->given = true;
        src->pub.next_input_byte = src->data;
        src->pub.bytes_in_buffer = src->length;
        return TRUE;
    }
    if (!src->given) {
        ERREXIT(cinfo, JERR_INPUT_EMPTY);
    }
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kEndOfImage;
    src->pub.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

// Skips count bytes, refilling while the request exceeds what is buffered; past the end of the
// data each refill adds only the two marker bytes. Zero or negative counts are ignored.
void skipInputData(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    if (count <= 0) {
        return;
    }
    auto remaining = static_cast<std::size_t>(count);
    while (remaining > src->pub.bytes_in_buffer) {
        remaining -= src->pub.bytes_in_buffer;
        fillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += remaining;
    src->pub.bytes_in_buffer -= remaining;
}

void termSource(j_decompress_ptr) {}

}  // namespace

// The manager is allocated in the permanent pool once per compression object and reused by later
// calls; the capture's count and overflow flag are reset each time.
void UseMemoryDestination(j_compress_ptr cinfo, JpegCapture* target) {
    if (cinfo->dest == nullptr) {
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(Destination)));
    }
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->pub.init_destination = initDestination;
    dest->pub.empty_output_buffer = emptyOutputBuffer;
    dest->pub.term_destination = termDestination;
    dest->capture = target;
    dest->scratch = nullptr;
    target->produced = 0;
    target->overflow = false;
}

// After an overflow produced is 0, so this copies nothing and returns 0.
std::size_t CopyCapturedJpeg(const JpegCapture& target, std::uint8_t* destination,
                             std::size_t size) {
    if (destination == nullptr || size < target.produced) {
        return 0;
    }
    std::memcpy(destination, target.buffer, target.produced);
    return target.produced;
}

std::size_t CapturedJpegSize(const JpegCapture& target) {
    return target.produced;
}

void UseMemorySource(j_decompress_ptr cinfo, const std::uint8_t* data, std::size_t length) {
    if (cinfo->src == nullptr) {
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(Source)));
    }
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillInputBuffer;
    src->pub.skip_input_data = skipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->data = data;
    // A null data pointer counts as empty, so the first fill raises the library's empty-input
    // error.
    src->length = data == nullptr ? 0 : length;
    src->given = false;
}

int IsBadPointer(const void* pointer) {
    return platform::probePointer(pointer);
}

}  // namespace rellith

namespace rellith::codec {
namespace {

// The library calls run here, between setjmp and the library's error exit;
// only trivially destructible objects live in this frame.
bool compressCore(const std::uint8_t* pixels, int width, int height, int quality, int smoothing,
                  J_DCT_METHOD method, JpegCapture* target) {
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    // The object is zeroed and given its error manager before setjmp, since every library call
    // from jpeg_create_compress on may jump back.
    std::memset(&cinfo, 0, sizeof cinfo);
    installErrorManager(errors);
    cinfo.err = &errors.pub;
    // Each later library error returns here with a nonzero value.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    UseMemoryDestination(&cinfo, target);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = method;
    // TRUE forces baseline tables; out-of-range quality and smoothing are clamped rather than
    // refused.
    jpeg_set_quality(&cinfo, std::clamp(quality, 0, 100), TRUE);
    cinfo.smoothing_factor = std::clamp(smoothing, 0, 100);
    jpeg_start_compress(&cinfo, TRUE);
    // Every row is handed over at once, straight from the caller's pixels.
    auto rows = static_cast<JSAMPARRAY>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                  static_cast<std::size_t>(height) * sizeof(JSAMPROW)));
    for (int y = 0; y < height; ++y) {
        rows[y] = const_cast<JSAMPLE*>(pixels) +
                  static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    // jpeg_write_scanlines may take fewer rows than offered, so the loop resumes at next_scanline.
    while (cinfo.next_scanline < cinfo.image_height) {
        jpeg_write_scanlines(&cinfo, rows + cinfo.next_scanline,
                             cinfo.image_height - cinfo.next_scanline);
    }
    // Finishing flushes the stream and calls termDestination, which settles the capture's count or
    // overflow.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool decompressCore(const std::uint8_t* data, std::size_t length, J_DCT_METHOD method,
                    bool blockSmoothing, PixelSink sink, void* context, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    std::memset(&cinfo, 0, sizeof cinfo);
    installErrorManager(errors);
    cinfo.err = &errors.pub;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    UseMemorySource(&cinfo, data, length);
    // A header read that is not OK, or a size that validImageSize rejects, fails here with no
    // longjmp.
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
        !validImageSize(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_GRAYSCALE;
    cinfo.dct_method = method;
    cinfo.do_block_smoothing = blockSmoothing ? TRUE : FALSE;
    // The sink is asked for memory only after the header gives the size and before
    // jpeg_start_decompress, so a refused size writes no pixel.
    std::uint8_t* pixels =
        sink(context, static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    // Rows are laid out at image_width bytes each in the sink's memory, so any scaling or extra
    // component would not match the size the sink was given.
    if (cinfo.output_components != 1 || cinfo.output_width != cinfo.image_width ||
        cinfo.output_height != cinfo.image_height) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    auto rows = static_cast<JSAMPARRAY>((*cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
        static_cast<std::size_t>(cinfo.output_height) * sizeof(JSAMPROW)));
    for (JDIMENSION y = 0; y < cinfo.output_height; ++y) {
        rows[y] = pixels + static_cast<std::size_t>(y) * cinfo.output_width;
    }
    // jpeg_read_scanlines may return fewer rows than asked, so the loop resumes at
    // output_scanline.
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, rows + cinfo.output_scanline,
                            cinfo.output_height - cinfo.output_scanline);
    }
    *width = static_cast<int>(cinfo.output_width);
    *height = static_cast<int>(cinfo.output_height);
    // *width and *height are already set when jpeg_finish_decompress runs; if it errors,
    // jpegDecompress still reports 0 because it passes locals.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

// Fails when the stream overflowed the capture even though the library itself succeeded.
bool jpegCompress(const std::uint8_t* pixels, std::size_t available, int width, int height,
                  int quality, int smoothing, J_DCT_METHOD method, JpegStream& stream) {
    if (pixels == nullptr || !validImageSize(width, height) ||
        pixelCount(width, height) > available) {
        return false;
    }
    JpegCapture* target = stream.capture();
    return compressCore(pixels, width, height, quality, smoothing, method, target) &&
           !target->overflow;
}

bool jpegCompress(const std::uint8_t* pixels, std::size_t available, int width, int height,
                  int quality, int smoothing, J_DCT_METHOD method, std::size_t captureLimit,
                  ByteBuffer& out) {
    // out is cleared first so it stays empty on any failure; the stream's buffer lives only for
    // this call, so the bytes are copied out.
    out.clear();
    JpegStream stream(captureLimit);
    if (!jpegCompress(pixels, available, width, height, quality, smoothing, method, stream)) {
        return false;
    }
    out.assign(stream.bytes().begin(), stream.bytes().end());
    return true;
}

bool jpegDecompress(ByteView jpeg, J_DCT_METHOD method, bool blockSmoothing, PixelSink sink,
                    void* context, int& width, int& height) {
    // The caller's width and height read 0 until decoding has fully succeeded.
    width = 0;
    height = 0;
    int w = 0;
    int h = 0;
    if (!decompressCore(jpeg.data(), jpeg.size(), method, blockSmoothing, sink, context, &w, &h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool jpegDecompress(ByteView jpeg, J_DCT_METHOD method, bool blockSmoothing, std::size_t expected,
                    ByteBuffer& out, int& width, int& height) {
    BufferPixels target{&out, expected};
    if (!jpegDecompress(jpeg, method, blockSmoothing, bufferPixels, &target, width, height)) {
        // On failure out is cleared, whatever the sink had put in it.
        out.clear();
        return false;
    }
    return true;
}

}  // namespace rellith::codec

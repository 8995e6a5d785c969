/*
 * Compresses or decompresses the contents of a KSTRING in place, choosing the codec from an
 * image-compression mode. The shorter CompressImageData overloads fill in default row width and
 * JPEG size, quality and smoothing, and the shorter DecompressImageData drops the JPEG dimensions.
 * Each path refuses a null string, an out-of-range mode or a fixed string, turns allocation
 * failure into false, and leaves the string unchanged unless the codec succeeds. Non-JPEG codecs
 * write into a separate buffer that replaces the contents, while JPEG decoding writes its pixels
 * straight into the string.
 */
#include "codec/compression.h"

#include <limits>
#include <new>

#include "codec/deflate.h"
#include "codec/huffman.h"
#include "codec/jpeg_memory.h"
#include "codec/kstring_bytes.h"
#include "codec/lzss.h"

namespace rellith {
namespace {

using codec::ByteBuffer;
using codec::replaceContents;
using codec::viewOf;

// The fast JPEG mode uses the faster, less accurate integer DCT, and every other mode uses the
// accurate one.
J_DCT_METHOD dctFor(int mode) {
    return mode == IMAGE_COMPRESS_JPEG_FAST ? JDCT_IFAST : JDCT_ISLOW;
}

bool isJpeg(int mode) {
    return mode == IMAGE_COMPRESS_JPEG || mode == IMAGE_COMPRESS_JPEG_FAST ||
           mode == IMAGE_COMPRESS_JPEG_ALIAS;
}

}  // namespace

bool CompressImageData(KSTRING* data, int mode) {
    return CompressImageData(data, mode, kDefaultRowWidth);
}

bool CompressImageData(KSTRING* data, int mode, int rowWidth) {
    return CompressImageData(data, mode, rowWidth, kDefaultJpegWidth, kDefaultJpegHeight,
                             kDefaultJpegQuality, 0);
}

bool CompressImageData(KSTRING* data, int mode, int rowWidth, int jpegWidth, int jpegHeight,
                       int quality, int smoothing) {
    // The range check treats every value from IMAGE_COMPRESS_NONE to IMAGE_COMPRESS_LZO as a mode.
    if (data == nullptr || mode < IMAGE_COMPRESS_NONE || mode > IMAGE_COMPRESS_LZO) {
        return false;
    }
    if (mode == IMAGE_COMPRESS_NONE) {
        // Mode none succeeds without touching the string, even a fixed one.
        return true;
    }
    if (data->isFixed()) {
        return false;
    }
    const codec::ByteView in = viewOf(*data);
    if (isJpeg(mode)) {
        try {
            // The encoder's output is capped at kJpegCaptureLimit, and the string is replaced only
            // after jpegCompress succeeds.
            codec::JpegStream stream(kJpegCaptureLimit);
            return codec::jpegCompress(in.data(), in.size(), jpegWidth, jpegHeight, quality,
                                       smoothing, dctFor(mode), stream) &&
                   replaceContents(*data, stream.bytes());
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    ByteBuffer out;
    bool compressed = false;
    try {
        switch (mode) {
            case IMAGE_COMPRESS_LZSS:
                compressed = codec::lzssCompress(in, out);
                break;
            case IMAGE_COMPRESS_HUFFMAN:
                compressed = codec::huffmanCompress(in, static_cast<uint32_t>(rowWidth), out);
                break;
            case IMAGE_COMPRESS_DEFLATE:
            case IMAGE_COMPRESS_DEFLATE_HUFFMAN:
                compressed = codec::zlibCompress(in,
                                                 mode == IMAGE_COMPRESS_DEFLATE
                                                     ? codec::DeflateStrategy::Default
                                                     : codec::DeflateStrategy::HuffmanOnly,
                                                 out);
                break;
            // Any other in-range mode that is not JPEG reaches the LZO compressor.
            default:  // LZO
                compressed = codec::lzoCompress(in, out);
                break;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // On failure the string keeps its original contents.
    return compressed && replaceContents(*data, out);
}

bool DecompressImageData(KSTRING* data, int mode, int& width, int& height, bool blockSmoothing,
                         uint32_t expectedSize) {
    // Cleared first, so the dimensions stay 0 on failure and for non-JPEG modes.
    width = 0;
    height = 0;
    if (data == nullptr || mode < IMAGE_COMPRESS_NONE || mode > IMAGE_COMPRESS_LZO) {
        return false;
    }
    if (mode == IMAGE_COMPRESS_NONE) {
        return true;
    }
    if (data->isFixed()) {
        return false;
    }
    const codec::ByteView in = viewOf(*data);
    // LZSS and Huffman get an unlimited size when no expected size is named; zlib and LZO take
    // expectedSize itself.
    const std::size_t limit =
        expectedSize > 0 ? expectedSize : std::numeric_limits<std::size_t>::max();
    ByteBuffer out;
    bool decompressed = false;
    int w = 0;
    int h = 0;
    try {
        switch (mode) {
            case IMAGE_COMPRESS_LZSS:
                decompressed = codec::lzssDecompress(in, out, limit);
                break;
            case IMAGE_COMPRESS_HUFFMAN:
                decompressed = codec::huffmanDecompress(in, out, limit);
                break;
            case IMAGE_COMPRESS_DEFLATE:
            case IMAGE_COMPRESS_DEFLATE_HUFFMAN:
                decompressed = codec::zlibDecompress(in, expectedSize, out);
                break;
            case IMAGE_COMPRESS_LZO:
                decompressed = codec::lzoDecompress(in, expectedSize, out);
                break;
            // The remaining in-range modes are the JPEG ones, decoded through a pixel sink into
            // the string's own storage.
            default:  // JPEG, decoded straight into the string
                decompressed = codec::decodeInPlace(
                    *data, expectedSize,
                    [&](codec::ByteView jpeg, codec::PixelSink sink, void* context) {
                        return codec::jpegDecompress(jpeg, dctFor(mode), blockSmoothing, sink,
                                                     context, w, h);
                    });
                break;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // JPEG output is already in the string, so only the other codecs replace its contents.
    if (!decompressed || (!isJpeg(mode) && !replaceContents(*data, out))) {
        return false;
    }
    if (isJpeg(mode)) {
        width = w;
        height = h;
    }
    return true;
}

// For callers that do not need the JPEG dimensions.
bool DecompressImageData(KSTRING* data, int mode, bool blockSmoothing, uint32_t expectedSize) {
    int width = 0;
    int height = 0;
    return DecompressImageData(data, mode, width, height, blockSmoothing, expectedSize);
}

}  // namespace rellith

/*
 * Converts an ImageObject's data between the ten image formats and one byte per pixel, and adapts
 * KSTRING and KBITSTREAM arguments to the codec functions that work on ByteView and ByteBuffer.
 * DecodeImage and EncodeImage check the format range, run the internal decode or encode switch
 * inside a catch of std::bad_alloc so that running out of memory becomes a false return, and then
 * reset the data stream. The other exported functions check their pointers, call one codec
 * function into a local buffer, and copy the result into the destination only when that call
 * succeeds, so a failed call leaves the destination unchanged.
 */
#include "codec/image_formats.h"

#include <new>
#include <optional>
#include <string_view>

#include "codec/bilevel.h"
#include "codec/bmp.h"
#include "codec/compression.h"
#include "codec/engine_image.h"
#include "codec/kstring_bytes.h"
#include "codec/tiff.h"

namespace rellith {
namespace {

using codec::ByteBuffer;
using codec::ByteView;
using codec::replaceContents;
using codec::viewOf;

// Replaces a stream's contents and rewinds it for reading.
bool fillStream(KBITSTREAM* stream, ByteView bytes) {
    // When the copy fails the stream is not rewound and keeps whatever replaceContents left in it.
    if (!replaceContents(stream->string(), bytes)) {
        return false;
    }
    stream->Reset();
    return true;
}

// A null pointer yields no description, so the TIFF writer omits the entry; an empty C string
// yields an empty view, which still counts as a given description.
std::optional<std::string_view> descriptionOf(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string_view(text);
}

// The first width x height bytes of the object's data, when it holds them.
bool rawPixels(const ImageObject& image, ByteView& pixels) {
    // The size is validated before pixelCount is used, so the count is only computed for
    // dimensions the codec accepts.
    if (!codec::validImageSize(image.width, image.height)) {
        return false;
    }
    const std::size_t count = codec::pixelCount(image.width, image.height);
    const KSTRING& data = image.data.string();
    // Longer data is accepted and only its prefix is viewed: a 4 x 3 image whose data holds 20
    // bytes gives a 12-byte view.
    if (data.length() < count) {
        return false;
    }
    pixels = ByteView(data.data(), count);
    return true;
}

// Replaces the data with width x height grey bytes and updates the size fields. Several cases work
// on the data in place, so a failure can leave it changed.
bool decode(ImageObject& image, bool fastDct, bool blockSmoothing) {
    KSTRING& data = image.data.string();
    const ByteView in = viewOf(data);
    ByteBuffer pixels;
    switch (image.format) {
        // Raw data needs no conversion; decoding only checks that the data holds enough bytes.
        case kFormatRaw: {
            ByteView raw;
            return rawPixels(image, raw);
        }
        case kFormatEngine:
        // The incoming sizes describe a body without a header; the bilevel variant forces depth 1.
        // parseEngineImage may replace them with the header's values, which are then copied back.
        case kFormatEngineBilevel: {
            codec::EngineImageInfo info;
            info.width = image.width;
            info.height = image.height;
            info.depth = image.format == kFormatEngineBilevel ? 1 : image.depth;
            if (!codec::parseEngineImage(in, pixels, info) || !replaceContents(data, pixels)) {
                return false;
            }
            image.width = info.width;
            image.height = info.height;
            image.depth = info.depth;
            return true;
        }
        case kFormatTiffBilevel:
        case kFormatTiffG4:
        case kFormatTiffGrey: {
            codec::TiffInfo info;
            // info is captured by reference, so the parser's dimensions are available after
            // decodeInPlace returns; the depth comes from the format, not from the file.
            const bool parsed = codec::decodeInPlace(
                data, 0, [&](ByteView file, codec::PixelSink sink, void* context) {
                    return codec::parseTiff(file, sink, context, info);
                });
            if (!parsed) {
                return false;
            }
            image.width = info.width;
            image.height = info.height;
            image.depth = image.format == kFormatTiffGrey ? 8 : 1;
            return true;
        }
        case kFormatPacked: {
            // A packed image has no header, so the width and height must already be set. For
            // example, if packedRowBytes(10) is 2, a height of 5 needs at least 10 input bytes.
            if (!codec::validImageSize(image.width, image.height) ||
                in.size() <
                    codec::packedRowBytes(image.width) * static_cast<std::size_t>(image.height)) {
                return false;
            }
            pixels.resize(codec::pixelCount(image.width, image.height));
            codec::unpackRows(in.data(), image.width, image.height, 255, 0, pixels.data());
            return replaceContents(data, pixels);
        }
        case kFormatJpeg: {
            // An invalid size is passed to DecompressImageData as 0 instead of a pixel count.
            const uint32_t expected =
                codec::validImageSize(image.width, image.height)
                    ? static_cast<uint32_t>(codec::pixelCount(image.width, image.height))
                    : 0;
            int width = 0;
            int height = 0;
            // The JPEG is decoded in place in data, and the width and height come from the stream,
            // not from the object.
            if (!DecompressImageData(&data,
                                     fastDct ? IMAGE_COMPRESS_JPEG_FAST : IMAGE_COMPRESS_JPEG,
                                     width, height, blockSmoothing, expected)) {
                return false;
            }
            image.width = width;
            image.height = height;
            return true;
        }
        case kFormatBmp: {
            int width = 0;
            int height = 0;
            int depth = 0;
            // The BMP must match the object's width, height and depth. On any mismatch the data is
            // not replaced.
            return codec::parseBmp(in, pixels, width, height, depth) && width == image.width &&
                   height == image.height && depth == image.depth && replaceContents(data, pixels);
        }
        case kFormatZlib: {
            if (!codec::validImageSize(image.width, image.height)) {
                return false;
            }
            // The stream must inflate to exactly the image: a shorter one is
            // refused like a short raw image, and inflating stops at the size.
            const auto count = static_cast<uint32_t>(codec::pixelCount(image.width, image.height));
            // Inflating works on a copy, so a failed or wrongly sized result leaves the data
            // untouched.
            KSTRING inflated(data, true, false);
            if (!DecompressImageData(&inflated, IMAGE_COMPRESS_DEFLATE_HUFFMAN, false, count) ||
                inflated.length() != count) {
                return false;
            }
            return replaceContents(data, viewOf(inflated));
        }
        default:
            return false;
    }
}

// Reads the first width x height bytes of raw data and replaces the data with the target format.
// EncodeImage has already set the format field.
bool encode(ImageObject& image, int32_t target) {
    ByteView raw;
    if (!rawPixels(image, raw)) {
        return false;
    }
    KSTRING& data = image.data.string();
    const int width = image.width;
    const int height = image.height;
    ByteBuffer out;
    switch (target) {
        case kFormatEngine:
        case kFormatBmp: {
            // The raw bytes are copied into scratch, so binarizing for depth 1 does not alter the
            // data when packing then fails.
            KSTRING scratch(raw.data(), static_cast<uint32_t>(raw.size()), true, false);
            if (image.depth == 1 && !image.Binarize(scratch, scratch)) {
                return false;
            }
            const bool packed = target == kFormatEngine
                                    ? codec::packEngineImage(viewOf(scratch), width, height,
                                                             image.depth, kBilevelThreshold, out)
                                    : codec::buildBmp(viewOf(scratch), width, height, image.depth,
                                                      kBilevelThreshold, out);
            return packed && replaceContents(data, out);
        }
        case kFormatTiffBilevel:
        case kFormatTiffG4: {
            KSTRING scratch(raw.data(), static_cast<uint32_t>(raw.size()), true, false);
            // Both bilevel TIFF forms binarize the pixels whatever the object's depth is.
            return image.Binarize(scratch, scratch) &&
                   codec::writeTiff(out, viewOf(scratch), width, height, false,
                                    target == kFormatTiffG4, std::string_view(), false,
                                    kBilevelThreshold) &&
                   replaceContents(data, out);
        }
        case kFormatTiffGrey:
            return codec::writeTiff(out, raw, width, height, true, false, std::string_view(), false,
                                    kBilevelThreshold) &&
                   replaceContents(data, out);
        case kFormatPacked: {
            // The data itself is binarized before packing, so a failure in a later step leaves it
            // bilevel.
            if (data.isFixed() || !image.Binarize(data, data)) {
                return false;
            }
            out.resize(codec::packedRowBytes(width) * static_cast<std::size_t>(height));
            codec::packRows(data.data(), width, height, kBilevelThreshold, codec::OneBits::Light,
                            out.data());
            return replaceContents(data, out);
        }
        case kFormatJpeg:
            // The data is cut to exactly width x height bytes before compressing in place, so any
            // trailing bytes are dropped.
            return data.SetLength(static_cast<uint32_t>(raw.size())) &&
                   CompressImageData(&data,
                                     image.fastDct ? IMAGE_COMPRESS_JPEG_FAST : IMAGE_COMPRESS_JPEG,
                                     width, width, height, image.quality, image.smoothing);
        case kFormatEngineBilevel: {
            KSTRING scratch(raw.data(), static_cast<uint32_t>(raw.size()), true, false);
            return image.BinarizeDithered(scratch, scratch, width, height, image.dither) &&
                   codec::packEngineImage(viewOf(scratch), width, height, 1, kBilevelThreshold,
                                          out) &&
                   replaceContents(data, out);
        }
        case kFormatZlib:
            return data.SetLength(static_cast<uint32_t>(raw.size())) &&
                   CompressImageData(&data, IMAGE_COMPRESS_DEFLATE_HUFFMAN);
        // Only target 5 reaches this case, because EncodeImage rejects targets outside 0-9.
        default:  // raw into raw
            return false;
    }
}

}  // namespace

ImageObject::ImageObject() = default;

ImageObject::~ImageObject() = default;

// When source and destination differ, the source is copied first. The fixed-size check comes after
// that copy, so a fixed destination may already have been overwritten when false is returned.
bool ImageObject::Binarize(const KSTRING& source, KSTRING& destination) {
    if (&source != &destination && !replaceContents(destination, viewOf(source))) {
        return false;
    }
    if (destination.isFixed()) {
        return false;
    }
    codec::binarize(destination.data(), destination.data(), destination.length(), threshold);
    return true;
}

// The width, height and dither arguments are ignored here; the result is that of Binarize.
bool ImageObject::BinarizeDithered(const KSTRING& source, KSTRING& destination, int32_t, int32_t,
                                   bool) {
    return Binarize(source, destination);
}

bool DecodeImage(ImageObject& image, bool fastDct, bool blockSmoothing) {
    // Raw input passes this check and is handled by decode's raw case, so decoding an already raw
    // image only checks its size.
    if (image.format < kFormatEngine || image.format > kFormatZlib) {
        return false;
    }
    bool decoded = false;
    try {
        decoded = decode(image, fastDct, blockSmoothing);
    } catch (const std::bad_alloc&) {
        decoded = false;
    }
    if (decoded) {
        // The format changes only on success, and the stream is rewound for reading.
        image.format = kFormatRaw;
        image.data.Reset();
    }
    return decoded;
}

bool EncodeImage(ImageObject& image, int32_t target) {
    // Only raw pixels can be encoded, into a target from 0 to 9.
    if (target < kFormatEngine || target > kFormatZlib || image.format != kFormatRaw) {
        return false;
    }
    // The format is set before encoding, so after a failure the object carries the target format
    // over data that may still be raw or only partly converted.
    image.format = target;
    bool encoded = false;
    try {
        encoded = encode(image, target);
    } catch (const std::bad_alloc&) {
        encoded = false;
    }
    // The stream is rewound whatever the outcome.
    image.data.Reset();
    return encoded;
}

bool PackEngineImage(KBITSTREAM* destination, const KSTRING* pixels, int32_t width, int32_t height,
                     int32_t depth, int32_t threshold) {
    ByteBuffer out;
    // Engine images packed into a bitstream go through fillStream, which also rewinds the stream,
    // while the KSTRING variants only replace contents.
    return destination != nullptr && pixels != nullptr &&
           codec::packEngineImage(viewOf(*pixels), width, height, depth, threshold, out) &&
           fillStream(destination, out);
}

bool UnpackEngineImage(KBITSTREAM* source, KSTRING* destination, int32_t width, int32_t height,
                       int32_t depth, uint32_t startByte) {
    ByteBuffer out;
    return source != nullptr && destination != nullptr &&
           codec::unpackEngineImage(viewOf(source->string()), startByte, width, height, depth,
                                    out) &&
           replaceContents(*destination, out);
}

bool BuildEngineImage(KSTRING* destination, const KSTRING* pixels, bool coded, int32_t width,
                      int32_t height, int32_t depth, int32_t threshold, int32_t left, int32_t top,
                      int32_t right, int32_t bottom, int32_t subsample) {
    ByteBuffer out;
    return destination != nullptr && pixels != nullptr &&
           codec::buildEngineImage(viewOf(*pixels), coded, width, height, depth, threshold, left,
                                   top, right, bottom, subsample, out) &&
           replaceContents(*destination, out);
}

bool ParseEngineImage(KBITSTREAM* source, KSTRING* destination, bool& coded, int32_t& width,
                      int32_t& height, int32_t& depth, int32_t& left, int32_t& top, int32_t& right,
                      int32_t& bottom, int32_t& subsample) {
    // width, height and depth are read as the sizes for a body without a header. All outputs are
    // written only after parsing and copying succeed.
    if (source == nullptr || destination == nullptr) {
        return false;
    }
    codec::EngineImageInfo info;
    info.width = width;
    info.height = height;
    info.depth = depth;
    ByteBuffer out;
    if (!codec::parseEngineImage(viewOf(source->string()), out, info) ||
        !replaceContents(*destination, out)) {
        return false;
    }
    coded = info.coded;
    width = info.width;
    height = info.height;
    depth = info.depth;
    left = info.left;
    top = info.top;
    right = info.right;
    bottom = info.bottom;
    subsample = info.subsample;
    return true;
}

bool PackEngineImageSized(KSTRING* destination, const KSTRING* pixels, int32_t width,
                          int32_t height) {
    ByteBuffer out;
    return destination != nullptr && pixels != nullptr &&
           codec::packEngineImageSized(viewOf(*pixels), width, height, out) &&
           replaceContents(*destination, out);
}

bool BuildBmp(KBITSTREAM* destination, const KSTRING* pixels, int32_t width, int32_t height,
              int32_t depth, int32_t threshold) {
    ByteBuffer out;
    return destination != nullptr && pixels != nullptr &&
           codec::buildBmp(viewOf(*pixels), width, height, depth, threshold, out) &&
           fillStream(destination, out);
}

bool ParseBmp(KBITSTREAM* source, KSTRING* destination, int32_t& width, int32_t& height,
              int32_t& depth) {
    ByteBuffer out;
    // Locals receive the parsed sizes so that the caller's variables stay unchanged on failure.
    int w = 0;
    int h = 0;
    int d = 0;
    if (source == nullptr || destination == nullptr ||
        !codec::parseBmp(viewOf(source->string()), out, w, h, d) ||
        !replaceContents(*destination, out)) {
        return false;
    }
    width = w;
    height = h;
    depth = d;
    return true;
}

bool WriteTiff(KSTRING* destination, const KSTRING* pixels, int32_t width, int32_t height,
               bool grey, bool g4, const char* description, bool privateTag, int32_t threshold) {
    ByteBuffer out;
    return destination != nullptr && pixels != nullptr &&
           codec::writeTiff(out, viewOf(*pixels), width, height, grey, g4,
                            descriptionOf(description), privateTag, threshold) &&
           replaceContents(*destination, out);
}

bool BuildTiffHeader(int32_t width, int32_t height, uint32_t stripBytes, bool grey, bool g4,
                     const char* description, KSTRING* destination, bool privateTag) {
    return destination != nullptr &&
           replaceContents(*destination,
                           codec::buildTiffHeader(width, height, stripBytes, grey, g4,
                                                  descriptionOf(description), privateTag));
}

uint32_t EncodeG4(const uint8_t* rows, int32_t width, int32_t height, KSTRING* destination) {
    // The width must be a whole number of bytes; a width of 12 returns 0 without encoding.
    if (rows == nullptr || destination == nullptr || width % 8 != 0 ||
        !codec::validImageSize(width, height)) {
        return 0;
    }
    ByteBuffer out;
    codec::encodeG4(rows, width, height, out);
    // A stored encoding of zero bytes would also return 0, the same value as a failure.
    return replaceContents(*destination, out) ? static_cast<uint32_t>(out.size()) : 0;
}

bool ParseTiff(KBITSTREAM* source, KSTRING* destination, int32_t& width, int32_t& height,
               int32_t& bitsPerSample, int32_t& compression, KSTRING* description) {
    if (source == nullptr || destination == nullptr) {
        return false;
    }
    ByteBuffer out;
    codec::TiffInfo info;
    if (!codec::parseTiff(viewOf(source->string()), out, info) ||
        !replaceContents(*destination, out)) {
        return false;
    }
    width = info.width;
    height = info.height;
    bitsPerSample = info.bitsPerSample;
    compression = info.compression;
    // The description is optional; a null pointer just skips copying the parsed text.
    if (description != nullptr) {
        description->Assign(info.description.data(),
                            static_cast<uint32_t>(info.description.size()));
    }
    return true;
}

}  // namespace rellith

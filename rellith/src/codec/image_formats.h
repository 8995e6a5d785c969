#pragma once
// Image formats of the imager link (the engine's "IMGSHP" F parameter,
// 0-9): decoding any of them into 8-bit grey pixels and encoding raw pixels
// into any of them.
#include <cstdint>

#include "codec/kbitstream.h"
#include "rellith/kstring.h"

namespace rellith {

enum ImageFormat : int32_t {
    kFormatEngine = 0,       // engine headed format, depth from the header
    kFormatTiffBilevel = 1,  // TIFF, bilevel, uncompressed
    kFormatTiffG4 = 2,       // TIFF, bilevel, CCITT Group 4
    kFormatTiffGrey = 3,     // TIFF, 8-bit grey
    kFormatPacked = 4,       // one bit per pixel, rows padded to whole bytes
    kFormatRaw = 5,          // one byte per pixel, rows top to bottom
    kFormatJpeg = 6,
    kFormatEngineBilevel = 7,  // engine headed format, depth 1
    kFormatBmp = 8,            // BMP, 1-bit or 8-bit
    kFormatZlib = 9,           // zlib stream of raw pixels
};

inline constexpr int32_t kBilevelThreshold = 128;

// What the image formats use of an image command object: the image bytes
// and the parameters that describe them. The image command class of the
// tagged-parameter protocol derives from it and keeps its F, D and J
// parameters in these fields.
class ImageObject {
public:
    ImageObject();
    virtual ~ImageObject();
    ImageObject(const ImageObject&) = delete;
    ImageObject& operator=(const ImageObject&) = delete;

    // Each byte below the threshold becomes 0, every other byte 255
    // (destination sized like the source; it may be the source).
    virtual bool Binarize(const KSTRING& source, KSTRING& destination);
    // The bilevel form used before the depth-1 engine format; the standard
    // form ignores the dither flag and calls Binarize.
    virtual bool BinarizeDithered(const KSTRING& source, KSTRING& destination, int32_t width,
                                  int32_t height, bool dither);

    KBITSTREAM data{200, true};   // grows to hold the image
    int32_t format = kFormatRaw;  // F
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 8;      // D: bits per pixel, 1 or 8
    int32_t quality = 80;   // J
    int32_t smoothing = 0;  // JPEG smoothing factor
    bool fastDct = true;
    bool blockSmoothing = true;
    int32_t threshold = kBilevelThreshold;
    bool dither = false;  // the command's Z parameter above 0
};

// Decodes the object's data into width x height pixel bytes and sets the
// format to raw (5). On failure the format is unchanged; the data may hold
// a partly decoded image.
bool DecodeImage(ImageObject& image, bool fastDct, bool blockSmoothing);

// Encodes raw pixels (format 5 only) into the target format 0-9. The format
// becomes the target first, also when encoding then fails.
bool EncodeImage(ImageObject& image, int32_t target);

// The engine's headed format.
bool PackEngineImage(KBITSTREAM* destination, const KSTRING* pixels, int32_t width, int32_t height,
                     int32_t depth, int32_t threshold);
bool UnpackEngineImage(KBITSTREAM* source, KSTRING* destination, int32_t width, int32_t height,
                       int32_t depth, uint32_t startByte);
bool BuildEngineImage(KSTRING* destination, const KSTRING* pixels, bool coded, int32_t width,
                      int32_t height, int32_t depth, int32_t threshold, int32_t left, int32_t top,
                      int32_t right, int32_t bottom, int32_t subsample);
// width, height and depth go in as the sizes of a body without a header
// and come out as the header's.
bool ParseEngineImage(KBITSTREAM* source, KSTRING* destination, bool& coded, int32_t& width,
                      int32_t& height, int32_t& depth, int32_t& left, int32_t& top, int32_t& right,
                      int32_t& bottom, int32_t& subsample);
bool PackEngineImageSized(KSTRING* destination, const KSTRING* pixels, int32_t width,
                          int32_t height);

// BMP.
bool BuildBmp(KBITSTREAM* destination, const KSTRING* pixels, int32_t width, int32_t height,
              int32_t depth, int32_t threshold);
bool ParseBmp(KBITSTREAM* source, KSTRING* destination, int32_t& width, int32_t& height,
              int32_t& depth);

// TIFF. description may be null (no ImageDescription entry); an empty text
// counts as given.
bool WriteTiff(KSTRING* destination, const KSTRING* pixels, int32_t width, int32_t height,
               bool grey, bool g4, const char* description, bool privateTag, int32_t threshold);
bool BuildTiffHeader(int32_t width, int32_t height, uint32_t stripBytes, bool grey, bool g4,
                     const char* description, KSTRING* destination, bool privateTag);
// Replaces destination with the T.6 coding of the rows; returns its length
// (0 when the arguments are invalid or the string cannot hold it).
uint32_t EncodeG4(const uint8_t* rows, int32_t width, int32_t height, KSTRING* destination);
bool ParseTiff(KBITSTREAM* source, KSTRING* destination, int32_t& width, int32_t& height,
               int32_t& bitsPerSample, int32_t& compression, KSTRING* description);

}  // namespace rellith

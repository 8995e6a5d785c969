#pragma once
// The image output formats: the received 8-bit grey image (one byte per
// pixel, rows top to bottom) converted in the caller's buffer into the form
// that its ImageRecord asks for.

#include <cstdint>

namespace talvane {

struct ImageGeometry {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The thresholded one-bit form in place: returns the new length.
uint32_t ThresholdImage(uint8_t* buffer, uint32_t length, const ImageGeometry& geometry);

// Converts `length` bytes of 8-bit pixels in `buffer` (bufferSize bytes) to
// `format` (0-6; others leave the image as it is). 0 on success, 15 for a
// null pointer or a length that does not match the geometry, 263 when the
// output does not fit (the buffer is then untouched for TIFF and BMP).
uint32_t ConvertImage(uint32_t format, uint8_t* buffer, uint32_t bufferSize, uint32_t& length,
                      const ImageGeometry& geometry, int jpegQuality);

// The length a format needs for an image of this geometry; 0 when it
// depends on the data (PackBits, JPEG).
uint64_t ImageOutputLength(uint32_t format, const ImageGeometry& geometry);

}  // namespace talvane

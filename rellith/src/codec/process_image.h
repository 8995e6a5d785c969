#pragma once
// ProcessImage: crop, border, subsample, mirror or turn, and smoothing of
// 8-bit grey pixels, from one buffer into another or in place. Negative
// step, window and border values mean "unset". On success width and height
// become the output size.
#include <cstdint>

#include "rellith/kstring.h"

namespace rellith {

// Two buffers: destination receives (output width x output height) bytes;
// the same buffer means in place, other overlapping ranges are refused.
bool ProcessImage(const uint8_t* source, uint8_t* destination, int32_t& width, int32_t& height,
                  bool turn, bool flipVertical, bool flipHorizontal, int32_t step, int32_t left,
                  int32_t right, int32_t top, int32_t bottom, int32_t border, bool smooth,
                  bool box);

// In place.
bool ProcessImage(uint8_t* pixels, int32_t& width, int32_t& height, bool turn, bool flipVertical,
                  bool flipHorizontal, int32_t step, int32_t left, int32_t right, int32_t top,
                  int32_t bottom, int32_t border, bool smooth, bool box);

// Two strings: the destination's length becomes the output size. The source
// must hold width x height bytes. The same string means in place.
bool ProcessImage(const KSTRING* source, KSTRING* destination, int32_t& width, int32_t& height,
                  bool turn, bool flipVertical, bool flipHorizontal, int32_t step, int32_t left,
                  int32_t right, int32_t top, int32_t bottom, int32_t border, bool smooth,
                  bool box);

// One string, in place.
bool ProcessImage(KSTRING* pixels, int32_t& width, int32_t& height, bool turn, bool flipVertical,
                  bool flipHorizontal, int32_t step, int32_t left, int32_t right, int32_t top,
                  int32_t bottom, int32_t border, bool smooth, bool box);

}  // namespace rellith

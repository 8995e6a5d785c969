#pragma once
// Host-side processing of 8-bit grey images: crop to a window, shrink it by
// a border, subsample by a step, mirror or turn by 180 degrees, and smooth
// while subsampling (a 5 x 5 box, or weighted kernels of the step's size).
#include <cstddef>
#include <cstdint>

namespace rellith::codec {

// Negative numbers mean "unset" and take their defaults: border 0, left and
// top 0, right width - 1, bottom height - 1, step 1.
struct ProcessOptions {
    bool turn = false;
    bool flipVertical = false;
    bool flipHorizontal = false;
    int step = -1;
    int left = -1;
    int right = -1;
    int top = -1;
    int bottom = -1;
    int border = -1;
    bool smooth = false;
    bool box = true;
};

// The window, direction and output size that the options give on an image.
struct ProcessPlan {
    int width = 0;
    int height = 0;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    int step = 1;
    bool flipVertical = false;
    bool flipHorizontal = false;
    bool smooth = false;
    bool box = true;
    int outWidth = 0;
    int outHeight = 0;

    bool wholeImage() const {
        return left == 0 && top == 0 && right == width - 1 && bottom == height - 1;
    }
    // In place with nothing to do: whole image, no subsampling, no flip.
    bool unchangedInPlace() const {
        return wholeImage() && step == 1 && !flipVertical && !flipHorizontal;
    }
    std::size_t outCount() const {
        return static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight);
    }
};

// Checks the arguments and works out the plan; false when they are invalid.
bool planProcess(int width, int height, const ProcessOptions& options, ProcessPlan& plan);

// Runs a plan from source (width x height bytes) into destination
// (plan.outCount() bytes). The same pointer means in place; other
// overlapping ranges are refused.
bool runProcess(const ProcessPlan& plan, const std::uint8_t* source, std::uint8_t* destination);

// planProcess and runProcess; on success width and height become the
// output size.
bool processImage(const std::uint8_t* source, std::uint8_t* destination, int& width, int& height,
                  const ProcessOptions& options);

}  // namespace rellith::codec

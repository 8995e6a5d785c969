/*
 * Turns a ProcessOptions request into a checked ProcessPlan and then samples an 8-bit grey image
 * through it. planProcess fills in defaults, shrinks the window by the border, rejects windows
 * spanning fewer than step + 1 pixels and maps a turned window back into source coordinates.
 * runProcess then takes one of three paths: a straight sample into a separate buffer, an in-place
 * mirror when nothing is cropped, subsampled or smoothed, or a sample into a temporary copy that
 * is written back. Each output pixel comes from one position per step in each direction,
 * optionally replaced by a 5 x 5 box mean or a separable weighted mean from kKernels.
 */
#include "codec/image_process.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace rellith::codec {
namespace {

// Largest step the weighted kernels cover; planProcess turns smoothing off for steps above it
// unless the box mean is chosen.
constexpr int kMaxKernel = 10;

// One-dimensional weights, used both across and down; in every entry the divisor is the sum of the
// weights (5 + 7 + 5 = 17), so an even area keeps its value.
struct Kernel {
    std::array<int, kMaxKernel> weights;
    int divisor;
};

// Weighted kernels by the number of pixels combined (index n - 1).
constexpr std::array<Kernel, kMaxKernel> kKernels = {{
    {{1}, 1},
    {{1, 1}, 2},
    {{5, 7, 5}, 17},
    {{5, 8, 8, 5}, 26},
    {{12, 20, 23, 20, 12}, 87},
    {{4, 7, 9, 9, 7, 4}, 40},
    {{5, 9, 12, 13, 12, 9, 5}, 65},
    {{10, 19, 25, 29, 29, 25, 19, 10}, 166},
    {{10, 19, 26, 31, 32, 31, 26, 19, 10}, 204},
    {{10, 19, 27, 32, 35, 35, 32, 27, 19, 10}, 246},
}};

// Mean of the 5 x 5 block centred on (r, c), clipped at the image edges and divided by the count
// of pixels actually summed: at the corner (0, 0) only 3 x 3 pixels are averaged. Integer division
// truncates.
int boxMean(const std::uint8_t* source, int width, int height, int r, int c) {
    const int r0 = std::max(r - 2, 0);
    const int r1 = std::min(r + 2, height - 1);
    const int c0 = std::max(c - 2, 0);
    const int c1 = std::min(c + 2, width - 1);
    int sum = 0;
    for (int y = r0; y <= r1; ++y) {
        const std::uint8_t* row =
            source + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = c0; x <= c1; ++x) {
            sum += row[x];
        }
    }
    return sum / ((r1 - r0 + 1) * (c1 - c0 + 1));
}

// Separable weighted mean of the step x step block whose top-left is (r, c). Near the right or
// bottom edge the block is cut and the shorter kernel of that length is used: step 3 at r = height
// - 2 gives m = 2 and the {1, 1}/2 kernel down. Each row is divided by its own divisor before the
// vertical weights apply, so rounding happens twice. An even block of 100 with step 3 gives rows
// of 1700 / 17 = 100, then (100 * 17) / 17 = 100.
int weightedMean(const std::uint8_t* source, int width, int height, int step, int r, int c) {
    const int m = std::min(step, height - r);
    const int k = std::min(step, width - c);
    const Kernel& across = kKernels[static_cast<std::size_t>(k - 1)];
    const Kernel& down = kKernels[static_cast<std::size_t>(m - 1)];
    int sum = 0;
    for (int i = 0; i < m; ++i) {
        const std::uint8_t* row =
            source + static_cast<std::size_t>(r + i) * static_cast<std::size_t>(width) + c;
        int rowSum = 0;
        for (int j = 0; j < k; ++j) {
            rowSum += row[j] * across.weights[static_cast<std::size_t>(j)];
        }
        sum += rowSum / across.divisor * down.weights[static_cast<std::size_t>(i)];
    }
    return sum / down.divisor;
}

// Writes outHeight x outWidth pixels row by row, starting at the window corner the flips select
// and moving by step, negatively when flipped: bottom 9, step 3 and outHeight 3 visit rows 9, 6
// and 3. out advances one byte per pixel, so it must hold plan.outCount() bytes.
void sample(const ProcessPlan& plan, const std::uint8_t* source, std::uint8_t* out) {
    const int vertical = plan.flipVertical ? -plan.step : plan.step;
    const int horizontal = plan.flipHorizontal ? -plan.step : plan.step;
    const int firstRow = plan.flipVertical ? plan.bottom : plan.top;
    const int firstColumn = plan.flipHorizontal ? plan.right : plan.left;
    const auto stride = static_cast<std::size_t>(plan.width);
    for (int i = 0; i < plan.outHeight; ++i) {
        const int r = firstRow + i * vertical;
        const std::uint8_t* row = source + static_cast<std::size_t>(r) * stride;
        int c = firstColumn;
        for (int j = 0; j < plan.outWidth; ++j, c += horizontal) {
            int value = row[c];
            if (plan.smooth) {
                value = plan.box ? boxMean(source, plan.width, plan.height, r, c)
                                 : weightedMean(source, plan.width, plan.height, plan.step, r, c);
            }
            *out++ = static_cast<std::uint8_t>(value);
        }
    }
}

// Mirrors the whole image in place.
void mirrorInPlace(const ProcessPlan& plan, std::uint8_t* pixels) {
    const auto width = static_cast<std::size_t>(plan.width);
    const auto height = static_cast<std::size_t>(plan.height);
    // Both flips together are a 180-degree turn, which is the whole buffer reversed.
    if (plan.flipVertical && plan.flipHorizontal) {
        std::reverse(pixels, pixels + width * height);
    } else if (plan.flipVertical) {
        // Row i swaps with row height - 1 - i; with an odd height the middle row stays where it
        // is.
        for (std::size_t i = 0; i < height / 2; ++i) {
            std::swap_ranges(pixels + i * width, pixels + (i + 1) * width,
                             pixels + (height - 1 - i) * width);
        }
    } else {
        // Reached only with a horizontal flip alone: the no-flip case already returned through
        // unchangedInPlace in runProcess.
        for (std::size_t i = 0; i < height; ++i) {
            std::reverse(pixels + i * width, pixels + (i + 1) * width);
        }
    }
}

}  // namespace

// The plan is built in a local copy and assigned only on success, so a failed call leaves the
// caller's plan untouched.
bool planProcess(int width, int height, const ProcessOptions& options, ProcessPlan& plan) {
    if (width < 1 || height < 1) {
        return false;
    }
    ProcessPlan p;
    p.width = width;
    p.height = height;
    const int border = std::max(options.border, 0);
    p.left = options.left < 0 ? 0 : options.left;
    p.top = options.top < 0 ? 0 : options.top;
    p.right = options.right < 0 ? width - 1 : options.right;
    p.bottom = options.bottom < 0 ? height - 1 : options.bottom;
    p.step = options.step < 0 ? 1 : options.step;
    // Weighted kernels exist only up to kMaxKernel taps, so with a larger step smoothing stays on
    // only for the box mean.
    p.smooth = options.smooth && !(p.step > kMaxKernel && !options.box);
    p.box = options.box;
    p.flipVertical = options.flipVertical;
    p.flipHorizontal = options.flipHorizontal;
    // The border must leave at least one pixel each way: width 10 with border 5 fails. The
    // doubling is done in long long so a large border cannot overflow.
    if (2 * static_cast<long long>(border) >= width ||
        2 * static_cast<long long>(border) >= height) {
        return false;
    }
    p.left += border;
    p.right -= border;
    p.top += border;
    p.bottom -= border;
    // The shrunken window must lie inside the image and span at least step + 1 pixels each way, so
    // outWidth and outHeight come out at least 1. Explicit right or bottom values beyond the image
    // fail here.
    if (p.left < 0 || p.left > p.right || p.right >= width || p.top < 0 || p.top > p.bottom ||
        p.bottom >= height || p.step < 1 || p.right - p.left < p.step ||
        p.bottom - p.top < p.step) {
        return false;
    }
    // A 180-degree turn mirrors the window about both axes and toggles both flips: with width 100,
    // given columns 10..29 become 70..89.
    if (options.turn) {
        // The window is given in the turned image.
        const ProcessPlan given = p;
        p.left = width - given.right - 1;
        p.right = width - given.left - 1;
        p.top = height - given.bottom - 1;
        p.bottom = height - given.top - 1;
        p.flipVertical = !p.flipVertical;
        p.flipHorizontal = !p.flipHorizontal;
    }
    // Partial blocks at the far end are dropped: columns 0..9 with step 3 give 10 / 3 = 3 output
    // columns.
    p.outWidth = (p.right - p.left + 1) / p.step;
    p.outHeight = (p.bottom - p.top + 1) / p.step;
    plan = p;
    return true;
}

// Returns false only for null pointers, an empty plan or distinct buffers that overlap; every
// other path returns true.
bool runProcess(const ProcessPlan& plan, const std::uint8_t* source, std::uint8_t* destination) {
    if (source == nullptr || destination == nullptr || plan.outCount() == 0) {
        return false;
    }
    const bool inPlace = source == destination;
    if (inPlace && plan.unchangedInPlace()) {
        return true;
    }
    if (!inPlace) {
        const std::size_t sourceSize =
            static_cast<std::size_t>(plan.width) * static_cast<std::size_t>(plan.height);
        // std::less gives a total order even for pointers into unrelated arrays, where the
        // built-in < is unspecified. The ranges are apart when the destination starts at or after
        // the source's end, or the source starts at or after the destination's end.
        const std::less<const std::uint8_t*> before;
        const bool apart = !before(destination, source + sourceSize) ||
                           !before(source, destination + plan.outCount());
        if (!apart) {
            return false;
        }
        sample(plan, source, destination);
        return true;
    }
    // With the whole image, step 1 and no smoothing the output has the source's size and layout,
    // so mirroring needs no copy.
    if (plan.wholeImage() && plan.step == 1 && !plan.smooth) {
        mirrorInPlace(plan, destination);
        return true;
    }
    // Any other in-place plan would read pixels it had already overwritten, so it samples into a
    // temporary and copies back; the result is never larger than the source.
    std::vector<std::uint8_t> result(plan.outCount());
    sample(plan, source, result.data());
    std::memcpy(destination, result.data(), result.size());
    return true;
}

// width and height change only on success; on failure they keep the input size.
bool processImage(const std::uint8_t* source, std::uint8_t* destination, int& width, int& height,
                  const ProcessOptions& options) {
    ProcessPlan plan;
    if (!planProcess(width, height, options, plan) || !runProcess(plan, source, destination)) {
        return false;
    }
    width = plan.outWidth;
    height = plan.outHeight;
    return true;
}

}  // namespace rellith::codec

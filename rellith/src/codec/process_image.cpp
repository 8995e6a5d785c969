/*
 * Adapts the image processor to raw buffers and to KSTRINGs. Each overload packs its flags and
 * window values into ProcessOptions and turns an allocation failure into a false result. The
 * string overloads plan the job first, so the output size is known and the source's length is
 * checked before any pixel is touched. Width and height change only after the pixels and the
 * destination's length are both settled.
 */
#include "codec/process_image.h"

#include <new>
#include <vector>

#include "codec/image_process.h"
#include "codec/kstring_bytes.h"

namespace rellith {
namespace {

// Copies the arguments field by field without checking or changing any of them, so negative
// "unset" values reach the processor as they are.
codec::ProcessOptions optionsOf(bool turn, bool flipVertical, bool flipHorizontal, int32_t step,
                                int32_t left, int32_t right, int32_t top, int32_t bottom,
                                int32_t border, bool smooth, bool box) {
    codec::ProcessOptions options;
    options.turn = turn;
    options.flipVertical = flipVertical;
    options.flipHorizontal = flipHorizontal;
    options.step = step;
    options.left = left;
    options.right = right;
    options.top = top;
    options.bottom = bottom;
    options.border = border;
    options.smooth = smooth;
    options.box = box;
    return options;
}

}  // namespace

bool ProcessImage(const uint8_t* source, uint8_t* destination, int32_t& width, int32_t& height,
                  bool turn, bool flipVertical, bool flipHorizontal, int32_t step, int32_t left,
                  int32_t right, int32_t top, int32_t bottom, int32_t border, bool smooth,
                  bool box) {
    // codec::processImage may allocate, so a bad_alloc becomes a plain failure rather than
    // escaping to the caller.
    try {
        return codec::processImage(source, destination, width, height,
                                   optionsOf(turn, flipVertical, flipHorizontal, step, left, right,
                                             top, bottom, border, smooth, box));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ProcessImage(uint8_t* pixels, int32_t& width, int32_t& height, bool turn, bool flipVertical,
                  bool flipHorizontal, int32_t step, int32_t left, int32_t right, int32_t top,
                  int32_t bottom, int32_t border, bool smooth, bool box) {
    return ProcessImage(pixels, pixels, width, height, turn, flipVertical, flipHorizontal, step,
                        left, right, top, bottom, border, smooth, box);
}

bool ProcessImage(const KSTRING* source, KSTRING* destination, int32_t& width, int32_t& height,
                  bool turn, bool flipVertical, bool flipHorizontal, int32_t step, int32_t left,
                  int32_t right, int32_t top, int32_t bottom, int32_t border, bool smooth,
                  bool box) {
    if (source == nullptr || destination == nullptr || destination->isFixed()) {
        return false;
    }
    codec::ProcessPlan plan;
    // The product is taken in 64 bits so a large width × height cannot wrap before the comparison;
    // 70000 × 70000 is 4.9e9, beyond uint32_t.
    if (!codec::planProcess(width, height,
                            optionsOf(turn, flipVertical, flipHorizontal, step, left, right, top,
                                      bottom, border, smooth, box),
                            plan) ||
        source->length() < static_cast<uint64_t>(width) * static_cast<uint64_t>(height)) {
        return false;
    }
    try {
        // In place, the pixels are rewritten in the string's existing storage and only its length
        // changes, to plan.outCount(), followed by the NUL.
        if (source == destination) {
            if (!codec::runProcess(plan, destination->data(), destination->data()) ||
                !destination->SetLength(static_cast<uint32_t>(plan.outCount()))) {
                return false;
            }
            codec::terminate(*destination);
        } else {
            // With two strings the output goes to a temporary first, so the destination is
            // replaced only after processing succeeds; replaceContents grows it regardless of
            // auto-resize and leaves it unchanged on failure.
            std::vector<uint8_t> out(plan.outCount());
            if (!codec::runProcess(plan, source->data(), out.data()) ||
                !codec::replaceContents(*destination, out)) {
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Reached only on success, so a failing call leaves the caller's width and height as they
    // were.
    width = plan.outWidth;
    height = plan.outHeight;
    return true;
}

bool ProcessImage(KSTRING* pixels, int32_t& width, int32_t& height, bool turn, bool flipVertical,
                  bool flipHorizontal, int32_t step, int32_t left, int32_t right, int32_t top,
                  int32_t bottom, int32_t border, bool smooth, bool box) {
    return ProcessImage(pixels, pixels, width, height, turn, flipVertical, flipHorizontal, step,
                        left, right, top, bottom, border, smooth, box);
}

}  // namespace rellith

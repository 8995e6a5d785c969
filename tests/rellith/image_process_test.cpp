// Host-side processing: window, border, step, mirrors and turn, smoothing,
// in place and between buffers or strings.
#include <gtest/gtest.h>

#include <numeric>

#include "codec/image_process.h"
#include "codec/process_image.h"
#include "codec_samples.h"

namespace {

using codec_samples::Bytes;

// Fills the buffer with 0, 1, 2 and so on, so each expected byte below reads as the source index
// it came from. The values wrap past 255 when stored, which the 24 x 24 ramp further down relies
// on.
Bytes counting(int count) {
    Bytes pixels(static_cast<std::size_t>(count));
    std::iota(pixels.begin(), pixels.end(), 0);
    return pixels;
}

// The options of the flat call, with the library's own "unset" defaults.
using Args = rellith::codec::ProcessOptions;

// Holds the flag, the width and height as the call left them through its reference parameters, and
// the output bytes trimmed to width times height on success.
struct Result {
    bool ok;
    int width;
    int height;
    Bytes pixels;
};

// The destination is prefilled with 0xEE so a refused call can be seen to write nothing. It is as
// large as the source because every case here yields at most that many pixels. The output size
// comes back only through w and h.
Result processInto(const Bytes& source, int width, int height, const Args& a) {
    Bytes out(source.size(), 0xEE);
    int w = width;
    int h = height;
    const bool ok = rellith::ProcessImage(source.data(), out.data(), w, h, a.turn, a.flipVertical,
                                          a.flipHorizontal, a.step, a.left, a.right, a.top,
                                          a.bottom, a.border, a.smooth, a.box);
    if (ok) {
        out.resize(static_cast<std::size_t>(w * h));
    }
    return {ok, w, h, out};
}

// Takes the pixels by value, so the copy is overwritten and shrunk and the caller's source can
// feed both modes.
Result processInPlace(Bytes pixels, int width, int height, const Args& a) {
    int w = width;
    int h = height;
    const bool ok =
        rellith::ProcessImage(pixels.data(), w, h, a.turn, a.flipVertical, a.flipHorizontal, a.step,
                              a.left, a.right, a.top, a.bottom, a.border, a.smooth, a.box);
    if (ok) {
        pixels.resize(static_cast<std::size_t>(w * h));
    }
    return {ok, w, h, pixels};
}

// Each case gives the source size, the options, and the expected size and bytes. A turn reverses
// the whole buffer and keeps the size. Window bounds are inclusive, so left 1 to right 3 gives 3
// columns. Border 1 on 5 x 4 picks the same pixels as that window. Step 2 on 5 x 3 gives 5/2 by
// 3/2 = 2 x 1, sampling columns 0 and 2 of row 0.
TEST(ProcessImage, WindowsStepsAndMirrors) {
    struct Case {
        const char* name;
        int width;
        int height;
        Args args;
        int outWidth;
        int outHeight;
        Bytes expected;
    };
    // In the flipped window the vertical flip samples upward from the window's bottom row 4,
    // taking rows 4 and 2, not rows 1 and 3. In the turned case the turned 4 x 3 image starts 11,
    // 10, 9, 8 / 7, 6, 5, 4, so its top-left 2 x 2 is 11, 10, 7, 6.
    const Case cases[] = {
        {"turn, all else unset", 4, 2, {.turn = true}, 4, 2, {7, 6, 5, 4, 3, 2, 1, 0}},
        {"nothing asked", 4, 2, {}, 4, 2, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"vertical flip", 3, 3, {.flipVertical = true}, 3, 3, {6, 7, 8, 3, 4, 5, 0, 1, 2}},
        {"horizontal flip", 3, 2, {.flipHorizontal = true}, 3, 2, {2, 1, 0, 5, 4, 3}},
        {"both flips",
         3,
         2,
         {.flipVertical = true, .flipHorizontal = true},
         3,
         2,
         {5, 4, 3, 2, 1, 0}},
        {"step 2 on a 5-wide window", 5, 3, {.step = 2}, 2, 1, {0, 2}},
        {"window",
         5,
         4,
         {.left = 1, .right = 3, .top = 1, .bottom = 2},
         3,
         2,
         {6, 7, 8, 11, 12, 13}},
        {"border 1", 5, 4, {.border = 1}, 3, 2, {6, 7, 8, 11, 12, 13}},
        {"window flipped from its bottom",
         6,
         6,
         {.flipVertical = true, .step = 2, .left = 0, .right = 5, .top = 1, .bottom = 4},
         3,
         2,
         {24, 26, 28, 12, 14, 16}},
        // the window is given in the turned image
        {"turned window",
         4,
         3,
         {.turn = true, .left = 0, .right = 1, .top = 0, .bottom = 1},
         2,
         2,
         {11, 10, 7, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes source = counting(c.width * c.height);
        // The separate-buffer call and the in-place call must agree on every case.
        for (const bool inPlace : {false, true}) {
            const Result r = inPlace ? processInPlace(source, c.width, c.height, c.args)
                                     : processInto(source, c.width, c.height, c.args);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.width, c.outWidth);
            EXPECT_EQ(r.height, c.outHeight);
            EXPECT_EQ(r.pixels, c.expected);
        }
    }
}

// Each case must fail. Border 2 on 4 x 4 leaves no pixels, and right 4 is past the last column, 3.
// A two-column window with step 2 is refused, while a 4-wide image at step 3 succeeds further
// down.
TEST(ProcessImage, RefusesInvalidWindows) {
    struct Case {
        const char* name;
        int width;
        int height;
        Args args;
    };
    const Case cases[] = {
        {"window as wide as the step", 6, 6, {.step = 2, .left = 0, .right = 1}},
        {"border 2 on 4 x 4", 4, 4, {.border = 2}},
        {"zero height", 4, 0, {}},
        {"right beyond the image", 4, 4, {.right = 4}},
        {"left after right", 4, 4, {.left = 3, .right = 1}},
        {"step 0", 4, 4, {.step = 0}},
        {"a 1-pixel-wide image", 1, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At least one byte, so the zero-height case still passes a non-empty buffer.
        const Bytes source = counting(std::max(c.width * c.height, 1));
        const Result r = processInto(source, c.width, c.height, c.args);
        EXPECT_FALSE(r.ok);
        // On refusal the width keeps its input value and the destination keeps every 0xEE byte.
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.pixels, Bytes(source.size(), 0xEE));
    }
}

// The 9 pixels at the corner and all 25 at the centre imply a 5 x 5 box clipped to the image. The
// corner expects 54/9 = 6 and the last pixel 162/9 = 18, both by integer division.
TEST(ProcessImage, BoxSmoothingAveragesTheNeighboursThatExist) {
    Bytes pixels = counting(25);  // 5 x 5
    const Result r = processInto(pixels, 5, 5, {.smooth = true, .box = true});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels[0], (0 + 1 + 2 + 5 + 6 + 7 + 10 + 11 + 12) / 9);  // the corner: 9 pixels
    EXPECT_EQ(r.pixels[12], 12);                                         // the centre: all 25
    EXPECT_EQ(r.pixels[24], (12 + 13 + 14 + 17 + 18 + 19 + 22 + 23 + 24) / 9);
}

TEST(ProcessImage, WeightedSmoothingUsesTheKernelOfTheStep) {
    const Bytes uniform(12 * 12, 93);
    // A flat image stays flat at every step from 1 to 10 only if each step's weights sum to its
    // divisor.
    for (int step = 1; step <= 10; ++step) {
        SCOPED_TRACE(step);
        const Result r = processInto(uniform, 12, 12, {.step = step, .smooth = true, .box = false});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.pixels, Bytes(r.pixels.size(), 93));
    }
    // Step 3: rows weighted 5, 7, 5 (/17), then the rows the same way.
    Bytes block(4 * 4, 0);
    const uint8_t values[3][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            block[static_cast<std::size_t>(y * 4 + x)] = values[y][x];
        }
    }
    // At step 3, 4 x 4 yields 1 x 1 from the top-left 3 x 3 block. The rows give 340/17 = 20,
    // 850/17 = 50 and 1360/17 = 80, and the column pass gives (100+350+400)/17 = 50.
    const Result r = processInto(block, 4, 4, {.step = 3, .smooth = true, .box = false});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.pixels.size(), 1u);
    const int row0 = (10 * 5 + 20 * 7 + 30 * 5) / 17;
    const int row1 = (40 * 5 + 50 * 7 + 60 * 5) / 17;
    const int row2 = (70 * 5 + 80 * 7 + 90 * 5) / 17;
    EXPECT_EQ(r.pixels[0], (row0 * 5 + row1 * 7 + row2 * 5) / 17);
    // A step above 10 without the box switches smoothing off.
    const Bytes ramp = counting(24 * 24);
    // At step 11, 24 x 24 yields 2 x 2 raw samples at rows and columns 0 and 11. The values 264
    // and 275 wrap to bytes, so no neighbour has been mixed in.
    const Result coarse = processInto(ramp, 24, 24, {.step = 11, .smooth = true, .box = false});
    ASSERT_TRUE(coarse.ok);
    EXPECT_EQ(coarse.pixels,
              (Bytes{0, 11, static_cast<uint8_t>(11 * 24), static_cast<uint8_t>(11 * 24 + 11)}));
}

// A destination three bytes into the 16-pixel source overlaps it and is refused with memory
// unchanged. One starting at byte 16 does not overlap, and the turn puts the last source pixel,
// 15, first.
TEST(ProcessImage, OverlappingBuffersAreRefusedUnlessTheSame) {
    Bytes memory = counting(40);
    int width = 4;
    int height = 4;
    EXPECT_FALSE(rellith::ProcessImage(memory.data(), memory.data() + 3, width, height, true, false,
                                       false, -1, -1, -1, -1, -1, -1, false, true));
    EXPECT_EQ(memory, counting(40));
    EXPECT_TRUE(rellith::ProcessImage(memory.data(), memory.data() + 16, width, height, true, false,
                                      false, -1, -1, -1, -1, -1, -1, false, true));
    EXPECT_EQ(memory[16], 15);
    // In place with nothing to do changes nothing, smoothing or not.
    Bytes pixels = counting(16);
    width = 4;
    height = 4;
    EXPECT_TRUE(rellith::ProcessImage(pixels.data(), width, height, false, false, false, 1, -1, -1,
                                      -1, -1, 0, true, true));
    EXPECT_EQ(pixels, counting(16));
}

// The destination string takes the output's length. Mirrored 6 x 5 at step 2 is 3 x 2: rows 0 and
// 2 read right to left at every other pixel, giving 5, 3, 1 and 17, 15, 13.
TEST(ProcessImage, StringFormsSetTheLength) {
    const Bytes source = counting(30);  // 6 x 5
    KSTRING from(source.data(), 30, true, false);
    KSTRING to;
    int width = 6;
    int height = 5;
    ASSERT_TRUE(rellith::ProcessImage(&from, &to, width, height, false, false, true, 2, -1, -1, -1,
                                      -1, -1, false, true));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(Bytes(to.data(), to.data() + to.length()), (Bytes{5, 3, 1, 17, 15, 13}));

    width = 6;
    height = 5;
    // In place, columns 1 to 4 and rows 1 to 3 shrink the string to 4 x 3 = 12 bytes.
    ASSERT_TRUE(rellith::ProcessImage(&from, width, height, false, false, false, -1, 1, 4, 1, 3, -1,
                                      false, true));
    EXPECT_EQ(Bytes(from.data(), from.data() + from.length()),
              (Bytes{7, 8, 9, 10, 13, 14, 15, 16, 19, 20, 21, 22}));

    // 29 bytes cannot hold 6 x 5 pixels.
    KSTRING tooShort(source.data(), 29, true, false);
    width = 6;
    height = 5;
    EXPECT_FALSE(rellith::ProcessImage(&tooShort, &to, width, height, true, false, false, -1, -1,
                                       -1, -1, -1, -1, false, true));
}

}  // namespace

// Image formats 0-9 of the imager link: encoding raw pixels, decoding them
// back, the engine's headed format bit for bit, packed bits and BMP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "codec/image_formats.h"
#include "codec/kstring_bytes.h"
#include "codec_samples.h"

namespace {

using codec_samples::Bytes;
using rellith::ImageObject;

// Wraps a byte vector in a KSTRING of the same length, narrowing the size to 32 bits, so byte
// vectors can be fed straight to the codec calls.
KSTRING stringOf(const Bytes& bytes) {
    return KSTRING(bytes.data(), static_cast<uint32_t>(bytes.size()), true, false);
}

// Copies exactly length() bytes, so the terminating zero that KSTRING keeps past the end is not
// part of the result; DecodeInPlace checks that byte on its own.
Bytes bytesOf(const KSTRING& string) {
    return Bytes(string.data(), string.data() + string.length());
}

// Stops at the first NUL because it uses strlen; the header texts used with it contain no NUL.
Bytes bytesOf(const char* text) {
    return Bytes(reinterpret_cast<const uint8_t*>(text),
                 reinterpret_cast<const uint8_t*>(text) + std::strlen(text));
}

// Overwrites data, format and size each time, so one ImageObject can be reused from case to case.
// The ASSERT inside a void helper only returns from the helper, not from the calling test.
void load(ImageObject& image, const Bytes& bytes, int format, int width, int height, int depth) {
    ASSERT_TRUE(image.data.string().Assign(bytes.data(), static_cast<uint32_t>(bytes.size())));
    image.format = format;
    image.width = width;
    image.height = height;
    image.depth = depth;
}

// Pixels as a format gives them back: exact, bilevel, or bilevel with the
// width padded to whole bytes (white padding).
Bytes expectedPixels(int format, int depth, const codec_samples::Image& image, int& width) {
    width = image.width;
    switch (format) {
        case rellith::kFormatTiffG4: {
            // Rounds the width up to a multiple of 8, e.g. 97 becomes (97+7)/8*8 = 104, so each
            // row grows by 7 white pixels.
            width = (image.width + 7) / 8 * 8;
            const Bytes bilevel = codec_samples::binarized(image.pixels);
            // Starts fully white (255) so that whatever the row copies below do not reach stays as
            // the padding.
            Bytes padded(static_cast<std::size_t>(width * image.height), 255);
            for (int y = 0; y < image.height; ++y) {
                // Copies each bilevel row to the start of its padded row; row y begins at y*width
                // in the padded buffer but at y*image.width in the source.
                std::memcpy(&padded[static_cast<std::size_t>(y * width)],
                            &bilevel[static_cast<std::size_t>(y * image.width)],
                            static_cast<std::size_t>(image.width));
            }
            return padded;
        }
        // These formats give bilevel pixels back whatever depth was asked for.
        case rellith::kFormatTiffBilevel:
        case rellith::kFormatPacked:
        case rellith::kFormatEngineBilevel:
            return codec_samples::binarized(image.pixels);
        case rellith::kFormatEngine:
        case rellith::kFormatBmp:
            // The engine format and BMP keep grey pixels at depth 8 and binarize only at depth 1.
            return depth == 1 ? codec_samples::binarized(image.pixels) : image.pixels;
        default:
            // Every other format is expected to return the pixels unchanged, except that JPEG is
            // later compared with a tolerance instead of exactly.
            return image.pixels;
    }
}

TEST(ImageFormats, EveryFormatRoundTripsTheImageTable) {
    struct Target {
        int format;
        int depth;
    };
    // Pairs of target format and depth; format 5 is not tried, and formats 0 and 8 are tried at
    // both depth 8 and depth 1.
    const Target targets[] = {{0, 8}, {0, 1}, {1, 8}, {2, 8}, {3, 8}, {4, 8},
                              {6, 8}, {7, 8}, {8, 8}, {8, 1}, {9, 8}};
    for (const auto& image : codec_samples::images()) {
        for (const auto& target : targets) {
            SCOPED_TRACE(image.name + " format " + std::to_string(target.format) + " depth " +
                         std::to_string(target.depth));
            ImageObject object;
            // Quality is set before encoding; only the JPEG result depends on it here, and it must
            // then come within a mean absolute error of 4.
            object.quality = 95;
            load(object, image.pixels, rellith::kFormatRaw, image.width, image.height,
                 target.depth);
            const bool encoded = rellith::EncodeImage(object, target.format);
            // The format is checked before the result, because EncodeImage stores the target
            // format even when it fails.
            EXPECT_EQ(object.format, target.format);
            const bool onePixel = image.pixels.size() == 1;
            // A one-pixel image cannot be zlib-coded, so the case ends after checking that
            // encoding is refused.
            if (onePixel && target.format == rellith::kFormatZlib) {
                // zlib's room of 3/2 of one byte cannot hold a stream.
                EXPECT_FALSE(encoded);
                continue;
            }
            ASSERT_TRUE(encoded);
            // Decoding passes the object's own fastDct flag, so the JPEG path decodes the way the
            // object was set up.
            const bool decoded = rellith::DecodeImage(object, object.fastDct, true);
            // A one-pixel body in either headed format is refused on decode and keeps its coded
            // format, as the comment inside explains.
            if (onePixel && (target.format == rellith::kFormatEngine ||
                             target.format == rellith::kFormatEngineBilevel)) {
                // The headed format's encoder writes the body alone, and a body
                // shorter than a header is refused.
                EXPECT_FALSE(decoded);
                EXPECT_EQ(object.format, target.format);
                continue;
            }
            ASSERT_TRUE(decoded);
            // A successful decode always leaves the object in raw format, whatever it started
            // from.
            EXPECT_EQ(object.format, rellith::kFormatRaw);
            int width = 0;
            const Bytes expected = expectedPixels(target.format, target.depth, image, width);
            // Width is compared with the value expectedPixels gives, which is the padded width for
            // Group 4.
            EXPECT_EQ(object.width, width);
            EXPECT_EQ(object.height, image.height);
            if (target.format == rellith::kFormatJpeg) {
                EXPECT_LT(codec_samples::meanAbsoluteError(bytesOf(object.data.string()), expected),
                          4.0);
            } else {
                EXPECT_EQ(bytesOf(object.data.string()), expected);
            }
        }
    }
}

TEST(ImageFormats, DecodeAndEncodeRefuseWhatTheyCannotDo) {
    ImageObject object;
    load(object, Bytes(12, 7), rellith::kFormatRaw, 4, 3, 8);
    // Decoding an object that is already raw succeeds and leaves its 12 bytes untouched.
    EXPECT_TRUE(rellith::DecodeImage(object, true, true));  // raw stays raw
    EXPECT_EQ(bytesOf(object.data.string()), Bytes(12, 7));

    // 11 bytes cannot fill a 4 by 3 image of 12 pixels, so even raw data is refused.
    load(object, Bytes(11, 7), rellith::kFormatRaw, 4, 3, 8);
    EXPECT_FALSE(rellith::DecodeImage(object, true, true));  // shorter than 4 x 3

    // Format numbers outside 0 to 9 are refused on decode, and the object's format is left as it
    // was.
    for (const int format : {-1, 10}) {
        load(object, Bytes(12, 7), format, 4, 3, 8);
        EXPECT_FALSE(rellith::DecodeImage(object, true, true));
        EXPECT_EQ(object.format, format);
    }

    load(object, Bytes(12, 7), rellith::kFormatRaw, 4, 3, 8);
    // Raw as a target and the out-of-range target 10 are both refused; afterwards the format is
    // still raw.
    EXPECT_FALSE(rellith::EncodeImage(object, rellith::kFormatRaw));
    EXPECT_FALSE(rellith::EncodeImage(object, 10));
    EXPECT_EQ(object.format, rellith::kFormatRaw);

    load(object, Bytes(12, 7), rellith::kFormatBmp, 4, 3, 8);
    // Encoding needs raw pixels as input, so a BMP object is refused and stays BMP.
    EXPECT_FALSE(rellith::EncodeImage(object, rellith::kFormatTiffGrey));  // not raw
    EXPECT_EQ(object.format, rellith::kFormatBmp);

    // A failed encoding leaves the target format behind.
    load(object, Bytes(12, 7), rellith::kFormatRaw, 4, 3, 5);
    // Depth 5 is refused by the engine encoder, but unlike the refusals above the target format is
    // stored.
    EXPECT_FALSE(rellith::EncodeImage(object, rellith::kFormatEngine));  // depth 5
    EXPECT_EQ(object.format, rellith::kFormatEngine);
}

// Decoders write their pixels straight into the string that held the coded
// image; one failing part of the way through gives the bytes back.
TEST(DecodeInPlace, FailureGivesTheBytesBackSuccessLeavesThePixels) {
    const Bytes coded = {1, 2, 3, 4, 5};
    // Runs once with a decoder that fails after writing pixels and once with one that succeeds,
    // using the same coded input.
    for (const bool succeed : {false, true}) {
        KSTRING string = stringOf(coded);
        Bytes seen;
        // With 0 as the limit the sink grants room for 40 by 30 pixels; with 40*30-1 further down
        // it returns null for the same request.
        const bool decoded = rellith::codec::decodeInPlace(
            string, 0,
            [&](rellith::codec::ByteView input, rellith::codec::PixelSink sink, void* context) {
                // The coded input is copied before the sink is asked for room, because the pixels
                // are written into the string that held the input.
                seen.assign(input.begin(), input.end());
                std::uint8_t* pixels = sink(context, 40, 30);
                std::memset(pixels, 0x77, 40 * 30);
                return succeed;
            });
        EXPECT_EQ(decoded, succeed);
        EXPECT_EQ(seen, coded);
        // Success leaves 1200 pixel bytes of 0x77 in the string; failure restores the original
        // five coded bytes even though the decoder had already filled the pixel area.
        EXPECT_EQ(bytesOf(string), succeed ? Bytes(40 * 30, 0x77) : coded);
        // In both outcomes the string is still terminated by a zero byte just past its length.
        EXPECT_EQ(string.data()[string.length()], 0);
    }
    KSTRING string = stringOf(coded);
    EXPECT_FALSE(rellith::codec::decodeInPlace(
        string, 40 * 30 - 1,
        [&](rellith::codec::ByteView, rellith::codec::PixelSink sink, void* context) {
            // A decoder that gets null from the sink reports failure, and the coded bytes must
            // come back unchanged.
            return sink(context, 40, 30) != nullptr;
        }));
    EXPECT_EQ(bytesOf(string), coded);
}

TEST(ImageFormats, AGroupFourStripFailingHalfWayKeepsTheData) {
    const auto image = codec_samples::bilevelPattern();
    ImageObject object;
    load(object, image.pixels, rellith::kFormatRaw, image.width, image.height, 8);
    ASSERT_TRUE(rellith::EncodeImage(object, rellith::kFormatTiffG4));
    Bytes damaged = bytesOf(object.data.string());
    // Zeroes the last quarter of the Group 4 data so decoding fails part of the way through the
    // strip, after some rows may already have been written.
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() * 3 / 4), damaged.end(),
              0);  // zeros are no Group 4 code
    // Reloads the damaged bytes as a Group 4 object at depth 1, as a decoder would receive them.
    load(object, damaged, rellith::kFormatTiffG4, image.width, image.height, 1);
    EXPECT_FALSE(rellith::DecodeImage(object, true, true));
    EXPECT_EQ(bytesOf(object.data.string()), damaged);
    // Both the data and the coded format survive the failure, so the caller can retry or report
    // with the original bytes.
    EXPECT_EQ(object.format, rellith::kFormatTiffG4);
}

TEST(ImageFormats, BilevelHooksDecideTheDepthOneFormats) {
    // The dithered hook is what the depth-1 headed format uses.
    struct Inverting : ImageObject {
        // Overrides the dithered binarization hook, recording each call's size and dither flag,
        // then inverts the normal binarization so its effect is visible in the output.
        bool BinarizeDithered(const KSTRING& source, KSTRING& destination, int32_t w, int32_t h,
                              bool ditherFlag) override {
            calls.push_back(std::to_string(w) + "x" + std::to_string(h) +
                            (ditherFlag ? " dither" : ""));
            if (!Binarize(source, destination)) {
                return false;
            }
            for (uint32_t i = 0; i < destination.length(); ++i) {
                destination.data()[i] = static_cast<uint8_t>(255 - destination.data()[i]);
            }
            return true;
        }
        std::vector<std::string> calls;
    };
    const auto pattern = codec_samples::gradient();
    Inverting object;
    // Setting dither on the object is what makes the hook receive a true dither flag.
    object.dither = true;
    load(object, pattern.pixels, rellith::kFormatRaw, pattern.width, pattern.height, 8);
    ASSERT_TRUE(rellith::EncodeImage(object, rellith::kFormatEngineBilevel));
    ASSERT_TRUE(rellith::DecodeImage(object, true, true));
    // Across one encode and one decode the hook runs only once, for the 97 by 61 gradient with
    // dithering on.
    EXPECT_EQ(object.calls, std::vector<std::string>{"97x61 dither"});
    // The decoded pixels must be the inverted binarization, which shows that the hook's output,
    // not the default binarization, was coded and came back.
    Bytes inverted = codec_samples::binarized(pattern.pixels);
    for (auto& p : inverted) {
        p = static_cast<uint8_t>(255 - p);
    }
    EXPECT_EQ(bytesOf(object.data.string()), inverted);
}

// --- the engine's headed format ------------------------------------------------------

Bytes packed(const Bytes& pixels, int width, int height, int depth) {
    // Packs with 128 as the last argument; in these tests a pixel of 128 counts as light and 127
    // as dark.
    KBITSTREAM out(16);
    KSTRING source = stringOf(pixels);
    if (!rellith::PackEngineImage(&out, &source, width, height, depth, 128)) {
        // Returns a marker pair of bytes on refusal, so a test can expect a refusal through the
        // same byte comparison.
        return {0xDE, 0xAD};
    }
    return bytesOf(out.string());
}

// Worked trace of the second case: nibbles 8,0,A give 10; 2 gives 12; 9, the four-bit form of -7,
// gives 5; 0 keeps 5; 8,C,8 gives 200; then 0D 0A and a pad nibble 0.
TEST(EngineImage, NibbleDeltaCodesAsDocumented) {
    // One pixel: escape, high, low, then CR LF from the half-byte on and a 0 pad.
    EXPECT_EQ(packed({0x5A}, 1, 1, 8), (Bytes{0x85, 0xA0, 0xD0, 0xA0}));
    // Deltas +2, -7, 0 in one nibble each; +195 escaped.
    EXPECT_EQ(packed({10, 12, 5, 5, 200}, 5, 1, 8),
              (Bytes{0x80, 0xA2, 0x90, 0x8C, 0x80, 0xD0, 0xA0}));
    // An even count of nibbles: CR LF on byte boundaries.
    EXPECT_EQ(packed({0x10, 0x11}, 2, 1, 8), (Bytes{0x81, 0x01, 0x0D, 0x0A}));
}

TEST(EngineImage, RunLengthsCodeAsDocumented) {
    struct Case {
        const char* name;
        Bytes pixels;
        Bytes expected;
    };
    // Pixels of 200 are light at depth 1; values of 10 and 0 are dark.
    const auto light = [](std::size_t n) { return Bytes(n, 200); };
    const auto join = [](Bytes a, const Bytes& b) { return codec_samples::concat(a, b); };
    // A run byte of 0 stands for 255 pixels with the run going on: 256 is 255+1, 510 is 255+255
    // and 511 is 255+255+1, while a run of exactly 255 is the single byte 255.
    const Case cases[] = {
        {"255 light", light(255), {255}},
        {"256 light", light(256), {0, 1}},
        {"510 light", light(510), {0, 255}},
        {"511 light", light(511), {0, 0, 1}},
        {"dark first", join(Bytes(3, 10), light(2)), {1, 3, 2}},
        {"light, dark, light", join(join(light(2), Bytes(1, 0)), light(4)), {2, 1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = static_cast<int>(c.pixels.size());
        EXPECT_EQ(packed(c.pixels, width, 1, 1), c.expected);
        KBITSTREAM source(0, true);
        KSTRING body = stringOf(c.expected);
        source.string().Assign(&body);
        KSTRING pixels;
        // Unpacks the expected bytes again at depth 1, so each run code is checked in both
        // directions.
        ASSERT_TRUE(rellith::UnpackEngineImage(&source, &pixels, width, 1, 1, 0));
        EXPECT_EQ(bytesOf(pixels), codec_samples::binarized(c.pixels));
    }
}

// Light then two dark would code as 1, 2, but a leading 1 marks a dark first pixel, so the packer
// refuses instead of writing a code that would decode differently.
TEST(EngineImage, ASingleLightFirstPixelIsRefusedNotCorrupted) {
    // A leading run byte 1 means "dark first", so this image has no code.
    EXPECT_EQ(packed({255, 0, 0}, 3, 1, 1), (Bytes{0xDE, 0xAD}));
    EXPECT_EQ(packed({255, 255, 0}, 3, 1, 1), (Bytes{2, 1}));
}

// Every case targets 2 by 3, so the body must give exactly 6 pixels: runs 4+2 fit, 4+3 gives 7 and
// 4+1 gives 5.
TEST(EngineImage, UnpackNeedsExactlyTheImage) {
    struct Case {
        const char* name;
        Bytes body;
        int depth;
        bool accepted;
    };
    // The nibble body is an escaped 0x10 followed by four +1 nibbles, 6 pixels in all; the same
    // bytes are refused at depth 4.
    const Case cases[] = {
        {"runs fill 2 x 3", {4, 2}, 1, true},
        {"last run overshoots", {4, 3}, 1, false},
        {"runs end early", {4, 1}, 1, false},
        {"trailing bytes ignored", {4, 2, 9, 9}, 1, true},
        {"nibbles fill 6", {0x81, 0x01, 0x11, 0x10}, 8, true},
        {"escape cut short", {0x11, 0x11, 0x18}, 8, false},
        {"nibbles end early", {0x81, 0x01}, 8, false},
        {"depth 4", {0x81, 0x01, 0x11, 0x10}, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KBITSTREAM source(0, true);
        KSTRING body = stringOf(c.body);
        source.string().Assign(&body);
        KSTRING pixels;
        EXPECT_EQ(rellith::UnpackEngineImage(&source, &pixels, 2, 3, c.depth, 0), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(pixels.length(), 6u);
        }
    }
}

TEST(EngineImage, BuildsTheDocumentedHeaderAndParsesItBack) {
    struct Case {
        const char* name;
        Bytes pixels;
        bool coded;
        int width;
        int height;
        int depth;
        Bytes expected;
    };
    using codec_samples::concat;
    // Header layout traced from the cases: depth digit, b, T for run or nibble coded and U for
    // plain, an opening parenthesis, then width, height and the five values 3, 4, 5, 6, 2, each as
    // four decimal digits.
    const Case cases[] = {
        {"coded depth 8",
         {0x5A},
         true,
         1,
         1,
         8,
         concat(bytesOf("]!!)8bT(0001000100030004000500060002"), {0x85, 0xA0, 0xD0, 0xA0})},
        {"plain depth 8",
         {1, 2, 3, 4},
         false,
         2,
         2,
         8,
         concat(bytesOf("]!!)8bU(0002000200030004000500060002"), {1, 2, 3, 4})},
        {"plain depth 1",
         {0, 200, 0, 0, 0, 0, 0, 0, 0, 255},
         false,
         10,
         1,
         1,
         concat(bytesOf("]!!)1bU(0010000100030004000500060002"), {0x40, 0x40})},
        {"coded depth 1",
         {0, 0, 255, 255},
         true,
         4,
         1,
         1,
         concat(bytesOf("]!!)1bT(0004000100030004000500060002"), {1, 2, 2})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KSTRING pixels = stringOf(c.pixels);
        KSTRING out;
        ASSERT_TRUE(rellith::BuildEngineImage(&out, &pixels, c.coded, c.width, c.height, c.depth,
                                              128, 3, 4, 5, 6, 2));
        EXPECT_EQ(bytesOf(out), c.expected);

        KBITSTREAM source(0, true);
        source.string().Assign(&out);
        KSTRING decoded;
        // Starts as the opposite of the expected value, so the check below proves that the parse
        // sets it.
        bool coded = !c.coded;
        int32_t width = 0, height = 0, depth = 0, left = 0, top = 0, right = 0, bottom = 0,
                step = 0;
        ASSERT_TRUE(rellith::ParseEngineImage(&source, &decoded, coded, width, height, depth, left,
                                              top, right, bottom, step));
        EXPECT_EQ(coded, c.coded);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ((std::vector<int>{left, top, right, bottom, step}),
                  (std::vector<int>{3, 4, 5, 6, 2}));
        EXPECT_EQ(bytesOf(decoded), c.depth == 1 ? codec_samples::binarized(c.pixels) : c.pixels);
    }
}

TEST(EngineImage, SizedFormPutsWidthAndHeightInFront) {
    KSTRING pixels = stringOf({0x5A});
    KSTRING out;
    // Unlike the headed form, the sized form puts only width and height as four digits each before
    // the body.
    ASSERT_TRUE(rellith::PackEngineImageSized(&out, &pixels, 1, 1));
    EXPECT_EQ(bytesOf(out), codec_samples::concat(bytesOf("00010001"), {0x85, 0xA0, 0xD0, 0xA0}));
}

// A plain depth-8 headed image with the given header text (36 bytes) and
// enough body bytes for the width and height it claims.
Bytes headed(const std::string& header, std::size_t bodyBytes) {
    // Appends bodyBytes bytes of 0x33 after the 36-byte header text.
    Bytes bytes = bytesOf(header.c_str());
    bytes.resize(bytes.size() + bodyBytes, 0x33);
    return bytes;
}

TEST(EngineImage, ParseChecksEveryHeaderField) {
    struct Case {
        const char* name;
        std::string header;
        std::size_t body;
        bool accepted;
    };
    // Width 2048 is accepted and 2049 refused; the window fields take -001 and a leading space in
    // the step field, while a width of 04 followed by spaces is refused.
    const Case cases[] = {
        {"width 2048", "]!!)8bU(2048000100000000204700000001", 2048, true},
        {"width 2049", "]!!)8bU(2049000100000000204800000001", 2049, false},
        {"height 0", "]!!)8bU(0004000000000000000300000001", 4, false},
        {"negative window value", "]!!)8bU(00040001-001000000030000 001", 4, true},
        {"depth 4", "]!!)4bU(0004000100000000000300000001", 4, false},
        {"no b", "]!!)8xU(0004000100000000000300000001", 4, false},
        {"neither T nor U", "]!!)8bV(0004000100000000000300000001", 4, false},
        {"no parenthesis", "]!!)8bU)0004000100000000000300000001", 4, false},
        {"letter in a number", "]!!)8bU(00a4000100000000000300000001", 4, false},
        {"digits cut short", "]!!)8bU(04  000100000000000300000001", 4, false},
        {"plain body short", "]!!)8bU(0004000100000000000300000001", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.header.size(), 36u);
        ImageObject object;
        load(object, headed(c.header, c.body), rellith::kFormatEngine, 0, 0, 8);
        EXPECT_EQ(rellith::DecodeImage(object, true, true), c.accepted);
    }
}

TEST(EngineImage, ABodyWithoutHeaderUsesTheObjectsSize) {
    // 40 pixels of value 9 rising by one: escape, then 39 nibbles of +1, CR LF.
    Bytes pixels(40);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(9 + i);
    }
    // 40 pixels rising by one code as 3 escape nibbles, 39 delta nibbles and 4 for CR LF: 46
    // nibbles, or 23 bytes.
    const Bytes body = packed(pixels, 8, 5, 8);
    ASSERT_GE(body.size(), 23u);
    ImageObject object;
    load(object, body, rellith::kFormatEngine, 8, 5, 8);
    EXPECT_FALSE(rellith::DecodeImage(object, true, true));  // 23 bytes: shorter than a header

    // 80 pixels rising by 3 code as 3+79+4 = 86 nibbles, 43 bytes, no shorter than a 36-byte
    // header, so the object's own 10 by 8 size is used.
    Bytes longer(80);
    for (std::size_t i = 0; i < longer.size(); ++i) {
        longer[i] = static_cast<uint8_t>(i * 3);
    }
    load(object, packed(longer, 10, 8, 8), rellith::kFormatEngine, 10, 8, 8);
    ASSERT_TRUE(rellith::DecodeImage(object, true, true));
    EXPECT_EQ(bytesOf(object.data.string()), longer);

    // Format 7 presets depth 1 for a body without a header.
    Bytes runs(60, 0);
    // A leading 1 marks a dark first pixel; each following 1 is a run of one, so 59 pixels
    // alternate dark and light.
    runs[0] = 1;  // dark first
    for (std::size_t i = 1; i < runs.size(); ++i) {
        runs[i] = 1;  // alternating single pixels
    }
    load(object, runs, rellith::kFormatEngineBilevel, 59, 1, 8);
    ASSERT_TRUE(rellith::DecodeImage(object, true, true));
    // The object was loaded at depth 8, yet decoding format 7 sets depth 1.
    EXPECT_EQ(object.depth, 1);
    EXPECT_EQ(object.data.string().data()[0], 0);
    EXPECT_EQ(object.data.string().data()[1], 255);
}

// --- packed bits and BMP ---------------------------------------------------------------

TEST(PackedFormat, OneBitPerPixelRowsPaddedToBytes) {
    ImageObject object;
    const Bytes pixels = {200, 0, 128, 127, 255, 255, 255, 255, 0,   255,  // row 1
                          0,   0, 0,   0,   0,   0,   0,   0,   255, 0};
    load(object, pixels, rellith::kFormatRaw, 10, 2, 8);
    ASSERT_TRUE(rellith::EncodeImage(object, rellith::kFormatPacked));
    // 128 counts as light and 127 as dark: row 1 gives 1010 1111 = 0xAF then 01 padded = 0x40; row
    // 2 has only pixel 8 light, so 0x00 then 0x80.
    EXPECT_EQ(bytesOf(object.data.string()), (Bytes{0xAF, 0x40, 0x00, 0x80}));
    ASSERT_TRUE(rellith::DecodeImage(object, true, true));
    EXPECT_EQ(bytesOf(object.data.string()), codec_samples::binarized(pixels));

    // Two rows of 10 bits need 2 bytes each, 4 in all, so 3 bytes are refused.
    load(object, Bytes{0xAF, 0x40, 0x00}, rellith::kFormatPacked, 10, 2, 1);
    EXPECT_FALSE(rellith::DecodeImage(object, true, true));  // a byte short
}

// Returns an empty vector when BuildBmp refuses, which no expected file equals.
Bytes bmpOf(const Bytes& pixels, int width, int height, int depth) {
    KBITSTREAM out(0, true);
    KSTRING source = stringOf(pixels);
    if (!rellith::BuildBmp(&out, &source, width, height, depth, 128)) {
        return {};
    }
    return bytesOf(out.string());
}

// Writes the value low byte first, e.g. le(1094, 4) is 0x46, 0x04, 0, 0.
Bytes le(uint32_t value, int bytes) {
    Bytes out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return out;
}

TEST(Bmp, WritesTheDocumentedLayout) {
    using codec_samples::concat;
    // 3 x 2 at depth 1: rows of one byte padded to 4, bottom row first.
    const Bytes file = bmpOf({0, 255, 0, 255, 255, 0}, 3, 2, 1);
    // File size is the 54 bytes of headers, 8 of palette and two rows padded to 4 bytes: 70.
    Bytes expected = concat(bytesOf("BM"), le(8 + 2 * 4 + 54, 4));
    // Reserved zero, then the pixel offset 54 + 8 = 62, just past the palette.
    expected = concat(expected, concat(le(0, 4), le(8 + 54, 4)));
    expected = concat(expected, concat(le(40, 4), concat(le(3, 4), le(2, 4))));
    // One plane and 1 bit per pixel.
    expected = concat(expected, concat(le(1, 2), le(1, 2)));
    expected = concat(expected, concat(le(0, 4), concat(le(0, 4), concat(le(0, 4), le(0, 4)))));
    // Two colours used and two important, matching the black and white palette.
    expected = concat(expected, concat(le(2, 4), le(2, 4)));
    expected = concat(expected, {0, 0, 0, 0, 255, 255, 255, 0});
    // The bottom row 255,255,0 comes first as 0xC0, then the top row 0,255,0 as 0x40, each padded
    // to 4 bytes.
    expected = concat(expected, {0xC0, 0, 0, 0, 0x40, 0, 0, 0});
    EXPECT_EQ(file, expected);

    // Depth 8: a grey palette and rows padded from 5 to 8 bytes.
    const Bytes grey = bmpOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5, 2, 8);
    // 54 header bytes, 256 palette entries of 4 bytes and two rows padded to 8 bytes: 1094.
    ASSERT_EQ(grey.size(), 54u + 1024u + 16u);
    EXPECT_EQ(Bytes(grey.begin() + 2, grey.begin() + 6), le(1094, 4));
    EXPECT_EQ(Bytes(grey.begin() + 10, grey.begin() + 14), le(1078, 4));
    // Palette entry 200 is the grey 200,200,200 with a zero fourth byte.
    EXPECT_EQ(Bytes(grey.begin() + 54 + 4 * 200, grey.begin() + 54 + 4 * 201),
              (Bytes{200, 200, 200, 0}));
    EXPECT_EQ(Bytes(grey.begin() + 1078, grey.end()),
              (Bytes{6, 7, 8, 9, 10, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST(Bmp, ParseAcceptsOurFilesAndRefusesOthers) {
    const Bytes pixels = {0, 255, 0, 255, 255, 0};
    const Bytes good = bmpOf(pixels, 3, 2, 1);
    struct Case {
        const char* name;
        std::size_t offset;
        Bytes patch;
        bool accepted;
    };
    const Case cases[] = {
        {"as written", 0, {'B'}, true},
        {"file size 40 short", 2, le(70 - 40, 4), true},
        {"file size otherwise wrong", 2, le(71, 4), false},
        {"not BM", 0, {'M', 'B'}, false},
        {"reserved field", 6, {1}, false},
        {"pixels overlapping the palette", 10, le(61, 4), false},
        {"header size 12", 14, le(12, 4), false},
        {"zero width", 18, le(0, 4), false},
        {"negative height (top-down)", 22, le(static_cast<uint32_t>(-2), 4), false},
        {"width 2049", 18, le(2049, 4), false},
        {"two planes", 26, le(2, 2), false},
        {"depth 4", 28, le(4, 2), false},
        {"run-length compression", 30, le(1, 4), false},
        {"colours used 3", 46, le(3, 4), false},
        {"colours used 0", 46, le(0, 4), true},
        {"palette white first", 54, {255, 255, 255, 0, 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        std::copy(c.patch.begin(), c.patch.end(),
                  file.begin() + static_cast<std::ptrdiff_t>(c.offset));
        KBITSTREAM source(0, true);
        KSTRING bytes = stringOf(file);
        source.string().Assign(&bytes);
        KSTRING decoded;
        int32_t width = 0, height = 0, depth = 0;
        EXPECT_EQ(rellith::ParseBmp(&source, &decoded, width, height, depth), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(bytesOf(decoded), pixels);
            EXPECT_EQ(width, 3);
            EXPECT_EQ(height, 2);
            EXPECT_EQ(depth, 1);
        }
    }
    // A file one byte short is refused through DecodeImage as well.
    Bytes truncated = good;
    truncated.pop_back();
    ImageObject object;
    load(object, truncated, rellith::kFormatBmp, 3, 2, 1);
    EXPECT_FALSE(rellith::DecodeImage(object, true, true));
    // The file is depth 1, so an object expecting depth 8 refuses it even though the file itself
    // parses.
    load(object, good, rellith::kFormatBmp, 3, 2, 8);  // the object expects depth 8
    EXPECT_FALSE(rellith::DecodeImage(object, true, true));
    load(object, good, rellith::kFormatBmp, 3, 2, 1);
    EXPECT_TRUE(rellith::DecodeImage(object, true, true));
}

}  // namespace

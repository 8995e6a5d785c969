// Compression modes 0-8 through the dispatch operations on KSTRING, their
// exact bit formats, the limits every decoder keeps, and independent
// decoders reading our streams.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <zlib.h>

#include <cstring>

#include "codec/compression.h"
#include "codec/huffman.h"
#include "codec_samples.h"

namespace {

using codec_samples::bits;
using codec_samples::Bytes;
using codec_samples::concat;

KSTRING stringOf(const Bytes& bytes) {
    return KSTRING(bytes.data(), static_cast<uint32_t>(bytes.size()), true, false);
}

Bytes bytesOf(const KSTRING& string) {
    return Bytes(string.data(), string.data() + string.length());
}

// Little-endian 4 bytes. For example, 640 (0x280) gives 80 02 00 00, the form of the stream
// headers below.
Bytes le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// Modes 3 to 5 are lossy JPEG and are tested apart. Mode 0 leaves data as it is.
constexpr int kLosslessModes[] = {1, 2, 6, 7, 8};

TEST(CompressionModes, LosslessModesRoundTripTheDataTable) {
    for (const auto& sample : codec_samples::data()) {
        for (const int mode : kLosslessModes) {
            SCOPED_TRACE(sample.name + " mode " + std::to_string(mode));
            KSTRING data = stringOf(sample.bytes);
            const bool compressed = rellith::CompressImageData(&data, mode);
            // zlib's output room is 3/2 of the input: too small for the stream
            // of an empty or 1-byte input, which then fails whole.
            const bool zlibTooSmall = (mode == 6 || mode == 7) && sample.bytes.size() < 2;
            // On refusal, the string must keep its original bytes.
            if (zlibTooSmall) {
                EXPECT_FALSE(compressed);
                EXPECT_EQ(bytesOf(data), sample.bytes);
                continue;
            }
            ASSERT_TRUE(compressed);
            // Only the megabyte must shrink. The empty and one-byte samples may grow by their
            // headers.
            if (sample.bytes.size() > 1000) {
                EXPECT_LT(data.length(), sample.bytes.size());
            }
            ASSERT_TRUE(rellith::DecompressImageData(&data, mode, false, 0));
            EXPECT_EQ(bytesOf(data), sample.bytes);
        }
    }
}

TEST(CompressionModes, LosslessModesRoundTripTheImageTable) {
    for (const auto& image : codec_samples::images()) {
        for (const int mode : kLosslessModes) {
            SCOPED_TRACE(image.name + " mode " + std::to_string(mode));
            KSTRING data = stringOf(image.pixels);
            // The image width is passed along. For mode 2 it is stored as the row-delta width.
            if (!rellith::CompressImageData(&data, mode, image.width)) {
                // Only zlib refuses, and only for the 1-pixel image.
                EXPECT_TRUE((mode == 6 || mode == 7) && image.pixels.size() == 1);
                continue;
            }
            ASSERT_TRUE(rellith::DecompressImageData(&data, mode, false,
                                                     static_cast<uint32_t>(image.pixels.size())));
            EXPECT_EQ(bytesOf(data), image.pixels);
        }
    }
}

TEST(CompressionModes, ModeZeroLeavesDataAndUnknownModesFail) {
    const Bytes original = {1, 2, 3, 4};
    for (const int mode : {0, -1, 9, 100}) {
        SCOPED_TRACE(mode);
        KSTRING data = stringOf(original);
        // The -5 values show that decompression writes 0 into width and height even for the modes
        // it refuses.
        int width = -5;
        int height = -5;
        EXPECT_EQ(rellith::CompressImageData(&data, mode), mode == 0);
        EXPECT_EQ(rellith::DecompressImageData(&data, mode, width, height, true, 0), mode == 0);
        EXPECT_EQ(bytesOf(data), original);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
}

TEST(CompressionModes, FixedStringIsRefusedAndKept) {
    const Bytes original = codec_samples::randomBytes(100, 1);
    for (const int mode : {1, 2, 6, 8}) {
        // Here the flags are the reverse of stringOf's. Every mode tried must refuse the string
        // and leave its bytes alone.
        KSTRING data(original.data(), static_cast<uint32_t>(original.size()), false, true);
        EXPECT_FALSE(rellith::CompressImageData(&data, mode));
        EXPECT_EQ(bytesOf(data), original);
    }
}

TEST(CompressionModes, StringsWithoutAutoResizeStillTakeTheResult) {
    // Codecs size their output themselves, as image buffers are made
    // without auto-resize.
    const Bytes original = codec_samples::megabyte();
    // Only the first 1000 bytes of the megabyte are used.
    KSTRING data(original.data(), 1000, false, false);
    ASSERT_TRUE(rellith::CompressImageData(&data, 1));
    data.DisableAutoResize();
    ASSERT_TRUE(rellith::DecompressImageData(&data, 1, false, 0));
    EXPECT_EQ(bytesOf(data), Bytes(original.begin(), original.begin() + 1000));
}

TEST(Crc16, MatchesTheXmodemCheckValue) {
    const char* digits = "123456789";
    // "123456789" gives 0x31C3, the CRC-16/XMODEM check value. An empty input returns the initial
    // value 0.
    EXPECT_EQ(rellith::Crc16(reinterpret_cast<const uint8_t*>(digits), 9), 0x31C3);
    EXPECT_EQ(rellith::Crc16(nullptr, 0), 0);
}

// --- LZSS -------------------------------------------------------------------

TEST(Lzss, WritesTheDocumentedTokens) {
    // The stream is a le32 length followed by tokens. A literal is flag 1 and 8 bits. A match is
    // flag 0, a 12-bit window position and 4 bits of length − 2. Position 0 is the end token. For
    // "AAAA" that is 9 + 17 + 13 = 39 bits, padded to 5 bytes.
    struct Case {
        const char* input;
        Bytes expected;
    };
    const Case cases[] = {
        // empty: the end token alone (flag 0, position 0: 13 bits)
        {"", concat(le32(0), bits("0 000000000000"))},
        // a literal: flag 1 and the byte
        {"A", concat(le32(1), bits("1 01000001  0 000000000000"))},
        // a literal, then a match of 3 at window position 1 (length - 2 = 1)
        {"AAAA", concat(le32(4), bits("1 01000001  0 000000000001 0001  0 000000000000"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        KSTRING data(c.input, true, false);
        ASSERT_TRUE(rellith::CompressImageData(&data, 1));
        EXPECT_EQ(bytesOf(data), c.expected);
    }
}

TEST(Lzss, DecodesTheDocumentedTokens) {
    struct Case {
        const char* name;
        Bytes stream;
        std::string expected;
    };
    // "no end token" stops when the bits run out, once the header's 2 bytes are there. In
    // "overlapping match", X sits at window position 1. The match at position 1 has length 0011 +
    // 2 = 5, so it reads bytes it is writing, giving six Xs. "zeros of the fresh window" reads 2
    // bytes at position 64.
    const Case cases[] = {
        {"end token first", concat(le32(0), bits("0 000000000000")), ""},
        {"no end token", concat(le32(2), bits("1 01000010 1 01000011")), "BC"},
        // a match copies from the window as it is being written
        {"overlapping match",
         concat(le32(6), bits("1 01011000 0 000000000001 0011 0 000000000000")), "XXXXXX"},
        // window positions that were never written read as zero bytes
        {"zeros of the fresh window", concat(le32(2), bits("0 000001000000 0000")),
         std::string(2, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KSTRING data = stringOf(c.stream);
        ASSERT_TRUE(rellith::DecompressImageData(&data, 1, false, 0));
        EXPECT_EQ(std::string(data.text(), data.length()), c.expected);
    }
}

// With 12-bit positions the window holds 4096 bytes, so this run wraps it three times.
TEST(Lzss, NeverPointsAMatchAtWindowPositionZero) {
    // A long run wraps the window many times; position 0 would be the end
    // token, so the encoder sends the byte there as a literal.
    const Bytes run(3 * 4096 + 100, 'z');
    KSTRING data = stringOf(run);
    ASSERT_TRUE(rellith::CompressImageData(&data, 1));
    ASSERT_TRUE(rellith::DecompressImageData(&data, 1, false, 0));
    EXPECT_EQ(bytesOf(data), run);
}

// The stream decodes to two bytes. A header of 1, or an expected size of 1, must fail and leave
// the stream whole. A stream shorter than 4 bytes has no header.
TEST(Lzss, RefusesOutputBeyondTheHeaderOrTheExpectedSize) {
    const Bytes twoLiterals = bits("1 01000010 1 01000011 0 000000000000");
    KSTRING headerTooSmall = stringOf(concat(le32(1), twoLiterals));
    EXPECT_FALSE(rellith::DecompressImageData(&headerTooSmall, 1, false, 0));
    EXPECT_EQ(headerTooSmall.length(), 4 + twoLiterals.size());

    KSTRING expectedTooSmall = stringOf(concat(le32(2), twoLiterals));
    EXPECT_FALSE(rellith::DecompressImageData(&expectedTooSmall, 1, false, 1));
    KSTRING fits = stringOf(concat(le32(2), twoLiterals));
    EXPECT_TRUE(rellith::DecompressImageData(&fits, 1, false, 2));

    KSTRING noHeader = stringOf({0, 0, 0});
    EXPECT_FALSE(rellith::DecompressImageData(&noHeader, 1, false, 0));
}

// --- adaptive Huffman ----------------------------------------------------------

TEST(RowDelta, SubtractsTheByteAboveAndUndoes) {
    // With width 3, each byte from index 3 on loses the byte three before it. The last one, 5 −
    // 15, wraps to 246.
    Bytes data = {10, 20, 30, 15, 25, 35, 5};
    rellith::codec::applyRowDelta(data.data(), data.size(), 3);
    EXPECT_EQ(data, (Bytes{10, 20, 30, 5, 5, 5, static_cast<uint8_t>(5 - 15)}));
    rellith::codec::undoRowDelta(data.data(), data.size(), 3);
    EXPECT_EQ(data, (Bytes{10, 20, 30, 15, 25, 35, 5}));

    Bytes shortRow = {1, 2, 3};
    // A width larger than the data, or a width of 0, leaves the bytes unchanged.
    rellith::codec::applyRowDelta(shortRow.data(), shortRow.size(), 4);
    rellith::codec::applyRowDelta(shortRow.data(), shortRow.size(), 0);
    EXPECT_EQ(shortRow, (Bytes{1, 2, 3}));
}

// The header is the le32 length, then the le32 width. The width defaults to 640 and is 7 when
// given.
TEST(AdaptiveHuffman, WritesTheDocumentedCodes) {
    // "A": the escape (leaf node 2, even: 1), the byte, then the end symbol,
    // which the update of "A" has moved to node 2 (1).
    KSTRING one("A", true, false);
    ASSERT_TRUE(rellith::CompressImageData(&one, 2));
    EXPECT_EQ(bytesOf(one), concat(concat(le32(1), le32(640)), bits("1 01000001 1")));

    // Empty: the end symbol at node 1 (odd: 0).
    KSTRING empty("", true, false);
    ASSERT_TRUE(rellith::CompressImageData(&empty, 2, 7));
    EXPECT_EQ(bytesOf(empty), concat(concat(le32(0), le32(7)), bits("0")));
}

TEST(AdaptiveHuffman, DecodesAStreamWithoutItsEndSymbol) {
    // The escape and "A", then padding bits that lead into the escape again
    // without room for its byte: what the stream held is kept.
    KSTRING data = stringOf(concat(concat(le32(1), le32(640)), bits("1 01000001 0000000")));
    // The stream runs out inside an escape, so the byte already decoded is kept rather than
    // refused.
    ASSERT_TRUE(rellith::DecompressImageData(&data, 2, false, 0));
    EXPECT_EQ(std::string(data.text(), data.length()), "A");
}

TEST(AdaptiveHuffman, ShortRowsSkipTheDeltaButStillCode) {
    const Bytes original = {200, 100, 50};
    KSTRING data = stringOf(original);
    // A width of 10 exceeds the 3 bytes, so no delta is applied, but the second header word still
    // holds 10.
    ASSERT_TRUE(rellith::CompressImageData(&data, 2, 10));
    uint32_t storedWidth = 0;
    ASSERT_TRUE(data.GetNumber(4, 4, storedWidth));
    EXPECT_EQ(storedWidth, 10u);
    ASSERT_TRUE(rellith::DecompressImageData(&data, 2, false, 0));
    EXPECT_EQ(bytesOf(data), original);
}

// 256 distinct bytes each arrive through an escape, so the tree grows to hold every value.
TEST(AdaptiveHuffman, IntroducesEveryByteValueWithinItsRoom) {
    Bytes everyByte(256);
    for (int i = 0; i < 256; ++i) {
        everyByte[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    }
    for (const Bytes& input : {everyByte, codec_samples::randomBytes(1000, 5)}) {
        KSTRING data = stringOf(input);
        ASSERT_TRUE(rellith::CompressImageData(&data, 2, 16));
        ASSERT_TRUE(rellith::DecompressImageData(&data, 2, false, 0));
        EXPECT_EQ(bytesOf(data), input);
    }
}

TEST(AdaptiveHuffman, SurvivesManyRebuildsOfTheTree) {
    // Skewed data long enough for the root weight to reach its limit again
    // and again, with new symbols arriving after each rebuild.
    Bytes input(300000);
    std::mt19937 random(9);
    for (std::size_t i = 0; i < input.size(); ++i) {
        // About 70% of bytes are 0 and 25% are 0 to 7. The rest take a value that changes every
        // 1000 bytes, bringing new symbols after rebuilds.
        const unsigned r = random() % 100;
        input[i] = r < 70 ? 0 : static_cast<uint8_t>(r < 95 ? r % 8 : (i / 1000) % 256);
    }
    KSTRING data = stringOf(input);
    ASSERT_TRUE(rellith::CompressImageData(&data, 2, 1));
    ASSERT_TRUE(rellith::DecompressImageData(&data, 2, false, 0));
    EXPECT_EQ(bytesOf(data), input);
}

TEST(AdaptiveHuffman, RefusesOutputBeyondTheHeaderAndCorruptEscapes) {
    const Bytes twoBytes = {7, 7};
    KSTRING data = stringOf(twoBytes);
    ASSERT_TRUE(rellith::CompressImageData(&data, 2));
    Bytes stream = bytesOf(data);
    // The stream still decodes two bytes, which is more than the header now allows, so decoding
    // must fail and leave the stream as it was.
    stream[0] = 1;  // the header now says 1 byte
    KSTRING shortened = stringOf(stream);
    EXPECT_FALSE(rellith::DecompressImageData(&shortened, 2, false, 0));
    EXPECT_EQ(bytesOf(shortened), stream);

    // An escape (now "00") that brings a byte the tree already holds.
    KSTRING repeated =
        stringOf(concat(concat(le32(2), le32(640)), bits("1 01000001 00 01000001 1")));
    EXPECT_FALSE(rellith::DecompressImageData(&repeated, 2, false, 0));
}

// --- JPEG modes -----------------------------------------------------------------

TEST(JpegModes, RoundTripTheImageTable) {
    for (const auto& image : codec_samples::images()) {
        for (const int mode : {3, 4, 5}) {
            SCOPED_TRACE(image.name + " mode " + std::to_string(mode));
            KSTRING data = stringOf(image.pixels);
            // Quality 95. The result must begin with FF D8, the JPEG start-of-image marker.
            ASSERT_TRUE(rellith::CompressImageData(&data, mode, image.width, image.width,
                                                   image.height, 95, 0));
            EXPECT_EQ(data.data()[0], 0xFF);
            EXPECT_EQ(data.data()[1], 0xD8);
            int width = 0;
            int height = 0;
            ASSERT_TRUE(rellith::DecompressImageData(&data, mode, width, height, true,
                                                     static_cast<uint32_t>(image.pixels.size())));
            EXPECT_EQ(width, image.width);
            EXPECT_EQ(height, image.height);
            // The fast integer transform is the less exact one.
            EXPECT_LT(codec_samples::meanAbsoluteError(bytesOf(data), image.pixels),
                      mode == 4 ? 4.0 : 2.0);
        }
    }
}

TEST(JpegModes, DefaultsTakeA480By640ImageFromTheData) {
    for (const auto& sample : codec_samples::data()) {
        SCOPED_TRACE(sample.name);
        KSTRING data = stringOf(sample.bytes);
        // A default 480 × 640 image needs 307200 bytes. Only the megabyte has them, and its first
        // 307200 bytes are encoded.
        if (sample.bytes.size() < 480 * 640) {
            EXPECT_FALSE(rellith::CompressImageData(&data, 3));
            EXPECT_EQ(bytesOf(data), sample.bytes);
            continue;
        }
        ASSERT_TRUE(rellith::CompressImageData(&data, 3));
        int width = 0;
        int height = 0;
        ASSERT_TRUE(rellith::DecompressImageData(&data, 3, width, height, true, 0));
        EXPECT_EQ(width, 480);
        EXPECT_EQ(height, 640);
        EXPECT_LT(codec_samples::meanAbsoluteError(
                      bytesOf(data), Bytes(sample.bytes.begin(), sample.bytes.begin() + 480 * 640)),
                  12.0);
    }
}

TEST(JpegModes, ModeFiveIsModeThree) {
    const auto image = codec_samples::gradient();
    KSTRING three = stringOf(image.pixels);
    KSTRING five = stringOf(image.pixels);
    ASSERT_TRUE(
        rellith::CompressImageData(&three, 3, image.width, image.width, image.height, 75, 0));
    ASSERT_TRUE(
        rellith::CompressImageData(&five, 5, image.width, image.width, image.height, 75, 0));
    // Modes 3 and 5 must give identical bytes, both compressed and decompressed.
    EXPECT_EQ(bytesOf(three), bytesOf(five));
    int w3 = 0, h3 = 0, w5 = 0, h5 = 0;
    ASSERT_TRUE(rellith::DecompressImageData(&three, 3, w3, h3, true, 0));
    ASSERT_TRUE(rellith::DecompressImageData(&five, 5, w5, h5, true, 0));
    EXPECT_EQ(bytesOf(three), bytesOf(five));
}

TEST(JpegModes, RefusesWhatCannotBeAnImage) {
    const Bytes original = codec_samples::randomBytes(100, 2);
    struct Case {
        const char* name;
        int width;
        int height;
    };
    // The first case also covers default sizes, since 100 bytes hold fewer than 480 × 640 pixels.
    const Case cases[] = {
        {"more pixels than data (the default 480 x 640)", 480, 640},
        {"zero width", 0, 10},
        {"wider than 2048", 2049, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KSTRING data = stringOf(original);
        EXPECT_FALSE(rellith::CompressImageData(&data, 3, c.width, c.width, c.height, 80, 0));
        EXPECT_EQ(bytesOf(data), original);
    }
}

TEST(JpegModes, AStreamBeyondTheCaptureLimitFails) {
    // Noise at full quality compresses to more than the 1 MB capture.
    const Bytes noise = codec_samples::randomBytes(2048 * 1024, 4);
    KSTRING data = stringOf(noise);
    // 2048 × 1024 noise at quality 100 must fail and leave the input length unchanged.
    EXPECT_FALSE(rellith::CompressImageData(&data, 3, 2048, 2048, 1024, 100, 0));
    EXPECT_EQ(data.length(), noise.size());
}

TEST(JpegModes, DecompressionRefusesMoreThanTheExpectedSizeAndGarbage) {
    const auto image = codec_samples::gradient();
    KSTRING data = stringOf(image.pixels);
    ASSERT_TRUE(
        rellith::CompressImageData(&data, 3, image.width, image.width, image.height, 80, 0));
    const Bytes jpeg = bytesOf(data);
    int width = 0;
    int height = 0;
    // An expected size one below the pixel count must fail with the JPEG bytes untouched. Random
    // bytes and an empty input, even in mode 4, are refused.
    EXPECT_FALSE(rellith::DecompressImageData(&data, 3, width, height, true,
                                              static_cast<uint32_t>(image.pixels.size() - 1)));
    EXPECT_EQ(bytesOf(data), jpeg);

    KSTRING garbage = stringOf(codec_samples::randomBytes(500, 8));
    EXPECT_FALSE(rellith::DecompressImageData(&garbage, 3, width, height, true, 0));
    KSTRING empty("", true, false);
    EXPECT_FALSE(rellith::DecompressImageData(&empty, 4, width, height, true, 0));
}

// --- zlib and LZO -------------------------------------------------------------

TEST(ZlibModes, ZlibInflatesOurStreams) {
    const Bytes original = codec_samples::megabyte();
    for (const int mode : {6, 7}) {
        SCOPED_TRACE(mode);
        KSTRING data = stringOf(original);
        ASSERT_TRUE(rellith::CompressImageData(&data, mode));
        Bytes inflated(original.size());
        uLongf length = inflated.size();
        // zlib's uncompress reading our output shows that modes 6 and 7 write standard zlib
        // streams.
        ASSERT_EQ(uncompress(inflated.data(), &length, data.data(), data.length()), Z_OK);
        EXPECT_EQ(length, original.size());
        EXPECT_EQ(inflated, original);
    }
}

TEST(ZlibModes, ReadsStreamsOfZlibItselfAndRefusesBadOnes) {
    const Bytes original = codec_samples::megabyte();
    Bytes stream(compressBound(original.size()));
    uLongf length = stream.size();
    ASSERT_EQ(compress2(stream.data(), &length, original.data(), original.size(), 6), Z_OK);
    stream.resize(length);

    // The stream is read with mode 6 and no size, then mode 7 with the exact size. One byte short
    // must fail unchanged, and so must a stream cut at 1000 bytes and one with a flipped last
    // byte.
    KSTRING grows = stringOf(stream);  // no expected size: the output grows
    ASSERT_TRUE(rellith::DecompressImageData(&grows, 6, false, 0));
    EXPECT_EQ(bytesOf(grows), original);

    KSTRING exact = stringOf(stream);
    ASSERT_TRUE(
        rellith::DecompressImageData(&exact, 7, false, static_cast<uint32_t>(original.size())));
    EXPECT_EQ(bytesOf(exact), original);

    KSTRING tooSmall = stringOf(stream);
    EXPECT_FALSE(rellith::DecompressImageData(&tooSmall, 6, false,
                                              static_cast<uint32_t>(original.size() - 1)));
    EXPECT_EQ(bytesOf(tooSmall), stream);

    KSTRING cut = stringOf(Bytes(stream.begin(), stream.begin() + 1000));
    EXPECT_FALSE(rellith::DecompressImageData(&cut, 6, false, 0));

    Bytes damaged = stream;
    damaged[damaged.size() - 1] ^= 0xFF;  // the Adler-32 trailer
    KSTRING bad = stringOf(damaged);
    EXPECT_FALSE(rellith::DecompressImageData(&bad, 6, false, 0));
}

TEST(ZlibModes, ABombStopsAtTheCap) {
    // 64 MB of zeros deflate to about 64 KB; without an expected size the
    // output stops at the decompression cap.
    const Bytes zeros(64u * 1024 * 1024, 0);
    Bytes stream(compressBound(zeros.size()));
    uLongf length = stream.size();
    ASSERT_EQ(compress2(stream.data(), &length, zeros.data(), zeros.size(), 1), Z_OK);
    stream.resize(length);
    KSTRING data = stringOf(stream);
    // The cap lies below 64 MB, so decoding fails and the stream's length is unchanged.
    EXPECT_FALSE(rellith::DecompressImageData(&data, 6, false, 0));
    EXPECT_EQ(data.length(), stream.size());
}

TEST(LzoMode, LzoDecompressesOurBlocks) {
    // lzo_init must succeed before the lzo library is used.
    ASSERT_EQ(lzo_init(), LZO_E_OK);
    for (const auto& sample : codec_samples::data()) {
        SCOPED_TRACE(sample.name);
        KSTRING data = stringOf(sample.bytes);
        ASSERT_TRUE(rellith::CompressImageData(&data, 8));
        // One spare byte lets the empty sample have a buffer. An output longer than the sample
        // then shows up as a mismatch instead of an overrun.
        Bytes out(sample.bytes.size() + 1);
        lzo_uint length = out.size();
        ASSERT_EQ(lzo1x_decompress_safe(data.data(), data.length(), out.data(), &length, nullptr),
                  LZO_E_OK);
        out.resize(length);
        EXPECT_EQ(out, sample.bytes);
    }
}

TEST(LzoMode, DecodesBlocksBetterThanTwoAndAHalfToOne) {
    const Bytes zeros(500000, 0);
    KSTRING data = stringOf(zeros);
    ASSERT_TRUE(rellith::CompressImageData(&data, 8));
    // Zeros must compress better than 100 to 1. Decoding then grows the output well past 2.5 times
    // the block.
    ASSERT_LT(data.length() * 100, zeros.size());
    const Bytes block = bytesOf(data);
    ASSERT_TRUE(rellith::DecompressImageData(&data, 8, false, 0));  // grows
    EXPECT_EQ(bytesOf(data), zeros);

    KSTRING exact = stringOf(block);
    // An exact expected size decodes, one byte less fails with the block unchanged, and random
    // bytes fail.
    ASSERT_TRUE(rellith::DecompressImageData(&exact, 8, false, 500000));
    EXPECT_EQ(bytesOf(exact), zeros);

    KSTRING tooSmall = stringOf(block);
    EXPECT_FALSE(rellith::DecompressImageData(&tooSmall, 8, false, 499999));
    EXPECT_EQ(bytesOf(tooSmall), block);

    KSTRING garbage = stringOf(codec_samples::randomBytes(300, 6));
    EXPECT_FALSE(rellith::DecompressImageData(&garbage, 8, false, 0));
}

}  // namespace

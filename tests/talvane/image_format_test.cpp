// The image output formats, read back with independent readers (libtiff,
// libjpeg, Qt's BMP reader) and compared with the pixels that went in.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image_format.h"
#include "talvane.h"

using talvane::ConvertImage;
using talvane::ImageGeometry;

namespace {

// Fills a row-major width x height image, pixel y * w + x, with (x * 7 + y * 13 + (x * y) % 31) %
// 256, so neighbouring pixels differ and rows do not repeat. At x = 1, y = 1 the value is 7 + 13 +
// 1 = 21. The size is multiplied in 64 bits, so the product cannot overflow 32 bits.
std::vector<uint8_t> testImage(uint32_t w, uint32_t h) {
    std::vector<uint8_t> p(uint64_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p[y * w + x] = static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 31) % 256);
    return p;
}

// The level lies four sevenths of the way from the darkest to the brightest pixel, truncated: for
// 0 and 255 it is (0 + 1020) / 7 = 145. The tests call a pixel white only when it is strictly
// above this level, so a pixel equal to it counts as black.
int thresholdOf(const std::vector<uint8_t>& p) {
    const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
    return (*lo * 3 + *hi * 4) / 7;
}

// The outcome of one conversion: the result code and the buffer as the converter left it.
struct Converted {
    uint32_t result;
    std::vector<uint8_t> bytes;
};
// Runs ConvertImage in place on a copy of the pixels inside a buffer of room bytes, so room must
// be at least pixels.size(). Bytes past the input start as 0xEE, which makes unwritten space
// visible. length goes in as the pixel count and, on success, comes back as the output length.
Converted convert(uint32_t format, const std::vector<uint8_t>& pixels, ImageGeometry g,
                  uint32_t room, int quality = 90) {
    std::vector<uint8_t> buffer(room, 0xEE);
    std::memcpy(buffer.data(), pixels.data(), pixels.size());
    uint32_t length = static_cast<uint32_t>(pixels.size());
    const uint32_t result = ConvertImage(format, buffer.data(), room, length, g, quality);
    // On success the buffer is cut to the output length. On failure all of room is kept, so a test
    // can check that the input prefix was left as it was.
    buffer.resize(result == 0 ? length : room);
    return {result, buffer};
}

// libtiff reads the file; the rows as 8-bit values (0/255 for bilevel).
std::vector<uint8_t> readTiff(const std::vector<uint8_t>& file, uint32_t& w, uint32_t& h,
                              uint16_t& bits, uint16_t& photometric) {
    // libtiff opens the file by path here, so the bytes go through a temporary file. The process
    // id keeps the file names of test processes running at the same time apart.
    const std::string name =
        ::testing::TempDir() + "talvane-" + std::to_string(::getpid()) + ".tif";
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    TIFF* tif = TIFFOpen(name.c_str(), "r");
    std::vector<uint8_t> out;
    // A file that libtiff cannot open gives an empty vector, and the callers' size assertions then
    // reject it.
    if (!tif)
        return out;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // The scanline size comes from the file's own width and bit depth, so one buffer holds any
    // row.
    std::vector<uint8_t> row(TIFFScanlineSize(tif));
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, row.data(), y) < 0)
            break;
        for (uint32_t x = 0; x < w; ++x)
            out.push_back(bits == 1 ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : row[x]);
    }
    TIFFClose(tif);
    std::filesystem::remove(name);
    return out;
}

// Both bilevel formats must read back as 1 bit per pixel and min-is-black, with 1 exactly where
// the source is above thresholdOf. A width of 37 does not fill whole bytes, so each row ends in a
// partial byte.
TEST(ImageFormats, BilevelTiffsReadBackAsTheThresholdedImage) {
    const ImageGeometry g{37, 23};
    const auto pixels = testImage(g.width, g.height);
    const int level = thresholdOf(pixels);
    for (const uint32_t format : {KVX_IMAGE_TIFF_BILEVEL, KVX_IMAGE_TIFF_PACKBITS}) {
        SCOPED_TRACE(format);
        const Converted c = convert(format, pixels, g, 8192);
        ASSERT_EQ(c.result, 0u);
        uint32_t w = 0, h = 0;
        // photometric starts at 9, so a file that lacks the tag cannot pass the MinIsBlack check
        // by chance.
        uint16_t bits = 0, photometric = 9;
        const auto read = readTiff(c.bytes, w, h, bits, photometric);
        ASSERT_EQ(read.size(), pixels.size());
        EXPECT_EQ(w, g.width);
        EXPECT_EQ(h, g.height);
        EXPECT_EQ(bits, 1);
        EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(read[i], pixels[i] > level ? 255 : 0) << i;
    }
}

TEST(ImageFormats, PaletteTiffReadsBackAsThePixels) {
    const ImageGeometry g{37, 23};
    const auto pixels = testImage(g.width, g.height);
    const Converted c = convert(KVX_IMAGE_TIFF_GREY, pixels, g, 8192);
    ASSERT_EQ(c.result, 0u);
    // 37 x 23 = 851 pixels, rounded up to a multiple of four, gives 852. With the 1760 further
    // bytes the file is 2612 bytes long.
    EXPECT_EQ(c.bytes.size(), ((37u * 23 + 3) & ~3u) + 1760);
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, photometric = 9;
    // For an 8-bit palette file readTiff returns the raw palette indices, so equality means each
    // index equals the input grey value.
    EXPECT_EQ(readTiff(c.bytes, w, h, bits, photometric), pixels);
    EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
}

// 64 x 48 is made of whole 8 x 8 JPEG blocks in both directions. Every row holds the ramp 0, 4,
// ..., 252. At quality 95 the decoded image must have one component and differ from the input by
// less than 2 grey levels on average.
TEST(ImageFormats, JpegDecodesCloseToThePixels) {
    const ImageGeometry g{64, 48};
    std::vector<uint8_t> pixels(64 * 48);
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i % 64) * 4);  // a smooth ramp
    const Converted c = convert(KVX_IMAGE_JPEG, pixels, g, 16384, 95);
    ASSERT_EQ(c.result, 0u);
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    // libjpeg decodes straight from the converted bytes in memory.
    jpeg_mem_src(&info, c.bytes.data(), static_cast<unsigned long>(c.bytes.size()));
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&info);
    ASSERT_EQ(info.output_width, 64u);
    ASSERT_EQ(info.output_height, 48u);
    ASSERT_EQ(info.output_components, 1);
    std::vector<uint8_t> out(64 * 48);
    // Each call decodes one scanline into its own row of out and advances output_scanline, until
    // the last row is read.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.data() + info.output_scanline * 64;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    double error_sum = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        error_sum += std::abs(int(out[i]) - int(pixels[i]));
    EXPECT_LT(error_sum / out.size(), 2.0);
}

TEST(ImageFormats, BmpReadsBackWithQt) {
    // Widths 37 and 641 are not multiples of four, so rows are padded in both cases. A room of
    // 1080 + 644 x 23 bytes is enough for either geometry.
    for (const ImageGeometry g : {ImageGeometry{37, 23}, ImageGeometry{641, 3}}) {
        SCOPED_TRACE(g.width);
        const auto pixels = testImage(g.width, g.height);
        const Converted c = convert(KVX_IMAGE_BMP, pixels, g, 1080 + 644 * 23);
        ASSERT_EQ(c.result, 0u);
        // Rows are padded to four bytes: 37 becomes 40 and 641 becomes 644. The files are
        // therefore 1080 + 920 and 1080 + 1932 bytes long.
        const uint32_t stride = (g.width + 3) & ~3u;
        EXPECT_EQ(c.bytes.size(), 1080 + stride * g.height);
        QImage image;
        ASSERT_TRUE(image.loadFromData(c.bytes.data(), static_cast<int>(c.bytes.size()), "BMP"));
        ASSERT_EQ(image.width(), static_cast<int>(g.width));
        ASSERT_EQ(image.height(), static_cast<int>(g.height));
        for (uint32_t y = 0; y < g.height; ++y)
            for (uint32_t x = 0; x < g.width; ++x)
                ASSERT_EQ(qGray(image.pixel(static_cast<int>(x), static_cast<int>(y))),
                          pixels[y * g.width + x]);
    }
}

TEST(ImageFormats, OneBitThresholdAndSizes) {
    // 0 and 255 alternating: threshold 145, two bytes per row.
    std::vector<uint8_t> alternating(20);
    // The odd positions are 255, so each row's bits read 0101010101. The first eight give 0x55,
    // and the last two, 01, padded with zeros, give 0x40. Each row starts a new byte, so the
    // second row repeats both bytes.
    for (std::size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 ? 255 : 0;
    Converted c = convert(KVX_IMAGE_ONE_BIT, alternating, {10, 2}, 20);
    ASSERT_EQ(c.result, 0u);
    EXPECT_EQ(c.bytes, (std::vector<uint8_t>{0x55, 0x40, 0x55, 0x40}));
    // Every pixel is 100, so the darkest and brightest are both 100 and the level is 100. No pixel
    // is strictly above it.
    c = convert(KVX_IMAGE_ONE_BIT, std::vector<uint8_t>(20, 100), {10, 2}, 20);
    EXPECT_EQ(c.bytes, (std::vector<uint8_t>{0, 0, 0, 0})) << "uniform: nothing above";

    // Expected VGA sizes: the BMP is 1080 + 307200 bytes, the bilevel TIFF 38400 bytes of bits
    // plus 224, and the grey TIFF 307200 + 1760, the same 1760 as the 37 x 23 file.
    const auto vga = testImage(640, 480);
    struct Row {
        uint32_t format;
        uint32_t total;
    };
    for (const Row& row : {Row{KVX_IMAGE_BMP, 308280}, Row{KVX_IMAGE_TIFF_BILEVEL, 38624},
                           Row{KVX_IMAGE_TIFF_GREY, 308960}}) {
        SCOPED_TRACE(row.format);
        // The image is copied into the buffer first, so room can never be below 640 x 480, even
        // for the much smaller bilevel output.
        const auto room = std::max<uint32_t>(row.total, 640 * 480);
        c = convert(row.format, vga, {640, 480}, room);
        ASSERT_EQ(c.result, 0u);
        EXPECT_EQ(c.bytes.size(), row.total);
        if (row.total - 1 < 640 * 480)
            continue;  // the image itself needs more room than the output
        // One byte less: 263, and the caller's buffer is as it was.
        c = convert(row.format, vga, {640, 480}, row.total - 1);
        // With one byte fewer than the output needs, the converter reports 263, and the first
        // 307200 bytes still hold the source image.
        EXPECT_EQ(c.result, 263u);
        EXPECT_TRUE(std::equal(vga.begin(), vga.end(), c.bytes.begin()));
    }
    c = convert(KVX_IMAGE_TIFF_BILEVEL, vga, {640, 480}, 640 * 480);
    uint32_t xres = 0;
    // The 32-bit value at offset 38608, 16 bytes before the end of the bilevel file, is copied
    // byte by byte into a host-order integer and must be 120.
    std::memcpy(&xres, c.bytes.data() + 38608, 4);
    EXPECT_EQ(xres, 120u) << "the resolutions after the data";
    // Format 7 is not one of the formats used above. It still returns 0 and leaves the length, and
    // so the bytes, as they came in.
    c = convert(7, vga, {640, 480}, 640 * 480);
    EXPECT_EQ(c.result, 0u);
    EXPECT_EQ(c.bytes, vga) << "an unknown format leaves the image";
    // PackBits that does not fit leaves the buffer too.
    // (noise compresses badly: 64 x 64 needs more than the 4096 bytes)
    std::vector<uint8_t> noise(64 * 64);
    // Multiplying by 2654435761 and shifting scatters the values. With a room of 4096, the raw
    // size, the 64 x 64 image converts. The first 64 bytes, taken as an 8 x 8 image with a room of
    // exactly 64, get 263 and keep the input intact.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    c = convert(KVX_IMAGE_TIFF_PACKBITS, noise, {64, 64}, 4096);
    ASSERT_EQ(c.result, 0u) << "fits";
    const std::vector<uint8_t> small(noise.begin(), noise.begin() + 64);
    c = convert(KVX_IMAGE_TIFF_PACKBITS, small, {8, 8}, 64);
    ASSERT_EQ(c.result, 263u);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), c.bytes.begin()));
}

}  // namespace

// ----------------------------------------------------------- captures

#include "talvane_fixture.h"

namespace {

// Each Capture test starts with the simulated engine holding the testImage picture and a connected
// session. The assertion in SetUp ends the test if the connection fails.
class Capture : public talvane_test::PtyEngine {
protected:
    void SetUp() override {
        PtyEngine::SetUp();
        pixels = testImage(kWidth, kHeight);
        engine.setPicture(kWidth, kHeight, std::string(pixels.begin(), pixels.end()));
        ASSERT_EQ(connect(), 0u);
    }
    // Captures in a format; the output bytes.
    std::vector<uint8_t> capture(uint32_t format, uint32_t& result) {
        // Acquires one image in the given format with no transfer or acquisition records. The
        // buffer has 4096 bytes beyond the raw image to make room for file headers. On failure the
        // returned vector is empty, so later comparisons fail instead of reading stale bytes.
        std::vector<uint8_t> buffer(kWidth * kHeight + 4096, 0);
        ImageRecord record{};
        record.size = sizeof record;
        record.buffer = buffer.data();
        record.bufferSize = static_cast<uint32_t>(buffer.size());
        record.outputFormat = format;
        record.jpegQuality = 95;
        result = kvxAcquireImage(&record, nullptr, nullptr, 1);
        EXPECT_EQ(result, 0u) << "format " << format;
        EXPECT_EQ(record.width, kWidth);
        EXPECT_EQ(record.height, kHeight);
        buffer.resize(result == 0 ? record.imageLength : 0);
        return buffer;
    }
    // 48 x 30 = 1440 pixels. 48 is a multiple of 8, so the one-bit output has no row padding and
    // is exactly 180 bytes.
    static constexpr uint32_t kWidth = 48, kHeight = 30;
    std::vector<uint8_t> pixels;
};

TEST_F(Capture, EveryOutputFormatCarriesThePicture) {
    const int level = thresholdOf(pixels);
    uint32_t result = 0;
    EXPECT_EQ(capture(KVX_IMAGE_RAW, result), pixels);
    EXPECT_EQ(result, 0u);

    const auto bits = capture(KVX_IMAGE_ONE_BIT, result);
    ASSERT_EQ(bits.size(), kHeight * kWidth / 8);
    // Pixel i is bit 7 - i % 8 of byte i / 8, and the bit is 1 only where the pixel is above the
    // level.
    for (uint32_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ((bits[i / 8] >> (7 - i % 8)) & 1, pixels[i] > level ? 1 : 0) << i;

    for (const uint32_t format :
         {KVX_IMAGE_TIFF_BILEVEL, KVX_IMAGE_TIFF_PACKBITS, KVX_IMAGE_TIFF_GREY}) {
        SCOPED_TRACE(format);
        const auto file = capture(format, result);
        ASSERT_EQ(result, 0u);
        uint32_t w = 0, h = 0;
        uint16_t depth = 0, photometric = 0;
        const auto read = readTiff(file, w, h, depth, photometric);
        ASSERT_EQ(read.size(), pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // The grey TIFF keeps each value. The two bilevel ones give 255 above the level and 0
            // otherwise.
            const int expected =
                format == KVX_IMAGE_TIFF_GREY ? pixels[i] : (pixels[i] > level ? 255 : 0);
            ASSERT_EQ(read[i], expected) << i;
        }
    }

    const auto bmp = capture(KVX_IMAGE_BMP, result);
    QImage image;
    ASSERT_TRUE(image.loadFromData(bmp.data(), static_cast<int>(bmp.size()), "BMP"));
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(qGray(image.pixel(int(x), int(y))), pixels[y * kWidth + x]);

    const auto jpeg = capture(KVX_IMAGE_JPEG, result);
    ASSERT_EQ(result, 0u);
    // Every JPEG stream begins with the start-of-image marker FF D8.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPEG"));
    EXPECT_EQ(decoded.width(), int(kWidth));
}

TEST_F(Capture, TheLastImageAgainAndRefusals) {
    uint32_t result = 0;
    capture(KVX_IMAGE_RAW, result);
    ASSERT_EQ(result, 0u);
    // Collected again: the same image.
    std::vector<uint8_t> again(kWidth * kHeight);
    ImageRecord record{};
    record.size = sizeof record;
    record.buffer = again.data();
    record.bufferSize = static_cast<uint32_t>(again.size());
    record.outputFormat = KVX_IMAGE_RAW;
    uint32_t type = 0;
    // kvxGetAsyncResult hands back the last acquired image again, into a fresh buffer, with type
    // 1.
    ASSERT_EQ(kvxGetAsyncResult(&type, &record), 0u);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(again, pixels);
    // A buffer one byte short: 23, nothing written.
    std::vector<uint8_t> small(kWidth * kHeight - 1, 0x11);
    // A buffer of 1439 bytes gets code 23 and keeps its 0x11 fill.
    record.buffer = small.data();
    record.bufferSize = static_cast<uint32_t>(small.size());
    EXPECT_EQ(kvxGetAsyncResult(&type, &record), 23u);
    EXPECT_EQ(small, std::vector<uint8_t>(kWidth * kHeight - 1, 0x11));

    ImageAcquisitionConfig wrong{};
    // A 60-byte acquisition record is refused with 260. mark() starts a fresh frame list, and the
    // empty list shows that the refusal came before any command was sent.
    wrong.size = 60;
    mark();
    record.buffer = again.data();
    record.bufferSize = static_cast<uint32_t>(again.size());
    EXPECT_EQ(kvxAcquireImage(&record, nullptr, &wrong, 1), 260u);
    EXPECT_TRUE(frames().empty()) << "nothing sent";
    // The older acquisition record gets no IMGVGA step.
    ImageAcquisitionConfig older{};
    // A 52-byte record with mask 0x21 sends a snap command whose body carries 125W and 2G from the
    // two fields that were set.
    older.size = 52;
    older.mask = 0x21;
    older.whiteValue = 125;
    older.fixedGain = 2;
    EXPECT_EQ(kvxAcquireImage(&record, nullptr, &older, 1), 0u);
    ASSERT_FALSE(frames().empty());
    EXPECT_EQ(frames()[0], "\x16M\rIMGSNP125W2G.");
    // An engine that takes no picture: 265.
    engine.setPicture(0, 0, "");
    // A picture of zero size makes the acquisition fail with 265.
    EXPECT_EQ(kvxAcquireImage(&record, nullptr, nullptr, 1), 265u);
}

}  // namespace

namespace {

// A capture without records uses the settings last written: never one the
// engine refused.
TEST_F(Capture, ACaptureSendsNoSettingTheEngineRefused) {
    // The gain of 9 and the subsample of 99 each make their write return 262. Frame rate 15 and
    // quality 75 from the same records still appear in the capture's commands, while 9G and 99S do
    // not, so a refusal drops only the bad field.
    ImageAcquisitionConfig acquisition{};
    acquisition.size = sizeof acquisition;
    acquisition.mask = 0xA0;
    acquisition.fixedGain = 9;  // refused: the engine's gains are 1-4
    acquisition.frameRate = 15;
    EXPECT_EQ(kvxWriteConfigItem(KVX_ITEM_IMAGE_ACQUISITION, &acquisition), 262u);
    ImageTransferConfig transfer{};
    transfer.size = sizeof transfer;
    transfer.mask = 0x22;
    transfer.subsample = 99;  // refused: 1-10
    transfer.jpegQuality = 75;
    EXPECT_EQ(kvxWriteConfigItem(KVX_ITEM_IMAGE_TRANSFER, &transfer), 262u);
    mark();
    uint32_t result = 0;
    EXPECT_EQ(capture(KVX_IMAGE_RAW, result), pixels);
    // Returns the first frame since mark() that contains the command, or "none". "none" holds no
    // searched value, so a missing command fails the EXPECT_NE checks and passes the EXPECT_EQ
    // ones.
    auto sent = [&](std::string_view command) {
        for (const std::string& f : frames())
            if (f.find(command) != std::string::npos)
                return f;
        return std::string("none");
    };
    const std::string snap = sent("IMGSNP"), show = sent("IMGSHP");
    EXPECT_NE(snap.find("15F"), std::string::npos) << snap;
    EXPECT_EQ(snap.find("9G"), std::string::npos) << snap;
    EXPECT_NE(show.find("75J"), std::string::npos) << show;
    EXPECT_EQ(show.find("99S"), std::string::npos) << show;
}

TEST_F(Capture, IntelligentImageScaledToTheRequestedSize) {
    // The request carries the picture's 48 x 30 and half of it, 24 x 15, and the output record
    // must then report that smaller size.
    IntelligentImageRequest request{
        sizeof request,       1, 0, 0, int32_t(kWidth), int32_t(kHeight), int32_t(kWidth / 2),
        int32_t(kHeight / 2), 0};
    DecodeResult decode{};
    decode.size = sizeof decode;
    std::vector<uint8_t> buffer(kWidth * kHeight);
    ImageRecord record{};
    record.size = sizeof record;
    record.buffer = buffer.data();
    record.bufferSize = static_cast<uint32_t>(buffer.size());
    record.outputFormat = KVX_IMAGE_RAW;
    engine.setDecodeData("BOX");
    mark();
    ASSERT_EQ(kvxAcquireIntelligentImage(&request, &decode, -1, &record, 1), 0u);
    EXPECT_STREQ(decode.data, "BOX");
    const auto f = frames();
    // The box command for this request must appear word for word among the frames sent.
    EXPECT_NE(std::find(f.begin(), f.end(), "\x16M\rIMGBOX3P6F1S0X0Y48W30H3R."), f.end());
    // Half the size: each output pixel the rounded mean of a 2 x 2 block.
    ASSERT_EQ(record.width, kWidth / 2);
    ASSERT_EQ(record.height, kHeight / 2);
    ASSERT_EQ(record.imageLength, kWidth * kHeight / 4);
    for (uint32_t y = 0; y < kHeight / 2; ++y) {
        for (uint32_t x = 0; x < kWidth / 2; ++x) {
            auto at = [&](uint32_t dx, uint32_t dy) {
                return pixels[(2 * y + dy) * kWidth + 2 * x + dx];
            };
            // The expected value first averages each pair of pixels in a row, rounding halves up,
            // and then averages the two row means. For pixels 10, 11 over 12, 14 the row means are
            // 11 and 13, and the result is 12.
            const int row0 = (at(0, 0) + at(1, 0) + 1) / 2, row1 = (at(0, 1) + at(1, 1) + 1) / 2;
            ASSERT_EQ(buffer[y * (kWidth / 2) + x], (row0 + row1 + 1) / 2) << x << "," << y;
        }
    }
    IntelligentImageRequest wrong = request;
    wrong.size = 40;
    // A 40-byte request is refused with 260.
    EXPECT_EQ(kvxAcquireIntelligentImage(&wrong, &decode, -1, &record, 1), 260u);
}

}  // namespace

namespace {

// This fixture sets no picture, so the engine's own simulated image is captured.
class KmodemCapture : public talvane_test::PtyEngine {};

TEST_F(KmodemCapture, TheEnginesOwnPictureInKmodemBlocks) {
    ASSERT_EQ(connect(), 0u);
    // A window of 64 x 32 at (100, 40), every pixel, uncompressed.
    ImageTransferConfig transfer{};
    // Window columns 100 to 163 and rows 40 to 71 are inclusive, which gives 64 x 32 pixels.
    transfer.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
    transfer.mask = 0x2 | 0x4 | 0x8;
    transfer.bitsPerPixel = 8;
    transfer.subsample = 1;
    transfer.windowLeft = 100;
    transfer.windowTop = 40;
    transfer.windowRight = 163;
    transfer.windowBottom = 71;
    transfer.compression = 0;
    std::vector<uint8_t> buffer(64 * 32 + 1080);
    ImageRecord record{};
    record.size = sizeof record;
    record.buffer = buffer.data();
    record.bufferSize = static_cast<uint32_t>(buffer.size());
    record.outputFormat = KVX_IMAGE_RAW;
    mark();
    ASSERT_EQ(kvxAcquireImage(&record, &transfer, nullptr, 1), 0u);
    const auto f = frames();
    ASSERT_GE(f.size(), 2u);
    // The second frame since mark() is the window request, with the window corners, subsample and
    // format in its body.
    EXPECT_EQ(f[1], "\x16M\rIMGSHP3P100L40T163R71B1S5F.") << "KModem asked";
    ASSERT_EQ(record.width, 64u);
    ASSERT_EQ(record.height, 32u);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(buffer[y * 64 + x], sim::EngineDevice::pixel(100 + x, 40 + y))
                << x << "," << y;
}

// A capture from an engine whose capabilities are set before it connects.
class SmallEngineCapture : public talvane_test::PtyEngine {};

// A raw image longer than the SDK's image buffer is refused at its header:
// an intelligent image says it could not be captured (273), a capture that
// the image could not be retrieved (266). The image read the refused capture
// still attempts ends with its connection: the next one captures.
TEST_F(SmallEngineCapture, ARawImageLongerThanTheImageBufferIsRefusedAtItsHeader) {
    // An engine of 16 x 16 pixels gets a buffer of 16 * 16 * 3 / 2 + 16384
    // bytes; it sends a picture of 20,000.
    engine.setValue("IMGMXX", "16");
    // A 16 x 16 engine gets 16 x 16 x 3 / 2 + 16384 = 16768 bytes, which is less than the
    // 20000-byte picture.
    engine.setValue("IMGMXY", "16");
    engine.setPicture(200, 100, std::string(200 * 100, '\x5A'));
    ASSERT_EQ(connect(), 0u);
    std::vector<uint8_t> buffer(200 * 100 + 4096);
    ImageRecord record{};
    record.size = sizeof record;
    record.buffer = buffer.data();
    record.bufferSize = static_cast<uint32_t>(buffer.size());
    record.outputFormat = KVX_IMAGE_RAW;
    IntelligentImageRequest request{sizeof request, 1, 0, 0, 16, 16, 0, 0, 0};
    DecodeResult decode{};
    decode.size = sizeof decode;
    EXPECT_EQ(kvxAcquireIntelligentImage(&request, &decode, -1, &record, 1), 273u);
    // After the refused intelligent image, a plain acquisition on the same connection gets 266.
    EXPECT_EQ(kvxAcquireImage(&record, nullptr, nullptr, 1), 266u);

    kvxDisconnect();
    // On a new connection a 200-byte picture, which fits the buffer, is captured normally.
    engine.setPicture(20, 10, std::string(20 * 10, '\x33'));
    ASSERT_EQ(connect(), 0u);
    EXPECT_EQ(kvxAcquireIntelligentImage(&request, &decode, -1, &record, 1), 0u);
    EXPECT_EQ(record.imageLength, 200u);
}

}  // namespace

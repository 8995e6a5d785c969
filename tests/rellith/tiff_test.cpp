// TIFF writer and reader: the documented layout, the reader's checks, and
// libtiff as the independent reader and as the reference Group 4 encoder.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "codec/bilevel.h"
#include "codec/image_formats.h"
#include "codec/tiff.h"
#include "codec_samples.h"

namespace {

using codec_samples::Bytes;
using rellith::codec::ByteBuffer;

// Little-endian bytes, low byte first: le(0x0102, 2) gives {0x02, 0x01}.
Bytes le(uint32_t value, int bytes) {
    Bytes out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return out;
}

// A 12-byte TIFF directory entry: tag and type take 2 bytes each, count and value 4 bytes each.
Bytes entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    return codec_samples::concat(codec_samples::concat(le(tag, 2), le(type, 2)),
                                 codec_samples::concat(le(count, 4), le(value, 4)));
}

// Runs the writer on a copy of the pixels and returns an empty vector when the writer fails.
Bytes writeTiff(const Bytes& pixels, int width, int height, bool grey, bool g4,
                const char* description, bool privateTag) {
    KSTRING out;
    KSTRING source(pixels.data(), static_cast<uint32_t>(pixels.size()), true, false);
    if (!rellith::WriteTiff(&out, &source, width, height, grey, g4, description, privateTag, 128)) {
        return {};
    }
    return Bytes(out.data(), out.data() + out.length());
}

// Position of a tag's directory entry in one of our files.
std::size_t entryOffset(const Bytes& file, uint16_t tag) {
    // The files written here keep their directory at offset 8: the entry count is at bytes 8-9 and
    // the entries start at 10, 12 bytes each.
    const std::size_t count = file[8] | (file[9] << 8);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 10 + 12 * i;
        if ((file[at] | (file[at + 1] << 8)) == tag) {
            return at;
        }
    }
    // 0 means "not found"; no real entry can start there, since entries begin at 10.
    return 0;
}

// The top byte is widened before the shift by 24, so a byte of 0x80 or more does not shift into
// the sign bit of int.
uint32_t readLe32(const Bytes& file, std::size_t at) {
    return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) |
           (static_cast<uint32_t>(file[at + 3]) << 24);
}

struct Parsed {
    bool ok = false;
    Bytes pixels;
    int32_t width = 0, height = 0, bits = 0, compression = 0;
    std::string description;
};

// The pixels and description are copied out even when parsing fails, so callers check ok before
// trusting them.
Parsed parse(const Bytes& file) {
    KBITSTREAM source(0, true);
    source.string().Assign(file.data(), static_cast<uint32_t>(file.size()));
    KSTRING pixels;
    KSTRING description;
    Parsed result;
    result.ok = rellith::ParseTiff(&source, &pixels, result.width, result.height, result.bits,
                                   result.compression, &description);
    result.pixels.assign(pixels.data(), pixels.data() + pixels.length());
    result.description.assign(description.text(), description.length());
    return result;
}

TEST(TiffWriter, WritesTheDocumentedGreyFile) {
    using codec_samples::concat;
    // A grey file of two pixels, 10 and 20, with an empty description, so every byte of the layout
    // can be written out below.
    const Bytes file = writeTiff({10, 20}, 2, 1, true, false, "", false);
    // 13 entries (with the empty description): directory ends at 166, the
    // resolutions follow, the strip starts at 186.
    Bytes expected = concat({'I', 'I'}, concat(le(42, 2), le(8, 4)));
    // 13 entries: 8 header bytes, 2 for the count and 13 x 12 = 156 for the entries reach 166; the
    // 4-byte zero next-directory offset takes it to 170, the two 8-byte resolutions fill 170-185,
    // and the strip starts at 186.
    expected = concat(expected, le(13, 2));
    // The empty description is an ASCII entry (type 2) with count 1 holding just its NUL inside
    // the value field, so nothing is stored outside the directory for it.
    for (const Bytes& e :
         {entry(256, 4, 1, 2), entry(257, 4, 1, 1), entry(258, 3, 1, 8), entry(259, 3, 1, 1),
          entry(262, 3, 1, 1), entry(266, 3, 1, 1), entry(270, 2, 1, 0), entry(273, 4, 1, 186),
          entry(278, 4, 1, 1), entry(279, 4, 1, 2), entry(282, 5, 1, 170), entry(283, 5, 1, 178),
          entry(296, 3, 1, 1)}) {
        expected = concat(expected, e);
    }
    expected = concat(expected, le(0, 4));
    // X and Y resolution as rationals 300/1, at the offsets 170 and 178 named in entries 282 and
    // 283.
    expected = concat(expected, concat(concat(le(300, 4), le(1, 4)), concat(le(300, 4), le(1, 4))));
    expected = concat(expected, {10, 20});
    EXPECT_EQ(file, expected);
}

TEST(TiffWriter, GroupFourFilesDeclareThePaddedWidthAndTheirOptions) {
    const auto image = codec_samples::bilevelPattern();  // 77 wide
    Bytes pixels(13 * 3, 0);
    // A 13-pixel-wide bilevel Group 4 file with no description (nullptr) but with the private tag.
    const Bytes file = writeTiff(pixels, 13, 3, false, true, nullptr, true);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file[8], 14);  // 12 + T6Options + the private tag, no description
    // The declared width is 13 rounded up to a multiple of 8, which is 16.
    EXPECT_EQ(readLe32(file, entryOffset(file, 256) + 8), 16u);
    // Compression 4 is Group 4, and photometric 0 makes white zero.
    EXPECT_EQ(readLe32(file, entryOffset(file, 259) + 8) & 0xFFFF, 4u);
    EXPECT_EQ(readLe32(file, entryOffset(file, 262) + 8) & 0xFFFF, 0u);
    EXPECT_EQ(readLe32(file, entryOffset(file, 293) + 8), 32u);
    // The private tag's value equals the file's size.
    EXPECT_EQ(readLe32(file, entryOffset(file, 34171) + 8), file.size());  // the file's end
    // 8 + 2 + 14 x 12 + 4 = 182, plus 16 bytes of resolutions gives the strip offset 198; 30
    // stands for the fixed 8 + 2 + 4 + 16.
    EXPECT_EQ(readLe32(file, entryOffset(file, 273) + 8), 30u + 12u * 14u);
    EXPECT_EQ(entryOffset(file, 270), 0u);

    const Bytes withoutPrivate =
        writeTiff(image.pixels, image.width, image.height, false, true, "", false);
    // An empty description still gets its entry, unlike nullptr above, so the count is again 14.
    EXPECT_EQ(withoutPrivate[8], 14);  // 12 + T6Options + the description
    EXPECT_EQ(entryOffset(withoutPrivate, 34171), 0u);
}

TEST(TiffWriter, ShortDescriptionsSitInTheirEntry) {
    const Bytes pixels(4, 200);
    // "abc" and its NUL, 4 bytes, fit the entry's value field; "abcd" needs 5 and is stored
    // outside the directory.
    const Bytes inside = writeTiff(pixels, 2, 2, true, false, "abc", false);
    const Bytes apart = writeTiff(pixels, 2, 2, true, false, "abcd", false);
    const std::size_t insideEntry = entryOffset(inside, 270);
    EXPECT_EQ(Bytes(inside.begin() + static_cast<std::ptrdiff_t>(insideEntry) + 4,
                    inside.begin() + static_cast<std::ptrdiff_t>(insideEntry) + 12),
              (Bytes{4, 0, 0, 0, 'a', 'b', 'c', 0}));
    // Nothing is stored outside the directory, so the strip starts right after the resolutions, at
    // 30 + 12 x 13 = 186.
    EXPECT_EQ(readLe32(inside, entryOffset(inside, 273) + 8), 30u + 12u * 13u);
    // Five bytes are stored after the resolutions and move the strip by 5.
    EXPECT_EQ(readLe32(apart, entryOffset(apart, 270) + 8), 30u + 12u * 13u);
    EXPECT_EQ(readLe32(apart, entryOffset(apart, 273) + 8), 30u + 12u * 13u + 5u);
    EXPECT_EQ(apart.size(), inside.size() + 5);
    EXPECT_EQ(parse(inside).description, "abc");
    EXPECT_EQ(parse(apart).description, "abcd");
}

TEST(TiffReader, ReadsBackEachFormat) {
    for (const auto& image : codec_samples::images()) {
        // Format 1 is uncompressed bilevel, 2 is Group 4 bilevel, 3 is grey.
        for (const int format : {1, 2, 3}) {
            SCOPED_TRACE(image.name + " format " + std::to_string(format));
            const bool grey = format == 3;
            const Bytes file =
                writeTiff(image.pixels, image.width, image.height, grey, format == 2, "", false);
            const Parsed parsed = parse(file);
            ASSERT_TRUE(parsed.ok);
            EXPECT_EQ(parsed.bits, grey ? 8 : 1);
            EXPECT_EQ(parsed.compression, format == 2 ? 4 : 1);
            EXPECT_EQ(parsed.height, image.height);
            // Group 4 rows are padded to a multiple of 8 pixels; a 77-pixel row reads back as 80.
            const int width = format == 2 ? (image.width + 7) / 8 * 8 : image.width;
            ASSERT_EQ(parsed.width, width);
            const Bytes expected = grey ? image.pixels : codec_samples::binarized(image.pixels);
            for (int y = 0; y < image.height; ++y) {
                const auto row = parsed.pixels.begin() + y * width;
                EXPECT_TRUE(std::equal(row, row + image.width, expected.begin() + y * image.width));
                // The padding pixels at each row's end read back as white, 255.
                EXPECT_TRUE(std::all_of(row + image.width, row + width,
                                        [](uint8_t p) { return p == 255; }));
            }
        }
    }
}

TEST(TiffReader, RefusesFilesOfAnyOtherShape) {
    const auto image = codec_samples::gradient();
    // A valid Group 4 file with a description; each patch below breaks one field of a copy of it.
    const Bytes good =
        writeTiff(image.pixels, image.width, image.height, false, true, "a text", false);
    ASSERT_TRUE(parse(good).ok);
    struct Patch {
        const char* name;
        uint16_t tag;       // 0: patch at a fixed offset instead
        std::size_t field;  // 0 tag, 2 type, 4 count, 8 value (or the offset itself)
        Bytes bytes;
    };
    // "entry count one too many" writes 15 over the count of 14 (12 entries, T6Options and the
    // description), so the reader would run past the directory.
    const Patch patches[] = {
        {"directory not at 8", 0, 4, le(12, 4)},
        {"not little-endian", 0, 0, {'M', 'M'}},
        {"no fill order (tag renamed)", 266, 0, le(999, 2)},
        {"fill order 2", 266, 8, le(2, 2)},
        {"X resolution 200/1", 0, 0, {}},  // patched below
        {"width as SHORT", 256, 2, le(3, 2)},
        {"two bits per sample values", 258, 4, le(2, 4)},
        {"bits 4", 258, 8, le(4, 2)},
        {"compression 5", 259, 8, le(5, 2)},
        {"photometric 2", 262, 8, le(2, 2)},
        {"rows per strip short", 278, 8, le(10, 4)},
        {"T6Options 0", 293, 8, le(0, 4)},
        {"resolution unit 2", 296, 8, le(2, 2)},
        {"width 0", 256, 8, le(0, 4)},
        {"width 2049", 256, 8, le(2049, 4)},
        {"strip beyond the data", 279, 8, le(1000000, 4)},
        {"description beyond the data", 270, 8, le(0xFFFFFFF0, 4)},
        {"entry count one too many", 0, 8, le(15, 2)},
    };
    for (const auto& p : patches) {
        SCOPED_TRACE(p.name);
        Bytes file = good;
        // The X resolution numerator sits outside the directory, at the offset its entry names, so
        // it is patched there.
        if (std::string(p.name) == "X resolution 200/1") {
            const uint32_t at = readLe32(file, entryOffset(file, 282) + 8);
            std::copy_n(le(200, 4).begin(), 4, file.begin() + at);
        } else {
            const std::size_t base = p.tag == 0 ? 0 : entryOffset(file, p.tag);
            // A tagged patch needs its entry to exist; base 0 would otherwise patch the file's
            // header.
            ASSERT_TRUE(p.tag == 0 || base != 0);
            std::copy(p.bytes.begin(), p.bytes.end(),
                      file.begin() + static_cast<std::ptrdiff_t>(base + p.field));
        }
        EXPECT_FALSE(parse(file).ok);
    }
    Bytes damaged = good;
    const uint32_t strip = readLe32(damaged, entryOffset(damaged, 273) + 8);
    // Every strip byte is set to zero.
    for (std::size_t i = strip; i < damaged.size(); ++i) {
        damaged[i] = 0;  // Group 4 data of zeros is no valid code
    }
    EXPECT_FALSE(parse(damaged).ok);
    // A file one byte short and a file cut after 40 bytes are refused too.
    EXPECT_FALSE(parse(Bytes(good.begin(), good.end() - 1)).ok);
    EXPECT_FALSE(parse(Bytes(good.begin(), good.begin() + 40)).ok);
}

// --- libtiff as the independent reader and the reference encoder ------------------------

class Libtiff : public ::testing::Test {
protected:
    void SetUp() override {
        TIFFSetWarningHandler(nullptr);  // our private tag is unknown to it
        // The process id keeps runs of this test in parallel (another build's
        // ctest on the same machine) off each other's files.
        path_ = ::testing::TempDir() + "/rellith_tiff_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                std::to_string(getpid()) + ".tif";
    }
    void TearDown() override { std::remove(path_.c_str()); }

    void save(const Bytes& file) {
        // Writes the whole file to the test's own path.
        FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
        std::fclose(f);
    }

    // Rows as libtiff decodes them from the file.
    Bytes decodeWithLibtiff(int& width, int& height, int& bits) {
        TIFF* tiff = TIFFOpen(path_.c_str(), "r");
        if (tiff == nullptr) {
            return {};
        }
        uint32_t w = 0, h = 0;
        uint16_t b = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &b);
        // For 1-bit rows the scanline size is the packed byte count, so the rows come out packed
        // and compare directly with packRows' output.
        const tmsize_t line = TIFFScanlineSize(tiff);
        Bytes rows(static_cast<std::size_t>(line) * h);
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(tiff, &rows[y * static_cast<std::size_t>(line)], y) < 0) {
                // A failed scanline read empties the result, and the tests assert against an empty
                // result.
                rows.clear();
                break;
            }
        }
        TIFFClose(tiff);
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        bits = b;
        return rows;
    }

    // libtiff's own Group 4 strip for bit rows (1 = black) of a width that
    // is a multiple of 8.
    Bytes libtiffG4(const Bytes& rows, int width, int height) {
        // libtiff writes a Group 4 file at the test's path, and the file is then reopened to read
        // back only the raw strip.
        TIFF* tiff = TIFFOpen(path_.c_str(), "w");
        if (tiff == nullptr) {
            return {};
        }
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
        TIFFWriteEncodedStrip(tiff, 0, const_cast<uint8_t*>(rows.data()),
                              static_cast<tmsize_t>(rows.size()));
        TIFFClose(tiff);
        tiff = TIFFOpen(path_.c_str(), "r");
        if (tiff == nullptr) {
            return {};
        }
        toff_t* counts = nullptr;
        TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts);
        // The only strip's byte count sizes the buffer, so the bytes returned are exactly what
        // libtiff's encoder produced.
        Bytes strip(static_cast<std::size_t>(counts[0]));
        TIFFReadRawStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
        TIFFClose(tiff);
        return strip;
    }

    std::string path_;
};

TEST_F(Libtiff, DecodesOurFilesToTheSamePixels) {
    for (const auto& image : codec_samples::images()) {
        for (const int format : {1, 2, 3}) {
            SCOPED_TRACE(image.name + " format " + std::to_string(format));
            const bool grey = format == 3;
            const Bytes file = writeTiff(image.pixels, image.width, image.height, grey, format == 2,
                                         "described", format == 2);
            save(file);
            int width = 0, height = 0, bits = 0;
            const Bytes rows = decodeWithLibtiff(width, height, bits);
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(height, image.height);
            if (grey) {
                EXPECT_EQ(bits, 8);
                EXPECT_EQ(width, image.width);
                EXPECT_EQ(rows, image.pixels);
                continue;
            }
            EXPECT_EQ(bits, 1);
            EXPECT_EQ(width, format == 2 ? (image.width + 7) / 8 * 8 : image.width);
            // White is zero: dark pixels are the 1 bits.
            Bytes expected(rellith::codec::packedRowBytes(image.width) *
                           static_cast<std::size_t>(image.height));
            rellith::codec::packRows(image.pixels.data(), image.width, image.height, 128,
                                     rellith::codec::OneBits::Dark, expected.data());
            EXPECT_EQ(rows, expected);
        }
    }
}

// Bit rows of a wide image: rows of runs of every length that has its own
// code (1-64, and each multiple of 64 up to 2048 with its neighbours) in
// both colours, rows that follow their reference line closely (vertical
// codes), and sparse dots under long runs (pass codes).
Bytes stressRows(int width, int height) {
    // Run lengths 1-64, then for each multiple of 64 up to the width that multiple and its
    // neighbours, for example 127, 128, 129.
    std::vector<int> lengths;
    for (int n = 1; n <= 64; ++n) {
        lengths.push_back(n);
    }
    for (int k = 1; 64 * k - 1 <= width; ++k) {
        for (const int d : {-1, 0, 1}) {
            if (64 * k + d <= width) {
                lengths.push_back(64 * k + d);
            }
        }
    }
    // A second pass in the other colour.
    const std::size_t once = lengths.size();
    // With an even count a 1 is added, so the copy appended next lies an odd number of places from
    // the original; as the colour flips at each step of next, every length gets both colours.
    if (once % 2 == 0) {
        lengths.push_back(1);
    }
    lengths.insert(lengths.end(), lengths.begin(),
                   lengths.begin() + static_cast<std::ptrdiff_t>(once));

    // A fixed seed, so each run of the test gets the same rows.
    std::mt19937 random(21);
    std::vector<std::vector<bool>> rows;
    std::size_t next = 0;
    bool black = false;
    for (int y = 0; y < height; ++y) {
        std::vector<bool> row(static_cast<std::size_t>(width), false);
        // Every fourth row from y = 1 is the row above rotated left by 1-3 pixels, so vertical
        // codes dominate.
        if (y % 4 == 1 && !rows.empty()) {
            row = rows.back();  // the line above, shifted by 1-3 pixels
            std::rotate(row.begin(), row.begin() + 1 + static_cast<int>(random() % 3), row.end());
        } else if (y % 4 == 3) {
            for (int x = 0; x < width; ++x) {
                row[static_cast<std::size_t>(x)] = random() % 9 == 0;
            }
        } else {
            int x = 0;
            while (x < width) {
                const int run = lengths[next % lengths.size()];
                // A run that does not fit ends the row in the current colour without moving on, so
                // the next row starts with that same length and colour.
                if (run > width - x) {
                    std::fill(row.begin() + x, row.end(), black);  // the rest of the row
                    break;
                }
                std::fill_n(row.begin() + x, run, black);
                x += run;
                black = !black;
                ++next;
            }
        }
        rows.push_back(row);
    }
    // Packed MSB first with 1 for black; the width has to be a multiple of 8, since each row takes
    // width / 8 bytes.
    Bytes out(static_cast<std::size_t>(width / 8 * height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
                out[static_cast<std::size_t>(y * width / 8 + x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return out;
}

TEST_F(Libtiff, OurGroupFourStripEqualsLibtiffsOwn) {
    struct Case {
        std::string name;
        int width;
        int height;
        Bytes rows;
    };
    std::vector<Case> cases;
    for (const auto& image : codec_samples::images()) {
        // Each sample is padded to a multiple of 8 and packed with dark pixels as 1 bits, the form
        // both encoders take.
        const int width = (image.width + 7) / 8 * 8;
        Bytes rows(static_cast<std::size_t>(width / 8 * image.height));
        rellith::codec::packRows(image.pixels.data(), image.width, image.height, 128,
                                 rellith::codec::OneBits::Dark, rows.data());
        cases.push_back({image.name, width, image.height, rows});
    }
    // 64 x 3 pixels are 8 bytes a row, 24 in all: all white as 0x00 and all black as 0xFF.
    cases.push_back({"all white", 64, 3, Bytes(24, 0x00)});
    cases.push_back({"all black", 64, 3, Bytes(24, 0xFF)});
    cases.push_back({"every run length", 2048, 400, stressRows(2048, 400)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer ours;
        rellith::codec::encodeG4(c.rows.data(), c.width, c.height, ours);
        // Byte for byte equal to libtiff's strip, and then decoded back to the same rows.
        EXPECT_EQ(ours, libtiffG4(c.rows, c.width, c.height));
        ByteBuffer decoded;
        ASSERT_TRUE(rellith::codec::decodeG4(ours, c.width, c.height, decoded));
        EXPECT_EQ(decoded, c.rows);
    }
}

// The reader paints each decoded row's runs straight as pixels; libtiff's own
// bit rows of the same strip are the reference, in both photometric senses,
// at widths where short runs meet the end of the row.
TEST(TiffReader, PaintsGroupFourRowsAsLibtiffDecodesThem) {
    const int height = 48;
    for (const int width : {8, 16, 24, 136, 1000, 2048}) {
        const Bytes rows = stressRows(width, height);
        ByteBuffer strip;
        rellith::codec::encodeG4(rows.data(), width, height, strip);
        ByteBuffer bits;
        ASSERT_TRUE(rellith::codec::decodeG4(strip, width, height, bits));
        ByteBuffer file = rellith::codec::buildTiffHeader(
            width, height, static_cast<uint32_t>(strip.size()), false, true, std::nullopt, false);
        file.insert(file.end(), strip.begin(), strip.end());
        for (const uint8_t photometric : {0, 1}) {
            SCOPED_TRACE("width " + std::to_string(width) + " photometric " +
                         std::to_string(photometric));
            // The photometric value is the entry's low value byte, since the value field is
            // little-endian.
            file[entryOffset(Bytes(file.begin(), file.end()), 262) + 8] = photometric;
            ByteBuffer pixels;
            rellith::codec::TiffInfo info;
            ASSERT_TRUE(rellith::codec::parseTiff(file, pixels, info));
            ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width * height));
            int wrong = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const bool set = (bits[static_cast<std::size_t>(y * width / 8 + x / 8)] &
                                      (0x80 >> (x % 8))) != 0;
                    // With photometric 1 a set bit becomes white, 255; with photometric 0 it
                    // becomes black, 0.
                    const uint8_t expected = set == (photometric == 1) ? 255 : 0;
                    // Wrong pixels are counted instead of checked one by one, so a failure reports
                    // one number rather than thousands.
                    wrong += pixels[static_cast<std::size_t>(y * width + x)] != expected ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(G4Decoder, RefusesCutAndDamagedStrips) {
    const Bytes rows = stressRows(2048, 40);
    ByteBuffer strip;
    rellith::codec::encodeG4(rows.data(), 2048, 40, strip);
    ByteBuffer decoded;
    // The whole strip decodes; half of it, 64 zero bytes and an empty strip are each refused.
    EXPECT_TRUE(rellith::codec::decodeG4(strip, 2048, 40, decoded));
    EXPECT_FALSE(rellith::codec::decodeG4(
        ByteBuffer(strip.begin(), strip.begin() + strip.size() / 2), 2048, 40, decoded));
    EXPECT_FALSE(rellith::codec::decodeG4(ByteBuffer(64, 0), 2048, 40, decoded));
    EXPECT_FALSE(rellith::codec::decodeG4({}, 2048, 40, decoded));
}

}  // namespace

/*
 * Builds bitmap files in memory and checks what CBitmapFile makes of them. makeBmp writes a
 * 14-byte file header, a 40-byte information header, an optional colour table and rows padded to
 * four bytes, and the tests pass these bytes to loadFromBytes. They check the dimensions, palette,
 * bits offset, the DIB (the file minus its first 14 bytes) and the decoded pixels, for both row
 * orders. Damaged bytes must be refused while the previous picture stays loaded. Load refuses
 * missing, non-regular and oversized files, and DrawCentered places the picture at its own size in
 * the middle of an area.
 */
#include "app/bitmap_file.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <functional>

using namespace brindle;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian writers for header fields; put32 stores the lowest byte first.
void put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes the 16-bit value of pixel x, low byte first, into a row of two bytes per pixel.
void put16Row(std::uint8_t* row, int x, unsigned v) {
    row[2 * x] = static_cast<std::uint8_t>(v);
    row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Brace lists in the tests fill these fields in order: width, height, bitCount, clrUsed,
// tableEntries.
struct BmpSpec {
    int width = 4;
    int height = 2;  // negative: rows stored top-down
    int bitCount = 24;
    std::uint32_t clrUsed = 0;
    std::size_t tableEntries = 0;  // colour-table entries actually written
};

// A bitmap file whose pixel (x, y) (y counted from the top) is set by
// `pixel`, which writes into the row buffer.
Bytes makeBmp(const BmpSpec& s,
              const std::function<void(std::uint8_t* row, int x, int y)>& pixel = {}) {
    const int rows = s.height < 0 ? -s.height : s.height;
    // Each row is rounded up to a whole number of 32-bit words. For example, 100 pixels at 24 bits
    // gives (2400 + 31) / 32 * 4 = 300 bytes, and 9 pixels at 1 bit gives 4 bytes.
    const std::size_t stride = static_cast<std::size_t>((s.width * s.bitCount + 31) / 32 * 4);
    // The pixel rows start after both headers and four bytes per colour-table entry.
    const std::size_t bitsAt = 14 + 40 + 4 * s.tableEntries;
    Bytes b(bitsAt + stride * static_cast<std::size_t>(rows), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, static_cast<std::uint32_t>(bitsAt));
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(s.width));
    // A negative height is stored as its two's-complement bit pattern.
    put32(b, 22, static_cast<std::uint32_t>(s.height));
    put16(b, 26, 1);
    put16(b, 28, static_cast<unsigned>(s.bitCount));
    // The compression field at offset 30 stays zero; only one damage case sets it.
    put32(b, 46, s.clrUsed);
    for (std::size_t i = 0; i < s.tableEntries; ++i) {  // blue, green, red, 0
        // Entry i has red i, green 2i and blue 3i, which is what tableColour returns.
        b[54 + 4 * i] = static_cast<std::uint8_t>(i * 3);
        b[54 + 4 * i + 1] = static_cast<std::uint8_t>(i * 2);
        b[54 + 4 * i + 2] = static_cast<std::uint8_t>(i);
    }
    if (pixel)
        for (int y = 0; y < rows; ++y) {
            // With a positive height the file stores the bottom row first. With rows = 2, top row
            // y = 0 is written to file row 1.
            const int fileRow = s.height > 0 ? rows - 1 - y : y;
            for (int x = 0; x < s.width; ++x)
                pixel(b.data() + bitsAt + static_cast<std::size_t>(fileRow) * stride, x, y);
        }
    return b;
}

QRgb tableColour(int i) {
    return qRgb(i, i * 2, i * 3);
}

}  // namespace

TEST(CBitmapFile, TrueColourBitmapHasNoPaletteAndKeepsRowOrder) {
    const Bytes file = makeBmp({100, 50, 24}, [](std::uint8_t* row, int x, int y) {
        row[3 * x] = static_cast<std::uint8_t>(x);      // blue
        row[3 * x + 1] = static_cast<std::uint8_t>(y);  // green
        row[3 * x + 2] = 200;                           // red
    });
    CBitmapFile bmp;
    ASSERT_TRUE(bmp.loadFromBytes(file)) << bmp.errorString().toStdString();
    EXPECT_EQ(bmp.width(), 100);
    EXPECT_EQ(bmp.height(), 50);
    EXPECT_EQ(bmp.colorCount(), 0);
    // With no colour table, the pixel bits start right after the 40-byte information header inside
    // the DIB.
    EXPECT_EQ(bmp.bitsOffset(), 40u);
    EXPECT_EQ(bmp.dib().size(), file.size() - 14);
    // Pixel (0, 0) has blue x = 0 and green y = 0, leaving only red 200.
    EXPECT_EQ(bmp.image().pixel(0, 0), qRgb(200, 0, 0));
    EXPECT_EQ(bmp.image().pixel(99, 49), qRgb(200, 49, 99));
}

TEST(CBitmapFile, EightBitBitmapWithSixteenUsedColours) {
    // Sixteen used colours and sixteen written entries; pixel (x, y) holds index y * 3 + x, so (2,
    // 1) is index 5.
    const Bytes file = makeBmp({3, 2, 8, 16, 16}, [](std::uint8_t* row, int x, int y) {
        row[x] = static_cast<std::uint8_t>(y * 3 + x);
    });
    CBitmapFile bmp;
    ASSERT_TRUE(bmp.loadFromBytes(file));
    EXPECT_EQ(bmp.colorCount(), 16);
    EXPECT_EQ(bmp.bitsOffset(), 40u + 64u);
    EXPECT_EQ(bmp.palette()[5], tableColour(5));
    EXPECT_EQ(bmp.image().pixel(2, 1), tableColour(5));
    EXPECT_EQ(bmp.image().pixel(0, 0), tableColour(0));
}

TEST(CBitmapFile, PackedAndTopDownFormatsDecode) {
    struct Case {
        BmpSpec shape;
        std::function<void(std::uint8_t*, int, int)> write;
        std::function<QRgb(int, int)> expected;
    };
    const Case cases[] = {
        {{9, 2, 1, 0, 2},
         [](std::uint8_t* r, int x, int y) {
             if ((x + y) % 2)
                 r[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
         },
         [](int x, int y) { return tableColour((x + y) % 2); }},
        {{5, 3, 4, 0, 16},
         [](std::uint8_t* r, int x, int y) {
             // Four bits per pixel: even x takes the high nibble.
             r[x / 2] |= static_cast<std::uint8_t>(((x + 4 * y) & 15) << (x % 2 ? 0 : 4));
         },
         [](int x, int y) { return tableColour((x + 4 * y) & 15); }},
        {{2, -3, 32},
         [](std::uint8_t* r, int x, int y) {
             // 32-bit pixels are stored blue, green, red, unused, so byte 0 is blue and byte 2 is
             // red.
             r[4 * x] = static_cast<std::uint8_t>(10 * y);
             r[4 * x + 2] = static_cast<std::uint8_t>(x);
         },
         [](int x, int y) { return qRgb(x, 0, 10 * y); }},
        {{2, 2, 16},
         [](std::uint8_t* r, int x, int) { put16Row(r, x, x ? 0x7C00 : 0x001F); },
         [](int x, int) { return x ? qRgb(255, 0, 0) : qRgb(0, 0, 255); }},
    };
    for (const Case& c : cases) {
        CBitmapFile bmp;
        ASSERT_TRUE(bmp.loadFromBytes(makeBmp(c.shape, c.write))) << c.shape.bitCount;
        const int rows = std::abs(c.shape.height);
        ASSERT_EQ(bmp.height(), rows);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < c.shape.width; ++x)
                EXPECT_EQ(bmp.image().pixel(x, y), c.expected(x, y))
                    << c.shape.bitCount << " bits at " << x << "," << y;
    }
}

// Each case damages a copy of a valid 8-bit file. The cut-off colour table keeps 15 of its 16
// entries, and a height of 3 asks for a row the data lacks.
TEST(CBitmapFile, DamagedFilesAreRefusedAndThePreviousPictureStays) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"not BM",
         [](Bytes& b) {
             b[0] = 'M';
             b[1] = 'B';
         }},
        {"shorter than the headers", [](Bytes& b) { b.resize(14 + 39); }},
        {"larger information header", [](Bytes& b) { put32(b, 14, 108); }},
        {"zero width", [](Bytes& b) { put32(b, 18, 0); }},
        {"negative width", [](Bytes& b) { put32(b, 18, static_cast<std::uint32_t>(-4)); }},
        {"zero height", [](Bytes& b) { put32(b, 22, 0); }},
        {"huge dimensions",
         [](Bytes& b) {
             put32(b, 18, 40000);
             put32(b, 22, 40000);
         }},
        {"two planes", [](Bytes& b) { put16(b, 26, 2); }},
        {"bit count 7", [](Bytes& b) { put16(b, 28, 7); }},
        {"RLE compression", [](Bytes& b) { put32(b, 30, 1); }},
        {"more colours than 8 bits address", [](Bytes& b) { put32(b, 46, 257); }},
        {"colour table cut off", [](Bytes& b) { b.resize(14 + 40 + 4 * 15); }},
        {"pixel rows cut off", [](Bytes& b) { b.pop_back(); }},
        {"taller than its pixel data", [](Bytes& b) { put32(b, 22, 3); }},
    };
    const Bytes good = makeBmp({3, 2, 8, 16, 16});
    CBitmapFile bmp;
    // The first picture is 7 pixels wide, unlike the 3 of the damaged files, so a partial
    // overwrite would show in width().
    const Bytes first = makeBmp({7, 5, 24});
    ASSERT_TRUE(bmp.loadFromBytes(first));
    for (const Case& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        EXPECT_FALSE(bmp.loadFromBytes(bad)) << c.what;
        EXPECT_FALSE(bmp.errorString().isEmpty()) << c.what;
        EXPECT_EQ(bmp.width(), 7) << c.what;
        EXPECT_EQ(bmp.dib().size(), first.size() - 14) << c.what;
    }
}

TEST(CBitmapFile, LoadFromFileAndMissingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("scan.bmp");
    const Bytes file = makeBmp({4, 4, 24});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
    f.close();

    CBitmapFile bmp;
    // A failed Load before any success leaves nothing loaded; one after a success keeps the loaded
    // picture.
    EXPECT_FALSE(bmp.Load(dir.filePath("missing.bmp")));
    EXPECT_FALSE(bmp.isLoaded());
    EXPECT_TRUE(bmp.Load(path));
    EXPECT_FALSE(bmp.Load(dir.filePath("missing.bmp")));
    EXPECT_TRUE(bmp.isLoaded());
    EXPECT_EQ(bmp.width(), 4);
}

TEST(CBitmapFile, DevicesAndHugeFilesAreRefusedUnread) {
    QTemporaryDir dir;
    const QString huge = dir.filePath("huge.bmp");
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The size is one byte over 64 MiB, just past the limit reported below.
    ASSERT_TRUE(f.resize(64 * 1024 * 1024 + 1));  // sparse: no disk used
    f.close();
    CBitmapFile bmp;
    // A device is refused by its kind, before any read.
    EXPECT_FALSE(bmp.Load("/dev/zero"));
    EXPECT_EQ(bmp.errorString(), "Cannot read /dev/zero: Not a regular file");
    EXPECT_FALSE(bmp.Load(huge));
    EXPECT_EQ(bmp.errorString(), "Cannot read " + huge + ": Larger than 64 MiB");
    EXPECT_FALSE(bmp.isLoaded());
}

TEST(CBitmapFile, DrawsCentredAtItsOwnSize) {
    struct Case {
        int areaW, areaH, x, y;
    };
    // The origin is half the leftover space: (300 - 100) / 2 = 100 and (20 - 50) / 2 = -15. An odd
    // leftover of 1 gives 0, and an area of -1 is expected to give (0, 0).
    const Case cases[] = {{300, 200, 100, 75}, {50, 20, -25, -15}, {-1, -1, 0, 0}, {101, 51, 0, 0}};
    CBitmapFile bmp;
    // Drawing with nothing loaded reports false.
    EXPECT_FALSE([&] {
        QImage target(10, 10, QImage::Format_RGB32);
        QPainter p(&target);
        return bmp.DrawCentered(p, 10, 10);
    }());
    ASSERT_TRUE(bmp.loadFromBytes(makeBmp({100, 50, 24}, [](std::uint8_t* row, int x, int) {
        row[3 * x + 1] = 255;  // green everywhere
    })));
    for (const Case& c : cases) {
        EXPECT_EQ(bmp.centeredOrigin(c.areaW, c.areaH), QPoint(c.x, c.y)) << c.areaW;
    }
    QImage target(300, 200, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter p(&target);
        EXPECT_TRUE(bmp.DrawCentered(p, 300, 200));
    }
    // The 100 by 50 picture covers x 100 to 199 and y 75 to 124; the pixels just outside stay
    // black.
    EXPECT_EQ(target.pixel(100, 75), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(199, 124), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(99, 75), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(200, 124), qRgb(0, 0, 0));
}

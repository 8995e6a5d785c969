/*
 * Decodes a Windows bitmap file with a 40-byte information header and uncompressed 1, 4, 8, 16, 24
 * or 32-bit pixels into a 32-bit QImage. Every size and offset is checked against the bytes
 * actually held before any pixel is read. Load reads the file under a size cap and hands its bytes
 * to loadFromBytes. On success, the bytes without the file header, the palette, the image and the
 * dimensions are kept together. On failure, only the error text changes, so a picture loaded
 * earlier stays usable by DrawCentered.
 */
#include "app/bitmap_file.h"

#include <QFile>
#include <QPainter>
#include <cstdlib>
#include <utility>

#include "platform/file.h"

namespace brindle {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
// A picture file beyond these is refused rather than allocated.
constexpr std::size_t kMaxFileSize = 64 * 1024 * 1024;
// 32768 per side and 2^25 pixels in all: 32768 by 1024 passes, but 32768 by 32768 is refused.
constexpr std::int64_t kMaxSide = 32768;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 25;

// Little-endian reads, lowest byte first.
std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t s32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(u32(p));
}

// An index past the colour table gives black instead of reading beyond it. This happens when the
// header declares fewer colours than the bit count can address.
QRgb paletteColour(const std::vector<QRgb>& palette, unsigned index) {
    return index < palette.size() ? palette[index] : qRgb(0, 0, 0);
}

// One row of bits as RGB pixels. The bit count is chosen once a row, not
// once a pixel: the start-up picture is decoded while the program starts.
void decodeRow(const std::uint8_t* row, int width, int bitCount, const std::vector<QRgb>& palette,
               QRgb* out) {
    switch (bitCount) {
        case 1:
            for (int x = 0; x < width; ++x)
                out[x] = paletteColour(palette, (row[x / 8] >> (7 - x % 8)) & 1u);
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                out[x] = paletteColour(palette, (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xFu);
            break;
        case 8:
            for (int x = 0; x < width; ++x)
                out[x] = paletteColour(palette, row[x]);
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                const unsigned v = u16(row + 2 * x);  // 5-5-5, blue lowest
                // Each 5-bit channel is stretched to 0..255: 31 becomes 255 and 16 becomes 131.
                out[x] = qRgb(static_cast<int>((v >> 10 & 31u) * 255 / 31),
                              static_cast<int>((v >> 5 & 31u) * 255 / 31),
                              static_cast<int>((v & 31u) * 255 / 31));
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x)
                out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            break;
        // Only 32 bits reaches this case, since loadFromBytes lets no other count through. Each
        // pixel takes 4 bytes, and the fourth is ignored.
        default:
            for (int x = 0; x < width; ++x)
                out[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
            break;
    }
}

}  // namespace

bool CBitmapFile::Load(const QString& path) {
    platform::FileContents file =
        platform::readRegularFile(QFile::encodeName(path).toStdString(), kMaxFileSize);
    if (!file.ok()) {
        error_ = QStringLiteral("Cannot read %1: %2")
                     .arg(path, QString::fromStdString(file.reason(kMaxFileSize)));
        return false;
    }
    // The bytes read become the picture's data without a copy.
    return loadFromBytes(std::move(file.bytes));
}

bool CBitmapFile::loadFromBytes(std::vector<std::uint8_t> file) {
    auto refuse = [this](const char* why) {
        error_ = QStringLiteral("Not a usable bitmap file: %1").arg(QLatin1String(why));
        return false;
    };
    // At least the two headers: 14 + 40 = 54 bytes.
    if (file.size() < kFileHeaderSize + kInfoHeaderSize)
        return refuse("file too short");
    // Bytes handed in directly are held to the same cap as a file read by Load.
    if (file.size() > kMaxFileSize)
        return refuse("file too large");
    // The first two bytes must be 'B' then 'M', which read little-endian as 0x4D42.
    if (u16(file.data()) != 0x4D42)
        return refuse("no BM mark");

    const std::uint8_t* info = file.data() + kFileHeaderSize;
    const std::size_t dibSize = file.size() - kFileHeaderSize;
    // Only the 40-byte information header is accepted; longer headers are refused.
    if (u32(info) != kInfoHeaderSize)
        return refuse("unsupported information header size");
    const std::int64_t width = s32(info + 4);
    const std::int64_t signedHeight = s32(info + 8);
    // A negative height marks top-down rows; the magnitude is the height.
    const std::int64_t height = std::llabs(signedHeight);
    // The checks are done in 64 bits, so width times height cannot overflow: 32768 x 32768 = 2^30
    // is simply refused.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        width * height > kMaxPixels)
        return refuse("bad dimensions");
    if (u16(info + 12) != 1)
        return refuse("plane count is not 1");
    const int bitCount = u16(info + 14);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32)
        return refuse("bad bit count");
    if (u32(info + 16) != 0)
        return refuse("compressed pixels are not supported");

    std::size_t colours = 0;
    // Only 1 to 8-bit pictures carry a colour table; 16, 24 and 32-bit pixels are read without
    // one.
    if (bitCount < 9) {
        const std::uint32_t used = u32(info + 32);
        const std::size_t addressable = std::size_t{1} << bitCount;
        if (used > addressable)
            return refuse("more colours than the bit count can address");
        // Zero colours used means the full table: 8 bits gives 256 entries, or 1024 bytes.
        colours = used != 0 ? used : addressable;
    }
    // The offset counts from the start of the information header, and the pixels are taken to
    // follow the colour table directly.
    const std::size_t bitsOffset = kInfoHeaderSize + 4 * colours;
    if (bitsOffset > dibSize)
        return refuse("colour table beyond the end of the file");
    // Rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes, and
    // width 3 at 4 bits gives 4 bytes.
    const std::size_t stride = static_cast<std::size_t>((width * bitCount + 31) / 32 * 4);
    // bitsOffset is already known to be at most dibSize, so the subtraction cannot wrap.
    if (stride * static_cast<std::size_t>(height) > dibSize - bitsOffset)
        return refuse("pixel data beyond the end of the file");

    std::vector<QRgb> palette(colours);
    for (std::size_t i = 0; i < colours; ++i) {
        const std::uint8_t* entry = info + kInfoHeaderSize + 4 * i;  // blue, green, red, reserved
        palette[i] = qRgb(entry[2], entry[1], entry[0]);
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    // A QImage that cannot be allocated is null.
    if (image.isNull())
        return refuse("out of memory");
    const std::uint8_t* bits = info + bitsOffset;
    for (std::int64_t y = 0; y < height; ++y) {
        // Rows run bottom-up unless the height is negative.
        const std::int64_t fileRow = signedHeight > 0 ? height - 1 - y : y;
        decodeRow(bits + static_cast<std::size_t>(fileRow) * stride, static_cast<int>(width),
                  bitCount, palette, reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y))));
    }

    // The file header is dropped so that dib_ starts at the information header, the same base
    // bitsOffset_ counts from.
    file.erase(file.begin(), file.begin() + kFileHeaderSize);
    // Members change only here, after every check and the decoding have passed.
    dib_ = std::move(file);
    palette_ = std::move(palette);
    image_ = std::move(image);
    bitsOffset_ = bitsOffset;
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    bitCount_ = bitCount;
    error_.clear();
    return true;
}

QPoint CBitmapFile::centeredOrigin(int areaWidth, int areaHeight) const {
    // -1 stands for the picture's own size, which gives the origin (0, 0) when both sides are -1.
    if (areaWidth == -1)
        areaWidth = width_;
    if (areaHeight == -1)
        areaHeight = height_;
    // Each side uses integer halves: an area of 101 and a picture of 50 give 50 - 25 = 25. A
    // picture larger than the area gets a negative origin.
    return {areaWidth / 2 - width_ / 2, areaHeight / 2 - height_ / 2};
}

bool CBitmapFile::DrawCentered(QPainter& painter, int areaWidth, int areaHeight) const {
    if (!isLoaded())
        return false;
    painter.drawImage(centeredOrigin(areaWidth, areaHeight), image_);
    return true;
}

}  // namespace brindle

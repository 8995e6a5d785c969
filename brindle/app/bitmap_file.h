#pragma once
// One Windows bitmap file (.bmp) held in memory and drawn centred in an
// area: the main window's start-up picture and the preview control's bitmap.
//
// Load() checks every header field against the file before it takes the
// picture: the "BM" mark, a 40-byte information header, one plane, a bit
// count of 1, 4, 8, 16, 24 or 32, uncompressed pixels, a colour count that
// the bit count can address, and a colour table and pixel rows that lie
// inside the file. A refused file leaves the previous picture as it was.

#include <QImage>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <vector>

class QPainter;

namespace brindle {

class CBitmapFile {
public:
    // TRUE when the file was read; false leaves the object unchanged.
    bool Load(const QString& path);
    // The same for a file's bytes already in memory.
    bool loadFromBytes(std::vector<std::uint8_t> file);

    bool isLoaded() const { return !dib_.empty(); }
    // Why the last Load() failed; empty after a success.
    const QString& errorString() const { return error_; }

    int width() const { return width_; }
    int height() const { return height_; }  // rows, whatever their order in the file
    int bitCount() const { return bitCount_; }
    // Entries of the colour table; 0 for 16 bits and more.
    int colorCount() const { return static_cast<int>(palette_.size()); }
    // The colour table as RGB values.
    const std::vector<QRgb>& palette() const { return palette_; }
    // Offset of the pixel bits from the start of the data behind the 14-byte
    // file header: 40 + 4 x colorCount().
    std::size_t bitsOffset() const { return bitsOffset_; }
    // The data behind the file header: information header, colour table, bits.
    const std::vector<std::uint8_t>& dib() const { return dib_; }
    // The decoded picture.
    const QImage& image() const { return image_; }

    // Top-left corner of the picture centred in a width x height area; -1
    // stands for the picture's own width or height.
    QPoint centeredOrigin(int areaWidth, int areaHeight) const;
    // Draws the picture at its own size centred in the area; false when
    // nothing is loaded.
    bool DrawCentered(QPainter& painter, int areaWidth, int areaHeight) const;

private:
    std::vector<std::uint8_t> dib_;
    std::vector<QRgb> palette_;
    QImage image_;
    std::size_t bitsOffset_ = 0;
    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    QString error_;
};

}  // namespace brindle

#pragma once
// CPreview, the owner-drawn preview control of the settings pages: a font
// sample, a bitmap, a label-sheet layout, a colour swatch or a message.
// The symbology enable pages use it in message mode to draw a red hint.

#include <QAbstractButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

#include "app/bitmap_file.h"

namespace brindle::pages {

enum class PreviewMode : std::int32_t {
    FontSample = 0,
    Bitmap = 1,
    LabelSheet = 2,
    Color = 3,
    Message = 4,
};

// The label-sheet layout drawn in mode 2, in 1/100 inch with y growing
// upwards (label and sheet: left, top, right, bottom).
struct LabelSheetLayout {
    QRect label;  // left, top = y of the upper edge, right, bottom
    QRect sheet;
    QSize corner;
    QPoint margin;
    QSize gap;
    int columns = 0;
    int rows = 0;
    int usedLabels = 0;
};

class CPreview : public QAbstractButton {
    Q_OBJECT

public:
    explicit CPreview(QWidget* parent = nullptr);
    ~CPreview() override;

    // Mode 1 creates the (empty) bitmap object. Returns 1, or 0 when the
    // bitmap object could not be created (the mode is kept all the same).
    int SetMode(std::int32_t mode);
    std::int32_t mode() const { return mode_; }

    // Stores the text ("AaBbCcDd" for an empty one) and repaints at once.
    // Returns the extent measured by the last font-sample drawing.
    QSize SetText(const QString& text);
    const QString& previewText() const { return text_; }

    // The attributes that the modes other than the message draw from.
    void setColors(std::uint32_t color, std::uint32_t back, bool opaque);
    void setRotation(int rotation);
    void setLabelSheetLayout(const LabelSheetLayout& layout);
    CBitmapFile* bitmap() { return bitmap_.get(); }
    void setShowBitmap(bool show) { showBitmap_ = show; }

    // A message's size shows all of its text.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawFontSample(QPainter& painter);
    void drawBitmap(QPainter& painter);
    void drawShapeSample(QPainter& painter);
    void drawColor(QPainter& painter);
    void drawMessage(QPainter& painter);
    QFont logicalFont() const;

    QRect client_;
    std::int32_t mode_ = 0;
    std::uint32_t color_ = 0;  // 0x00BBGGRR
    std::uint32_t back_ = 0xFFFFFF;
    bool opaque_ = false;
    QString text_ = QStringLiteral("AaBbCcDd");
    QPoint center_;
    QSize textSize_{0, 0};
    int rotation_ = 0;
    std::unique_ptr<CBitmapFile> bitmap_;
    bool showBitmap_ = true;
    LabelSheetLayout layout_;
};

}  // namespace brindle::pages

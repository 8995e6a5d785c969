/*
 * Draws one of five previews in a button-derived control, picked by the mode: a rotated font
 * sample, a bitmap or a placeholder word, a scaled label-sheet layout, a colour swatch or a
 * wrapped red message. The setters store their attributes and ask for a repaint. paintEvent resets
 * client_ and center_ on every paint and hands off to one drawing method per mode. drawFontSample
 * moves center_ and records textSize_, which SetText returns. An accessibility factory, installed
 * with the first control, gives screen readers the drawn text as the control's name.
 */
#include "pages/preview.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace brindle::pages {
namespace {

// A message starts this far below the control's top.
constexpr int kMessageTop = 5;

// Reads a 0x00BBGGRR value with red in the low byte: 0x0000FF gives pure red and 0xFF0000 pure
// blue.
QColor colorOf(std::uint32_t value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// a x b / c rounded, as the platform's MulDiv.
int mulDiv(int a, int b, int c) {
    // A zero divisor gives -1, which drawShapeSample's check on the scale treats as nothing to
    // draw.
    if (c == 0)
        return -1;
    // The product is taken in 64 bits so it cannot overflow an int. Half of |c| is added before
    // dividing, so halves round away from zero: mulDiv(7, 1, 2) gives 4 and mulDiv(-7, 1, 2) gives
    // -4.
    const long long p = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const long long q = (p >= 0) == (c > 0) ? (std::llabs(p) + half) / std::llabs(c)
                                            : -((std::llabs(p) + half) / std::llabs(c));
    return static_cast<int>(q);
}

// The control for assistive technology: the text it draws, read as text.
class PreviewAccessible : public QAccessibleWidget {
public:
    explicit PreviewAccessible(CPreview* preview)
        : QAccessibleWidget(preview, QAccessible::StaticText) {}

    // Only the name is replaced, by the stored text; every other text comes from the base
    // interface, whose role was set to StaticText.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<const CPreview*>(widget())->previewText();
        return QAccessibleWidget::text(t);
    }
};

// Answers only for a CPreview whose class name is the one asked about. Returning null lets Qt try
// its other factories or its default interface.
QAccessibleInterface* previewAccessible(const QString& className, QObject* object) {
    auto* preview = qobject_cast<CPreview*>(object);
    if (preview == nullptr || className != QLatin1String(CPreview::staticMetaObject.className()))
        return nullptr;
    return new PreviewAccessible(preview);
}

}  // namespace

// A button only in name: it shows a text and does nothing when pressed, so
// Tab passes it by.
CPreview::CPreview(QWidget* parent) : QAbstractButton(parent) {
    // The static's initialiser runs once, at the first construction, so the factory is installed
    // once however many previews exist; the comma expression only gives the static a value.
    static const bool accessible = (QAccessible::installFactory(previewAccessible), true);
    Q_UNUSED(accessible);
    setText(QStringLiteral("Message"));
    setFocusPolicy(Qt::NoFocus);
}

CPreview::~CPreview() = default;

// Geometry is updated because sizeHint depends on the mode. In bitmap mode each call replaces the
// bitmap object, so whatever was loaded into the earlier one is dropped.
int CPreview::SetMode(std::int32_t mode) {
    mode_ = mode;
    updateGeometry();
    if (mode == static_cast<std::int32_t>(PreviewMode::Bitmap)) {
        bitmap_ = std::make_unique<CBitmapFile>();
        return bitmap_ ? 1 : 0;
    }
    return 1;
}

QSize CPreview::SetText(const QString& text) {
    text_ = text.isEmpty() ? QStringLiteral("AaBbCcDd") : text;
    updateGeometry();
    // repaint paints at once rather than queueing, so in font-sample mode drawFontSample has
    // remeasured textSize_ for the new text before it is returned. A hidden control paints
    // nothing, and the previous extent is returned.
    repaint();
    return textSize_;
}

void CPreview::setColors(std::uint32_t color, std::uint32_t back, bool opaque) {
    color_ = color;
    back_ = back;
    opaque_ = opaque;
    update();
}

void CPreview::setRotation(int rotation) {
    rotation_ = rotation;
    update();
}

void CPreview::setLabelSheetLayout(const LabelSheetLayout& layout) {
    layout_ = layout;
    update();
}

QSize CPreview::sizeHint() const {
    constexpr QSize kSize{260, 60};
    if (mode_ != static_cast<std::int32_t>(PreviewMode::Message))
        return kSize;
    // A message is shown whole, wrapped at the control's width.
    const QRect text = QFontMetrics(logicalFont())
                           .boundingRect(QRect(0, 0, kSize.width(), 10 * kSize.height()),
                                         Qt::AlignHCenter | Qt::TextWordWrap, text_);
    // For example, a text that wraps to three lines of 19 pixels gives 5 + 57 + 2 = 64, so the
    // hint is 260 x 64; a short text keeps the height of 60.
    return {kSize.width(), std::max(kSize.height(), kMessageTop + text.height() + 2)};
}

QSize CPreview::minimumSizeHint() const {
    // A message may not shrink below its full size, so its text is never cut off; the other modes
    // use the button's default minimum.
    return mode_ == static_cast<std::int32_t>(PreviewMode::Message)
               ? sizeHint()
               : QAbstractButton::minimumSizeHint();
}

// Times New Roman, 16 units high, weight 600.
QFont CPreview::logicalFont() const {
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    return font;
}

void CPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto mode = static_cast<PreviewMode>(mode_);
    // Every mode but the message gets a black frame, grey-filled for the bitmap and white
    // otherwise. The rectangle is one pixel smaller so that its right and bottom edges stay inside
    // the control.
    if (mode != PreviewMode::Message) {
        painter.setPen(Qt::black);
        painter.setBrush(mode == PreviewMode::Bitmap ? QColor(0xC0, 0xC0, 0xC0) : Qt::white);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setBrush(Qt::NoBrush);
    }
    // Recomputed on each paint because drawFontSample moves center_ to its text origin.
    client_ = rect();
    center_ = QPoint(client_.left() + client_.width() / 2, client_.top() + client_.height() / 2);
    switch (mode) {
        case PreviewMode::FontSample:
            drawFontSample(painter);
            break;
        case PreviewMode::Bitmap:
            drawBitmap(painter);
            break;
        case PreviewMode::LabelSheet:
            drawShapeSample(painter);
            break;
        case PreviewMode::Color:
            drawColor(painter);
            break;
        case PreviewMode::Message:
            drawMessage(painter);
            break;
    }
}

void CPreview::drawFontSample(QPainter& painter) {
    static constexpr int kAngles[] = {0, 270, 180, 90};
    QFont font = logicalFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    textSize_ = QSize(metrics.horizontalAdvance(text_), metrics.height());
    const int w = textSize_.width();
    const int h = textSize_.height();
    QPoint start = center_;
    // The start corner is placed so that the turned w x h box is centred. With rotation 1 the
    // painter turns 90 degrees clockwise, the box spans -h..0 in x and 0..w in y from the start,
    // and the offset (h/2, -w/2) puts its middle on the centre. Any rotation other than 1-3 uses
    // the unturned offset.
    switch (rotation_) {
        case 1:
            start += QPoint(h / 2, -w / 2);
            break;
        case 2:
            start += QPoint(w / 2, h / 2);
            break;
        case 3:
            start += QPoint(-h / 2, w / 2);
            break;
        default:
            start += QPoint(-w / 2, -h / 2);
            break;
    }
    center_ = start;
    painter.save();
    painter.translate(start);
    // The escapement turns counter-clockwise; Qt's rotation is clockwise.
    if (rotation_ >= 0 && rotation_ <= 3)
        painter.rotate(-kAngles[rotation_]);
    painter.setPen(colorOf(color_));
    // In opaque mode the text's cells are filled with the back colour.
    painter.setBackgroundMode(opaque_ ? Qt::OpaqueMode : Qt::TransparentMode);
    painter.setBackground(colorOf(back_));
    painter.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop, text_);
    painter.restore();
}

void CPreview::drawBitmap(QPainter& painter) {
    if (!bitmap_)
        return;
    if (bitmap_->isLoaded() && showBitmap_) {
        // The image is clamped to 3 pixels less than the control so that it stays inside the
        // frame, and drawImage scales it into that rectangle around center_.
        const int w = std::min(bitmap_->width(), width() - 3);
        const int h = std::min(bitmap_->height(), height() - 3);
        painter.drawImage(QRect(center_.x() - w / 2, center_.y() - h / 2, w, h), bitmap_->image());
        return;
    }
    // Without a loaded image, or when setShowBitmap hid it, the word PREVIEW is centred instead,
    // and its size becomes textSize_.
    const QFontMetrics metrics(painter.font());
    const QString preview = QStringLiteral("PREVIEW");
    textSize_ = QSize(metrics.horizontalAdvance(preview), metrics.height());
    painter.setPen(Qt::black);
    painter.drawText(
        QRect(center_.x() - textSize_.width() / 2, center_.y() - textSize_.height() / 2,
              textSize_.width(), textSize_.height()),
        Qt::AlignCenter, preview);
}

void CPreview::drawShapeSample(QPainter& painter) {
    const LabelSheetLayout& l = layout_;
    // y grows upwards, so a height is top minus bottom.
    const int lw = l.label.right() - l.label.left();
    const int lh = l.label.top() - l.label.bottom();
    const int sw = l.sheet.right() - l.sheet.left();
    const int sh = l.sheet.top() - l.sheet.bottom();
    // The room the grid needs: the margin, one label, then a gap plus a label for each further
    // column. For example, margin 20, labels 100 wide, gap 10 and 3 columns give 20 + 100 + 2 x
    // 110 = 340.
    const int needW = l.margin.x() + lw + std::max(0, l.columns - 1) * (l.gap.width() + lw);
    const int needH = l.margin.y() + lh + std::max(0, l.rows - 1) * (l.gap.height() + lh);
    const int extentW = std::max(needW, sw);
    const int extentH = std::max(needH, sh);
    // Extent x 100 / control size, taking the larger axis so that both fit. An extent of 850 over
    // a width of 260 gives 327, and 1100 over a height of 60 gives 1833, so 1833 is used. A
    // control with no width or height gives -1 here.
    const int scale = std::max(mulDiv(extentW, 100, width()), mulDiv(extentH, 100, height()));
    if (scale <= 0)
        return;
    // The margin: half the difference between the control's size and the extent shrunk by the
    // scale, turned back into logical units. A difference under one uses 3 instead, scaled the
    // same way.
    auto offset = [scale](int extent, int size) {
        int o = std::abs((extent * 100 / scale - size) / 2);
        if (o < 1)
            o = 3;
        return o * scale / 100;
    };
    const int ox = offset(extentW, width());
    const int oy = offset(extentH, height());

    // Logical units of 1/100 inch x scale/100, y upwards, moved by the offsets.
    painter.save();
    // One logical unit spans logicalDpi / scale pixels. The negative y factor makes y grow
    // upwards, and the translation is given in those logical units.
    const double unit = static_cast<double>(logicalDpiX()) / static_cast<double>(scale);
    const double unitY = static_cast<double>(logicalDpiY()) / static_cast<double>(scale);
    painter.scale(unit, -unitY);
    painter.translate(ox, -oy);

    // Width 0 is a cosmetic pen: one pixel whatever the scale.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
    painter.drawRect(
        QRect(QPoint(l.sheet.left(), l.sheet.bottom()), QPoint(l.sheet.right(), l.sheet.top())));
    painter.setBrush(Qt::white);
    // The labels are outlined in red when the grid needs more room than the sheet.
    if (needW > sw || needH > sh)
        painter.setPen(QPen(QColor(0xFF, 0, 0), 0));
    // Draws the first count labels row by row, left to right; each one hangs lh below its top
    // edge.
    auto drawLabels = [&](int count) {
        int drawn = 0;
        for (int row = 0; row < l.rows && drawn < count; ++row) {
            for (int col = 0; col < l.columns && drawn < count; ++col, ++drawn) {
                const int left = l.margin.x() + col * (l.gap.width() + lw);
                const int top = -l.margin.y() - row * (l.gap.height() + lh);
                painter.drawRoundedRect(QRect(left, top - lh, lw, lh), l.corner.width() / 2.0,
                                        l.corner.height() / 2.0);
            }
        }
    };
    // All labels are drawn white first, then the first usedLabels are drawn again in green over
    // them.
    drawLabels(l.rows * l.columns);
    painter.setBrush(QColor(0, 0xFF, 0));
    drawLabels(l.usedLabels);
    painter.restore();
}

void CPreview::drawColor(QPainter& painter) {
    painter.setPen(Qt::black);
    painter.setBrush(colorOf(color_));
    painter.drawRect(client_.adjusted(0, 0, -1, -1));
}

void CPreview::drawMessage(QPainter& painter) {
    painter.setFont(logicalFont());
    painter.setPen(QColor(0xFF, 0, 0));
    // The opaque, window-coloured background paints behind the text. The rectangle starts
    // kMessageTop down, as sizeHint assumes.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(palette().window());
    const QRect area = client_.adjusted(0, kMessageTop, 0, 0);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text_);
}

}  // namespace brindle::pages

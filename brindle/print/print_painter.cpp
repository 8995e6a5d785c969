/*
 * Turns laid-out page elements into QPainter calls. paintPrintPage() walks each page element. Text
 * goes through drawText(), which converts the Windows-1252 bytes and moves from the box top to the
 * baseline. Each barcode is encoded and split into bars by the Code 39 functions before its text
 * is drawn the same way. printFont() sizes every font from the dpi, so the dpi passed in must be
 * the one the layout was made for.
 */
#include "print/print_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QString>

#include "print/code39.h"
#include "print/print_units.h"
#include "res/cp1252.h"

namespace brindle {
namespace {

QString toQString(const std::string& bytes) {
    const std::u16string utf16 = cp1252ToUtf16(bytes);
    return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<int>(utf16.size()));
}

void drawText(QPainter& painter, int x, int y, const std::string& text, const FontSpec& style,
              int dpi) {
    if (text.empty()) {
        return;
    }
    painter.setFont(printFont(style, dpi));
    // The element gives the top of the text box; QPainter draws on the baseline.
    const qreal ascent = painter.fontMetrics().ascent();
    painter.drawText(QPointF(x, y + ascent), toQString(text));
}

void drawBarcode(QPainter& painter, const BarcodeElement& barcode, int dpi) {
    const auto encoded = code39Encode(barcode.data);
    // A data byte above 127 has no Code 39 form, and then nothing of the barcode is drawn, not
    // even its text.
    if (!encoded) {
        return;
    }
    const auto bars = code39Bars(*encoded, barcode.x, barcode.narrow);
    if (!bars) {
        return;
    }
    for (const Code39Bar& bar : bars->bars) {
        painter.fillRect(QRect(bar.x, barcode.y, bar.width, barcode.height), Qt::black);
    }
    drawText(painter, barcode.textX, barcode.textY, barcode.text, barcode.font, dpi);
}

}  // namespace

QFont printFont(const FontSpec& style, int dpi) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setWeight(style.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setUnderline(style.underline);
    if (style.heightPu <= 0) {
        // The default is ten points at dpi pixels per inch, rounded to the nearest pixel: at 600
        // dpi, (6000 + 36) / 72 = 83.
        font.setPixelSize(std::max(1, (10 * dpi + 36) / 72));
        return font;
    }
    // The height is the cell height; find the em size that gives it.
    const int cell = std::max(1, printUnits(style.heightPu, dpi));
    constexpr int kProbe = 1000;
    font.setPixelSize(kProbe);
    const QFontMetricsF probe(font);
    // The ratio of cell height to em size is measured at a 1000-pixel em. For example, a ratio of
    // 1.15 and a 230-pixel cell give a 200-pixel em. A ratio that is not positive is taken as 1,
    // so the em equals the cell.
    const qreal ratio = (probe.ascent() + probe.descent()) / kProbe;
    font.setPixelSize(std::max(1, qRound(cell / (ratio > 0 ? ratio : 1.0))));
    return font;
}

void paintPrintPage(QPainter& painter, const PrintPage& page, int dpi) {
    painter.save();
    painter.setPen(Qt::black);
    for (const PrintElement& element : page.elements) {
        if (const auto* text = std::get_if<TextElement>(&element)) {
            drawText(painter, text->x, text->y, text->text, text->font, dpi);
        } else if (const auto* barcode = std::get_if<BarcodeElement>(&element)) {
            drawBarcode(painter, *barcode, dpi);
        } else if (const auto* rect = std::get_if<RectElement>(&element)) {
            painter.fillRect(QRect(rect->x, rect->y, rect->width, rect->height), Qt::black);
        }
    }
    painter.restore();
}

}  // namespace brindle

#pragma once
// Draws laid-out pages with QPainter on any paint device (a printer, a print
// preview, a PDF writer or an image) whose resolution the layout was made for.

#include <QFont>

#include "print/print_layout.h"

class QPainter;

namespace brindle {

// The font of a FontSpec at a device resolution: "Times New Roman" (a
// metric-compatible serif through fontconfig), sized so that its ascent plus
// descent is the style's height; height 0 is the default of 10 points.
QFont printFont(const FontSpec& style, int dpi);

// Draws every element of one page. Text boxes have their top-left corner at
// the element's position; bars are filled black rectangles.
void paintPrintPage(QPainter& painter, const PrintPage& page, int dpi);

}  // namespace brindle

#pragma once
// Icons drawn by the program itself, for the size and device pixel ratio
// they are shown at.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QSize>
#include <functional>

class QPainter;

namespace fennick {

// Draws a square picture `pixels` device pixels wide.
using IconDrawing = std::function<QImage(int pixels)>;

// A square picture `pixels` device pixels wide, transparent where `paint`
// does not draw: `paint` draws, antialiased, in a box `box` units wide.
QImage drawInBox(int box, int pixels, const std::function<void(QPainter&)>& paint);

// An icon that `draw`s its picture when first shown at a size, not when
// made: QIcon::pixmap(size, ratio) is a drawing at size x ratio device
// pixels, not an enlargement of a smaller one, and the other modes (a
// disabled button's) are made from it as for any icon. `sizes` are the
// sizes it calls its own (QIcon::availableSizes: those a window's icon is
// handed to the desktop at), in logical pixels.
QIcon drawnIcon(IconDrawing draw, QList<QSize> sizes);

}  // namespace fennick

#pragma once
// Where the Imaging window puts a new picture and its scroll bars: a
// picture is shown pixel for pixel in the display rectangle; along an axis
// on which it fits it is centred and that axis's bar is hidden, along one
// on which it does not the bar scrolls over the part that is left over.
// The bars sit beside and below the display rectangle, never over it.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace brindle {

struct PictureLayout {
    QPoint draw;        // where the picture's top-left corner is painted
    QRect verticalBar;  // in the window's coordinates
    QRect horizontalBar;
    bool verticalShown = false;
    bool horizontalShown = false;
    int horizontalMaximum = 0;  // picture extent minus display extent (may be negative)
    int verticalMaximum = 0;
};

inline constexpr int kScrollBarThickness = 18;

PictureLayout layoutPicture(QSize picture, QRect display);

}  // namespace brindle

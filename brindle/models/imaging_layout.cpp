#include "models/imaging_layout.h"

namespace brindle {

PictureLayout layoutPicture(QSize picture, QRect display) {
    const int left = display.left();
    const int top = display.top();
    const int width = display.width();
    const int height = display.height();
    PictureLayout out;
    out.draw = {left, top};
    out.verticalBar = {left + width, top, kScrollBarThickness, height};
    out.horizontalBar = {left, top + height, width, kScrollBarThickness};

    // The bars keep their places beside and below the display rectangle
    // whatever the picture: moved next to a centred picture they would lie
    // over the display and hide part of a picture that is larger along the
    // other axis.
    out.horizontalMaximum = picture.width() - width;
    out.horizontalShown = picture.width() > width;
    if (!out.horizontalShown)
        out.draw.setX(left + (width - picture.width()) / 2);
    out.verticalMaximum = picture.height() - height;
    out.verticalShown = picture.height() > height;
    if (!out.verticalShown)
        out.draw.setY(top + (height - picture.height()) / 2);
    return out;
}

}  // namespace brindle

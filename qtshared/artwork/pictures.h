#pragma once
// The pictures drawn at build time (see draw_pictures.cpp), kept in the
// program as Qt resources.

#include <QImage>
#include <QPixmap>
#include <QString>

namespace fennick {

// The resource path of picture `name`, such as "pc-scanner.png"; with a
// `ratio` of 2, of its drawing for that device pixel ratio
// ("pc-scanner@2x.png").
QString picturePath(const QString& name, int ratio = 1);
// The picture itself for device pixel ratio `ratio`: above 1, the drawing
// for 2, brought to the ratio's size (no enlarged picture beside sharp
// text); the pixmap's ratio set, so that it takes the room of the picture
// at ratio 1. A null pixmap for a name the program does not hold.
QPixmap picture(const QString& name, qreal ratio);
// The picture for the application's device pixel ratio.
QPixmap picture(const QString& name);

// The image with 8-bit pixels: its 256 most frequent colours make the
// colour table and every pixel takes the nearest of them. A flat drawing or
// a screenshot keeps all its real colours; only shades of smoothed edges
// move. Keeps files small.
QImage withColourTable(const QImage& image);

}  // namespace fennick

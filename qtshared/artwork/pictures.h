#pragma once
// The pictures drawn at build time (see draw_pictures.cpp), kept in the
// program as Qt resources.

#include <QImage>
#include <QPixmap>
#include <QString>

namespace fennick {

// The resource path of picture `name`, such as "pc-scanner.png".
QString picturePath(const QString& name);
// The picture itself; a null pixmap for a name the program does not hold.
QPixmap picture(const QString& name);

// The image with 8-bit pixels: its 256 most frequent colours make the
// colour table and every pixel takes the nearest of them. A flat drawing or
// a screenshot keeps all its real colours; only shades of smoothed edges
// move. Keeps files small.
QImage withColourTable(const QImage& image);

}  // namespace fennick

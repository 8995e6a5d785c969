#pragma once
// The programs' pictures, drawn (at build time, by draw_pictures) for a
// device pixel ratio.

#include <QImage>
#include <QString>

namespace fennick {

// Picture `name` (such as "pc-scanner.png") drawn for device pixel ratio
// `ratio`: its logical size times `ratio` pixels each way, the image's
// ratio set. A null image for a name that is not known. The start-up
// picture "scan.bmp" is drawn at one size whatever the ratio.
QImage drawPicture(const QString& name, qreal ratio);

}  // namespace fennick

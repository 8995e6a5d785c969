// Draws the programs' pictures: the start-up picture of Brindle's main
// window, the scanner of each model family for the New dialog, the two
// link pictures of the firmware dialog and Pelloran's logo. All are our own
// flat drawings in the colours of the programs' icons.
//
// Usage: draw_pictures FILE...
// What a file shows is decided by its name (see drawings.cpp); a name that
// is not known is an error. NAME@2x.png is NAME.png drawn for a device pixel
// ratio of 2, twice as many pixels each way. PNG files keep their
// transparency; a .bmp is written with an 8-bit colour table (small, and a
// form the main window reads).

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstdio>

#include "drawings.h"
#include "pictures.h"

namespace {

bool write(const QImage& image, const QString& path) {
    if (path.endsWith(QLatin1String(".bmp")))
        return fennick::withColourTable(image).save(path, "BMP");
    return image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG", 9);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList files = QGuiApplication::arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: draw_pictures FILE...\n");
        return 2;
    }
    for (const QString& file : files) {
        const QFileInfo info(file);
        QString name = info.fileName();
        qreal ratio = 1.0;
        if (info.completeBaseName().endsWith(QLatin1String("@2x"))) {
            name = info.completeBaseName().chopped(3) + QLatin1Char('.') + info.suffix();
            ratio = 2.0;
        }
        const QImage image = fennick::drawPicture(name, ratio);
        if (image.isNull()) {
            std::fprintf(stderr, "draw_pictures: no picture is called %s\n",
                         qPrintable(info.fileName()));
            return 1;
        }
        if (!write(image, file)) {
            std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

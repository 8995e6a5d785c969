/*
 * Draws the toolbar and application pictograms with QPainter in a box of kSize units. pictogram()
 * maps a command id to a painting function, and several commands share or combine the shape
 * helpers. drawPictogram() renders a function at a given pixel size after setting the ink pen.
 * drawn() wraps the function in an icon. The public functions return a null icon or image for
 * every id that pictogram() does not list. Each helper sets its own brush before it fills
 * anything. arrow() and scanner() put the ink pen back after changing it, so a shape drawn after
 * them still gets the default outline.
 */
#include "res/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "drawn_icon.h"
#include "res/ids.h"

namespace brindle::res {
namespace {

// Side of the drawing box in units; every coordinate used by the painters below lies inside
// 0..kSize.
constexpr int kSize = 24;
const QColor kInk(40, 40, 48);
const QColor kPaper(250, 250, 250);
const QColor kBlue(40, 100, 190);
const QColor kGreen(30, 140, 70);
const QColor kYellow(235, 190, 60);

using Painter = std::function<void(QPainter&)>;

// The pictogram, drawn in a box of kSize units, at `pixels` device pixels.
QImage drawPictogram(const Painter& paint, int pixels) {
    // The ink pen is set before each call, so every pictogram starts from the same 1.2-unit
    // outline; the brush is left for each painter to choose.
    return fennick::drawInBox(kSize, pixels, [&paint](QPainter& p) {
        p.setPen(QPen(kInk, 1.2));
        paint(p);
    });
}

// The icon's pictogram is drawn the first time it is shown, not when the
// program starts (the menus' icons when a menu first opens, the toolbar's
// when it is first painted), and for the size and ratio it is shown at. It
// calls 24 and 48 pixels its own.
QIcon drawn(Painter paint) {
    // The painting function is moved into the lambda, so the icon owns it for as long as it may be
    // asked to draw another size.
    return fennick::drawnIcon(
        [paint = std::move(paint)](int pixels) { return drawPictogram(paint, pixels); },
        {QSize(kSize, kSize), QSize(2 * kSize, 2 * kSize)});
}

void page(QPainter& p) {
    QPainterPath path;
    path.moveTo(5, 2.5);
    path.lineTo(14, 2.5);
    path.lineTo(19, 7.5);
    path.lineTo(19, 21.5);
    path.lineTo(5, 21.5);
    path.closeSubpath();
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(14, 2.5), QPointF(14, 7.5));
    p.drawLine(QPointF(14, 7.5), QPointF(19, 7.5));
}

void folder(QPainter& p) {
    p.setBrush(kYellow);
    QPainterPath path;
    path.moveTo(2.5, 6.5);
    path.lineTo(9, 6.5);
    path.lineTo(11, 8.5);
    path.lineTo(21.5, 8.5);
    path.lineTo(21.5, 19.5);
    path.lineTo(2.5, 19.5);
    path.closeSubpath();
    p.drawPath(path);
}

void disk(QPainter& p) {
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(7.5, 3.5, 9, 6));
    p.drawRect(QRectF(6.5, 13.5, 11, 7));
}

void connector(QPainter& p) {
    QPainterPath shell;
    shell.moveTo(2.5, 7.5);
    shell.lineTo(21.5, 7.5);
    shell.lineTo(19, 16.5);
    shell.lineTo(5, 16.5);
    shell.closeSubpath();
    p.setBrush(QColor(190, 190, 200));
    p.drawPath(shell);
    p.setBrush(kInk);
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(6 + 3 * i, 10.5), 0.9, 0.9);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(7.5 + 3 * i, 13.5), 0.9, 0.9);
}

// Draws a thick round-capped shaft, then a filled triangular head along the unit direction d, with
// n as its normal. For example, from (12,2) to (12,10) the length is 8, d=(0,1) and n=(-1,0): the
// tip is at (12,12.5) and the base corners are at (8.5,7) and (15.5,7), covering the shaft's end.
// `from` and `to` must differ, or the length divides by zero. The head is filled with no pen, so
// no outline thickens it.
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
    p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    QPolygonF head;
    head << to + d * 2.5 << to - d * 3 + n * 3.5 << to - d * 3 - n * 3.5;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
    p.setPen(QPen(kInk, 1.2));
}

// A handheld scanner seen from the side.
void scanner(QPainter& p) {
    QPainterPath body;
    body.moveTo(3.5, 5.5);
    body.lineTo(17.5, 3.5);
    body.lineTo(19.5, 9.5);
    body.lineTo(12.5, 11.5);
    body.lineTo(13.5, 20.5);
    body.lineTo(9.5, 20.5);
    body.lineTo(8.5, 11.5);
    body.lineTo(4.5, 11);
    body.closeSubpath();
    p.setBrush(QColor(90, 90, 100));
    p.drawPath(body);
    // A short red stroke at the scanner's front gets its own pen. The next line restores the ink
    // pen for whatever follows, such as the arrows in the export and import pictograms.
    p.setPen(QPen(QColor(220, 40, 40), 1.4));
    p.drawLine(QPointF(19.5, 6.5), QPointF(22.5, 5.5));
    p.setPen(QPen(kInk, 1.2));
}

// Changes the painter's font for the rest of the pictogram and centres `text` in `box` with
// whatever pen the caller set.
void letter(QPainter& p, QRectF box, const QString& text) {
    QFont font = p.font();
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
}

// A dark tray with a green arrow pointing down into it and the command's letter on the tray. The
// pen is switched to paper so the letter shows light on the tray, and it is not set back.
void download(QPainter& p, const QString& mark) {
    p.setBrush(QColor(90, 90, 100));
    p.drawRoundedRect(QRectF(3.5, 14.5, 17, 6), 1, 1);
    arrow(p, QPointF(12, 2), QPointF(12, 10), kGreen);
    p.setPen(QPen(kPaper));
    letter(p, QRectF(3.5, 14.5, 17, 6), mark);
}

// Even entries of `widths` are bars and odd entries are gaps, and each step adds a 0.9 spacing.
// Starting at x=3, the first bar spans 3..4.5, the next starts at 7.1, and the last (entry 8)
// spans 20.8..22.3, still inside the box.
void barcode(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    const double widths[] = {1.5, 0.8, 2.2, 0.8, 1.5, 0.8, 0.8, 2.2, 1.5, 0.8};
    double x = 3;
    for (int i = 0; i < 10; ++i) {
        if (i % 2 == 0)
            p.drawRect(QRectF(x, 5, widths[i], 14));
        x += widths[i] + 0.9;
    }
}

// The 2D code's squares lie on whole device pixels, each as wide as the
// next: squares at fractional places would leave light seams between them.
void matrix(QPainter& p) {
    const char* rows[] = {"1111111", "1001011", "1011101", "1100101",
                          "1010011", "1101001", "1111111"};
    // Reads the world transform's horizontal scale as units-to-device-pixels. The module is 2.2
    // units rounded to whole pixels, and never less than 1. At scale 1 the module is 2 pixels, the
    // centre 12.2 rounds to 12, and the origin becomes 12-14/2=5, so the squares cover pixels
    // 5..19. At scale 2 the module is round(4.4)=4 pixels.
    const QTransform toDevice = p.worldTransform();
    const int module = std::max(1, qRound(2.2 * toDevice.m11()));
    const QPoint centre = toDevice.map(QPointF(12.2, 12.2)).toPoint();
    const QPoint origin = centre - QPoint(7 * module, 7 * module) / 2;
    // The squares are drawn in plain device coordinates with antialiasing off so their edges stay
    // sharp; restore() brings back the transform, hint, pen and brush for anything drawn later.
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            if (rows[y][x] == '1')
                p.drawRect(QRect(origin + QPoint(x * module, y * module), QSize(module, module)));
    p.restore();
}

void printer(QPainter& p) {
    p.setBrush(kPaper);
    p.drawRect(QRectF(7.5, 3.5, 9, 7));
    p.setBrush(QColor(150, 150, 160));
    p.drawRoundedRect(QRectF(3.5, 9.5, 17, 8), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(7.5, 14.5, 9, 6));
}

// The pictogram of a toolbar command; none for a command without one.
Painter pictogram(int commandId) {
    // Several ids share a picture; for example, the menu and toolbar-only download commands both
    // get the tray with the same letter.
    switch (commandId) {
        case cmd::kFileNew:
            return Painter(page);
        case cmd::kFileOpen:
            return Painter(folder);
        case cmd::kFileSave:
            return Painter(disk);
        case cmd::kHostRs232Setup:
            return Painter(connector);
        case cmd::kExportConfig:
            return Painter([](QPainter& p) {
                scanner(p);
                arrow(p, QPointF(2, 18), QPointF(8, 18), kGreen);
            });
        case cmd::kImportConfig:
            return Painter([](QPainter& p) {
                scanner(p);
                arrow(p, QPointF(8, 18), QPointF(2, 18), kBlue);
            });
        case cmd::kDownloadAllScanner:
        case cmd::kToolbarDownloadScanner:
        case cmd::kToolbarDownloadAllScanner:
            return Painter([](QPainter& p) { download(p, QStringLiteral("S")); });
        case cmd::kDownloadAllCradle:
        case cmd::kToolbarDownloadAllCradle:
            return Painter([](QPainter& p) { download(p, QStringLiteral("C")); });
        case cmd::kDownloadPackage:
        case cmd::kToolbarDownloadPackage:
            return Painter([](QPainter& p) { download(p, QStringLiteral("P")); });
        case cmd::kScannerSetup:
            return Painter(scanner);
        case cmd::kLinearBarcodesSetup:
            return Painter(barcode);
        case cmd::kBarcode2DSetup:
            return Painter(matrix);
        case cmd::kPrintSelected:
            return Painter(printer);
        default:
            // An empty function, which commandIcon() and commandIconPicture() test to return a
            // null icon or image.
            return {};
    }
}

// A light rounded tile with the barcode bars drawn over it.
void application(QPainter& p) {
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 3, 3);
    barcode(p);
}

}  // namespace

QIcon commandIcon(int commandId) {
    Painter paint = pictogram(commandId);
    return paint ? drawn(std::move(paint)) : QIcon();
}

QImage commandIconPicture(int commandId, int pixels) {
    const Painter paint = pictogram(commandId);
    return paint ? drawPictogram(paint, pixels) : QImage();
}

QIcon applicationIcon() {
    return drawn(application);
}

QImage applicationIconPicture(int pixels) {
    return drawPictogram(application, pixels);
}

}  // namespace brindle::res

// The programs' pictures: the start-up picture of Brindle's main window,
// the scanner of each model family for the New dialog, the two link
// pictures of the firmware dialog and Pelloran's logo. All are our own flat
// drawings in the colours of the programs' icons.

#include "drawings.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <functional>
#include <map>

namespace fennick {

namespace {

// The programs' icon colours.
const QColor kInk(40, 40, 48);
const QColor kPaper(250, 250, 250);
const QColor kBlue(40, 100, 190);
const QColor kGreen(30, 140, 70);
const QColor kYellow(235, 190, 60);
const QColor kSteel(120, 124, 136);
const QColor kGlass(150, 190, 235);

enum class Shape { Gun, Slim, Stand, Engine };
enum class Code { Linear, TwoD };

// One scanner family: its shape, the kind of code it reads, its body colour
// and whether it stands in a cradle.
struct Family {
    Shape shape;
    Code code;
    QColor body;
    bool cradle;
};

QPen outline(double width = 2.0) {
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A barcode of `bars` in the rectangle: widths from a fixed pattern.
void drawLinearCode(QPainter& p, const QRectF& r) {
    static const int widths[] = {2, 1, 1, 3, 1, 2, 1, 1, 2, 3, 1, 1, 2, 1, 3, 1, 2};
    int units = 0;
    for (int i = 0; i < static_cast<int>(std::size(widths)); ++i)
        units += widths[i];
    const double unit = r.width() / units;
    double x = r.left();
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawRect(r.adjusted(-3, -3, 3, 3));
    p.setBrush(kInk);
    for (int i = 0; i < static_cast<int>(std::size(widths)); ++i) {
        if (i % 2 == 0)
            p.drawRect(QRectF(x, r.top(), widths[i] * unit, r.height()));
        x += widths[i] * unit;
    }
}

// A square two-dimensional symbol in the middle of `r`: three corner marks
// and a fixed scatter of modules (an ornament, it encodes nothing). Every
// edge lies on a grid of two logical pixels, so that the squares fill whole
// device pixels at ratios 1, 1.5 and 2, also in the picture for 1.5 that is
// scaled down from the one for 2: squares at fractional places, smoothed,
// leave light seams between them. Returns where the symbol lies.
QRectF drawMatrixCode(QPainter& p, const QRectF& r) {
    constexpr int n = 11;
    const auto onGrid = [](double v) { return 2 * qRound(v / 2); };
    const int m = std::max(2, 2 * int(r.width() / n / 2));
    const QPoint origin(onGrid(r.center().x() - n * m / 2.0), onGrid(r.center().y() - n * m / 2.0));
    const QRect symbol(origin, QSize(n * m, n * m));
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawRect(QRectF(symbol).adjusted(-3, -3, 3, 3));
    const auto square = [&](int col, int row, int inset, int side, const QColor& colour) {
        p.setBrush(colour);
        p.drawRect(QRect(origin + QPoint(col * m + inset, row * m + inset), QSize(side, side)));
    };
    // A mark: three modules of ink, a ring of paper, a module of ink.
    const int ring = onGrid(0.6 * m);
    const auto finder = [&](int col, int row) {
        square(col, row, 0, 3 * m, kInk);
        square(col, row, ring, 3 * m - 2 * ring, kPaper);
        square(col, row, m, m, kInk);
    };
    finder(0, 0);
    finder(n - 3, 0);
    finder(0, n - 3);
    unsigned bits = 0x9E3779B9u;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            const bool corner =
                (row < 4 && col < 4) || (row < 4 && col >= n - 4) || (row >= n - 4 && col < 4);
            bits = bits * 1103515245u + 12345u;
            if (!corner && (bits >> 16) % 2)
                square(col, row, 0, m, kInk);
        }
    return symbol;
}

// The light the scanner throws from `from` onto the code in `target`.
void drawBeam(QPainter& p, QPointF from, const QRectF& target, Code code) {
    QColor light = kGreen;
    light.setAlpha(70);
    QPainterPath fan;
    fan.moveTo(from);
    fan.lineTo(target.right() + 4, target.top() - 2);
    fan.lineTo(target.right() + 4, target.bottom() + 2);
    fan.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(light);
    p.drawPath(fan);
    if (code == Code::Linear) {
        p.setPen(QPen(kGreen, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(target.left() - 4, target.center().y()),
                   QPointF(target.right() + 4, target.center().y()));
    } else {
        p.setPen(QPen(kGreen, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(target.adjusted(-5, -5, 5, 5));
    }
}

// The cradle: a low base with a slot and a lamp, under the device's foot.
void drawCradle(QPainter& p, const QRectF& base) {
    QPainterPath shell;
    shell.moveTo(base.left() + 10, base.top());
    shell.lineTo(base.right() - 10, base.top());
    shell.quadTo(base.right(), base.top(), base.right(), base.top() + 10);
    shell.lineTo(base.right(), base.bottom());
    shell.lineTo(base.left(), base.bottom());
    shell.lineTo(base.left(), base.top() + 10);
    shell.quadTo(base.left(), base.top(), base.left() + 10, base.top());
    p.setPen(outline());
    p.setBrush(kSteel);
    p.drawPath(shell);
    p.setBrush(kInk);
    p.drawRoundedRect(
        QRectF(base.center().x() - base.width() * 0.22, base.top() - 3, base.width() * 0.44, 7), 3,
        3);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(base.left() + 12, base.center().y() + 3), 3, 3);
}

// The device in a 100 x 100 box whose window faces left at (0, 30).
// Returns where its light leaves it, in the box's units.
QPointF drawDevice(QPainter& p, const Family& f) {
    p.setPen(outline(2.0));
    switch (f.shape) {
        case Shape::Gun: {
            QPainterPath handle;
            handle.moveTo(48, 40);
            handle.lineTo(72, 40);
            handle.lineTo(86, 92);
            handle.quadTo(86, 98, 78, 98);
            handle.lineTo(68, 98);
            handle.quadTo(62, 98, 60, 92);
            handle.closeSubpath();
            p.setBrush(f.body);
            p.drawPath(handle);
            p.setBrush(kYellow);
            p.drawRoundedRect(QRectF(42, 44, 8, 16), 3, 3);
            p.setBrush(f.body);
            p.drawRoundedRect(QRectF(4, 16, 86, 30), 10, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 60));
            p.drawRoundedRect(QRectF(14, 20, 60, 6), 3, 3);
            p.setPen(outline(1.6));
            p.setBrush(kGlass);
            p.drawRoundedRect(QRectF(2, 19, 9, 24), 3, 3);
            return {2, 31};
        }
        case Shape::Slim: {
            QTransform tilt;
            tilt.translate(50, 50);
            tilt.rotate(-18);
            tilt.translate(-50, -50);
            p.save();
            p.setTransform(tilt, true);
            p.setBrush(f.body);
            p.drawRoundedRect(QRectF(6, 38, 90, 22), 11, 11);
            p.setBrush(kYellow);
            p.drawEllipse(QPointF(52, 49), 4.5, 4.5);
            p.setPen(outline(1.6));
            p.setBrush(kGlass);
            p.drawRoundedRect(QRectF(4, 41, 9, 16), 3, 3);
            p.restore();
            return tilt.map(QPointF(4, 49));
        }
        case Shape::Stand: {
            p.setBrush(kSteel);
            p.drawRoundedRect(QRectF(30, 88, 60, 10), 4, 4);
            p.setBrush(f.body);
            p.drawRect(QRectF(54, 56, 12, 34));
            p.drawRoundedRect(QRectF(26, 12, 66, 48), 12, 12);
            p.setPen(outline(1.6));
            p.setBrush(kGlass);
            p.drawRoundedRect(QRectF(22, 20, 12, 32), 4, 4);
            p.setPen(Qt::NoPen);
            p.setBrush(kYellow);
            p.drawEllipse(QPointF(78, 24), 4, 4);
            return {22, 36};
        }
        case Shape::Engine: {
            p.setBrush(kGreen);
            p.drawRoundedRect(QRectF(14, 56, 82, 30), 3, 3);
            p.setPen(Qt::NoPen);
            p.setBrush(kYellow);
            for (int i = 0; i < 7; ++i)
                p.drawRect(QRectF(60 + i * 5, 80, 3, 6));
            p.setPen(outline(2.0));
            p.setBrush(f.body);
            p.drawRoundedRect(QRectF(10, 24, 56, 34), 5, 5);
            p.setPen(outline(1.6));
            p.setBrush(kGlass);
            p.drawRoundedRect(QRectF(6, 30, 10, 22), 3, 3);
            p.setBrush(kInk);
            p.drawEllipse(QPointF(11, 41), 3, 3);
            return {6, 41};
        }
    }
    return {0, 30};
}

// A transparent picture of `size` logical pixels for device pixel ratio
// `ratio`: a painter on it draws in logical pixels, each `ratio` pixels of
// the image wide.
QImage transparentPicture(QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// A scanner family's picture: the code on the left, the device on the right
// (in its cradle when it has one), the light between them.
QImage familyPicture(const Family& f, QSize size, qreal ratio) {
    QImage image = transparentPicture(size, ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = size.height();
    const double w = size.width();
    const double unit = h * 0.72 / 100.0;  // device box scale
    const QPointF origin(w - 100 * unit - w * 0.04, f.cradle ? h * 0.04 : h * 0.14);
    if (f.cradle)
        drawCradle(p, QRectF(origin.x() + 40 * unit, origin.y() + 90 * unit, 58 * unit, 18 * unit));

    QTransform box;
    box.translate(origin.x(), origin.y());
    box.scale(unit, unit);
    p.save();
    p.setTransform(box);
    const QPointF window = box.map(drawDevice(p, f));
    p.restore();

    const double side = h * 0.30;
    QRectF target = f.code == Code::Linear
                        ? QRectF(w * 0.05, window.y() - side * 0.45, side * 1.3, side * 0.9)
                        : QRectF(w * 0.07, window.y() - side / 2, side, side);
    if (f.code == Code::Linear)
        drawLinearCode(p, target);
    else
        target = drawMatrixCode(p, target);
    drawBeam(p, window, target, f.code);
    return image;
}

// A desktop computer: monitor with a stand, the screen showing a few lines.
// Returns where its cable leaves it.
QPointF drawComputer(QPainter& p, const QRectF& r) {
    p.setPen(outline());
    p.setBrush(kSteel);
    p.drawRect(QRectF(r.center().x() - r.width() * 0.08, r.bottom() - r.height() * 0.22,
                      r.width() * 0.16, r.height() * 0.16));
    p.drawRoundedRect(QRectF(r.center().x() - r.width() * 0.3, r.bottom() - r.height() * 0.08,
                             r.width() * 0.6, r.height() * 0.08),
                      3, 3);
    const QRectF monitor(r.left(), r.top(), r.width(), r.height() * 0.72);
    p.setBrush(kInk);
    p.drawRoundedRect(monitor, 5, 5);
    const QRectF screen = monitor.adjusted(6, 6, -6, -6);
    p.setBrush(kBlue);
    p.drawRect(screen);
    p.setPen(QPen(kPaper, 2.0, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        const double y = screen.top() + screen.height() * (0.22 + 0.18 * i);
        p.drawLine(QPointF(screen.left() + 8, y),
                   QPointF(screen.left() + screen.width() * (i % 2 ? 0.55 : 0.8), y));
    }
    return {r.right(), r.top() + r.height() * 0.62};
}

void drawCable(QPainter& p, QPointF from, QPointF to) {
    QPainterPath cable;
    cable.moveTo(from);
    const double dx = (to.x() - from.x()) / 2;
    cable.cubicTo(from + QPointF(dx, 0), to - QPointF(dx, 0), to);
    p.setPen(QPen(kInk, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
}

// The firmware dialog's link picture: a computer and a scanner, the scanner
// alone or in its cradle, with the cable between them.
QImage linkPicture(bool cradle, QSize size, qreal ratio) {
    QImage image = transparentPicture(size, ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = size.height();
    const double w = size.width();
    const QPointF port = drawComputer(p, QRectF(w * 0.05, h * 0.1, h * 1.0, h * 0.82));

    // The scanner faces right, away from the computer: mirror its box.
    const double unit = h * 0.66 / 100.0;
    const QPointF origin(w * 0.62, h * 0.06);
    const Family gun{Shape::Gun, Code::Linear, kBlue, cradle};
    QPointF plug;
    if (cradle) {
        const QRectF base(origin.x() + 4 * unit, origin.y() + 90 * unit, 58 * unit, 18 * unit);
        drawCradle(p, base);
        plug = QPointF(base.left(), base.center().y() + 2);
    }
    QTransform box;
    box.translate(origin.x() + 100 * unit, origin.y());
    box.scale(-unit, unit);
    p.save();
    p.setTransform(box);
    drawDevice(p, gun);
    p.restore();
    if (!cradle)
        plug = box.map(QPointF(80, 97));
    drawCable(p, port, plug);
    return image;
}

QFont titleFont(int pixels, bool bold) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Brindle's start-up picture: the program's name beside a scanner reading a
// code, on the dark ink of the icons.
QImage startupPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kInk);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double w = size.width();
    const double h = size.height();
    p.setPen(QPen(kBlue, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6, 6, w - 12, h - 12), 14, 14);

    const QImage scanner = familyPicture({Shape::Gun, Code::Linear, kBlue, false},
                                         QSize(int(w * 0.62), int(h * 0.64)), 1.0);
    p.drawImage(QPointF(w * 0.35, h * 0.31), scanner);

    p.setPen(kPaper);
    p.setFont(titleFont(int(h * 0.2), true));
    p.drawText(QRectF(w * 0.07, h * 0.08, w * 0.86, h * 0.26), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Fennick"));
    p.setPen(kGlass);
    p.setFont(titleFont(int(h * 0.065), false));
    p.drawText(QRectF(w * 0.075, h * 0.33, w * 0.5, h * 0.1), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Scanner configuration"));
    p.setPen(QPen(kYellow, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(w * 0.08, h * 0.47), QPointF(w * 0.26, h * 0.47));
    return image;
}

// Pelloran's logo: a scanner whose data becomes keystrokes, and the name.
QImage pelloranLogo(QSize size, qreal ratio) {
    QImage image = transparentPicture(size, ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double h = size.height();
    const double w = size.width();

    // The scanner, facing right.
    const double unit = h * 0.8 / 100.0;
    QTransform box;
    box.translate(h * 0.08 + 100 * unit, h * 0.1);
    box.scale(-unit, unit);
    p.save();
    p.setTransform(box);
    drawDevice(p, {Shape::Gun, Code::Linear, kBlue, false});
    p.restore();

    // An arrow to a key.
    const double keyLeft = h * 1.28;
    p.setPen(QPen(kGreen, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double y = h * 0.42;
    p.drawLine(QPointF(h * 0.92, y), QPointF(keyLeft - 6, y));
    p.drawLine(QPointF(keyLeft - 12, y - 6), QPointF(keyLeft - 6, y));
    p.drawLine(QPointF(keyLeft - 12, y + 6), QPointF(keyLeft - 6, y));
    p.setPen(outline());
    p.setBrush(kPaper);
    const QRectF key(keyLeft, y - h * 0.2, h * 0.4, h * 0.4);
    p.drawRoundedRect(key, 5, 5);
    p.setPen(kInk);
    p.setFont(titleFont(int(h * 0.26), true));
    p.drawText(key, Qt::AlignCenter, QStringLiteral("A"));

    p.setFont(titleFont(int(h * 0.42), true));
    p.setPen(kInk);
    p.drawText(QRectF(keyLeft + h * 0.55, 0, w - keyLeft - h * 0.55, h), Qt::AlignVCenter,
               QStringLiteral("Pelloran"));
    return image;
}

// The New dialog's picture size.
const QSize kFamilySize(240, 150);

using Drawing = std::function<QImage(qreal ratio)>;

std::map<QString, Drawing> pictures() {
    std::map<QString, Drawing> all;
    // New dialog: one picture per model family, by its bitmap number.
    const std::map<int, Family> families = {
        {206, {Shape::Gun, Code::Linear, kBlue, false}},
        {202, {Shape::Gun, Code::Linear, kInk, false}},
        {207, {Shape::Slim, Code::Linear, kBlue, false}},
        {208, {Shape::Slim, Code::Linear, kSteel, false}},
        {237, {Shape::Stand, Code::Linear, kBlue, false}},
        {245, {Shape::Gun, Code::Linear, kBlue, true}},
        {248, {Shape::Gun, Code::Linear, kInk, true}},
        {258, {Shape::Gun, Code::Linear, kSteel, true}},
        {260, {Shape::Gun, Code::Linear, kGreen, true}},
        {262, {Shape::Engine, Code::TwoD, kSteel, false}},
        {313, {Shape::Stand, Code::TwoD, kInk, false}},
        {316, {Shape::Slim, Code::TwoD, kInk, false}},
        {328, {Shape::Gun, Code::TwoD, kBlue, false}},
        {365, {Shape::Gun, Code::TwoD, kInk, false}},
        {362, {Shape::Gun, Code::TwoD, kBlue, true}},
        {367, {Shape::Stand, Code::TwoD, kSteel, false}},
        {386, {Shape::Gun, Code::TwoD, kGreen, true}},
        {401, {Shape::Gun, Code::TwoD, kSteel, true}},
    };
    for (const auto& [bitmap, family] : families)
        all[QStringLiteral("bitmap-%1.png").arg(bitmap)] = [look = family](qreal ratio) {
            return familyPicture(look, kFamilySize, ratio);
        };
    all[QStringLiteral("pc-scanner.png")] = [](qreal ratio) {
        return linkPicture(false, QSize(300, 110), ratio);
    };
    all[QStringLiteral("pc-cradle.png")] = [](qreal ratio) {
        return linkPicture(true, QSize(300, 110), ratio);
    };
    all[QStringLiteral("pelloran-logo.png")] = [](qreal ratio) {
        return pelloranLogo(QSize(300, 64), ratio);
    };
    // The start-up picture is a file the user may replace: one size only.
    all[QStringLiteral("scan.bmp")] = [](qreal) { return startupPicture(QSize(480, 300)); };
    return all;
}

}  // namespace

QImage drawPicture(const QString& name, qreal ratio) {
    static const std::map<QString, Drawing> all = pictures();
    const auto it = all.find(name);
    return it != all.end() ? it->second(ratio) : QImage();
}

}  // namespace fennick

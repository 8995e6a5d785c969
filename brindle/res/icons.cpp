#include "res/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>
#include <utility>

#include "res/ids.h"

namespace brindle::res {
namespace {

constexpr int kSize = 24;
const QColor kInk(40, 40, 48);
const QColor kPaper(250, 250, 250);
const QColor kBlue(40, 100, 190);
const QColor kGreen(30, 140, 70);
const QColor kYellow(235, 190, 60);

using Painter = std::function<void(QPainter&)>;

// The pictogram at 24 and 48 pixels.
QIcon drawNow(const Painter& paint) {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(kSize * scale, kSize * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(QPen(kInk, 1.2));
        paint(p);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// An icon that draws its pictogram the first time it is shown, not when the
// program starts: the menus' icons are then drawn when a menu first opens,
// the toolbar's when it is first painted, and only at the sizes the screen
// needs. It answers as the drawn icon does, which it asks for everything.
class DrawnIconEngine final : public QIconEngine {
public:
    explicit DrawnIconEngine(Painter paint) : paint_(std::move(paint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pixmap(size, mode, state).size();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size / scale, scale, mode, state);
    }
    // Known without drawing: the two pixmaps, added as Normal and Off.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        if (mode != QIcon::Normal || state != QIcon::Off)
            return {};
        return {QSize(kSize, kSize), QSize(2 * kSize, 2 * kSize)};
    }
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }

private:
    const QIcon& icon() {
        if (icon_.isNull())
            icon_ = drawNow(paint_);
        return icon_;
    }

    Painter paint_;
    QIcon icon_;
};

QIcon drawn(Painter paint) {
    return QIcon(new DrawnIconEngine(std::move(paint)));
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
    p.setPen(QPen(QColor(220, 40, 40), 1.4));
    p.drawLine(QPointF(19.5, 6.5), QPointF(22.5, 5.5));
    p.setPen(QPen(kInk, 1.2));
}

void letter(QPainter& p, QRectF box, const QString& text) {
    QFont font = p.font();
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
}

void download(QPainter& p, const QString& mark) {
    p.setBrush(QColor(90, 90, 100));
    p.drawRoundedRect(QRectF(3.5, 14.5, 17, 6), 1, 1);
    arrow(p, QPointF(12, 2), QPointF(12, 10), kGreen);
    p.setPen(QPen(kPaper));
    letter(p, QRectF(3.5, 14.5, 17, 6), mark);
}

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

void matrix(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    const char* rows[] = {"1111111", "1001011", "1011101", "1100101",
                          "1010011", "1101001", "1111111"};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            if (rows[y][x] == '1')
                p.drawRect(QRectF(4.5 + 2.2 * x, 4.5 + 2.2 * y, 2.2, 2.2));
}

void printer(QPainter& p) {
    p.setBrush(kPaper);
    p.drawRect(QRectF(7.5, 3.5, 9, 7));
    p.setBrush(QColor(150, 150, 160));
    p.drawRoundedRect(QRectF(3.5, 9.5, 17, 8), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(7.5, 14.5, 9, 6));
}

}  // namespace

QIcon commandIcon(int commandId) {
    switch (commandId) {
        case cmd::kFileNew:
            return drawn(page);
        case cmd::kFileOpen:
            return drawn(folder);
        case cmd::kFileSave:
            return drawn(disk);
        case cmd::kHostRs232Setup:
            return drawn(connector);
        case cmd::kExportConfig:
            return drawn([](QPainter& p) {
                scanner(p);
                arrow(p, QPointF(2, 18), QPointF(8, 18), kGreen);
            });
        case cmd::kImportConfig:
            return drawn([](QPainter& p) {
                scanner(p);
                arrow(p, QPointF(8, 18), QPointF(2, 18), kBlue);
            });
        case cmd::kToolbarDownloadScanner:
        case cmd::kToolbarDownloadAllScanner:
            return drawn([](QPainter& p) { download(p, QStringLiteral("S")); });
        case cmd::kDownloadAllCradle:
        case cmd::kToolbarDownloadAllCradle:
            return drawn([](QPainter& p) { download(p, QStringLiteral("C")); });
        case cmd::kDownloadPackage:
        case cmd::kToolbarDownloadPackage:
            return drawn([](QPainter& p) { download(p, QStringLiteral("P")); });
        case cmd::kScannerSetup:
            return drawn(scanner);
        case cmd::kLinearBarcodesSetup:
            return drawn(barcode);
        case cmd::kBarcode2DSetup:
            return drawn(matrix);
        case cmd::kPrintSelected:
            return drawn(printer);
        default:
            return {};
    }
}

QIcon applicationIcon() {
    return drawn([](QPainter& p) {
        p.setBrush(kPaper);
        p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 3, 3);
        barcode(p);
    });
}

}  // namespace brindle::res

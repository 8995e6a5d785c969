/*
 * Makes icons whose square pictures a drawing function produces on demand, at the exact
 * device-pixel side they are shown at. drawnIcon wraps the function in an engine whose paint and
 * pixmap both go through scaledPixmap. scaledPixmap draws each side once, keeps the normal
 * picture, and makes the other modes from it.
 */
#include "drawn_icon.h"

#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <map>
#include <utility>

namespace fennick {

namespace {

class DrawnIconEngine final : public QIconEngine {
public:
    DrawnIconEngine(IconDrawing draw, QList<QSize> sizes)
        : draw_(std::move(draw)), sizes_(std::move(sizes)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device()->devicePixelRatio();
        // A 16x16 rectangle on a ratio-2 device asks for a 32-pixel side; the pixmap carries the
        // ratio, so it is laid out at 16 logical pixels again.
        const QPixmap drawn = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        const QSize shown = drawn.deviceIndependentSize().toSize();
        // A rectangle wider than high gets the square centred across it: 24x16 shows 16x16 moved 4
        // to the right.
        painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                          (rect.height() - shown.height()) / 2),
                                  shown),
                            drawn);
    }
    // The picture is square: the largest square the size holds.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` is in device pixels (QIcon::pixmap has multiplied it by `scale`).
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        // Only the normal picture is kept, one per side; a side not drawn yet is drawn here and
        // reused by later calls.
        QPixmap& normal = drawn_[side];
        if (normal.isNull())
            normal = QPixmap::fromImage(draw_(side));
        // The other modes as the style makes them for any icon: asked of an
        // icon of this one pixmap at its own size.
        QPixmap shown =
            mode == QIcon::Normal ? normal : QIcon(normal).pixmap(normal.size(), 1.0, mode, state);
        shown.setDevicePixelRatio(scale);
        return shown;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes_; }
    QString key() const override { return QStringLiteral("fennick-drawn-icon"); }
    // The copy takes the pictures already drawn along with the drawing function.
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }

private:
    IconDrawing draw_;
    QList<QSize> sizes_;
    std::map<int, QPixmap> drawn_;  // by side in device pixels
};

}  // namespace

QImage drawInBox(int box, int pixels, const std::function<void(QPainter&)>& paint) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is mapped onto the image: a box of 24 units on 48 pixels scales by 2, so each unit
    // covers two pixels.
    painter.scale(qreal(pixels) / box, qreal(pixels) / box);
    paint(painter);
    painter.end();
    return image;
}

QIcon drawnIcon(IconDrawing draw, QList<QSize> sizes) {
    return QIcon(new DrawnIconEngine(std::move(draw), std::move(sizes)));
}

}  // namespace fennick

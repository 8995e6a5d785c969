/*
 * Finds the drawings that draw_pictures made among the program's Qt resources and returns them
 * sized for a device pixel ratio. picture(name) passes the application's ratio to picture(name,
 * ratio), which builds each path with picturePath. withColourTable turns an image into one with
 * 8-bit pixels.
 */
#include "pictures.h"

#include <QGuiApplication>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace fennick {

QString picturePath(const QString& name, int ratio) {
    QString file = name;
    if (ratio > 1) {
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        file.insert(dot < 0 ? file.size() : dot, QStringLiteral("@%1x").arg(ratio));
    }
    return QStringLiteral(":/pictures/") + file;
}

QPixmap picture(const QString& name, qreal ratio) {
    // The negated test also sends a NaN ratio to the ratio-1 file.
    if (!(ratio > 1.0))
        return QPixmap(picturePath(name));
    QImage image(picturePath(name, 2));
    if (image.isNull())
        return {};
    if (ratio != 2.0) {
        // For example, a 480 x 300 drawing for ratio 2 at ratio 1.5 has a logical size of 240 x
        // 150 and is scaled to 360 x 225.
        const QSize logical = image.size() / 2;
        image =
            image.scaled(QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

QPixmap picture(const QString& name) {
    return picture(name, qGuiApp->devicePixelRatio());
}

QImage withColourTable(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[line[x]];
    }
    std::vector<std::pair<int, QRgb>> byCount;
    for (const auto& [colour, count] : counts)
        byCount.emplace_back(count, colour);
    // Sorts by count, largest first; equal counts go by the larger colour value, so the same image
    // always gives the same table.
    std::sort(byCount.begin(), byCount.end(), std::greater<>());
    QList<QRgb> table;
    for (std::size_t i = 0; i < byCount.size() && i < 256; ++i)
        table.append(byCount[i].second);
    return rgb.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
}

}  // namespace fennick

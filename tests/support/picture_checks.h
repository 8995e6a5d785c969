#pragma once
// Checks of pictures drawn for a device pixel ratio: compared pixel for
// pixel with a drawing at the size asked, premultiplied (the form a pixmap
// keeps).

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QString>
#include <cstdlib>

#include "drawings.h"
#include "pictures.h"

namespace fennick::test {

inline QImage premultiplied(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
inline QImage premultiplied(const QPixmap& pixmap) {
    return premultiplied(pixmap.toImage());
}

// The mean difference of two pictures of one size, over every channel of
// every pixel (0 to 255).
inline double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = premultiplied(a);
    const QImage y = premultiplied(b);
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 4);
}

// A picture drawn at build time, as the program holds it: at ratios 1 and 2
// the drawing for that ratio pixel for pixel; at 1.5 a picture of 1.5 times
// the pixels each way that is nearer a drawing at 1.5 than the picture at
// ratio 1 enlarged. At every ratio it takes the room of the picture at 1.
inline void expectPictureAtEveryRatio(const QString& name) {
    SCOPED_TRACE(name.toStdString());
    const QPixmap one = picture(name, 1.0);
    ASSERT_FALSE(one.isNull());
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const QPixmap held = picture(name, ratio);
        const QImage drawn = drawPicture(name, ratio);
        ASSERT_FALSE(held.isNull());
        EXPECT_EQ(held.size(), drawn.size()) << "pixels";
        EXPECT_EQ(held.devicePixelRatio(), ratio);
        EXPECT_EQ(held.deviceIndependentSize(), one.deviceIndependentSize()) << "room taken";
        if (ratio != 1.5) {
            EXPECT_EQ(premultiplied(held), premultiplied(drawn));
        } else {
            const QImage enlarged =
                one.toImage().scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LT(meanDifference(held.toImage(), drawn),
                      meanDifference(enlarged, drawn) * 0.75);
        }
    }
}

}  // namespace fennick::test

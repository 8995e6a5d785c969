// The pictures the program draws, at device pixel ratios 1, 1.5 and 2: its
// icons drawn at the size they are shown at, the 2D code's squares on whole
// pixels, the pictures drawn at build time held for each ratio; and, run at
// a scale factor, what About and the New dialog show.

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <vector>

#include "app/about_dialog.h"
#include "app/file_new_dialog.h"
#include "picture_checks.h"
#include "res/icons.h"
#include "res/ids.h"

namespace {

using fennick::test::premultiplied;
namespace cmd = brindle::res::cmd;

const qreal kRatios[] = {1.0, 1.5, 2.0};

struct OwnIcon {
    const char* name;
    int command;  // 0: the program's icon
};

const OwnIcon kIcons[] = {
    {"program", 0},
    {"new", cmd::kFileNew},
    {"open", cmd::kFileOpen},
    {"save", cmd::kFileSave},
    {"port", cmd::kHostRs232Setup},
    {"export", cmd::kExportConfig},
    {"import", cmd::kImportConfig},
    {"download scanner", cmd::kToolbarDownloadScanner},
    {"download cradle", cmd::kToolbarDownloadAllCradle},
    {"download package", cmd::kToolbarDownloadPackage},
    {"scanner", cmd::kScannerSetup},
    {"linear codes", cmd::kLinearBarcodesSetup},
    {"2D codes", cmd::kBarcode2DSetup},
    {"print", cmd::kPrintSelected},
};

QIcon iconOf(const OwnIcon& own) {
    return own.command != 0 ? brindle::res::commandIcon(own.command)
                            : brindle::res::applicationIcon();
}

QImage drawingOf(const OwnIcon& own, int pixels) {
    return own.command != 0 ? brindle::res::commandIconPicture(own.command, pixels)
                            : brindle::res::applicationIconPicture(pixels);
}

// Asked at a size and ratio, or painted on a picture of that ratio, an icon
// is its drawing at size x ratio device pixels: not a smaller drawing
// enlarged, nor a larger one shrunk.
TEST(OwnIcons, AreDrawnAtTheSizeTimesTheRatio) {
    for (const OwnIcon& own : kIcons) {
        const QIcon icon = iconOf(own);
        for (const qreal ratio : kRatios) {
            for (const int size : {16, 22, 24, 48}) {
                SCOPED_TRACE(testing::Message() << own.name << " at " << size << " x " << ratio);
                const int pixels = qRound(size * ratio);
                const QImage drawing = premultiplied(drawingOf(own, pixels));
                const QPixmap asked = icon.pixmap(QSize(size, size), ratio);
                EXPECT_EQ(asked.size(), QSize(pixels, pixels));
                EXPECT_EQ(asked.devicePixelRatio(), ratio);
                EXPECT_EQ(premultiplied(asked), drawing);

                QImage painted(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
                painted.setDevicePixelRatio(ratio);
                painted.fill(Qt::transparent);
                QPainter painter(&painted);
                icon.paint(&painter, QRect(0, 0, size, size));
                painter.end();
                EXPECT_EQ(premultiplied(painted), drawing) << "painted";

                const QPixmap disabled = icon.pixmap(QSize(size, size), ratio, QIcon::Disabled);
                EXPECT_EQ(disabled.size(), QSize(pixels, pixels)) << "disabled";
                EXPECT_NE(premultiplied(disabled), drawing) << "disabled, as the style greys it";
            }
        }
    }
}

// The 2D code's squares fill whole device pixels at every size and ratio:
// each pixel is the ink or nothing, no light seam between squares.
TEST(OwnIcons, TheTwoDCodesSquaresLieOnWholePixels) {
    const QIcon icon = brindle::res::commandIcon(cmd::kBarcode2DSetup);
    for (const qreal ratio : kRatios) {
        for (const int size : {16, 22, 24, 32, 48}) {
            SCOPED_TRACE(testing::Message() << size << " x " << ratio);
            const QImage image = icon.pixmap(QSize(size, size), ratio)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            int partial = 0, ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    if (qAlpha(pixel) == 255)
                        ++ink;
                    else if (qAlpha(pixel) != 0)
                        ++partial;
                }
            EXPECT_GT(ink, 0);
            EXPECT_EQ(partial, 0) << "pixels partly covered";
        }
    }
}

// Every picture drawn at build time is held for ratios 1 and 2.
TEST(BuildTimePictures, AreHeldForEveryRatio) {
    std::vector<QString> names = {QStringLiteral("pc-scanner.png"),
                                  QStringLiteral("pc-cradle.png")};
    for (const int bitmap :
         {202, 206, 207, 208, 237, 245, 248, 258, 260, 262, 313, 316, 328, 362, 365, 367, 386, 401})
        names.push_back(QStringLiteral("bitmap-%1.png").arg(bitmap));
    for (const QString& name : names)
        fennick::test::expectPictureAtEveryRatio(name);
}

// The 2D codes of the New dialog's pictures as the program shows them at
// ratios 1, 1.5 and 2: every pixel of the symbol is the ink or the paper,
// no light seam between squares, no smoothed edge.
TEST(BuildTimePictures, TheTwoDCodesSquaresLieOnWholePixels) {
    const QRgb ink = qRgb(40, 40, 48);
    const QRgb paper = qRgb(250, 250, 250);
    for (const int bitmap : {262, 313, 316, 328, 362, 365, 367, 386, 401}) {
        for (const qreal ratio : kRatios) {
            SCOPED_TRACE(testing::Message() << "bitmap " << bitmap << " x " << ratio);
            const QImage image =
                fennick::picture(QStringLiteral("bitmap-%1.png").arg(bitmap), ratio)
                    .toImage()
                    .convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(image.isNull());
            // The symbol is the ink in the picture's left third, the scanner's
            // outline lies further right.
            QRect symbol;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width() / 3; ++x)
                    if (image.pixel(x, y) == ink)
                        symbol |= QRect(x, y, 1, 1);
            ASSERT_GT(symbol.width(), 10 * ratio);
            EXPECT_EQ(symbol.width(), symbol.height());
            int partial = 0;
            for (int y = symbol.top(); y <= symbol.bottom(); ++y)
                for (int x = symbol.left(); x <= symbol.right(); ++x)
                    if (image.pixel(x, y) != ink && image.pixel(x, y) != paper)
                        ++partial;
            EXPECT_EQ(partial, 0) << "pixels of neither colour in the symbol at " << symbol.x()
                                  << "," << symbol.y() << " " << symbol.width() << "x"
                                  << symbol.height();
        }
    }
}

// Run at a scale factor (QT_SCALE_FACTOR): About shows the program's icon
// drawn for the screen's ratio, and the New dialog's pictures are those for
// it.
TEST(AtTheScreensRatio, AboutAndNewShowPicturesDrawnForIt) {
    const qreal ratio = qApp->devicePixelRatio();
    brindle::CAboutDlg about;
    const QLabel* icon = nullptr;
    for (const QLabel* label : about.findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            icon = label;
    ASSERT_NE(icon, nullptr);
    const int pixels = qRound(48 * ratio);
    EXPECT_EQ(icon->pixmap().size(), QSize(pixels, pixels));
    EXPECT_EQ(icon->pixmap().devicePixelRatio(), ratio);
    EXPECT_EQ(premultiplied(icon->pixmap()),
              premultiplied(brindle::res::applicationIconPicture(pixels)));

    const QPixmap family = brindle::CFileNew::familyPicture(262);
    EXPECT_EQ(family.devicePixelRatio(), ratio);
    EXPECT_EQ(premultiplied(family),
              premultiplied(fennick::picture(QStringLiteral("bitmap-262.png"), ratio)));
}

}  // namespace

// A style's standard icons, deferred: nothing is read from the style until
// an icon is drawn or asked about, it is read once for every copy, and what
// is read is what the style itself gives for the caller's option and widget.

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <memory>

#include "style_icons.h"

namespace {

// Fusion, counting the icons asked of it and noting how they were asked.
class CountingStyle : public QProxyStyle {
    Q_OBJECT

public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        ++asked;
        lastDirection = option ? option->direction : Qt::LayoutDirectionAuto;
        lastWidget = widget;
        if (which == SP_CustomBase)
            return {};
        return QProxyStyle::standardIcon(which, option, widget);
    }

    mutable int asked = 0;
    mutable Qt::LayoutDirection lastDirection = Qt::LayoutDirectionAuto;
    mutable const QWidget* lastWidget = nullptr;
};

QImage fusionIcon(QStyle::StandardPixmap which, const QStyleOption* option = nullptr) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardIcon(which, option).pixmap(32).toImage();
}

struct Deferred {
    CountingStyle* base = new CountingStyle;
    std::unique_ptr<QStyle> style{fennick::deferringStandardIcons(base)};
};

TEST(DeferredStyleIcons, AreReadWhenFirstUsedAndOnceForEveryCopy) {
    Deferred d;
    const QIcon icon = d.style->standardIcon(QStyle::SP_MessageBoxWarning);
    const QIcon copy = icon;  // what a widget keeps
    EXPECT_EQ(d.base->asked, 0);

    EXPECT_FALSE(copy.isNull());
    EXPECT_EQ(d.base->asked, 1);
    const QImage drawn = icon.pixmap(32).toImage();
    EXPECT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn, fusionIcon(QStyle::SP_MessageBoxWarning));
    EXPECT_EQ(copy.pixmap(32).toImage(), drawn);
    EXPECT_FALSE(icon.availableSizes().isEmpty());
    EXPECT_EQ(d.base->asked, 1);
}

TEST(DeferredStyleIcons, AnIconTheStyleLacksIsNull) {
    Deferred d;
    const QIcon icon = d.style->standardIcon(QStyle::SP_CustomBase);
    EXPECT_TRUE(icon.isNull());
    EXPECT_TRUE(icon.pixmap(32).isNull());
    EXPECT_EQ(d.base->asked, 1);
}

TEST(DeferredStyleIcons, AreReadForTheCallersOptionAndWidget) {
    Deferred d;
    QStyleOption rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    auto widget = std::make_unique<QWidget>();
    const QIcon forWidget =
        d.style->standardIcon(QStyle::SP_ArrowForward, &rightToLeft, widget.get());
    const QIcon forGoneWidget = d.style->standardIcon(QStyle::SP_ArrowBack, nullptr, widget.get());
    EXPECT_EQ(d.base->asked, 0);

    // The option lived only for the call above; its direction still counts.
    EXPECT_EQ(forWidget.pixmap(32).toImage(), fusionIcon(QStyle::SP_ArrowForward, &rightToLeft));
    EXPECT_EQ(d.base->lastDirection, Qt::RightToLeft);
    EXPECT_EQ(d.base->lastWidget, widget.get());

    widget.reset();
    EXPECT_EQ(forGoneWidget.pixmap(32).toImage(), fusionIcon(QStyle::SP_ArrowBack));
    EXPECT_EQ(d.base->lastWidget, nullptr);
}

// At every device pixel ratio, asked at a size or painted on a picture of
// that ratio, a deferred icon is the style's own: the tool bar's extension
// arrows among them, whose size Qt hands on in device pixels.
TEST(DeferredStyleIcons, AreTheStylesOwnAtEveryRatio) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    Deferred d;
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
          QStyle::SP_MessageBoxWarning, QStyle::SP_DialogOkButton}) {
        const QIcon own = fusion->standardIcon(which);
        const QIcon deferred = d.style->standardIcon(which);
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            for (const int size : {10, 16, 32}) {
                SCOPED_TRACE(testing::Message() << which << ": " << size << " x " << ratio);
                const QPixmap expected = own.pixmap(QSize(size, size), ratio);
                const QPixmap got = deferred.pixmap(QSize(size, size), ratio);
                EXPECT_EQ(got.size(), expected.size()) << "device pixels";
                EXPECT_EQ(got.deviceIndependentSize(), expected.deviceIndependentSize())
                    << "logical pixels";
                EXPECT_EQ(got.toImage(), expected.toImage());
                EXPECT_EQ(deferred.actualSize(QSize(size, size)),
                          own.actualSize(QSize(size, size)));

                const auto painted = [&](const QIcon& icon) {
                    QImage image(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(ratio);
                    image.fill(Qt::transparent);
                    QPainter painter(&image);
                    icon.paint(&painter, QRect(0, 0, size, size));
                    return image;
                };
                EXPECT_EQ(painted(deferred), painted(own)) << "painted";
            }
        }
    }
}

// Icons of one kind taken for different options are each read for their
// own, whichever is read first: the direction decides which way an arrow
// points.
TEST(DeferredStyleIcons, OfOneKindAreReadEachForItsOwnOption) {
    QStyleOption leftToRight, rightToLeft;
    leftToRight.direction = Qt::LeftToRight;
    rightToLeft.direction = Qt::RightToLeft;
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ArrowForward, QStyle::SP_ToolBarHorizontalExtensionButton}) {
        const QImage forLeftToRight = fusionIcon(which, &leftToRight);
        const QImage forRightToLeft = fusionIcon(which, &rightToLeft);
        ASSERT_NE(forLeftToRight, forRightToLeft) << which;
        for (const bool rightToLeftFirst : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << which << (rightToLeftFirst ? ", RTL" : ", LTR") << " read first");
            Deferred d;
            const QIcon ltr = d.style->standardIcon(which, &leftToRight);
            const QIcon rtl = d.style->standardIcon(which, &rightToLeft);
            if (rightToLeftFirst) {
                EXPECT_EQ(rtl.pixmap(32).toImage(), forRightToLeft);
                EXPECT_EQ(ltr.pixmap(32).toImage(), forLeftToRight);
            } else {
                EXPECT_EQ(ltr.pixmap(32).toImage(), forLeftToRight);
                EXPECT_EQ(rtl.pixmap(32).toImage(), forRightToLeft);
            }
        }
    }
}

// Fusion, but for its warning sign: a square of one colour.
class PlainIconStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit PlainIconStyle(QColor colour)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), colour_(colour) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which != SP_MessageBoxWarning)
            return QProxyStyle::standardIcon(which, option, widget);
        QPixmap square(32, 32);
        square.fill(colour_);
        return QIcon(square);
    }

private:
    QColor colour_;
};

// When the application's style is replaced, an icon taken from the old one
// and not yet drawn stays what a style's own icon stays: the icon of the
// style it came from.
TEST(DeferredStyleIcons, StayTheIconsOfTheStyleTheyCameFrom) {
    QApplication::setStyle(new PlainIconStyle(Qt::red));
    const QIcon plain = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    QApplication::setStyle(fennick::deferringStandardIcons(new PlainIconStyle(Qt::red)));
    const QIcon deferred = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    QApplication::setStyle(fennick::deferringStandardIcons(new PlainIconStyle(Qt::blue)));

    EXPECT_EQ(plain.pixmap(32).toImage().pixelColor(16, 16), QColor(Qt::red)) << "Qt's own";
    EXPECT_FALSE(deferred.isNull());
    EXPECT_EQ(deferred.pixmap(32).toImage(), plain.pixmap(32).toImage());

    // As the other tests found it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    fennick::setUpDeferredStyleIcons();
}

TEST(DeferredStyleIcons, TheApplicationKeepsItsStylesIcons) {
    // Set up as the programs do (this suite's environment): what a widget
    // draws is the platform style's own icon.
    fennick::setUpDeferredStyleIcons();
    const QStyle* before = QApplication::style();
    fennick::setUpDeferredStyleIcons();
    EXPECT_EQ(QApplication::style(), before) << "set up twice, wrapped twice";
    const QWidget widget;
    EXPECT_EQ(widget.style()->standardIcon(QStyle::SP_DialogOkButton).pixmap(32).toImage(),
              fusionIcon(QStyle::SP_DialogOkButton));
}

}  // namespace

#include "style_icons_test.moc"

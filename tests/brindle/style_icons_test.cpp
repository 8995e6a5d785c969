// A style's standard icons, deferred: nothing is read from the style until
// an icon is drawn or asked about, it is read once for every copy, and what
// is read is what the style itself gives for the caller's option and widget.

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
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

#include "style_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace fennick {

namespace {

// The icon a style gives, read once, by the first copy of the icon that is
// drawn or asked about.
class StyleIconSource {
public:
    explicit StyleIconSource(std::function<QIcon()> read) : read_(std::move(read)) {}

    const QIcon& icon() {
        if (!icon_) {
            icon_ = read_();
            read_ = nullptr;
        }
        return *icon_;
    }

private:
    std::function<QIcon()> read_;
    std::optional<QIcon> icon_;
};

// Hands every question to the style's icon, reading it on the first.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::shared_ptr<StyleIconSource> source)
        : source_(std::move(source)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("fennick-deferred-style-icon"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(source_); }

private:
    const QIcon& icon() { return source_->icon(); }

    std::shared_ptr<StyleIconSource> source_;
};

// The application's style, but for when its standard icons are read. A
// style reads most of them from image files, and the first image file a
// program reads makes Qt load and ask every image format plugin: at start-up
// that is the main window's tool bar and menu bar asking for their
// extension arrows, which are drawn only when the bar is too narrow.
class DeferredIconStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        // The caller's option lives only for the call: its common part (the
        // direction, palette and state a style reads an icon by) is kept.
        std::optional<QStyleOption> common;
        if (option != nullptr)
            common = *option;
        // Only watched, to know whether it is still there.
        const QPointer<QWidget> asker(const_cast<QWidget*>(widget));
        const QPointer<QStyle> base(baseStyle());
        return QIcon(
            new DeferredIconEngine(std::make_shared<StyleIconSource>([which, common, asker, base] {
                QStyle* style = base.data();
                return style != nullptr
                           ? style->standardIcon(which, common ? &*common : nullptr, asker.data())
                           : QIcon();
            })));
    }
};

}  // namespace

QStyle* deferringStandardIcons(QStyle* base) {
    return new DeferredIconStyle(base);
}

void setUpDeferredStyleIcons() {
    QStyle* style = QApplication::style();
    if (style == nullptr || dynamic_cast<DeferredIconStyle*>(style) != nullptr)
        return;
    // A new instance of the style in use (the platform's, or -style's): the
    // application deletes the one it replaces.
    QApplication::setStyle(deferringStandardIcons(QStyleFactory::create(style->name())));
}

}  // namespace fennick

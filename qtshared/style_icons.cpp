#include "style_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    bool isRead() const { return icon_.has_value(); }

private:
    std::function<QIcon()> read_;
    std::optional<QIcon> icon_;
};

// Hands every question to the style's icon, reading it on the first.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::shared_ptr<StyleIconSource> source)
        : source_(std::move(source)) {}

    // `rect` is already the icon's own place (QIcon::paint aligns it by
    // actualSize): drawn there as a style's pixmap icon draws, with no
    // second alignment that would shift it by a pixel.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, icon().pixmap(rect.size(), ratio, mode, state));
    }
    // The size of the style's pixmap at ratio 1 (QIcon::actualSize would
    // ask at the application's ratio and divide).
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pixmap(size, mode, state).size();
    }
    // At ratio 1 (QIcon::pixmap without a ratio would take the application's).
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, 1.0, mode, state);
    }
    // `size` is in device pixels: QIcon::pixmap has multiplied the caller's
    // size by `scale`, and does so again when asked the style's icon. The
    // caller's size was whole, so dividing gives it back exactly.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size / scale, scale, mode, state);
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
//
// An icon handed out stays the icon of the style it came from, as the
// style's own icons do: when the application's style is replaced (and this
// one deleted with its base), the icons not read yet are read first.
class DeferredIconStyle final : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;
    DeferredIconStyle(const DeferredIconStyle&) = delete;
    DeferredIconStyle& operator=(const DeferredIconStyle&) = delete;

    ~DeferredIconStyle() override {
        // Not when the application ends: nothing is drawn after it.
        if (QCoreApplication::closingDown())
            return;
        for (const std::weak_ptr<StyleIconSource>& unread : unread_) {
            if (const std::shared_ptr<StyleIconSource> source = unread.lock())
                source->icon();
        }
    }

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
        auto source = std::make_shared<StyleIconSource>([which, common, asker, base] {
            QStyle* style = base.data();
            return style != nullptr
                       ? style->standardIcon(which, common ? &*common : nullptr, asker.data())
                       : QIcon();
        });
        std::erase_if(unread_, [](const std::weak_ptr<StyleIconSource>& unread) {
            const std::shared_ptr<StyleIconSource> other = unread.lock();
            return other == nullptr || other->isRead();
        });
        unread_.push_back(source);
        return QIcon(new DeferredIconEngine(std::move(source)));
    }

private:
    // The icons handed out, while one of their copies lives and they are
    // not read.
    mutable std::vector<std::weak_ptr<StyleIconSource>> unread_;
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

#include "style_icons.moc"

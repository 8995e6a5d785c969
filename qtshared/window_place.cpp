#include "window_place.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "desktop_windows.h"

namespace fennick {

namespace {

// The frame round a shown window, when the window manager has put one.
bool frameOf(const QWidget* window, QMargins* frame) {
    if (window == nullptr || !window->isVisible())
        return false;
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    if (outer == inner)
        return false;
    *frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                      outer.right() - inner.right(), outer.bottom() - inner.bottom());
    return true;
}

}  // namespace

QWidget* ownerWindow(QWidget* opener) {
    if (opener == nullptr)
        return nullptr;
    QWidget* window = opener->window();
    return window->isVisible() && !window->isMinimized() ? window : nullptr;
}

QScreen* openingScreen(const QWidget& window) {
    if (const QWidget* parent = window.parentWidget())
        return parent->window()->screen();
    if (!window.isVisible() && QGuiApplication::screens().size() > 1) {
        if (QScreen* underPointer = QGuiApplication::screenAt(QCursor::pos()))
            return underPointer;
    }
    return window.screen();
}

QMargins windowFrame(const QWidget& window) {
    QMargins frame;
    if (frameOf(&window, &frame))
        return frame;
    if (const QWidget* parent = window.parentWidget(); parent && frameOf(parent->window(), &frame))
        return frame;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (frameOf(other, &frame))
            return frame;
    }
    // No window to go by: room for a tall title bar and a border.
    const int bar = titleBarHeight(window);
    const int edge = bar / 4;
    return {edge, 2 * bar, edge, edge};
}

QSize roomOnScreen(const QWidget& window) {
    const QScreen* screen = openingScreen(window);
    if (screen == nullptr)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return screen->availableGeometry().marginsRemoved(windowFrame(window)).size();
}

ScrollingBody::ScrollingBody(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // Tab passes through to the controls; the one it reaches comes into view.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { follow(now); });
}

void ScrollingBody::setLimit(QSize limit) {
    limit_ = limit;
    updateGeometry();
}

QSize ScrollingBody::within(QSize wanted) const {
    if (limit_.isEmpty())
        return wanted;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool down = wanted.height() > limit_.height();
    const bool across = wanted.width() + (down ? bar : 0) > limit_.width();
    down = down || (across && wanted.height() + bar > limit_.height());
    return QSize(wanted.width() + (down ? bar : 0), wanted.height() + (across ? bar : 0))
        .boundedTo(limit_);
}

QSize ScrollingBody::sizeHint() const {
    const QWidget* body = widget();
    if (body == nullptr)
        return QScrollArea::sizeHint();
    return within(
        body->sizeHint().expandedTo(body->minimumSizeHint()).expandedTo(body->minimumSize()));
}

QSize ScrollingBody::minimumSizeHint() const {
    const QWidget* body = widget();
    if (body == nullptr)
        return QScrollArea::minimumSizeHint();
    return within(body->minimumSizeHint().expandedTo(body->minimumSize()));
}

void ScrollingBody::follow(QWidget* focused) {
    if (focused != nullptr && widget() != nullptr && widget()->isAncestorOf(focused))
        ensureWidgetVisible(focused);
}

namespace {

// Gives up scrolling room in `body` until `window` fits the room on its
// screen.
void fit(QWidget& window, ScrollingBody& body) {
    body.setLimit({});
    QLayout* layout = window.layout();
    if (layout != nullptr)
        layout->activate();
    const QSize room = roomOnScreen(window);
    // A layout of fixed size makes the window as large as its parts ask;
    // another lets it shrink to what they need at least.
    const bool fixed = layout != nullptr && layout->sizeConstraint() == QLayout::SetFixedSize;
    const QSize least = window.minimumSize();
    if (least.width() > room.width() || least.height() > room.height()) {
        const QSize share = fixed ? body.sizeHint() : body.minimumSizeHint();
        body.setLimit((share + room - least).expandedTo(QSize(1, 1)));
        if (layout != nullptr)
            layout->activate();
    }
    if (!fixed)
        window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
}

// Moves `window`, placed but not yet on the screen, so that its frame lies
// within the available area of its screen where it fits: a window centred
// over a main window near an edge, or one as high as the screen, would
// otherwise have its title bar off the screen or under a panel.
void keepWithin(QWidget& window) {
    const QScreen* screen = openingScreen(window);
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // Where the window's client area is to go, less the frame it will get.
    const QRect frame = window.geometry().marginsAdded(windowFrame(window));
    const auto shift = [](int start, int length, int areaStart, int areaLength) {
        if (length > areaLength || start < areaStart)
            return areaStart - start;
        return std::min(0, areaStart + areaLength - (start + length));
    };
    const QPoint by(shift(frame.left(), frame.width(), area.left(), area.width()),
                    shift(frame.top(), frame.height(), area.top(), area.height()));
    if (by.isNull())
        return;
    const bool moved = window.testAttribute(Qt::WA_Moved);
    window.move(window.pos() + by);
    // Still a place of the program's choosing, as a dialog's own centring is.
    window.setAttribute(Qt::WA_Moved, moved);
}

// Fits its window to the screen each time the window is shown, before the
// window centres itself over its parent, and keeps it within the screen
// after that, before it reaches the screen.
class ScreenFitter final : public QObject {
public:
    ScreenFitter(QWidget& window, ScrollingBody* body) : QObject(&window), body_(body) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || event->spontaneous())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (ScrollingBody* body = body_.data(); body != nullptr)
            fit(*window, *body);
        // The window's own showing (a dialog centres itself) comes first.
        watched->event(event);
        keepWithin(*window);
        return true;
    }

private:
    QPointer<ScrollingBody> body_;
};

}  // namespace

void keepOnScreen(QWidget& window) {
    window.installEventFilter(new ScreenFitter(window, nullptr));
}

void fitOnScreen(QWidget& window, ScrollingBody& body) {
    window.installEventFilter(new ScreenFitter(window, &body));
}

}  // namespace fennick

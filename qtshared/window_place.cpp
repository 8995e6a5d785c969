#include "window_place.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "application_watch.h"
#include "desktop_windows.h"

namespace fennick {

namespace {

// The frame round a window, when the window manager has put one and Qt
// knows it (a window hidden since keeps the one it had), as the window
// system last reported it (QWidget's own frame geometry follows it only
// later). Qt may not have learnt it yet, or read it while the window
// manager was framing the window: it then reports none, or one without the
// title bar on top (its client area read where the frame starts).
//
// At a scale factor that is not whole, Qt gives each side of the frame in
// whole pixels rounded to the nearest, so a side may be read up to half a
// pixel short, and a window fitted to the room left would reach a device
// pixel past it: a side that is there is taken a pixel wider.
bool frameOf(const QWidget* window, QMargins* frame) {
    if (window == nullptr || !window->isWindow() || window->windowHandle() == nullptr)
        return false;
    QMargins margins = window->windowHandle()->frameMargins();
    if (margins.top() <= 0 || margins.top() < margins.bottom() || margins.left() < 0 ||
        margins.right() < 0 || margins.bottom() < 0)
        return false;
    const qreal ratio = window->windowHandle()->devicePixelRatio();
    if (ratio != std::floor(ratio)) {
        const auto wider = [](int side) { return side > 0 ? side + 1 : 0; };
        margins = {wider(margins.left()), wider(margins.top()), wider(margins.right()),
                   wider(margins.bottom())};
    }
    *frame = margins;
    return true;
}

}  // namespace

QWidget* ownerWindow(QWidget* opener) {
    if (opener == nullptr)
        return nullptr;
    QWidget* window = opener->window();
    return window->isVisible() && !window->isMinimized() ? window : nullptr;
}

QWidget* windowOnTop(QWidget* fallback) {
    QWidget* modal = QApplication::activeModalWidget();
    return ownerWindow(modal != nullptr ? modal : fallback);
}

namespace {

// Waits for its widget's window to be exposed, then runs its work once and
// goes.
class ExposeWatch final : public QObject {
    Q_OBJECT

public:
    ExposeWatch(QWidget& widget, std::function<void()> act)
        : QObject(&widget), widget_(widget), act_(std::move(act)) {
        widget.installEventFilter(this);
        watchWindow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_) {
            // The native window comes with the first showing.
            if (event->type() == QEvent::Show)
                watchWindow();
            return false;
        }
        if (event->type() == QEvent::Expose && window_ != nullptr && window_->isExposed()) {
            // After the window's own handling of the event.
            QMetaObject::invokeMethod(this, &ExposeWatch::run, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void watchWindow() {
        QWindow* window = widget_.windowHandle();
        if (window == nullptr || window == window_)
            return;
        window_ = window;
        window_->installEventFilter(this);
        if (window_->isExposed())
            QMetaObject::invokeMethod(this, &ExposeWatch::run, Qt::QueuedConnection);
    }

    void run() {
        if (done_)
            return;
        done_ = true;
        // A window closed before it got on the screen drops the work.
        const bool shown = widget_.isVisible();
        widget_.removeEventFilter(this);
        if (window_ != nullptr)
            window_->removeEventFilter(this);
        const std::function<void()> act = std::move(act_);
        deleteLater();
        if (shown)
            act();
    }

    QWidget& widget_;
    QPointer<QWindow> window_;
    std::function<void()> act_;
    bool done_ = false;
};

}  // namespace

void onceOnScreen(QWidget& window, std::function<void()> act) {
    new ExposeWatch(window, std::move(act));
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

namespace {

// The frame of `other`, a window the window manager frames as it will
// frame a new one: not maximised or full screen, which window managers
// frame without borders (openbox keeps only the title bar).
bool frameLike(const QWidget* other, QMargins* frame) {
    if (other == nullptr || other->isMaximized() || other->isFullScreen())
        return false;
    return frameOf(other, frame);
}

}  // namespace

QMargins windowFrame(const QWidget& window) {
    QMargins frame;
    if (frameOf(&window, &frame))
        return frame;
    const QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    if (frameLike(parent, &frame))
        return frame;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (frameLike(other, &frame))
            return frame;
    }
    // No window to go by: a title bar as high as a maximised window's (its
    // frame is its title bar alone), else as high as the style draws one,
    // and a border, round a window manager's usual frame.
    int bar = titleBarHeight(window);
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (frameOf(other, &frame)) {
            bar = frame.top();
            break;
        }
    }
    const int edge = (bar + 3) / 4;
    return {edge, bar + edge, edge, edge};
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
    following_ = connect(qApp, &QApplication::focusChanged, this,
                         [this](QWidget*, QWidget* now) { follow(now); });
}

ScrollingBody::~ScrollingBody() {
    // The focus moves on while the controls inside go, before QObject's own
    // destructor would end the connection.
    disconnect(following_);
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

namespace {

// Whether the next control that Tab (or Shift+Tab, `forward` false) reaches
// from `from` lies inside `body`.
bool tabStaysIn(const QWidget* body, QWidget* from, bool forward) {
    const QWidget* window = from->window();
    for (QWidget* w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w->window() == window && w->isEnabled() && w->isVisibleTo(window) &&
            (w->focusPolicy() & Qt::TabFocus))
            return body->isAncestorOf(w);
    }
    return false;
}

}  // namespace

void ScrollingBody::follow(QWidget* focused) {
    QWidget* body = widget();
    if (focused == nullptr || body == nullptr || !body->isAncestorOf(focused))
        return;
    ensureWidgetVisible(focused);
    // At the last control Tab reaches, what follows it (a note, say) comes
    // into view too, and at the first what comes before it, as long as the
    // control stays in view.
    QScrollBar* bar = verticalScrollBar();
    const int top = focused->mapTo(body, QPoint(0, 0)).y();
    const int bottom = top + focused->height();
    if (!tabStaysIn(body, focused, true) && top >= bar->maximum())
        bar->setValue(bar->maximum());
    else if (!tabStaysIn(body, focused, false) && bottom <= viewport()->height())
        bar->setValue(bar->minimum());
}

namespace {

// Gives up scrolling room in `body` until `window` fits the room on its
// screen. Only a body that gives up room scrolls: in a window that fits,
// it shows no scroll bar, whatever size the window manager gives.
//
// At a scale factor that is not whole, Qt asks the window manager to size
// the window in steps of whole device pixels counted from its base size
// (none unless set); openbox gives a window that asks for a size off those
// steps, such as an odd number of device pixels at 1.5, the step below it,
// and Qt reads that back as one pixel less than the window asked for. With
// its least size as its base, every size the window may take is on a step.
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
    const bool fits = least.width() <= room.width() && least.height() <= room.height();
    if (!fits) {
        const QSize share = fixed ? body.sizeHint() : body.minimumSizeHint();
        body.setLimit((share + room - least).expandedTo(QSize(1, 1)));
        if (layout != nullptr)
            layout->activate();
    }
    const Qt::ScrollBarPolicy bars = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    body.setHorizontalScrollBarPolicy(bars);
    body.setVerticalScrollBarPolicy(bars);
    window.setBaseSize(window.minimumSize());
    if (!fixed)
        window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
}

// Where a window of `length` starting at `start` goes to lie within an area
// of `areaLength` starting at `areaStart`: at its start when it is longer.
int within(int start, int length, int areaStart, int areaLength) {
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

// Places `window`, which has just placed itself but is not yet on the
// screen. One whose program did not place it is centred over its parent
// window, frame over frame (a dialog's own centring reckons with a title bar
// but not with the frame round its parent, and puts it higher), or in the
// middle of the screen's available area when it has none. Then it
// moves, where it must, so that its frame lies within the available area
// of its screen: a window centred over a main window near an edge, or one
// as high as the screen, would otherwise have its title bar off the screen
// or under a panel.
void place(QWidget& window, bool centre) {
    const QRect start = window.geometry().marginsAdded(windowFrame(window));
    QRect frame = start;
    const QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    const QScreen* screen = openingScreen(window);
    if (centre && parent != nullptr && parent->isVisible())
        frame.moveCenter(parent->geometry().marginsAdded(windowFrame(*parent)).center());
    else if (centre && screen != nullptr)
        frame.moveCenter(screen->availableGeometry().center());
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        frame.moveTo(within(frame.left(), frame.width(), area.left(), area.width()),
                     within(frame.top(), frame.height(), area.top(), area.height()));
    }
    const QPoint by = frame.topLeft() - start.topLeft();
    if (by.isNull())
        return;
    const bool moved = window.testAttribute(Qt::WA_Moved);
    // The native window takes its new place and its size in one request.
    // Moved alone (QWidget::move()), it would be sent the new place with
    // the size it was created at, which it keeps until it is first shown
    // (a dialog's is its size before its layout sized it): the X server
    // would give it that size for a moment and report it back while the
    // window manager frames the window.
    if (QWindow* native = window.windowHandle())
        native->setGeometry(window.geometry().translated(by));
    window.move(window.pos() + by);
    // Still a place of the program's choosing or not, as before.
    window.setAttribute(Qt::WA_Moved, moved);
}

const char* const kBodyName = "fennick-scrolling-body";

// The scrolling body fitOnScreen() gave a window.
class BodyOf final : public QObject {
    Q_OBJECT

public:
    explicit BodyOf(QWidget& window) : QObject(&window) { setObjectName(QLatin1String(kBodyName)); }
    QPointer<ScrollingBody> body;
};

BodyOf* bodyOf(const QWidget& window) {
    return window.findChild<BodyOf*>(QLatin1String(kBodyName), Qt::FindDirectChildrenOnly);
}

const char* const kCentredName = "fennick-centred";

}  // namespace

// As a dialog is shown (its Show event, which Qt sends before the window
// reaches the screen, and before the dialog's own showEvent): its
// scrolling body (if it has one) gives up what the screen has no room for,
// then it is placed (see place()).
//
// QDialog centres a dialog without a position of its own in its showEvent,
// by a guessed frame; a position set before that (QWidget::move(), which
// marks it with Qt::WA_Moved) is kept. So a dialog this rule centres keeps
// the mark until it hides, and loses it then, so that it is centred again
// the next time it is shown, as QDialog would centre it; one its program
// placed keeps the program's mark. (Placing it after QDialog has centred
// it, as its native window is shown, would need no mark: but moved then,
// by QWidget::move() or by QWindow::setPosition(), dialogs opened about 20
// pixels above the middle of their window in a fifth to a third of runs on
// a busy desktop with openbox.)
//
// A message box sizes itself to its text in its own showEvent, after this
// rule; setText() makes it do so now (it sizes itself whenever its text is
// set while it is visible), so that it is placed at its final size.
void placementRule(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() ||
        !watched->isWidgetType())
        return;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog == nullptr || !dialog->isWindow())
        return;
    if (type == QEvent::Hide) {
        // Centred again the next time it is shown, as Qt would.
        if (dialog->property(kCentredName).toBool()) {
            dialog->setProperty(kCentredName, false);
            dialog->setAttribute(Qt::WA_Moved, false);
        }
        return;
    }
    const BodyOf* body = bodyOf(*dialog);
    if (ScrollingBody* scroller = body ? body->body.data() : nullptr)
        fit(*dialog, *scroller);
    // A message box sizes itself to its text while it is visible.
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        box->setText(box->text());
    const bool placedByProgram = dialog->testAttribute(Qt::WA_Moved);
    place(*dialog, !placedByProgram);
    if (!placedByProgram) {
        dialog->setAttribute(Qt::WA_Moved, true);
        dialog->setProperty(kCentredName, true);
    }
}

void placeEveryDialog() {
    watchApplication({placementRule});
}

void fitOnScreen(QWidget& window, ScrollingBody& body) {
    BodyOf* marker = bodyOf(window);
    if (marker == nullptr)
        marker = new BodyOf(window);
    marker->body = &body;
}

void fitAgain(QWidget& window) {
    const BodyOf* body = bodyOf(window);
    if (ScrollingBody* scroller = body ? body->body.data() : nullptr)
        fit(window, *scroller);
    place(window, false);
}

ScrollingBody* makeScrollingBody(QWidget& window, QLayout* contents) {
    auto* scroller = new ScrollingBody(&window);
    auto* body = new QWidget(scroller);
    contents->setContentsMargins(0, 0, 0, 0);
    body->setLayout(contents);
    scroller->setWidget(body);
    fitOnScreen(window, *scroller);
    return scroller;
}

}  // namespace fennick

#include "window_place.moc"

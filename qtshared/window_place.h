#pragma once
// Where a window opens and how large. A dialog or message box opens over
// the window it was opened from, so the window manager keeps it above that
// window, and it is centred there. A window never opens larger than the
// room the screen leaves it: the screen less its panels, less the frame and
// title bar the window manager puts round the window. What does not fit
// scrolls inside the window, in a ScrollingBody, while the window's buttons
// stay in view; where everything fits, the window looks as it would
// without one.

#include <QMargins>
#include <QScrollArea>
#include <QSize>
#include <functional>

class QEvent;
class QLayout;
class QObject;
class QScreen;
class QWidget;

namespace fennick {

// The window a dialog or box opened from `opener` (any widget, or null)
// belongs to: opener's window while the user sees it; null while it is
// hidden (a program in the tray) or minimised, and the new window then
// opens by itself in the middle of the screen.
QWidget* ownerWindow(QWidget* opener);

// The window a dialog or box opens over when the program opens it on its
// own account (a road, a worker's report): the modal dialog on top, where
// the user is working, else ownerWindow(`fallback`).
QWidget* windowOnTop(QWidget* fallback);

// Runs `act` once, when `window` is first on the screen (exposed), not
// merely shown, and not at all when it closes before that: a window
// manager may still be placing a window that was just shown, and a box
// centred over it then is centred over where the window was meanwhile.
// Work that a dialog starts as it opens, and that may report in a box,
// starts here.
void onceOnScreen(QWidget& window, std::function<void()> act);

// The screen `window` opens on: its parent window's, else the one it is on,
// or, before it is shown while there are several screens, the one under the
// mouse pointer (where a dialog of its own is centred).
QScreen* openingScreen(const QWidget& window);

// The frame and title bar round `window`: its own once the window manager
// has framed it, else that of its parent window or of another window of the
// application that has been framed, else a guess from the style's title
// bar.
QMargins windowFrame(const QWidget& window);

// The largest client area `window` may take on the screen it opens on.
QSize roomOnScreen(const QWidget& window);

// A scroll area for the part of a window that may not fit: it asks for the
// whole of its widget, within a limit that the window sets, and scrolls the
// rest. It draws no frame and takes no focus of its own; the control that
// receives the keyboard focus, by Tab, by an access key or by a click, is
// brought into view, and with the last control that Tab reaches in it
// what follows that control (with the first, what precedes it).
class ScrollingBody : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollingBody(QWidget* parent = nullptr);
    ~ScrollingBody() override;

    // The most the area asks for; an empty size lifts the limit.
    void setLimit(QSize limit);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // `wanted` with scroll bars where it exceeds the limit, within it.
    QSize within(QSize wanted) const;
    void follow(QWidget* focused);

    QSize limit_;
    QMetaObject::Connection following_;
};

// The application's one rule for where its dialogs and message boxes open
// (setUpDesktopWindows() lists it among the others): each time one is shown,
// after it has taken its size and before it reaches the screen, one its
// program did not place is centred over its parent window, frame over
// frame, or in the middle of the screen's available area without one; then
// it moves, where it must, so that its frame lies within the available area
// of its screen. It acts on a dialog's Show and Hide events, and never
// keeps an event from its object.
void placementRule(QObject* watched, QEvent* event);

// placementRule() alone, for tests of windows without the other rules.
void placeEveryDialog();

// Makes dialog `window` fit the screen it opens on each time it is shown
// (under placementRule()): when it would be larger than
// roomOnScreen(), `body` (one of its children) gives up the difference and
// scrolls. The window's own sizing stays as it is where it fits, and `body`
// then never scrolls, at any scale factor.
void fitOnScreen(QWidget& window, ScrollingBody& body);

// Fits dialog `window`, on the screen, to it again after what it shows has
// grown or shrunk (a note added): as when it is shown, its body (from
// fitOnScreen()) scrolls where the screen has no room for all of it, and
// the window moves, where it must, so that its frame lies within the
// available area of its screen.
void fitAgain(QWidget& window);

// A ScrollingBody in dialog `window` that holds `contents` (which becomes
// the layout of its widget, without margins), with which the window fits
// the screen (fitOnScreen()). The caller puts it into the window's layout,
// with what must stay in view (the buttons) outside it.
ScrollingBody* makeScrollingBody(QWidget& window, QLayout* contents);

}  // namespace fennick

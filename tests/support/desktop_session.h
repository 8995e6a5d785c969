#pragma once
// A test program whose windows run on a private desktop: an Xvfb server with
// a window manager (and a panel, where the program asks for one), Qt's X11
// platform on it, the window rules the programs set up
// (fennick::setUpDesktopWindows), and a keyboard that presses real keys
// there.
// desktop_test_main.cpp starts it all before the tests run; where Xvfb or
// openbox is missing the tests skip (the application then runs offscreen).
//
// A test waits for what it needs, never for a time: a key is pressed only
// once its window is active and holds the X input focus, and a window is
// measured only once the window manager has framed it and Qt knows the
// frame (x_window_checks.h).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QtCore/qnamespace.h>

class QDialog;
class QMessageBox;
class QTimer;

#include "x_windows.h"
#include "xkeys.h"

class QWidget;

namespace fennick::test {

// How long a window or the program may take, on a busy machine, to get
// where a desktop test waits for it (a state, never a time) before the
// test fails: the one limit of every such wait.
inline constexpr int kDesktopWaitMs = 20000;

// Processes events until `done` holds or kDesktopWaitMs has passed;
// whether it holds.
bool waitFor(const std::function<bool()>& done);

// The desktop a test program runs on. The default serves most; a program
// that needs another defines desktopShape() itself.
struct DesktopShape {
    std::string screen = "1024x768x24";  // as XvfbServer::start takes it
    int panelHeight = 0;                 // a panel along the bottom (BottomPanel); 0: none
};
DesktopShape desktopShape();

// A screen `width` by `height` pixels with a panel `panelHeight` high along
// its bottom.
inline DesktopShape screenWithPanel(int width, int height, int panelHeight) {
    return {std::to_string(width) + "x" + std::to_string(height) + "x24", panelHeight};
}

// The keyboard on the desktop; null where there is no desktop.
KeyPresser* desktopKeys();
// The desktop's display (":N"); empty where there is none.
const std::string& desktopDisplay();
// Why there is no desktop.
const std::string& noDesktopReason();
// The desktop's window tree, on a connection of its own; null where there
// is no desktop.
XWindows* desktopWindows();

// Holds the desktop's window manager still while it lives (XDesktop::
// pauseWindowManager()), as a busy machine may: a window shown meanwhile
// is framed once it goes. It holds it kWindowManagerPauseMs at most: then
// the window manager goes on, so that nothing that waits for it (a wait of
// the test's, a client of the X server) waits for ever, and the test fails
// saying so as the pause ends.
inline constexpr int kWindowManagerPauseMs = kDesktopWaitMs + 10000;
class WindowManagerPause {
public:
    WindowManagerPause();
    ~WindowManagerPause();
    WindowManagerPause(const WindowManagerPause&) = delete;
    WindowManagerPause& operator=(const WindowManagerPause&) = delete;

    // Whether the window manager is held still; else why not (it runs).
    ::testing::AssertionResult held() const;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

// For the SetUp of a test that listens to what the program tells a screen
// reader (accessibility_listener.h): whether the test can go on. Without a
// desktop the test is skipped; where Qt's accessibility never comes on (no
// accessibility bus: ctest runs such a test under with-a11y-bus) it fails.
// SetUp returns at once when this is false.
bool readyToListen();

// Makes `window` (shown) the active window and waits until it is: exposed,
// framed, Qt's active window and holding the X input focus, so that the
// keys pressed next reach it. A window that never gets there is a test
// failure (false).
bool activateOnDesktop(QWidget& window);

// Gives `widget` the keyboard focus where the keys pressed next reach it:
// its window active (activateOnDesktop()), then the widget the application's
// focus widget. False, with a test failure, when it does not get there.
bool focusOnDesktop(QWidget& widget, Qt::FocusReason reason = Qt::OtherFocusReason);

// A key as the desktop's keyboard presses it and as Qt then names it.
struct DesktopKey {
    const char* name;
    const char* id;  // the name as a test's name may hold it
    unsigned long symbol;
    std::vector<unsigned long> modifiers;
    int qtKey;
};
void PrintTo(const DesktopKey& key, std::ostream* out);

// The keys are made in desktop_session.cpp: a table of another file that
// is built before main() must not copy them.
namespace keys {
extern const DesktopKey kReturn;
extern const DesktopKey kKeypadEnter;
extern const DesktopKey kSpace;
extern const DesktopKey kEscape;
extern const DesktopKey kTab;
extern const DesktopKey kShiftTab;
extern const DesktopKey kCtrlTab;
extern const DesktopKey kCtrlShiftTab;
extern const DesktopKey kCtrlPageDown;
extern const DesktopKey kCtrlPageUp;
extern const DesktopKey kUp;
extern const DesktopKey kDown;
extern const DesktopKey kLeft;
extern const DesktopKey kRight;
extern const DesktopKey kPageUp;
extern const DesktopKey kPageDown;
extern const DesktopKey kAltDown;
extern const DesktopKey kCtrlA;
extern const DesktopKey kF2;

// The key that types `c` (printable ASCII) on the desktop's US keyboard,
// with Shift where that keyboard needs it; named by the character.
DesktopKey character(char c);
// Alt with the letter key `letter`: a control's access key ("Alt+B").
DesktopKey alt(char letter);
}  // namespace keys

// Presses `key` on the desktop and returns once Qt has taken its press and
// its release, or `window` has closed (or has given way to a dialog of its
// own, which then takes the release), and the work the program posted
// itself meanwhile has run. The key is pressed only once `window` is the
// active window with the X input focus and a focus widget; a window that
// does not get there, and a key that never comes, are test failures.
//
// What the program decides as it takes a key (where the focus goes, a page
// turned, a box ticked, what a screen reader is told) has then happened: a
// test checks it at once, so that a program that decides otherwise fails
// in moments. Only what another party brings (the window manager, a worker
// thread, a simulated device, a timer of the program's) is waited for.
void pressOnDesktop(const DesktopKey& key, const QWidget& window);

// Types `text` (printable ASCII) into the focus of `window`, key by key
// (pressOnDesktop()).
void typeOnDesktop(const std::string& text, const QWidget& window);

// Presses Tab in the window of `target` until `target` has the focus, at
// most `most` times; whether it got there (false also where a Tab moved the
// focus nowhere).
bool tabOnDesktopTo(QWidget& target, int most = 10);

// How a dialog that runModal() ran ended: whether `act` left it open, and
// the result of its run (QDialog::Rejected where the test closed it).
struct ModalEnding {
    bool stayedOpen = false;
    int result = -1;
};

// Runs `dialog` modally, as the programs do; `act` runs inside once the
// dialog is the active window with the X input focus (activateOnDesktop()).
// The dialog is cancelled when `act` leaves it open.
ModalEnding runModal(QDialog& dialog, const std::function<void()>& act);

// Calls `act` with the application's modal message box once it is the
// active window, and so has the keyboard: `timer`, which the caller keeps
// for the wait, looks every 10 ms and stops then. A box runs its own event
// loop, so it is answered from in there. When no box has become the active
// window within kDesktopWaitMs, it stops too, with a test failure that says
// what is there instead, and closes a box that is shown (so that the test
// goes on).
void whenBoxIsActive(QTimer& timer, std::function<void(QMessageBox&)> act);

}  // namespace fennick::test

#include "desktop_session.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cctype>
#include <cstring>
#include <set>

// Only key symbols; Xlib itself stays out (its macros clash with Qt).
#include <X11/keysym.h>

namespace fennick::test {

namespace keys {
const DesktopKey kReturn{"Return", "Return", XK_Return, {}, Qt::Key_Return};
const DesktopKey kKeypadEnter{"keypad Enter", "KeypadEnter", XK_KP_Enter, {}, Qt::Key_Enter};
const DesktopKey kSpace{"Space", "Space", XK_space, {}, Qt::Key_Space};
const DesktopKey kEscape{"Escape", "Escape", XK_Escape, {}, Qt::Key_Escape};
const DesktopKey kTab{"Tab", "Tab", XK_Tab, {}, Qt::Key_Tab};
const DesktopKey kShiftTab{"Shift+Tab", "ShiftTab", XK_Tab, {XK_Shift_L}, Qt::Key_Backtab};
const DesktopKey kCtrlTab{"Ctrl+Tab", "CtrlTab", XK_Tab, {XK_Control_L}, Qt::Key_Tab};
const DesktopKey kCtrlShiftTab{
    "Ctrl+Shift+Tab", "CtrlShiftTab", XK_Tab, {XK_Control_L, XK_Shift_L}, Qt::Key_Backtab};
const DesktopKey kCtrlPageDown{
    "Ctrl+PgDown", "CtrlPgDown", XK_Next, {XK_Control_L}, Qt::Key_PageDown};
const DesktopKey kCtrlPageUp{"Ctrl+PgUp", "CtrlPgUp", XK_Prior, {XK_Control_L}, Qt::Key_PageUp};
const DesktopKey kUp{"Up", "Up", XK_Up, {}, Qt::Key_Up};
const DesktopKey kDown{"Down", "Down", XK_Down, {}, Qt::Key_Down};
const DesktopKey kLeft{"Left", "Left", XK_Left, {}, Qt::Key_Left};
const DesktopKey kRight{"Right", "Right", XK_Right, {}, Qt::Key_Right};
const DesktopKey kPageUp{"PgUp", "PgUp", XK_Prior, {}, Qt::Key_PageUp};
const DesktopKey kPageDown{"PgDown", "PgDown", XK_Next, {}, Qt::Key_PageDown};
const DesktopKey kAltDown{"Alt+Down", "AltDown", XK_Down, {XK_Alt_L}, Qt::Key_Down};
const DesktopKey kCtrlA{"Ctrl+A", "CtrlA", XK_a, {XK_Control_L}, Qt::Key_A};
const DesktopKey kF2{"F2", "F2", XK_F2, {}, Qt::Key_F2};

namespace {

// A name made for a key, kept as long as the program runs (a DesktopKey
// holds its names as pointers).
const char* kept(std::string name) {
    static std::set<std::string> names;
    return names.insert(std::move(name)).first->c_str();
}

}  // namespace

DesktopKey character(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e)
        ADD_FAILURE() << "no key types character " << static_cast<int>(byte);
    // The characters a US keyboard types with Shift.
    const bool shifted = std::isupper(byte) || std::strchr("~!@#$%^&*()_+{}|:\"<>?", c) != nullptr;
    const char* name = kept(std::string(1, c));
    // Printable ASCII has the same codes as its X key symbols and, letters
    // in upper case, as its Qt keys.
    return {name, name, byte,
            shifted ? std::vector<unsigned long>{XK_Shift_L} : std::vector<unsigned long>{},
            std::toupper(byte)};
}

DesktopKey alt(char letter) {
    const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const auto lower = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(letter)));
    return {kept(std::string("Alt+") + upper),
            kept(std::string("Alt") + upper),
            lower,
            {XK_Alt_L},
            upper};
}
}  // namespace keys

void PrintTo(const DesktopKey& key, std::ostream* out) {
    *out << key.name;
}

namespace {

std::string titleOf(const QWidget& window) {
    return "\"" + window.windowTitle().toStdString() + "\"";
}

// Whether keys pressed now reach `window`: it is Qt's active window and the
// X server sends the keyboard to it. Qt keeps a window active for a moment
// after the X input focus has left it (it waits to see whether another of
// its windows takes it), and a dialog that closes hands the focus back
// through the window manager some time later: neither is enough alone.
bool takesKeys(const QWidget& window) {
    return window.isVisible() && QApplication::activeWindow() == &window &&
           desktopWindows()->hasInputFocus(window.winId());
}

// Notes when Qt takes a key's press (or the shortcut it may be) and its
// release, whichever widget they go to.
class KeySeen : public QObject {
    Q_OBJECT

public:
    explicit KeySeen(int key) : key_(key) { qApp->installEventFilter(this); }
    bool pressed = false;
    bool released = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride ||
             type == QEvent::KeyRelease) &&
            static_cast<QKeyEvent*>(event)->key() == key_ && event->spontaneous()) {
            (type == QEvent::KeyRelease ? released : pressed) = true;
        }
        return false;
    }

private:
    int key_;
};

}  // namespace

bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, kDesktopWaitMs);
}

bool readyToListen() {
    // A skip or a fatal failure returns from the function it is in: these
    // are in lambdas, and the caller's SetUp returns on false.
    if (desktopKeys() == nullptr) {
        [] { GTEST_SKIP() << noDesktopReason(); }();
        return false;
    }
    // Qt tells assistive technology nothing until a screen reader's bus is
    // there.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        !waitFor([] { return QAccessible::isActive(); })) {
        [] { FAIL() << "no accessibility bus: run it under with-a11y-bus, as ctest does"; }();
        return false;
    }
    return true;
}

bool activateOnDesktop(QWidget& window) {
    if (desktopWindows() == nullptr) {
        ADD_FAILURE() << "no desktop: " << noDesktopReason();
        return false;
    }
    // A window the program has not shown, or has closed, never comes.
    if (!window.isVisible()) {
        ADD_FAILURE() << titleOf(window) << " is not shown";
        return false;
    }
    if (!QTest::qWaitForWindowExposed(&window, kDesktopWaitMs) ||
        !QTest::qWaitFor([&] { return desktopWindows()->framed(window.winId()); },
                         kDesktopWaitMs)) {
        ADD_FAILURE() << titleOf(window) << " never came on the screen";
        return false;
    }
    if (takesKeys(window))
        return true;
    // The application asks, as the program itself does; a window manager
    // may weigh that against the user's last input and let it pass, so
    // then the user's own request follows (a pager's, or a click).
    window.activateWindow();
    if (QTest::qWaitFor([&] { return takesKeys(window); }, 1000))
        return true;
    desktopWindows()->activate(window.winId());
    if (QTest::qWaitFor([&] { return takesKeys(window); }, kDesktopWaitMs))
        return true;
    ADD_FAILURE() << titleOf(window) << " never became the active window with the X input focus"
                  << " (Qt's active window: "
                  << (QApplication::activeWindow() ? titleOf(*QApplication::activeWindow())
                                                   : std::string("none"))
                  << ")";
    return false;
}

bool focusOnDesktop(QWidget& widget, Qt::FocusReason reason) {
    if (!activateOnDesktop(*widget.window()))
        return false;
    widget.setFocus(reason);
    if (QTest::qWaitFor([&] { return QApplication::focusWidget() == &widget; }, kDesktopWaitMs))
        return true;
    ADD_FAILURE() << widget.objectName().toStdString() << " in " << titleOf(*widget.window())
                  << " never had the keyboard focus";
    return false;
}

void pressOnDesktop(const DesktopKey& key, const QWidget& window) {
    ASSERT_NE(desktopWindows(), nullptr) << noDesktopReason();
    // A key pressed before its window has the X input focus goes to
    // whichever window has it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return takesKeys(window) && QApplication::focusWidget() != nullptr &&
                   QApplication::focusWidget()->window() == &window;
        },
        kDesktopWaitMs))
        << key.name << " is not pressed: " << titleOf(window)
        << " is not the active window with the X input focus and a focus widget";
    KeySeen seen(key.qtKey);
    ASSERT_TRUE(desktopKeys()->press(key.symbol, key.modifiers)) << key.name;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return (seen.pressed && seen.released) || !window.isVisible() ||
                   (seen.pressed && QApplication::activeModalWidget() != nullptr &&
                    QApplication::activeModalWidget() != &window);
        },
        kDesktopWaitMs))
        << key.name << " never reached the program";
    // What the key's handling posted (a queued call, a deferred update) runs
    // before the test looks.
    QCoreApplication::sendPostedEvents();
}

void typeOnDesktop(const std::string& text, const QWidget& window) {
    for (const char c : text)
        pressOnDesktop(keys::character(c), window);
}

bool tabOnDesktopTo(QWidget& target, int most) {
    for (int i = 0; i < most && !target.hasFocus(); ++i) {
        QWidget* before = QApplication::focusWidget();
        // The press returns once the key is taken: a Tab that moved
        // nothing has been answered already.
        pressOnDesktop(keys::kTab, *target.window());
        if (QApplication::focusWidget() == before)
            return false;
    }
    return target.hasFocus();
}

ModalEnding runModal(QDialog& dialog, const std::function<void()>& act) {
    ModalEnding run;
    QTimer::singleShot(0, &dialog, [&] {
        if (activateOnDesktop(dialog))
            act();
        run.stayedOpen = dialog.isVisible();
        if (dialog.isVisible())
            dialog.reject();
    });
    run.result = dialog.exec();
    return run;
}

void whenBoxIsActive(QTimer& timer, std::function<void(QMessageBox&)> act) {
    const QDeadlineTimer limit(kDesktopWaitMs);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&timer, limit, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box != nullptr && box->isActiveWindow()) {
            timer.stop();
            act(*box);
            return;
        }
        if (!limit.hasExpired())
            return;
        timer.stop();
        QWidget* active = QApplication::activeWindow();
        ADD_FAILURE() << "no message box became the active window in " << kDesktopWaitMs / 1000
                      << " s: the modal window is "
                      << (modal != nullptr ? titleOf(*modal) : std::string("none"))
                      << ", the active window "
                      << (active != nullptr ? titleOf(*active) : std::string("none"));
        if (box != nullptr)
            box->reject();
    });
    timer.start(10);
}

}  // namespace fennick::test

#include "desktop_session.moc"

#include "desktop_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
// Only key symbols; Xlib itself stays out (its macros clash with Qt).
#include <X11/keysym.h>

namespace fennick::test {

namespace keys {
const DesktopKey kReturn{"Return", "Return", XK_Return, {}, Qt::Key_Return};
const DesktopKey kKeypadEnter{"keypad Enter", "KeypadEnter", XK_KP_Enter, {}, Qt::Key_Enter};
const DesktopKey kSpace{"Space", "Space", XK_space, {}, Qt::Key_Space};
const DesktopKey kTab{"Tab", "Tab", XK_Tab, {}, Qt::Key_Tab};
const DesktopKey kCtrlTab{"Ctrl+Tab", "CtrlTab", XK_Tab, {XK_Control_L}, Qt::Key_Tab};
const DesktopKey kCtrlShiftTab{
    "Ctrl+Shift+Tab", "CtrlShiftTab", XK_Tab, {XK_Control_L, XK_Shift_L}, Qt::Key_Backtab};
const DesktopKey kCtrlPageDown{
    "Ctrl+PgDown", "CtrlPgDown", XK_Next, {XK_Control_L}, Qt::Key_PageDown};
const DesktopKey kCtrlPageUp{"Ctrl+PgUp", "CtrlPgUp", XK_Prior, {XK_Control_L}, Qt::Key_PageUp};
}  // namespace keys

void PrintTo(const DesktopKey& key, std::ostream* out) {
    *out << key.name;
}

namespace {

// Notes when Qt takes a key's press (or the shortcut it may be) and its
// release, whichever widget they go to.
class KeySeen : public QObject {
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

void pressOnDesktop(const DesktopKey& key, const QWidget& window) {
    KeySeen seen(key.qtKey);
    ASSERT_TRUE(desktopKeys()->press(key.symbol, key.modifiers)) << key.name;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return (seen.pressed && seen.released) || !window.isVisible() ||
                   (seen.pressed && QApplication::activeModalWidget() != nullptr &&
                    QApplication::activeModalWidget() != &window);
        },
        10000))
        << key.name << " never reached the program";
}

}  // namespace fennick::test

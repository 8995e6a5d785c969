// Pelloran's windows on a private desktop (Xvfb with openbox): each one
// reaches the window manager with the program's icon and at least the width
// its title needs, so the title bar shows the whole title. By keyboard, with
// real key presses: Space presses the main dialog's focused button, Enter
// (which a scanner may type into it) presses nothing there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "about_dialog.h"
#include "desktop_session.h"
#include "desktop_windows.h"
#include "main_dialog.h"
#include "platform/keyboard.h"
#include "wedge.h"
// Xlib's macros clash with GoogleTest and Qt: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using fennick::test::DesktopKey;
using namespace fennick::test::keys;

// A window property's items (32-bit values as longs), empty when missing.
std::vector<long> property(Display* display, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 20, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32) {
            const long* values = reinterpret_cast<const long*>(data);
            items.assign(values, values + count);
        }
        XFree(data);
    }
    return items;
}

TEST(PelloranWindows, ReachTheWindowManagerWithTheIconAndTheirTitlesWidth) {
    if (fennick::test::desktopKeys() == nullptr)
        GTEST_SKIP() << fennick::test::noDesktopReason();
    fennick::setUpDesktopWindows(pelloran::programIcon());
    const std::string& display = fennick::test::desktopDisplay();
    const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(display.c_str()),
                                                        XCloseDisplay);
    ASSERT_TRUE(x);

    pelloran::AboutDialog about(pelloran::programIcon());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pelloran"),
                    QStringLiteral("Port open fail!!"));
    for (QWidget* window : std::initializer_list<QWidget*>{&about, &box}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        window->show();
        const Window id = static_cast<Window>(window->winId());
        // The window manager has framed the window once it says how.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return property(x.get(), id, "_NET_FRAME_EXTENTS").size() == 4; }, 30000))
            << "no window manager framed the window";
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(x.get(), id, &attributes));
        EXPECT_GE(attributes.width, fennick::titleBarWidth(*window));
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(x.get(), id, &hints, &supplied));
        ASSERT_TRUE(hints.flags & PMinSize);
        EXPECT_GE(hints.min_width, fennick::titleBarWidth(*window)) << "the least width it may get";
        const std::vector<long> icon = property(x.get(), id, "_NET_WM_ICON");
        EXPECT_GE(icon.size(), 2u + 16u * 16u) << "the program's icon, not the generic one";
        window->hide();
    }
}

// The main dialog with no port to open; what its buttons did.
class MainDialogKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (fennick::test::desktopKeys() == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
        ASSERT_TRUE(dir_.isValid());
        dialog_->setErrorReporter(
            [this](QWidget*, const QString& text, const QString&) { errors_ << text; });
        // A dialog that a button opens is noted and closed at once.
        QObject::connect(&watch_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal != dialog_.get()) {
                opened_ << modal->windowTitle();
                modal->close();
            }
        });
        watch_.start(10);
        dialog_->show();
        dialog_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    }

    // What the dialog did after `key` on `w`: the windows it opened and the
    // failures it reported.
    QStringList after(const DesktopKey& key, const char* w) {
        auto* widget = dialog_->findChild<QWidget*>(QString::fromLatin1(w));
        widget->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), widget) << w;
        // A button acts on the key's press or its release, at once; a window
        // it opens is noted and closed before the release is through.
        fennick::test::pressOnDesktop(key, *dialog_);
        return opened_ + errors_;
    }

    QTemporaryDir dir_;
    QSettings settings_{dir_.filePath("pelloran.ini"), QSettings::IniFormat};
    platform::RecordingKeySink typed_;
    platform::VirtualClock clock_;
    pelloran::Wedge wedge_{
        typed_, clock_,
        [](const std::string&, const std::optional<platform::SerialSettings>&,
           platform::SerialAccess) { return std::unique_ptr<platform::SerialPort>(); },
        [](int) { return std::optional<std::string>(); }};
    std::unique_ptr<pelloran::MainDialog> dialog_ = std::make_unique<pelloran::MainDialog>(
        wedge_, settings_, std::vector<platform::PortEntry>{});
    QTimer watch_;
    QStringList opened_;
    QStringList errors_;
};

// Space presses the focused button.
TEST_F(MainDialogKeys, SpacePressesTheFocusedButton) {
    EXPECT_EQ(after(kSpace, "about"), QStringList{"About Pelloran"});
    opened_.clear();
    EXPECT_EQ(after(kSpace, "options"), QStringList{"Options"});
    opened_.clear();
    const QStringList connect = after(kSpace, "connect");
    ASSERT_EQ(connect.size(), 1);
    EXPECT_TRUE(connect[0].startsWith("Port open fail!!")) << connect[0].toStdString();
    EXPECT_TRUE(dialog_->isVisible());
}

// Enter, which a scanner may type into the dialog, presses nothing: not on
// a button, not in a field.
TEST_F(MainDialogKeys, EnterPressesNothing) {
    for (const DesktopKey& key : {kReturn, kKeypadEnter}) {
        for (const char* w : {"connect", "options", "about", "port", "baudRate"}) {
            EXPECT_EQ(after(key, w), QStringList()) << key.name << " on " << w;
            EXPECT_TRUE(dialog_->isVisible()) << key.name << " on " << w;
        }
    }
}

}  // namespace

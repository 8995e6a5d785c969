// Pelloran's windows on a real X display with a window manager: each one
// reaches the window manager with the program's icon and at least the width
// its title needs, so the title bar shows the whole title; Options, About
// and the error box open over the main dialog, transient for it and
// centred, or by themselves in the middle of the screen while the main
// dialog is hidden in the tray.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include "about_dialog.h"
#include "desktop_windows.h"
#include "main_dialog.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "x_window_checks.h"
#include "x_windows.h"
// Xlib's macros clash with GoogleTest and Qt: include it last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using fennick::test::XRect;

// How far the middle of a window's frame may be from the middle of what it
// is centred over: within a title bar. It is placed with the frame of
// another window, which may differ from its own, and a window of its own
// (opened while the main dialog is hidden) is now and then put by the
// corner of its frame rather than of its client area.
constexpr int kCentredWithin = 24;

// The display of the whole run (main() starts it), or null with the reason.
fennick::test::XWindows* xwindows = nullptr;
std::string display;
std::string noDisplay;

#define NEED_DESKTOP()                                                \
    do {                                                              \
        if (xwindows == nullptr) {                                    \
            if (noDisplay.find("not installed") != std::string::npos) \
                GTEST_SKIP() << noDisplay;                            \
            FAIL() << noDisplay;                                      \
        }                                                             \
    } while (false)

bool framed(const QWidget& window) {
    return fennick::test::placedOnX(*xwindows, window);
}

XRect frameRect(const QWidget& window) {
    return xwindows->rect(xwindows->frameOf(window.winId()));
}

TEST(PelloranWindows, ReachTheWindowManagerWithTheIconAndTheirTitlesWidth) {
    NEED_DESKTOP();
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_TRUE(x);
    pelloran::AboutDialog about(pelloran::programIcon());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pelloran"),
                    QStringLiteral("Port open fail!!"));
    for (QWidget* window : std::initializer_list<QWidget*>{&about, &box}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        window->show();
        const Window id = static_cast<Window>(window->winId());
        ASSERT_TRUE(framed(*window)) << "no window manager framed the window";
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(x, id, &attributes));
        EXPECT_GE(attributes.width, fennick::titleBarWidth(*window));
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(x, id, &hints, &supplied));
        ASSERT_TRUE(hints.flags & PMinSize);
        EXPECT_GE(hints.min_width, fennick::titleBarWidth(*window)) << "the least width it may get";
        const std::vector<long> icon = xwindows->property(id, "_NET_WM_ICON");
        EXPECT_GE(icon.size(), 2u + 16u * 16u) << "the program's icon, not the generic one";
        window->hide();
    }
    XCloseDisplay(x);
}

// Options, About and the box that says a port would not open, with the main
// dialog on the screen and hidden in the tray.
TEST(PelloranWindows, DialogsAndBoxesOpenOverTheMainDialogOrInTheMiddleWhenItIsHidden) {
    NEED_DESKTOP();
    struct Case {
        const char* title;
        std::function<void(pelloran::MainDialog&)> open;
    };
    const Case cases[] = {
        {"Options", [](pelloran::MainDialog& d) { d.showOptions(); }},
        {"About Pelloran", [](pelloran::MainDialog& d) { d.showAbout(); }},
        {"Pelloran", [](pelloran::MainDialog& d) { d.connectOrDisconnect(); }},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath("pelloran.ini"), QSettings::IniFormat);
    platform::RecordingKeySink keys;
    platform::VirtualClock clock;
    pelloran::Wedge wedge(
        keys, clock,
        [](const std::string&, const std::optional<platform::SerialSettings>&,
           platform::SerialAccess) -> std::unique_ptr<platform::SerialPort> { return nullptr; },
        [](int) -> std::optional<std::string> { return std::string("/nonexistent/tty"); });
    pelloran::MainDialog main(wedge, settings, {});
    const XRect screen = xwindows->workArea();
    for (const bool hidden : {false, true}) {
        if (hidden)
            main.hide();
        else
            main.show();
        ASSERT_TRUE(hidden || framed(main));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.title) + (hidden ? " from the tray" : ""));
            bool seen = false;
            QTimer poll;
            poll.setInterval(10);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget* shown = QApplication::activeModalWidget();
                if (shown == nullptr || !fennick::test::isPlacedOnX(*xwindows, *shown))
                    return;
                poll.stop();
                seen = true;
                EXPECT_EQ(shown->windowTitle(), QString::fromLatin1(c.title));
                const XRect placed = frameRect(*shown);
                EXPECT_TRUE(screen.contains(placed)) << toString(placed);
                const XRect over = hidden ? screen : frameRect(main);
                const unsigned long owner = xwindows->transientFor(shown->winId());
                EXPECT_EQ(owner == main.winId(), !hidden) << "transient for the main dialog";
                const int across = (placed.x + placed.right()) - (over.x + over.right());
                const int down = (placed.y + placed.bottom()) - (over.y + over.bottom());
                EXPECT_LE(std::abs(across) / 2, kCentredWithin)
                    << toString(placed) << " " << toString(over);
                EXPECT_LE(std::abs(down) / 2, kCentredWithin)
                    << toString(placed) << " " << toString(over);
                shown->close();
            });
            poll.start();
            c.open(main);
            EXPECT_TRUE(seen);
        }
    }
    main.exitWithoutSaving();
}

}  // namespace

int main(int argc, char** argv) {
    // One display for the whole run: Xvfb and openbox.
    std::unique_ptr<fennick::test::XvfbServer> xvfb;
    std::unique_ptr<fennick::test::ChildProcess> wm;
    std::unique_ptr<fennick::test::XWindows> windows;
    std::string why;
    if (!fennick::test::XvfbServer::installed()) {
        noDisplay = "Xvfb is not installed";
    } else if (fennick::test::findProgram("openbox").empty()) {
        noDisplay = "openbox is not installed";
    } else if (!(xvfb = fennick::test::XvfbServer::start(&why)) ||
               !(wm = fennick::test::startOpenbox(xvfb->display(), &why))) {
        noDisplay = why;
    } else {
        display = xvfb->display();
        windows = fennick::test::XWindows::open(display);
        xwindows = windows.get();
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", QByteArray::fromStdString(display));
    }
    if (xwindows == nullptr)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fennick::setUpDesktopWindows(pelloran::programIcon());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    xwindows = nullptr;
    return result;
}

// Pelloran's windows on a real X display with a window manager: each one
// reaches the window manager with the program's icon and at least the width
// its title needs, so the title bar shows the whole title.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <memory>

#include "about_dialog.h"
#include "desktop_windows.h"
#include "main_dialog.h"
#include "xvfb.h"
// Xlib's macros clash with GoogleTest and Qt: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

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

bool hasProperty(Display* display, Window window, const char* name) {
    int count = 0;
    Atom* atoms = XListProperties(display, window, &count);
    const Atom wanted = XInternAtom(display, name, False);
    const bool found = atoms && std::find(atoms, atoms + count, wanted) != atoms + count;
    if (atoms)
        XFree(atoms);
    return found;
}

TEST(PelloranWindows, ReachTheWindowManagerWithTheIconAndTheirTitlesWidth) {
    std::string why;
    if (!fennick::test::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    if (fennick::test::findProgram("openbox").empty())
        GTEST_SKIP() << "openbox is not installed";
    const auto xvfb = fennick::test::XvfbServer::start(&why);
    ASSERT_TRUE(xvfb) << why;
    const auto wm = fennick::test::ChildProcess::start({"openbox"}, {"DISPLAY=" + xvfb->display()});
    ASSERT_TRUE(wm);

    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb->display()));
    int argc = 1;
    char name[] = "pelloran-windows-x11-test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    fennick::setUpDesktopWindows(pelloran::programIcon());
    const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(xvfb->display().c_str()),
                                                        XCloseDisplay);
    ASSERT_TRUE(x);
    // Openbox takes windows only once its start is over, which it marks by
    // naming its theme on the root window.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return hasProperty(x.get(), DefaultRootWindow(x.get()), "_OB_THEME"); }, 30000))
        << "openbox did not start";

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

}  // namespace

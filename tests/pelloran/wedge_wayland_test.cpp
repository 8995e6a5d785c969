// On a Wayland desktop (weston with XWayland) where the program cannot use
// uinput: the keys take XTest on XWayland, with a notice that native Wayland
// windows get none; a scan into an X window arrives, and a scan while a
// native window has the focus is counted as one that reached no window, for
// the main window to tell, never dropped in silence.
#include <gtest/gtest.h>

#include <chrono>

#include "child_process.h"
#include "late_reader.h"
#include "platform/pty.h"
#include "pty_wedge.h"
#include "reader_waits.h"
#include "scanner_end.h"
#include "wayland_desktop.h"
#include "wedge.h"
// Xlib's macros clash with GoogleTest: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using pelloran::test::eventually;
using pelloran::test::sendFromScanner;
using pelloran::test::settled;

namespace {

// The X window that has the keyboard focus on the display (None: none),
// where the compositor has made it the active one too (it says which in
// the root window's _NET_ACTIVE_WINDOW, None while a native window is
// active). A window that took the focus by itself may lose it to the
// compositor's own activation a moment later.
Window focusOn(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return None;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    Window active = None;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const bool activeKnown =
        XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_ACTIVE_WINDOW", False), 0,
                           1, False, XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
        data && count == 1 && format == 32;
    if (activeKnown)
        active = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    XCloseDisplay(x);
    // Unsettled: 1 (PointerRoot) is never a window.
    return activeKnown && active == focus ? focus : 1;
}

TEST(WedgeOnWayland, AScanIntoANativeWindowIsCountedToBeToldNeverDroppedSilently) {
    std::string why;
    if (!fennick::test::WaylandDesktop::installed(&why))
        GTEST_SKIP() << why;
    const auto desktop = fennick::test::WaylandDesktop::start(&why);
    if (!desktop)
        GTEST_SKIP() << "this machine cannot run the compositor: " << why;

    // A device path that does not exist: the keys cannot take uinput.
    platform::Session session;
    session.display = desktop->xwaylandDisplay();
    session.waylandDisplay = desktop->waylandDisplay();
    session.uinputDevice = desktop->runtimeDir() + "/uinput";
    const platform::KeySinkChoice choice = platform::chooseKeySink(session);
    ASSERT_EQ(choice.road, platform::KeyRoad::XTest) << choice.error;
    EXPECT_NE(choice.notice.find("native Wayland windows get none"), std::string::npos)
        << choice.notice;

    platform::VirtualClock clock;
    const std::vector<platform::PtyPair> ports(1);
    const auto wedgeOnPorts = pelloran::test::wedgeOnPtys(*choice.sink, clock, ports);
    pelloran::Wedge& wedge = *wedgeOnPorts;
    ASSERT_TRUE(wedge.open(1, pelloran::LineSettings{})) << wedge.lastError();
    std::uint64_t sent = 0;
    const auto scan = [&](const std::string& bytes) {
        sendFromScanner(ports[0], bytes);
        sent += bytes.size();
        return settled(wedge, 1, sent);
    };

    // An X program's window has the focus: the scan arrives.
    const auto reader = fennick::test::LateReader::start(desktop->xwaylandDisplay(), 0us, &why);
    ASSERT_TRUE(reader) << why;
    ASSERT_TRUE(eventually([&] { return focusOn(desktop->xwaylandDisplay()) == reader->window(); }))
        << "the X window did not get the focus";
    ASSERT_TRUE(scan("x-line-1\r"));
    EXPECT_EQ(reader->collect(9, 20000ms), "x-line-1\n");
    EXPECT_EQ(choice.sink->scansToNoWindow(), 0u);

    // A native window takes the focus: XWayland has no focused window.
    const auto native = desktop->startNativeWindow();
    ASSERT_TRUE(native) << "weston-simple-shm cannot be started";
    ASSERT_TRUE(eventually([&] { return focusOn(desktop->xwaylandDisplay()) == None; }))
        << "the native window did not get the focus";
    // Each scan is counted (how scans are told apart is the XTest
    // keyboard's test).
    ASSERT_TRUE(scan("native-line-1\r"));
    const std::uint64_t afterFirst = choice.sink->scansToNoWindow();
    EXPECT_GE(afterFirst, 1u);
    ASSERT_TRUE(scan("native-line-2\r"));
    const std::uint64_t afterSecond = choice.sink->scansToNoWindow();
    EXPECT_GT(afterSecond, afterFirst);
    // Nothing of them reached the X window: once the native window has
    // gone and the focus is back there, a last scan follows the first.
    native->terminate();
    ASSERT_TRUE(
        eventually([&] { return focusOn(desktop->xwaylandDisplay()) == reader->window(); }));
    ASSERT_TRUE(scan("x-line-2\r"));
    EXPECT_EQ(reader->collect(18, 20000ms), "x-line-1\nx-line-2\n");
    EXPECT_EQ(choice.sink->scansToNoWindow(), afterSecond);
}

}  // namespace

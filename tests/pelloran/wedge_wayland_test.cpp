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
#include "xkeys.h"
// Xlib's macros clash with GoogleTest: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;
using pelloran::Encoding;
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

// Whether the key of `keycode` is down on the display's core keyboard.
bool keyDown(const std::string& display, unsigned int keycode) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    char keys[32] = {};
    XQueryKeymap(x, keys);
    XCloseDisplay(x);
    return keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

// The scan without its characters beyond ASCII, Return as the reader
// writes it.
std::string asRead(const std::string& scan, bool asciiOnly) {
    std::string read;
    for (const char c : scan) {
        if (c == '\r')
            read += '\n';
        else if (!asciiOnly || static_cast<unsigned char>(c) < 0x80)
            read += c;
    }
    return read;
}

// Under XWayland the compositor's keyboard and the XTEST keyboard each have
// a map of their own, and the core keyboard takes the map of the one that
// sent the last key. After a key the user pressed in an X window, under de,
// fr and ru, a scan arrives as scanned: never a character of another key.
// Characters the XTEST keyboard has no key for, which XWayland will not lend
// a keycode for, are told, never typed as something else; where they have a
// key they arrive.
TEST(WedgeOnWayland, AScanAfterAUsersKeyArrivesAsScannedOrIsTold) {
    const struct {
        const char* layout;
        KeySym userKey;        // a key the user presses before each scan
        const char* userRead;  // what the window reads of it
        std::vector<std::string> scans;
    } rows[] = {
        {"de", XK_z, "z", {"yz-Zy\r", "\xC3\xA4y\r", "\xE2\x82\xAC @\r"}},
        {"fr", XK_a, "a", {"azqmw-AZQMW 1234567890\r", "azqmw\r"}},
        // One group without Latin letters: the XTEST keyboard has them.
        {"ru", XK_Cyrillic_ef, "\xD1\x84", {"Hello azqmw\r"}},
        {"us,ru",
         XK_q,
         "q",
         {"q \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC\r", "Hello\r"}},
    };
    std::string why;
    if (!fennick::test::WaylandDesktop::installed(&why))
        GTEST_SKIP() << why;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.layout);
        const auto desktop = fennick::test::WaylandDesktop::start(row.layout, &why);
        if (!desktop)
            GTEST_SKIP() << "this machine cannot run the compositor: " << why;
        const auto reader = fennick::test::LateReader::start(desktop->xwaylandDisplay(), 0us, &why);
        ASSERT_TRUE(reader) << why;
        ASSERT_TRUE(eventually([&] {
            return focusOn(desktop->xwaylandDisplay()) == reader->window();
        })) << "the X window did not get the focus";
        const auto user = fennick::test::KeyPresser::open(desktop->seatDisplay(), &why);
        ASSERT_TRUE(user) << why;

        std::string keysError;
        const auto keys =
            platform::makeXTestKeySink(desktop->xwaylandDisplay().c_str(), &keysError);
        ASSERT_TRUE(keys) << keysError;
        platform::VirtualClock clock;
        const std::vector<platform::PtyPair> ports(1);
        const auto wedge = pelloran::test::wedgeOnPtys(*keys, clock, ports);
        wedge->options().encoding = static_cast<int>(Encoding::Utf8);
        ASSERT_TRUE(wedge->open(1, pelloran::LineSettings{})) << wedge->lastError();
        std::uint64_t sent = 0;
        std::string expected;
        for (const std::string& scan : row.scans) {
            SCOPED_TRACE(scan);
            // The user's key, read by the window, and up again on XWayland
            // (the scan may press the same keycode), before the scan comes.
            ASSERT_TRUE(user->press(row.userKey));
            expected += row.userRead;
            ASSERT_EQ(reader->collect(expected.size(), 20000ms), expected);
            ASSERT_TRUE(eventually([&] {
                return !keyDown(desktop->xwaylandDisplay(), user->keycode(row.userKey));
            })) << "the user's key stays down";

            sendFromScanner(ports[0], scan);
            sent += scan.size();
            ASSERT_TRUE(settled(*wedge, 1, sent));
            // Once typed, any character left out has been told.
            bool told = false;
            for (const pelloran::NewsItem& item : wedge->news().take()) {
                EXPECT_NE(item.headline.find("not typed"), std::string::npos) << item.headline;
                told = true;
            }
            expected += asRead(scan, told);
            EXPECT_EQ(reader->collect(expected.size(), 20000ms), expected);
            // An ASCII scan has a key for each character.
            if (asRead(scan, true) == asRead(scan, false)) {
                EXPECT_FALSE(told) << "characters of an ASCII scan were told as not typed";
            }
        }
    }
}

}  // namespace

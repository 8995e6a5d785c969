// SIGTERM and SIGINT end the wedge in order: the keycodes its keyboard
// borrowed for characters missing from the layout are given back, in a
// process of the test (quit_signals_child.cpp) and in the real program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "child_process.h"
#include "user_config.h"
#include "xvfb.h"
// Xlib's macros clash with GoogleTest and Qt: include it last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// SNOWMAN, which the child types: in no keyboard layout, so typing it
// borrows a spare keycode.
constexpr KeySym kSnowmanKeySym = 0x1000000 | 0x2603;

// Whether a keycode of the display's keymap, read afresh, carries the keysym.
bool mapped(const std::string& display, KeySym keysym) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return false;
    const bool found = XKeysymToKeycode(connection, keysym) != 0;
    XCloseDisplay(connection);
    return found;
}

// Whether `fd` gives a byte within `ms` milliseconds.
bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, ms) == 1 && ::read(fd, &c, 1) == 1;
}

TEST(QuitOnSignals, BorrowedKeycodesAreGivenBackOnSigtermAndSigint) {
    std::string why;
    if (!fennick::test::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const auto xvfb = fennick::test::XvfbServer::start(&why);
    ASSERT_TRUE(xvfb) << why;
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        ASSERT_FALSE(mapped(xvfb->display(), kSnowmanKeySym));
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        // It types the snowman, then waits in an event loop that only
        // QuitOnSignals ends, and says when it is ready.
        const auto child =
            fennick::test::ChildProcess::start({QUIT_SIGNALS_CHILD, xvfb->display()}, {}, ready[1]);
        ::close(ready[1]);
        const bool isReady = child && readable(ready[0], 30000);
        ::close(ready[0]);
        ASSERT_TRUE(isReady) << "the child did not get ready";
        EXPECT_TRUE(mapped(xvfb->display(), kSnowmanKeySym)) << "nothing was borrowed";

        ::kill(child->pid(), signal);
        const int status = child->wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_FALSE(mapped(xvfb->display(), kSnowmanKeySym));
    }
}

// The first window titled `title` (depth first from the root), or 0.
// Windows that go while it looks are passed over.
Window findWindow(Display* x, Window window, const std::string& title) {
    XTextProperty name{};
    if (XGetWMName(x, window, &name) && name.value) {
        const bool found = title == reinterpret_cast<const char*>(name.value);
        XFree(name.value);
        if (found)
            return window;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, window, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = findWindow(x, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// Destroys the window titled `title` from a connection of the test's, as any
// program on the display may, once it has that title (a program names its
// window as it maps it).
bool destroyWindow(const std::string& display, const std::string& title) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    // A window that goes while the tree is read is an error of no matter.
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window window = 0;
    fennick::test::waitUntil(
        [&] {
            window = findWindow(x, DefaultRootWindow(x), title);
            return window != 0;
        },
        std::chrono::seconds(20));
    if (window != 0)
        XDestroyWindow(x, window);
    XSync(x, False);
    XSetErrorHandler(before);
    XCloseDisplay(x);
    return window != 0;
}

// The real program: it reports the port map's problems on standard error at
// start, and SIGTERM and SIGINT end it as its own close does: exit status 0
// (not killed by the signal), with the profile written; also where another
// program has destroyed its window before, and after a SIGPIPE (what a
// write to a typing display that went away raises), which ends nothing.
TEST(PelloranProgram, ReportsPortMapProblemsAndEndsInOrderOnSigtermAndSigint) {
    std::string why;
    if (!fennick::test::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const auto xvfb = fennick::test::XvfbServer::start(&why);
    ASSERT_TRUE(xvfb) << why;
    const struct {
        const char* label;
        int signal;
        bool windowDestroyed;
        bool pipeFirst = false;
    } rows[] = {
        {"SIGTERM", SIGTERM, false},
        {"SIGINT", SIGINT, false},
        {"SIGTERM after another program destroyed its window", SIGTERM, true},
        {"SIGTERM after a SIGPIPE", SIGTERM, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const fennick::test::UserConfig config("COM2=dev/ttyUSB0\n");
        const std::string profile = config.file("config/OSTRAVEN SOFTWARE/pelloran.ini");
        auto pelloran = fennick::test::startOnDisplay(
            PELLORAN_PROGRAM, xvfb->display(), config.file("stderr.txt"), config.environment());
        ASSERT_TRUE(pelloran.waitForWindow(xvfb->display(), "Pelloran"))
            << "Pelloran did not show its window";
        if (row.windowDestroyed) {
            ASSERT_TRUE(destroyWindow(xvfb->display(), "Pelloran"));
        }

        // Pending together, the lower-numbered SIGPIPE is taken first.
        if (row.pipeFirst)
            ::kill(pelloran.process->pid(), SIGPIPE);
        ::kill(pelloran.process->pid(), row.signal);
        ASSERT_TRUE(fennick::test::waitUntil([&] { return !pelloran.process->running(); },
                                             std::chrono::seconds(20)));
        const int status = pelloran.process->terminate();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n"
                                                                   << pelloran.errors();
        std::ifstream written(profile);
        const std::string text((std::istreambuf_iterator<char>(written)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("Port=COM1"), std::string::npos) << "profile: " << text;

        EXPECT_NE(pelloran.errors().find("pelloran: " + config.portMap() +
                                         " line 1: device path must be absolute: dev/ttyUSB0\n"),
                  std::string::npos)
            << pelloran.errors();
    }
}

}  // namespace

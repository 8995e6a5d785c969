// SIGTERM and SIGINT end the wedge in order: the keycodes its keyboard
// borrowed for characters missing from the layout are given back, in a
// process of the test and in the real program.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include "platform/keyboard.h"
#include "quit_signals.h"
#include "user_config.h"
#include "xvfb.h"
// Xlib's macros clash with GoogleTest and Qt: include it last.
#include <X11/Xlib.h>

namespace {

// SNOWMAN: in no keyboard layout, so typing it borrows a spare keycode.
constexpr char32_t kSnowman = U'\u2603';
constexpr KeySym kSnowmanKeySym = 0x1000000 | kSnowman;

// Whether a keycode of the display's keymap, read afresh, carries the keysym.
bool mapped(const std::string& display, KeySym keysym) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return false;
    const bool found = XKeysymToKeycode(connection, keysym) != 0;
    XCloseDisplay(connection);
    return found;
}

// A child that types the snowman, then waits in an event loop ended only by
// QuitOnSignals; it tells the parent when it is ready.
pid_t startTypingChild(const std::string& display, int readyFd) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    int code = 1;
    {
        std::string why;
        auto keys = platform::makeXTestKeySink(display.c_str(), &why);
        if (keys && keys->typeCharacter(kSnowman)) {
            int argc = 1;
            char name[] = "typing-child";
            char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            const pelloran::QuitOnSignals quit([] { QCoreApplication::quit(); });
            QTimer::singleShot(0, &app,
                               [readyFd] { [[maybe_unused]] auto n = ::write(readyFd, "r", 1); });
            code = quit.installed() && app.exec() == 0 ? 0 : 2;
        }
    }  // the keyboard gives its keycodes back here
    _exit(code);
}

bool waitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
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
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = startTypingChild(xvfb->display(), ready[1]);
        ASSERT_GT(child, 0);
        ::close(ready[1]);
        const bool isReady = waitReadable(ready[0], 30000);
        ::close(ready[0]);
        if (!isReady)
            ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_TRUE(isReady) << "the child did not get ready";
        EXPECT_TRUE(mapped(xvfb->display(), kSnowmanKeySym)) << "nothing was borrowed";

        ::kill(child, signal);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_FALSE(mapped(xvfb->display(), kSnowmanKeySym));
    }
}

// The real program: it reports the port map's problems on standard error at
// start, and SIGTERM ends it as its own close does (exit status 0, not
// killed by the signal).
TEST(PelloranProgram, ReportsPortMapProblemsAndEndsInOrderOnSigterm) {
    std::string why;
    if (!fennick::test::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const auto xvfb = fennick::test::XvfbServer::start(&why);
    ASSERT_TRUE(xvfb) << why;
    const fennick::test::UserConfig config("COM2=dev/ttyUSB0\n");
    auto pelloran = fennick::test::startOnDisplay(PELLORAN_PROGRAM, xvfb->display(),
                                                  config.file("stderr.txt"), config.environment());
    ASSERT_TRUE(pelloran.waitForWindow(xvfb->display(), "Pelloran"))
        << "Pelloran did not show its window";

    ::kill(pelloran.process->pid(), SIGTERM);
    ASSERT_TRUE(fennick::test::waitUntil([&] { return !pelloran.process->running(); },
                                         std::chrono::seconds(20)));
    const int status = pelloran.process->terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_NE(pelloran.errors().find("pelloran: " + config.portMap() +
                                     " line 1: device path must be absolute: dev/ttyUSB0\n"),
              std::string::npos)
        << pelloran.errors();
}

}  // namespace

// with-a11y-bus LAUNCHER PROGRAM [ARGUMENT...]: runs PROGRAM on a D-Bus
// session bus of its own with an accessibility bus (the AT-SPI bus LAUNCHER
// starts), so that Qt's AT-SPI bridge is active in the program as it is
// while a screen reader runs, and the program hears what a screen reader is
// told. The program starts once the accessibility bus answers, so that Qt
// finds it ready however slowly a busy machine starts it; this one exits as
// the program does. The buses and the program end with this one, however it
// ends: a test runner's time-out that kills it leaves none of them behind.
// They run with a runtime folder of their own (XDG_RUNTIME_DIR), where the
// accessibility bus has its socket: tests run side by side never share it.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "child_process.h"

namespace {

using fennick::test::ChildProcess;

// How long a bus may take to start on a busy machine.
constexpr int kStartMs = 60000;

// The first line `fd` gives within kStartMs, without its line break; empty
// when none comes.
std::string firstLine(int fd) {
    std::string line;
    char c = 0;
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, kStartMs) == 1 && ::read(fd, &c, 1) == 1) {
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the buses and the program; they have ended when it returns.
int run(char** argv, int argc) {
    // The session bus, which tells its address on its first line.
    int address[2];
    if (::pipe2(address, O_CLOEXEC) != 0) {
        std::perror("with-a11y-bus: pipe");
        return 1;
    }
    const auto session = ChildProcess::start(
        {"dbus-daemon", "--session", "--nofork", "--print-address"}, {}, address[1]);
    ::close(address[1]);
    const std::string bus = session ? firstLine(address[0]) : std::string();
    ::close(address[0]);
    if (bus.empty()) {
        std::fprintf(stderr, "with-a11y-bus: the session bus did not start\n");
        return 1;
    }
    const std::string onBus = "DBUS_SESSION_BUS_ADDRESS=" + bus;

    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto launcher = ChildProcess::start({argv[1], "--launch-immediately"}, {onBus}, quiet);
    if (!launcher) {
        std::fprintf(stderr, "with-a11y-bus: cannot start %s\n", argv[1]);
        return 1;
    }
    const auto ask = ChildProcess::start(
        {"dbus-send", "--session", "--print-reply", "--reply-timeout=" + std::to_string(kStartMs),
         "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
        {onBus}, quiet);
    const bool answered = ask && ask->wait() == 0;
    ::close(quiet);
    if (!answered) {
        std::fprintf(stderr, "with-a11y-bus: the accessibility bus did not answer\n");
        return 1;
    }

    const auto program = ChildProcess::start(std::vector<std::string>(argv + 2, argv + argc),
                                             {onBus, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    if (!program) {
        std::fprintf(stderr, "with-a11y-bus: cannot start %s\n", argv[2]);
        return 127;
    }
    const int status = program->wait();
    // The launcher, then the session bus, end as they go out of scope.
    return exitCodeOf(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: with-a11y-bus LAUNCHER PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::string folder = (temporary / "with-a11y-bus.XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr ||
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) != 0) {
        std::perror("with-a11y-bus: runtime folder");
        return 1;
    }
    const int code = run(argv, argc);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return code;
}

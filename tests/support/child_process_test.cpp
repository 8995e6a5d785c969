// What a test program starts ends with it, however it ends: a program that
// is killed or crashes destroys nothing, yet each child it started (a
// program, an X server and its window manager, a program on buses of its
// own under with-a11y-bus) gets SIGTERM and ends with all it started, and
// leaves the test runner nothing to wait for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "child_process.h"
#include "xvfb.h"

namespace fennick::test {
namespace {

// Whether every child of this process has ended (each one reaped).
bool noChildLeft() {
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(-1, &status, WNOHANG)) > 0) {
    }
    return reaped < 0 && errno == ECHILD;
}

struct Starter {
    const char* name;
    std::function<bool()> usable;
    // Starts the children and leaves them running: nothing destroys them.
    std::function<bool()> start;
};

// Starts `sleep` under with-a11y-bus, its temporary files in `folder`, and
// returns once it runs: the buses are up then.
bool startOnBuses(const std::string& folder) {
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0)
        return false;
    auto program = ChildProcess::start(
        {WITH_A11Y_BUS, AT_SPI_BUS_LAUNCHER, "sh", "-c", "echo running; exec sleep 600"},
        {"TMPDIR=" + folder}, started[1]);
    close(started[1]);
    char c = 0;
    const bool running = program != nullptr && read(started[0], &c, 1) == 1;
    close(started[0]);
    return program.release() != nullptr && running;
}

TEST(ChildProcesses, EndWithATestProgramThatIsKilled) {
    // What the killed program started becomes ours, so that its end is seen.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::string why;
    std::string folder = (std::filesystem::temp_directory_path() / "buses.XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const Starter starters[] = {
        {"a program", [] { return true; },
         [] {
             return ChildProcess::start({"sleep", "600"}).release() != nullptr;
         }},
        {"an X server with its window manager", [&why] { return XDesktop::installed(&why); },
         [&why] { return XDesktop::start(&why).release() != nullptr; }},
        {"a program on a session bus and an accessibility bus",
         [&why] {
             why = "no accessibility bus launcher (at-spi2-core)";
             return access(AT_SPI_BUS_LAUNCHER, X_OK) == 0;
         },
         [&folder] { return startOnBuses(folder); }},
    };
    for (const Starter& s : starters) {
        SCOPED_TRACE(s.name);
        if (!s.usable()) {
            std::fprintf(stderr, "skipped %s: %s\n", s.name, why.c_str());
            continue;
        }
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            // A group of its own, that a failing case can end whole.
            setpgid(0, 0);
            const char started = s.start() ? '1' : '0';
            if (write(ready[1], &started, 1) != 1)
                _exit(1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char started = '0';
        const bool told = read(ready[0], &started, 1) == 1;
        close(ready[0]);
        EXPECT_TRUE(told && started == '1') << "the children did not start: " << why;
        // Killed, as a crash or the test runner ends it: no destructor runs.
        kill(program, SIGKILL);
        int status = 0;
        waitpid(program, &status, 0);
        const bool ended = waitUntil(noChildLeft, std::chrono::seconds(10));
        EXPECT_TRUE(ended) << s.name << " outlived the program that started it";
        if (!ended) {
            kill(-program, SIGKILL);
            waitUntil(noChildLeft, std::chrono::seconds(10));
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace fennick::test

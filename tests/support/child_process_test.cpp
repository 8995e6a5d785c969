// What a test program starts ends with it, however it ends: a program that
// is killed or crashes destroys nothing, yet each child it started (a
// program, an X server and its window manager) gets SIGTERM and ends, and
// leaves the test runner nothing to wait for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

TEST(ChildProcesses, EndWithATestProgramThatIsKilled) {
    // What the killed program started becomes ours, so that its end is seen.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::string why;
    const Starter starters[] = {
        {"a program", [] { return true; },
         [] {
             return ChildProcess::start({"sleep", "600"}).release() != nullptr;
         }},
        {"an X server with its window manager", [&why] { return XDesktop::installed(&why); },
         [&why] { return XDesktop::start(&why).release() != nullptr; }},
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
}

}  // namespace
}  // namespace fennick::test

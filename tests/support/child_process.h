#pragma once
// Child processes of a test program (a display server, a window manager, a
// simulator, a program under test) that end with it, however it ends.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fennick::test {

// A child process; terminated (SIGTERM, then SIGKILL) and reaped when
// destroyed. It gets SIGTERM too when the test program ends without
// destroying it (a crash, a failed wait killed by the test runner), so that
// nothing it started outlives the test and keeps the runner waiting on the
// output it shares. The kernel sends that signal when the thread that
// started the child ends: start children from a thread that outlives them.
class ChildProcess {
public:
    // Starts argv[0] (searched in PATH when it has no slash) with the current
    // environment plus `env` ("NAME=value" items, overriding), its standard
    // output on `stdoutFd` where one is given. Returns null when the program
    // cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& env = {},
                                               int stdoutFd = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // True while the process has not exited.
    bool running();
    // Waits until the process exits and returns its wait status.
    int wait();
    // Ends the process and returns its wait status.
    int terminate();

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    pid_t pid_;
    bool reaped_ = false;
    int status_ = 0;
};

// Full path of a program in PATH, or empty.
std::string findProgram(const std::string& name);

// Polls cond every few milliseconds of real time until it holds or the
// limit passes. For waiting on other processes only.
bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit);

// Waits until every other thread of this process sleeps (blocked in the
// kernel, none runnable), twice in a row, or the limit passes; whether they
// did. For a test that forks and then runs threaded code in the child: the
// child inherits whatever lock another thread held at the fork, and the
// sanitizers' allocator of the clang we build with takes no lock for a fork,
// so a child forked while a thread of the test (a simulator starting up,
// say) allocates can hang in its first allocation of that size.
bool waitUntilOtherThreadsSleep(std::chrono::milliseconds limit);

}  // namespace fennick::test

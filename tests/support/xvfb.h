#pragma once
// Helpers for tests that need a real X display: a private Xvfb server and a
// child process started with extra environment variables.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fennick::test {

// A child process; terminated (SIGTERM, then SIGKILL) and reaped when
// destroyed.
class ChildProcess {
public:
    // Starts argv[0] (searched in PATH when it has no slash) with the current
    // environment plus `env` ("NAME=value" items, overriding). Returns null
    // when the program cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // True while the process has not exited.
    bool running();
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

// A private Xvfb server on a display it picks itself.
class XvfbServer {
public:
    // True when Xvfb is in PATH. Tests skip without it; when it is there and
    // does not start, that is a failure.
    static bool installed();
    // Null when Xvfb is not installed or does not come up (why says which).
    // `screen` is its screen's width, height and depth ("1280x720x24").
    static std::unique_ptr<XvfbServer> start(std::string* why,
                                             const std::string& screen = "1024x768x24");

    const std::string& display() const { return display_; }  // ":N"

private:
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
};

// A private Xvfb server with a window manager (openbox) on it, as a desktop
// has: windows are framed and placed, and a window that shows gets the
// keyboard focus.
class XDesktop {
public:
    // True when Xvfb and openbox are in PATH; else why says which is not.
    // Tests skip without them; when they are there and do not start, that is
    // a failure.
    static bool installed(std::string* why);
    // Null, with the reason, when the server or the window manager does not
    // come up. Returns once the window manager takes windows. `screen` is as
    // XvfbServer::start takes it.
    static std::unique_ptr<XDesktop> start(std::string* why,
                                           const std::string& screen = "1024x768x24");

    const std::string& display() const { return server_->display(); }

private:
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<ChildProcess> manager_;
};

// The titles of every window on the display (depth first from the root),
// read over a connection of its own; empty when the display can't be opened.
std::vector<std::string> windowTitles(const std::string& display);

// One of our programs on the display with its standard error in a file.
struct ProgramOnDisplay {
    std::unique_ptr<ChildProcess> process;
    std::string stderrFile;
    // Until a window titled `title` shows (true) or the program ends or a
    // minute passes (false).
    bool waitForWindow(const std::string& display, const std::string& title) const;
    // What the program wrote to standard error so far.
    std::string errors() const;
};

// Starts `program` on `display` (Qt's xcb platform) with `env` added and its
// standard error written to `stderrFile`; the process is null when it
// cannot be started.
ProgramOnDisplay startOnDisplay(const std::string& program, const std::string& display,
                                const std::string& stderrFile, std::vector<std::string> env = {});

// Polls cond every few milliseconds of real time until it holds or the
// limit passes. For waiting on other processes only.
bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit);

}  // namespace fennick::test

#pragma once
// Helpers for tests that need a real X display: a private Xvfb server, a
// window manager on it, and our programs started there.

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace fennick::test {

class XWindows;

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

    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Stops the window manager, as a busy machine may leave it unscheduled
    // for a while; what clients ask of it meanwhile waits for it. It is
    // stopped once it has handled what was asked of it before, and kept
    // stopped only where the X server still answers other clients: stopped
    // while it holds the server grabbed (as it does for a moment while it
    // takes a window), it would hold every client of the server, the test
    // included, for as long as it stays stopped. Such a stop is undone and
    // tried again. Empty when it is stopped; else why not, within half a
    // minute (it runs then).
    std::string pauseWindowManager() const;
    // Lets the window manager go on.
    void resumeWindowManager() const;

private:
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<ChildProcess> manager_;
    std::unique_ptr<XWindows> watch_;  // a connection of its own, for the pause
};

// The titles of every window on the display (depth first from the root),
// read over a connection of its own; empty when the display can't be opened.
std::vector<std::string> windowTitles(const std::string& display);

// The class (WM_CLASS) of the first window titled `title` (depth first from
// the root); empty when there is none or it has no class.
std::string windowClass(const std::string& display, const std::string& title);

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

}  // namespace fennick::test

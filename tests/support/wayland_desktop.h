#pragma once
// A Wayland desktop for tests: weston, with XWayland, in a window of a
// private Xvfb server (weston's X11 back end gives its seat the server's
// keyboard, so its windows take the keyboard focus as on a desktop), and
// native Wayland windows started on it.

#include <memory>
#include <string>

#include "child_process.h"
#include "xvfb.h"

namespace fennick::test {

class WaylandDesktop {
public:
    // True when Xvfb and weston are in PATH; else why says which is not.
    // Tests skip without them.
    static bool installed(std::string* why);
    // Null, with the reason (and weston's log), when the compositor or its
    // XWayland does not come up within 20 s.
    static std::unique_ptr<WaylandDesktop> start(std::string* why);
    // As start(), with the keyboard layout (setxkbmap's -layout: "de",
    // "us,ru") that the compositor's seat takes from the X server it runs in.
    static std::unique_ptr<WaylandDesktop> start(const std::string& layout, std::string* why);
    ~WaylandDesktop();
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    // $WAYLAND_DISPLAY and $XDG_RUNTIME_DIR of the compositor's clients.
    const std::string& waylandDisplay() const { return socket_; }
    const std::string& runtimeDir() const { return runtimeDir_; }
    // XWayland's display (":N").
    const std::string& xwaylandDisplay() const { return xwayland_; }
    // The X server the compositor runs in: a key pressed there (through its
    // XTest) reaches the compositor's seat as a user's key does.
    const std::string& seatDisplay() const { return xvfb_->display(); }

    // Starts a native Wayland window (weston-simple-shm), which takes the
    // keyboard focus; null when it cannot be started.
    std::unique_ptr<ChildProcess> startNativeWindow() const;

private:
    WaylandDesktop() = default;
    std::unique_ptr<XvfbServer> xvfb_;
    std::unique_ptr<ChildProcess> weston_;
    std::string runtimeDir_;
    std::string socket_;
    std::string xwayland_;
};

}  // namespace fennick::test

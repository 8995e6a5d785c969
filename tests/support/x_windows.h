#pragma once
// What a test reads of the windows on an X display once a window manager has
// framed them: the frame round a client window, where it lies, what it is
// transient for, the stacking of the top-level frames and the work area the
// panels leave; also a window manager (openbox) and a panel to run them
// with.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "xvfb.h"

namespace fennick::test {

struct XRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }    // one past the last column
    int bottom() const { return y + height; }  // one past the last row
    bool contains(const XRect& r) const {
        return r.x >= x && r.y >= y && r.right() <= right() && r.bottom() <= bottom();
    }
};

std::string toString(const XRect& r);

class XWindows {
public:
    // A connection of its own to `display`; null when it cannot be opened.
    static std::unique_ptr<XWindows> open(const std::string& display);
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    unsigned long root() const;
    // The 32-bit items of a window property; empty when it is not set.
    std::vector<long> property(unsigned long window, const char* name) const;
    bool hasProperty(unsigned long window, const char* name) const;

    // Whether the window manager has framed `client` and it is on view.
    bool framed(unsigned long client) const;
    // The top-level window (the frame) that holds `client`.
    unsigned long frameOf(unsigned long client) const;
    // Where a window lies on the root window, border included.
    XRect rect(unsigned long window) const;
    // The window `client` is transient for (WM_TRANSIENT_FOR), or 0.
    unsigned long transientFor(unsigned long client) const;
    // The place of a top-level window among the root's children, the
    // bottom one first; -1 for a window that is none of them.
    int stackingIndex(unsigned long topLevel) const;
    // The work area of the first desktop (_NET_WORKAREA): the screen less
    // the panels.
    XRect workArea() const;
    // Whether the X input focus, where the server sends key presses, is on
    // `client` or a window within it.
    bool hasInputFocus(unsigned long client) const;
    // Asks the window manager to make `client` the active window, as a pager
    // or a click on the window does (a request it grants at once, unlike an
    // application's own, which it may weigh against the user's last input).
    void activate(unsigned long client) const;
    // Asks the window manager to close `client`, as the close button of its
    // title bar does.
    void close(unsigned long client) const;
    // Whether the window manager has handled what every client asked of it
    // before this call: a request of this connection's that it answers
    // (_NET_REQUEST_FRAME_EXTENTS for a window of its own) has been
    // answered. False when no answer came within 20 s.
    bool windowManagerCaughtUp() const;
    // Whether the X server answers a request of this connection within
    // `bound`: it does not while another client holds the server grabbed
    // (XGrabServer). What it answers late is taken by the next call.
    bool serverAnswers(std::chrono::milliseconds bound) const;
    // Tells `client` it lies at `r` on the root window, as a window manager
    // does (a synthetic ConfigureNotify, ICCCM 4.1.5), whether it lies there
    // or not: a report of a geometry the window had for a moment, that comes
    // while the window manager frames it.
    void reportGeometry(unsigned long client, const XRect& r) const;

private:
    struct State;
    explicit XWindows(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The geometries the X server gives the root window's children (the
// clients, until a window manager frames them, and the frames), each in
// turn as the server gives it, from the time it was opened; on a
// connection of its own.
class TopLevelGeometries {
public:
    // Null when `display` cannot be opened.
    static std::unique_ptr<TopLevelGeometries> open(const std::string& display);
    ~TopLevelGeometries();
    TopLevelGeometries(const TopLevelGeometries&) = delete;
    TopLevelGeometries& operator=(const TopLevelGeometries&) = delete;

    // Each geometry `window` was given as a child of the root, in order.
    std::vector<XRect> of(unsigned long window);

private:
    struct State;
    explicit TopLevelGeometries(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// openbox on `display`, once it has started (it names its theme on the root
// window); null, with the reason, when it is not installed or does not
// start within half a minute.
std::unique_ptr<ChildProcess> startOpenbox(const std::string& display, std::string* why);

// A panel along the bottom of the screen that window managers keep free: a
// dock window with a strut, `height` high, on a connection of its own.
class BottomPanel {
public:
    static std::unique_ptr<BottomPanel> open(const std::string& display, int height,
                                             std::string* why);
    ~BottomPanel();
    BottomPanel(const BottomPanel&) = delete;
    BottomPanel& operator=(const BottomPanel&) = delete;

private:
    struct State;
    explicit BottomPanel(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace fennick::test

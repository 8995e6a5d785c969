#pragma once
// An X server that refuses what the test tells it to, or goes away: a proxy
// of the test's in front of a real server (a private Xvfb). A client
// connects to the proxy's display as it would to the server's, and every
// byte passes both ways as it came, except the requests the test makes the
// server refuse: those reach it changed so that the server itself answers
// them with its error, in order, as a server that does not take them would
// (XWayland refuses some keymap changes so).

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fennick::test {

class XProxy {
public:
    // A proxy in front of `display` (":N") on a display of its own; null,
    // with the reason, where it cannot listen or reach the server.
    static std::unique_ptr<XProxy> start(const std::string& display, std::string* why);
    ~XProxy();
    XProxy(const XProxy&) = delete;
    XProxy& operator=(const XProxy&) = delete;

    // The display clients connect to (":N").
    const std::string& display() const { return display_; }

    // From now on (or no longer) the server answers every change of the
    // keyboard's map (XKEYBOARD SetMap, core ChangeKeyboardMapping) with
    // BadValue, and the map stays as it was.
    void refuseKeymapChanges(bool refuse) { refuseKeymap_ = refuse; }
    // From now on (or no longer) the server answers every key press and
    // release a client fakes (XTEST FakeInput) with BadValue, and no key is
    // pressed.
    void refuseKeyPresses(bool refuse) { refuseKeys_ = refuse; }
    // From now on (or no longer) the server refuses to tell of keyboard
    // changes (XKEYBOARD SelectEvents), with its error for a keyboard that
    // does not exist.
    void refuseKeyboardNotices(bool refuse) { refuseNotices_ = refuse; }
    // Requests it has had the server refuse so far.
    int refused() const { return refused_; }

    // Breaks every connection through it at once, as a server that goes
    // away does; later connections are refused too.
    void goAway();
    // After goAway(): takes connections again, as a server started anew on
    // the same display does.
    void comeBack() { gone_ = false; }

private:
    XProxy() = default;
    struct Link;
    void run();
    // Passes what the client sent on to the server, whole requests at a
    // time, changed where the test wants them refused. False once either
    // side has gone.
    bool fromClient(Link& link);

    std::string display_;
    std::string server_;  // the real server's socket (abstract namespace)
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int xkbOpcode_ = -1;
    int xtestOpcode_ = -1;
    std::atomic<bool> refuseKeymap_{false};
    std::atomic<bool> refuseKeys_{false};
    std::atomic<bool> refuseNotices_{false};
    std::atomic<int> refused_{0};
    std::atomic<bool> gone_{false};
    std::atomic<bool> stopping_{false};
    std::vector<std::unique_ptr<Link>> links_;  // the proxy's thread only
    std::thread thread_;
};

}  // namespace fennick::test

// A private X display with a window manager on it.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "x_windows.h"
#include "xvfb.h"

namespace fennick::test {

namespace {

// The state letter of process `pid` as /proc tells it ('T' stopped by a
// signal), or 0 where it cannot be read.
char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream text;
    text << in.rdbuf();
    const std::string stat = text.str();
    // "pid (name) S ...": the name may hold spaces and brackets.
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

// Waits until process `pid` has stopped (a signal stops it once it is next
// scheduled, not as kill() returns), up to `bound`; whether it has.
bool stoppedWithin(pid_t pid, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (processState(pid) != 'T') {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

XDesktop::XDesktop() = default;
XDesktop::~XDesktop() = default;

bool XDesktop::installed(std::string* why) {
    for (const char* program : {"Xvfb", "openbox"}) {
        if (findProgram(program).empty()) {
            if (why)
                *why = std::string(program) + " is not installed";
            return false;
        }
    }
    return true;
}

std::unique_ptr<XDesktop> XDesktop::start(std::string* why, const std::string& screen) {
    if (!installed(why))
        return nullptr;
    auto desktop = std::unique_ptr<XDesktop>(new XDesktop);
    desktop->server_ = XvfbServer::start(why, screen);
    if (!desktop->server_)
        return nullptr;
    desktop->manager_ = startOpenbox(desktop->server_->display(), why);
    if (!desktop->manager_)
        return nullptr;
    desktop->watch_ = XWindows::open(desktop->server_->display());
    if (!desktop->watch_) {
        if (why)
            *why = "cannot open display " + desktop->server_->display();
        return nullptr;
    }
    return desktop;
}

std::string XDesktop::pauseWindowManager() const {
    using std::chrono::milliseconds;
    const pid_t manager = manager_->pid();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int grabbing = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Idle, with what was asked of it before handled, it holds no grab.
        if (!watch_->windowManagerCaughtUp())
            return "the window manager did not answer within 20 s";
        ::kill(manager, SIGSTOP);
        if (!stoppedWithin(manager, milliseconds(5000))) {
            ::kill(manager, SIGCONT);
            return "the window manager did not stop within 5 s";
        }
        // A grab it asked for just before it stopped may still wait in the
        // server behind the first answer: the second comes after it.
        if (watch_->serverAnswers(milliseconds(1000)) && watch_->serverAnswers(milliseconds(1000)))
            return {};
        ::kill(manager, SIGCONT);
        ++grabbing;
    }
    return "the window manager held the X server each of the " + std::to_string(grabbing) +
           " times it was stopped within 30 s";
}

void XDesktop::resumeWindowManager() const {
    ::kill(manager_->pid(), SIGCONT);
}

}  // namespace fennick::test

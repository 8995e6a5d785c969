// A private X display with a window manager on it.
#include <signal.h>

#include "x_windows.h"
#include "xvfb.h"

namespace fennick::test {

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
    return desktop;
}

void XDesktop::pauseWindowManager(bool paused) const {
    ::kill(manager_->pid(), paused ? SIGSTOP : SIGCONT);
}

}  // namespace fennick::test

// A private X display with a window manager on it.
#include <X11/Xlib.h>

#include <algorithm>
#include <memory>

#include "xvfb.h"

namespace fennick::test {

namespace {

bool hasProperty(Display* display, Window window, const char* name) {
    int count = 0;
    Atom* atoms = XListProperties(display, window, &count);
    const Atom wanted = XInternAtom(display, name, False);
    const bool found = atoms && std::find(atoms, atoms + count, wanted) != atoms + count;
    if (atoms)
        XFree(atoms);
    return found;
}

}  // namespace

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

std::unique_ptr<XDesktop> XDesktop::start(std::string* why) {
    if (!installed(why))
        return nullptr;
    auto desktop = std::unique_ptr<XDesktop>(new XDesktop);
    desktop->server_ = XvfbServer::start(why);
    if (!desktop->server_)
        return nullptr;
    const std::string& display = desktop->server_->display();
    desktop->manager_ = ChildProcess::start({"openbox"}, {"DISPLAY=" + display});
    const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(display.c_str()),
                                                        XCloseDisplay);
    // Openbox takes windows only once its start is over, which it marks by
    // naming its theme on the root window.
    if (!desktop->manager_ || !x ||
        !waitUntil([&] { return hasProperty(x.get(), DefaultRootWindow(x.get()), "_OB_THEME"); },
                   std::chrono::seconds(30))) {
        if (why)
            *why = "openbox did not start on " + display;
        return nullptr;
    }
    return desktop;
}

}  // namespace fennick::test

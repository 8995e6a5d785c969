/*
 * Starts weston inside a private Xvfb server, whose keyboard layout can be set first, with a fresh
 * runtime folder and a fixed socket name. The desktop counts as up once weston's log names
 * XWayland's display. The destructor ends weston before Xvfb, then removes the runtime folder with
 * the log in it.
 */
#include "wayland_desktop.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "x_keyboard.h"

namespace fennick::test {

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The display weston's log names for XWayland (":N"), or empty.
std::string xwaylandIn(const std::string& log) {
    const std::string said = "xserver listening on display ";
    const auto at = log.find(said);
    if (at == std::string::npos)
        return {};
    // Example: a log holding "xserver listening on display :1\n" gives ":1"; with no space or
    // newline after the display, end is npos and substr takes the rest of the log.
    const auto end = log.find_first_of(" \n", at + said.size());
    return log.substr(at + said.size(), end - at - said.size());
}

}  // namespace

bool WaylandDesktop::installed(std::string* why) {
    for (const char* program : {"Xvfb", "weston", "weston-simple-shm"}) {
        if (findProgram(program).empty()) {
            if (why)
                *why = std::string(program) + " is not installed";
            return false;
        }
    }
    return true;
}

std::unique_ptr<WaylandDesktop> WaylandDesktop::start(std::string* why) {
    return start({}, why);
}

std::unique_ptr<WaylandDesktop> WaylandDesktop::start(const std::string& layout, std::string* why) {
    if (!installed(why))
        return nullptr;
    auto desktop = std::unique_ptr<WaylandDesktop>(new WaylandDesktop);
    desktop->xvfb_ = XvfbServer::start(why);
    if (!desktop->xvfb_)
        return nullptr;
    // The layout goes on the Xvfb server, which is where the compositor's seat takes its keyboard
    // from.
    if (!layout.empty()) {
        const auto keyboard = XKeyboard::open(desktop->xvfb_->display());
        if (!keyboard) {
            if (why)
                *why = "cannot open " + desktop->xvfb_->display() + " to set its layout";
            return nullptr;
        }
        if (!keyboard->load(layout, {}, why))
            return nullptr;
    }
    char dir[] = "/tmp/fennick-wayland-XXXXXX";  // made 0700, as a runtime folder must be
    if (!mkdtemp(dir)) {
        if (why)
            *why = "no runtime folder for the compositor";
        return nullptr;
    }
    desktop->runtimeDir_ = dir;
    // The socket name can be fixed because it lives in this desktop's own runtime folder.
    desktop->socket_ = "wayland-test";
    const std::string log = desktop->runtimeDir_ + "/weston.log";
    desktop->weston_ = ChildProcess::start(
        {"weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland", "--idle-time=0",
         "--width=800", "--height=600", "--socket=" + desktop->socket_, "--log=" + log},
        {"DISPLAY=" + desktop->xvfb_->display(), "XDG_RUNTIME_DIR=" + desktop->runtimeDir_,
         "WAYLAND_DISPLAY="});
    // Up once it says where XWayland listens (XWayland itself starts with
    // its first client).
    const bool up =
        desktop->weston_ &&
        waitUntil(
            [&] { return !desktop->weston_->running() || !xwaylandIn(readFile(log)).empty(); },
            std::chrono::seconds(20));
    // Read again after the wait, since the wait also ends when weston exits; the check below tells
    // a found display from an exit or a timeout.
    desktop->xwayland_ = xwaylandIn(readFile(log));
    if (!up || desktop->xwayland_.empty() || !desktop->weston_->running()) {
        if (why)
            *why = "weston did not come up: " + readFile(log);
        return nullptr;
    }
    return desktop;
}

WaylandDesktop::~WaylandDesktop() {
    // weston is ended before the Xvfb server it runs in, and the folder with its socket and log is
    // removed only after both.
    weston_.reset();
    xvfb_.reset();
    if (!runtimeDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(runtimeDir_, ec);
    }
}

std::unique_ptr<ChildProcess> WaylandDesktop::startNativeWindow() const {
    return ChildProcess::start({"weston-simple-shm"},
                               {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + runtimeDir_});
}

}  // namespace fennick::test

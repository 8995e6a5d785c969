#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace fennick::test {

namespace {

// How long Xvfb may take to start on a busy machine (it tells the number
// at once where it can start, and ends where it cannot).
constexpr int kStartMs = 60000;

// Starts Xvfb on a free display of its choosing and returns the display
// number once the server is ready; empty when it did not start.
std::string launch(std::unique_ptr<ChildProcess>& process, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // Xvfb writes the display number it chose to the write end.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // -noreset: an X server resets when its last client leaves, and a reset
    // refuses the connections that come in meanwhile and forgets keymap
    // changes. A test connects and disconnects while the program under test
    // is starting, so the server must keep running as it is.
    process = ChildProcess::start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset",
                                   "-screen", "0", screen, "-nolisten", "tcp"});
    close(fds[1]);
    std::string number;
    if (process) {
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, kStartMs) == 1) {
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, static_cast<std::size_t>(n));
            if (number.find('\n') != std::string::npos)
                break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    return number;
}

}  // namespace

bool XvfbServer::installed() {
    return !findProgram("Xvfb").empty();
}

std::unique_ptr<XvfbServer> XvfbServer::start(std::string* why, const std::string& screen) {
    if (!installed()) {
        if (why)
            *why = "Xvfb is not installed";
        return nullptr;
    }
    // With -displayfd the server takes the first display whose sockets it can
    // bind (binding the abstract socket is exclusive, so servers started in
    // parallel get different numbers) and reports the number once it accepts
    // connections. It writes no lock file in that mode.
    auto server = std::unique_ptr<XvfbServer>(new XvfbServer);
    const std::string number = launch(server->process_, screen);
    if (number.empty() || !server->process_->running()) {
        if (why)
            *why = "Xvfb did not start (its messages are on standard error)";
        return nullptr;
    }
    server->display_ = ":" + number;
    return server;
}

}  // namespace fennick::test

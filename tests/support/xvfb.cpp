#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace fennick::test {

std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const auto end = dirs.find(':', start);
        std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& env) {
    if (argv.empty())
        return nullptr;
    const std::string program = findProgram(argv[0]);
    if (program.empty())
        return nullptr;

    // Everything the child needs is built before fork: only exec after it.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string item = *e;
        vars[item.substr(0, item.find('='))] = item;
    }
    for (const auto& item : env)
        vars[item.substr(0, item.find('='))] = item;
    std::vector<std::string> envItems;
    for (auto& [name, item] : vars)
        envItems.push_back(item);
    std::vector<char*> envp;
    for (auto& item : envItems)
        envp.push_back(item.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        return nullptr;
    if (pid == 0) {
        execve(program.c_str(), argp.data(), envp.data());
        _exit(127);
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

bool ChildProcess::running() {
    if (reaped_)
        return false;
    const pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_)
        reaped_ = true;
    return !reaped_;
}

int ChildProcess::terminate() {
    if (running()) {
        kill(pid_, SIGTERM);
        if (!waitUntil([this] { return !running(); }, std::chrono::seconds(5))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
    }
    return status_;
}

ChildProcess::~ChildProcess() {
    terminate();
}

namespace {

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
        while (poll(&p, 1, 20000) == 1) {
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

bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace fennick::test

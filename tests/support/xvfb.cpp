#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// The pid written in an X server's lock file, or -1.
pid_t lockOwner(const std::string& number) {
    std::ifstream lock("/tmp/.X" + number + "-lock");
    long pid = -1;
    if (!(lock >> pid))
        return -1;
    return static_cast<pid_t>(pid);
}

// Starts one Xvfb that picks a free display and reports it; empty when it
// did not start.
std::string startOnce(std::unique_ptr<ChildProcess>& process) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // Xvfb writes the display number it chose to the write end.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    process = ChildProcess::start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                   "1024x768x24", "-nolisten", "tcp"});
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

std::unique_ptr<XvfbServer> XvfbServer::start(std::string* why) {
    if (findProgram("Xvfb").empty()) {
        if (why)
            *why = "Xvfb is not installed";
        return nullptr;
    }
    // Servers started at the same moment by parallel tests can race for one
    // display number; the loser may still report it. The display is ours only
    // when its lock file names our server, so otherwise start again.
    auto server = std::unique_ptr<XvfbServer>(new XvfbServer);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string number = startOnce(server->process_);
        if (number.empty())
            break;
        if (server->process_->running() && lockOwner(number) == server->process_->pid()) {
            server->display_ = ":" + number;
            return server;
        }
        server->process_.reset();
    }
    if (why)
        *why = "Xvfb did not start";
    return nullptr;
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

/*
 * Starts helper programs as forked children that get SIGTERM when the thread that started them
 * ends, and tracks how they exit. start resolves the program with findProgram, merges the
 * environment, then forks and execs. running, wait and terminate share pid_, reaped_ and status_,
 * so the status from the reap stays readable afterwards. terminate, which the destructor also
 * runs, sends SIGTERM and then SIGKILL once five seconds of waitUntil polling pass.
 */
#include "child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

extern char** environ;

namespace fennick::test {

// A name with a slash is only checked as given. Otherwise each PATH entry is tried in order, and
// an empty entry means the current directory: "/usr/bin::/bin" tries /usr/bin, then ".", then
// /bin.
std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The `<=` lets a trailing colon's empty last entry be tried: for "a:", start reaches 2, the
    // size, and "." is tried.
    while (start <= dirs.size()) {
        const auto end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& env,
                                                  int stdoutFd) {
    if (argv.empty())
        return nullptr;
    const std::string program = findProgram(argv[0]);
    if (program.empty())
        return nullptr;

    // Everything the child needs is built before fork: only exec after it.
    std::map<std::string, std::string> vars;
    // Keyed by the text before the first '=', so an item of `env` replaces an inherited one of the
    // same name.
    for (char** e = environ; *e; ++e) {
        const std::string item = *e;
        vars[item.substr(0, item.find('='))] = item;
    }
    for (const auto& item : env)
        vars[item.substr(0, item.find('='))] = item;
    std::vector<std::string> envItems;
    for (auto& [name, item] : vars)
        envItems.push_back(item);
    // envp and argp point into envItems and args, which stay unchanged until execve.
    std::vector<char*> envp;
    for (auto& item : envItems)
        envp.push_back(item.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    // Taken before fork, so the child can tell whether its parent already changed.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        return nullptr;
    if (pid == 0) {
        // Ends with the test program. A program that ended before this
        // line has already left the child to another parent.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(127);
        if (stdoutFd >= 0 && dup2(stdoutFd, STDOUT_FILENO) < 0)
            _exit(127);
        execve(program.c_str(), argp.data(), envp.data());
        // execve returns only on failure; _exit leaves the parent's atexit handlers unrun in the
        // child.
        _exit(127);
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

bool ChildProcess::running() {
    if (reaped_)
        return false;
    // WNOHANG returns 0 while the child runs. Only a return of pid_ marks it reaped with a valid
    // status_.
    const pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_)
        reaped_ = true;
    return !reaped_;
}

int ChildProcess::wait() {
    while (!reaped_) {
        // Only EINTR retries. Any other failure also ends the loop and leaves status_ as it was.
        if (waitpid(pid_, &status_, 0) == pid_ || errno != EINTR)
            reaped_ = true;
    }
    return status_;
}

int ChildProcess::terminate() {
    if (running()) {
        kill(pid_, SIGTERM);
        // running() reaps the child itself once it has exited.
        if (!waitUntil([this] { return !running(); }, std::chrono::seconds(5))) {
            kill(pid_, SIGKILL);
            wait();
        }
    }
    return status_;
}

ChildProcess::~ChildProcess() {
    terminate();
}

bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // cond is checked before the deadline, so a zero limit still tests it once.
    for (;;) {
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool waitUntilOtherThreadsSleep(std::chrono::milliseconds limit) {
    const std::string self = std::to_string(::gettid());
    const auto othersSleep = [&self] {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            const std::string tid = task.path().filename().string();
            if (tid == self)
                continue;
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // "tid (name) S ...": the name may hold anything, the state
            // follows its last ')'.
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos || close + 2 >= line.size())
                continue;  // the thread ended meanwhile
            const char state = line[close + 2];
            // Only sleeping (S), uninterruptible (D) and idle (I) count as asleep; any other state
            // fails this round.
            if (state != 'S' && state != 'D' && state != 'I')
                return false;
        }
        // A failed read of the task directory counts as not all asleep.
        return !error;
    };
    int quietInARow = 0;
    // Two quiet polls in a row, about 20 ms apart, are needed; one busy poll resets the count to
    // 0.
    return waitUntil([&] { return othersSleep() ? ++quietInARow >= 2 : (quietInARow = 0, false); },
                     limit);
}

}  // namespace fennick::test

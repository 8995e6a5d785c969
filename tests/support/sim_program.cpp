#include "sim_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace fennick::test {

std::unique_ptr<SimProgram> SimProgram::start(const std::vector<std::string>& argv,
                                              std::string* why) {
    int out[2];
    if (argv.empty() || pipe(out) != 0) {
        *why = "cannot make a pipe";
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        *why = "cannot start " + argv[0];
        return nullptr;
    }
    std::unique_ptr<SimProgram> program(new SimProgram(pid, out[0]));
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        program->ptyPath_ += c;
    if (program->ptyPath_.rfind("/dev/pts/", 0) != 0) {
        *why = argv[0] + " printed no terminal: \"" + program->ptyPath_ + "\"";
        return nullptr;
    }
    return program;
}

SimProgram::Stopped SimProgram::stop() {
    Stopped result;
    if (stopped_)
        return result;
    stopped_ = true;
    kill(pid_, SIGTERM);
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(out_, buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
    close(out_);
    while (waitpid(pid_, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

SimProgram::~SimProgram() {
    stop();
}

}  // namespace fennick::test

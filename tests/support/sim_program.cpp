/*
 * Starts a simulator as a child process whose standard output goes into a pipe, and takes the
 * first line it prints as its pseudo-terminal path. stop() sends SIGTERM, drains the pipe until
 * the child's end closes, then waits for its status; the destructor does the same.
 */
#include "sim_program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace fennick::test {

std::unique_ptr<SimProgram> SimProgram::start(const std::vector<std::string>& argv,
                                              std::string* why) {
    int out[2];
    if (argv.empty() || pipe2(out, O_CLOEXEC) != 0) {
        *why = "cannot make a pipe";
        return nullptr;
    }
    std::unique_ptr<ChildProcess> child = ChildProcess::start(argv, {}, out[1]);
    // The parent closes its write end so that reads see end of file once the child's output
    // closes.
    close(out[1]);
    if (!child) {
        close(out[0]);
        *why = "cannot start " + argv[0];
        return nullptr;
    }
    std::unique_ptr<SimProgram> program(new SimProgram(std::move(child), out[0]));
    char c = 0;
    // Reads one byte at a time so nothing past the first newline is taken here; stop() collects
    // the rest.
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
    kill(child_->pid(), SIGTERM);
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(out_, buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
    close(out_);
    result.status = child_->wait();
    return result;
}

SimProgram::~SimProgram() {
    stop();
}

}  // namespace fennick::test

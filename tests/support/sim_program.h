#pragma once
// A simulator program (echo-sim, engine-sim, ...) run as a child process for
// end-to-end tests: it prints the pseudo-terminal it serves on its first
// line; stop() ends it with SIGTERM and collects the rest of its output. It
// ends with the test program however that ends (child_process.h).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"

namespace fennick::test {

class SimProgram {
public:
    // Starts argv[0] with the other items as options and reads the terminal's
    // path. Null, with the reason in `why`, when it does not start or prints
    // no /dev/pts/ path.
    static std::unique_ptr<SimProgram> start(const std::vector<std::string>& argv,
                                             std::string* why);
    ~SimProgram();
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    const std::string& ptyPath() const { return ptyPath_; }

    struct Stopped {
        int status = 0;      // wait status
        std::string output;  // what it printed after the path
    };
    Stopped stop();

private:
    SimProgram(std::unique_ptr<ChildProcess> child, int out)
        : child_(std::move(child)), out_(out) {}
    std::unique_ptr<ChildProcess> child_;
    int out_;
    bool stopped_ = false;
    std::string ptyPath_;
};

}  // namespace fennick::test

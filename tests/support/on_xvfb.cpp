// on-xvfb SCREEN PROGRAM [ARGUMENT...]: runs PROGRAM on a private Xvfb
// server (SCREEN as "1280x1024x24") and exits as it does. Unlike a launcher
// that picks a display by lock files, servers started side by side never
// take the same display (XvfbServer::start), so tests so run may run many
// at once. The server and the program end with this one, however it ends.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "xvfb.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: on-xvfb SCREEN PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    // A machine without Xvfb skips the program's tests, as ctest shows.
    if (!fennick::test::XvfbServer::installed()) {
        std::fprintf(stderr, "on-xvfb: Xvfb is not installed: %s skipped\n", argv[2]);
        return FENNICK_SKIPPED_EXIT_CODE;
    }
    std::string why;
    const auto server = fennick::test::XvfbServer::start(&why, argv[1]);
    if (!server) {
        std::fprintf(stderr, "on-xvfb: %s\n", why.c_str());
        return 1;
    }
    const auto program = fennick::test::ChildProcess::start(
        std::vector<std::string>(argv + 2, argv + argc), {"DISPLAY=" + server->display()});
    if (!program) {
        std::fprintf(stderr, "on-xvfb: cannot start %s\n", argv[2]);
        return 127;
    }
    const int status = program->wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// on-xvfb SCREEN PROGRAM [ARGUMENT...]: runs PROGRAM on a private Xvfb
// server (SCREEN as "1280x1024x24") and exits as it does. Unlike a launcher
// that picks a display by lock files, servers started side by side never
// take the same display (XvfbServer::start), so tests so run may run many
// at once.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "xvfb.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: on-xvfb SCREEN PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    std::string why;
    const auto server = fennick::test::XvfbServer::start(&why, argv[1]);
    if (!server) {
        std::fprintf(stderr, "on-xvfb: %s\n", why.c_str());
        return 1;
    }
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        setenv("DISPLAY", server->display().c_str(), 1);
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

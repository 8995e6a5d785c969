// echo-sim: serves the echo device on a fresh pseudo-terminal. Prints the
// path to open, then echoes every byte until interrupted.
//
//   echo-sim [--delay-ms N]

#include "sim/echo_device.h"
#include "sim/pty_runner.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    long delayMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--delay-ms" && i + 1 < argc) {
            char* end = nullptr;
            delayMs = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || delayMs < 0) {
                std::fprintf(stderr, "echo-sim: --delay-ms takes a number of milliseconds\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: echo-sim [--delay-ms N]\n");
            return 2;
        }
    }

    // Block the stop signals before the runner's thread starts, so that only
    // sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        sim::EchoDevice device{std::chrono::milliseconds(delayMs)};
        sim::PtyRunner runner(device);
        std::printf("%s\n", runner.path().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "echo-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}

// echo-sim: serves the echo device on a fresh pseudo-terminal. Prints the
// path to open, then echoes every byte until interrupted.
//
//   echo-sim [--delay-ms N]

#include "sim/echo_device.h"
#include "sim/serve.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

    sim::EchoDevice device{std::chrono::milliseconds(delayMs)};
    return sim::servePtyUntilStopped(device, "echo-sim");
}

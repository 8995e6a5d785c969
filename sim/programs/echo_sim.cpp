// echo-sim: serves the echo device on a fresh pseudo-terminal. Prints the
// path to open, then echoes every byte until interrupted.
//
//   echo-sim [--delay-ms N]

#include "sim/echo_device.h"
#include "sim/limits.h"
#include "sim/serve.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: echo-sim [--delay-ms N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t delayMs = 0;
    const sim::NumberOption options[] = {{"--delay-ms", 0, sim::kMaxDelayMs, &delayMs}};
    if (!sim::parseNumberOptions(argc, argv, options))
        return usage();

    sim::EchoDevice device{std::chrono::milliseconds(delayMs)};
    return sim::servePtyUntilStopped(device, "echo-sim");
}

// echo-sim: serves the echo device on a fresh pseudo-terminal. Prints the
// path to open, then echoes every byte until interrupted.
//
//   echo-sim [--delay-ms N]

#include "sim/echo_device.h"
#include "sim/limits.h"
#include "sim/program_options.h"
#include "sim/serve.h"

#include <chrono>
#include <string>

int main(int argc, char** argv) {
    std::uint64_t delayMs = 0;
    const sim::ProgramOption options[] = {
        sim::delayOption("--delay-ms", "echo each byte N ms after it came", delayMs)};
    if (const auto code = sim::readProgramOptions(
            argc, argv, "echo-sim",
            "Serves a device that echoes every byte on a fresh pseudo-terminal, whose\n"
            "path it prints, until it is interrupted.\n",
            options))
        return *code;

    sim::EchoDevice device{std::chrono::milliseconds(delayMs)};
    return sim::servePtyUntilStopped(device, "echo-sim");
}

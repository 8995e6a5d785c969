// command-line-scanner-sim: serves a command-line scanner on a fresh
// pseudo-terminal. Prints the path to open, answers command lines until
// interrupted (SIGINT, SIGTERM or SIGHUP), then prints what the scanner
// holds (its line settings and every settings group) and ends.
//
//   command-line-scanner-sim [--rate N] [--reply-delay-ms N]
//
// It plays an Ozzandel scanner: it starts with that model's default
// settings and names itself when asked, so an import reads the settings it
// holds (those the last export sent, the defaults elsewhere) into an
// Ozzandel document.
//
// A pseudo-terminal has no data bits or parity of its own, so the scanner
// compares only the line speed with the host's. The default speed, 4800
// bit/s, is the one a fresh Brindle document opens its port with.

#include "sim/command_line_scanner.h"
#include "sim/limits.h"
#include "sim/program_options.h"
#include "sim/serve.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::uint64_t rate = 4800;
    std::uint64_t delayMs = 10;
    const sim::ProgramOption options[] = {sim::rateOption(rate), sim::replyDelayOption(delayMs)};
    if (const auto code = sim::readProgramOptions(
            argc, argv, "command-line-scanner-sim",
            "Plays an Ozzandel scanner of the command-line models on a fresh\n"
            "pseudo-terminal, whose path it prints. Interrupted (Ctrl+C), it prints the\n"
            "settings it holds.\n",
            options))
        return *code;

    sim::CommandLineScanner::Options scannerOptions;
    scannerOptions.line.baudRate = static_cast<std::uint32_t>(rate);
    scannerOptions.replyDelay = std::chrono::milliseconds(delayMs);
    scannerOptions.checkFraming = false;
    scannerOptions.clock = &platform::steadyClock();
    sim::CommandLineScanner scanner(scannerOptions);
    scanner.setIdentity("Ozzandel");
    if (!scanner.loadMemory(sim::CommandLineScanner::ozzandelSettings())) {
        std::fprintf(stderr, "command-line-scanner-sim: the default settings do not load\n");
        return 1;
    }
    const int result = sim::servePtyUntilStopped(scanner, "command-line-scanner-sim");
    if (result == 0) {
        std::fputs(scanner.dump().c_str(), stdout);
        std::fflush(stdout);
    }
    return result;
}

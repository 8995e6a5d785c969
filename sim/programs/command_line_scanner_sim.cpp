// command-line-scanner-sim: serves a command-line scanner on a fresh
// pseudo-terminal. Prints the path to open, answers command lines until
// interrupted (SIGINT, SIGTERM or SIGHUP), then prints what the scanner
// holds (its line settings and every settings group) and ends.
//
//   command-line-scanner-sim [--rate N] [--reply-delay-ms N]
//
// A pseudo-terminal has no data bits or parity of its own, so the scanner
// compares only the line speed with the host's. The default speed, 4800
// bit/s, is the one a fresh Brindle document opens its port with.

#include "sim/command_line_scanner.h"
#include "sim/serve.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool readNumber(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= 0;
}

int usage() {
    std::fprintf(stderr, "usage: command-line-scanner-sim [--rate N] [--reply-delay-ms N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long rate = 4800;
    long delayMs = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (arg == "--rate") {
            if (!readNumber(argv[++i], rate) || rate == 0)
                return usage();
        } else if (arg == "--reply-delay-ms") {
            if (!readNumber(argv[++i], delayMs))
                return usage();
        } else {
            return usage();
        }
    }

    sim::CommandLineScanner::Options options;
    options.line.baudRate = static_cast<std::uint32_t>(rate);
    options.replyDelay = std::chrono::milliseconds(delayMs);
    options.checkFraming = false;
    options.clock = &platform::steadyClock();
    sim::CommandLineScanner scanner(options);
    const int result = sim::servePtyUntilStopped(scanner, "command-line-scanner-sim");
    if (result == 0) {
        std::fputs(scanner.dump().c_str(), stdout);
        std::fflush(stdout);
    }
    return result;
}

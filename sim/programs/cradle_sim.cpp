// cradle-sim: serves the cradle of a Lumivo (17) or Zentro (19), or a
// Moltena (25), on a fresh pseudo-terminal. Prints the path to open,
// answers until interrupted (SIGINT, SIGTERM or SIGHUP), then prints its
// line settings, its block as hexadecimal (16 bytes a line) and every SSI
// parameter the host set ("param F022=05"), and ends.
//
//   cradle-sim [--model 17|19|25] [--rate N] [--reply-delay-ms N]
//
// The block starts as bytes counting up from 1; SSI parameters never set
// hold their default values. A block it takes moves it to the line the
// block holds, as a scanner does. A pseudo-terminal has no data bits or parity
// of its own, so the cradle compares only the line speed with the host's.

#include "sim/cradle_scanner.h"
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
    std::fprintf(stderr, "usage: cradle-sim [--model 17|19|25] [--rate N] [--reply-delay-ms N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long model = 19;
    long rate = 9600;
    long delayMs = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (arg == "--model") {
            if (!readNumber(argv[++i], model) || sim::CradleScanner::blockSize(model) == 0)
                return usage();
        } else if (arg == "--rate") {
            if (!readNumber(argv[++i], rate) || rate == 0)
                return usage();
        } else if (arg == "--reply-delay-ms") {
            if (!readNumber(argv[++i], delayMs))
                return usage();
        } else {
            return usage();
        }
    }

    sim::CradleScanner::Options options;
    options.line.baudRate = static_cast<std::uint32_t>(rate);
    options.replyDelay = std::chrono::milliseconds(delayMs);
    options.checkFraming = false;
    options.clock = &platform::steadyClock();
    std::vector<std::uint8_t> block(sim::CradleScanner::blockSize(static_cast<int>(model)));
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i + 1);
    sim::CradleScanner cradle(static_cast<int>(model), block, options);
    const int result = sim::servePtyUntilStopped(cradle, "cradle-sim");
    if (result == 0) {
        std::string out = "line " + platform::describe(cradle.lineSettings()) + "\n";
        out += sim::hexRows(cradle.block());
        for (const auto& [number, value] : cradle.parameters()) {
            char text[32];
            std::snprintf(text, sizeof text,
                          number > 0xFF ? "param %04X=%02X\n" : "param %02X=%02X\n",
                          unsigned{number}, unsigned{value});
            out += text;
        }
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
    }
    return result;
}

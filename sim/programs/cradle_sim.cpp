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
#include "sim/limits.h"
#include "sim/program_options.h"
#include "sim/serve.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::uint64_t model = 19;
    std::uint64_t rate = 9600;
    std::uint64_t delayMs = 10;
    const sim::ProgramOption programOptions[] = {
        {"--model", "N",
         "the model it plays: 17 (Lumivo cradle), 19 (Zentro cradle) or 25 (Moltena)"
         " (default 19)",
         sim::numberOneOf(sim::CradleScanner::models(), model)},
        sim::rateOption(rate),
        sim::replyDelayOption(delayMs),
    };
    if (const auto code = sim::readProgramOptions(
            argc, argv, "cradle-sim",
            "Plays the cradle of a Lumivo or Zentro, or a Moltena, on a fresh\n"
            "pseudo-terminal, whose path it prints. Interrupted (Ctrl+C), it prints its\n"
            "line, its block and the SSI parameters the host set.\n",
            programOptions))
        return *code;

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

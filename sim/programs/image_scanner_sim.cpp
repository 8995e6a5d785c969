// image-scanner-sim: serves a scanner of an image model on a fresh
// pseudo-terminal. Prints the path to open, answers the image commands
// until interrupted (SIGINT, SIGTERM or SIGHUP), then prints its line
// settings and its 840-byte image as hexadecimal, 16 bytes a line, and ends.
//
//   image-scanner-sim [--model N] [--rate N] [--reply-delay-ms N]
//
// The scanner starts with an image of zeros whose two marker bytes
// (318-319) are 0xFF and whose bytes 720-839, which never travel, count up
// from 0xD0. A pseudo-terminal has no data bits or parity of its own, so
// the scanner compares only the line speed with the host's.

#include "sim/image_scanner.h"
#include "sim/limits.h"
#include "sim/program_options.h"
#include "sim/serve.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

sim::ImageScanner::Image startImage() {
    sim::ImageScanner::Image image{};
    image[318] = 0xFF;
    image[319] = 0xFF;
    for (std::size_t i = sim::ImageScanner::kSerialBytes; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(0xD0 + i - sim::ImageScanner::kSerialBytes);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t model = 23;
    std::uint64_t rate = 9600;
    std::uint64_t delayMs = 10;
    const std::vector<std::uint64_t> models = sim::ImageScanner::models();
    const sim::ProgramOption options[] = {
        {"--model", "N", "the image model it plays: " + sim::listOfValues(models) + " (default 23)",
         sim::numberOneOf(models, model)},
        sim::rateOption(rate),
        sim::replyDelayOption(delayMs),
    };
    if (const auto code = sim::readProgramOptions(
            argc, argv, "image-scanner-sim",
            "Plays a scanner of the image models on a fresh pseudo-terminal, whose path it\n"
            "prints. Interrupted (Ctrl+C), it prints its line and the image it holds.\n",
            options))
        return *code;

    sim::ImageScanner::Options scannerOptions;
    scannerOptions.line.baudRate = static_cast<std::uint32_t>(rate);
    scannerOptions.replyDelay = std::chrono::milliseconds(delayMs);
    scannerOptions.checkFraming = false;
    scannerOptions.clock = &platform::steadyClock();
    sim::ImageScanner scanner(static_cast<int>(model), startImage(), scannerOptions);
    const int result = sim::servePtyUntilStopped(scanner, "image-scanner-sim");
    if (result == 0) {
        std::string out = "line " + platform::describe(scanner.lineSettings()) + "\n";
        out += sim::hexRows(scanner.image());
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
    }
    return result;
}

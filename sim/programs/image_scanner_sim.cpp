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
    std::fprintf(stderr, "usage: image-scanner-sim [--model N] [--rate N] [--reply-delay-ms N]\n");
    return 2;
}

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
    long model = 23;
    long rate = 9600;
    long delayMs = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (arg == "--model") {
            if (!readNumber(argv[++i], model) || model > 26)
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

    sim::ImageScanner::Options options;
    options.line.baudRate = static_cast<std::uint32_t>(rate);
    options.replyDelay = std::chrono::milliseconds(delayMs);
    options.checkFraming = false;
    options.clock = &platform::steadyClock();
    sim::ImageScanner scanner(static_cast<int>(model), startImage(), options);
    const int result = sim::servePtyUntilStopped(scanner, "image-scanner-sim");
    if (result == 0) {
        std::string out = "line " + platform::describe(scanner.lineSettings()) + "\n";
        out += sim::hexRows(scanner.image());
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
    }
    return result;
}

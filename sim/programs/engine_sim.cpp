// engine-sim: serves the imager engine simulator on a fresh pseudo-terminal.
// Prints the path to open, then answers until interrupted.
//
//   engine-sim [--silent | --nak | --enq | --garbage] [--delay-ms N]
//              [--gap-ms N] [--rate N] [--decode TEXT] [--picture WxH]

#include "sim/engine_device.h"
#include "sim/serve.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: engine-sim [--silent | --nak | --enq | --garbage] [--delay-ms N]\n"
                 "                  [--gap-ms N] [--rate N] [--decode TEXT] [--picture WxH]\n");
    return 2;
}

bool number(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    sim::EngineDevice engine;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long value = 0;
        if (arg == "--silent") {
            engine.setMode(sim::EngineDevice::Mode::Silent);
        } else if (arg == "--nak") {
            engine.setMode(sim::EngineDevice::Mode::Nak);
        } else if (arg == "--enq") {
            engine.setMode(sim::EngineDevice::Mode::Enq);
        } else if (arg == "--garbage") {
            engine.setMode(sim::EngineDevice::Mode::Garbage);
        } else if (arg == "--picture" && i + 1 < argc) {
            // A grey ramp of that size.
            unsigned width = 0, height = 0;
            char tail = 0;
            if (std::sscanf(argv[++i], "%ux%u%c", &width, &height, &tail) != 2 || width == 0 ||
                height == 0 || width > 2048 || height > 2048)
                return usage();
            std::string pixels(std::size_t{width} * height, '\0');
            for (std::size_t p = 0; p < pixels.size(); ++p)
                pixels[p] = static_cast<char>((p % width + p / width) % 256);
            engine.setPicture(width, height, std::move(pixels));
        } else if (arg == "--decode" && i + 1 < argc) {
            engine.setDecodeData(argv[++i]);
        } else if ((arg == "--delay-ms" || arg == "--gap-ms" || arg == "--rate") && i + 1 < argc) {
            if (!number(argv[++i], value))
                return usage();
            if (arg == "--delay-ms")
                engine.setReplyDelay(std::chrono::milliseconds(value));
            else if (arg == "--gap-ms")
                engine.setByteGap(std::chrono::milliseconds(value));
            else if (!engine.setRate(static_cast<uint32_t>(value)))
                return usage();  // not one of the engine's rates
        } else {
            return usage();
        }
    }

    return sim::servePtyUntilStopped(engine, "engine-sim");
}

// engine-sim: serves the imager engine simulator on a fresh pseudo-terminal.
// Prints the path to open, then answers until interrupted: the imager SDK's
// commands, and every setting Brindle's Xandrel export sends and its import
// reads back.
//
//   engine-sim [--silent | --nak | --enq | --garbage] [--delay-ms N]
//              [--gap-ms N] [--rate N] [--decode TEXT] [--picture WxH]

#include "sim/engine_device.h"
#include "sim/limits.h"
#include "sim/serve.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: engine-sim [--silent | --nak | --enq | --garbage] [--delay-ms N]\n"
                 "                  [--gap-ms N] [--rate N] [--decode TEXT] [--picture WxH]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sim::EngineDevice engine;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
        } else if ((arg == "--delay-ms" || arg == "--gap-ms") && i + 1 < argc) {
            const auto ms = sim::parseNumberArgument(argv[++i], 0, sim::kMaxDelayMs);
            if (!ms)
                return usage();
            const std::chrono::milliseconds delay(*ms);
            if (arg == "--delay-ms")
                engine.setReplyDelay(delay);
            else
                engine.setByteGap(delay);
        } else if (arg == "--rate" && i + 1 < argc) {
            const auto rate = sim::parseNumberArgument(argv[++i], 0, sim::kMaxRate);
            if (!rate || !engine.setRate(static_cast<uint32_t>(*rate)))
                return usage();  // not a number, or not one of the engine's rates
        } else {
            return usage();
        }
    }

    return sim::servePtyUntilStopped(engine, "engine-sim");
}

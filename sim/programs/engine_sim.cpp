// engine-sim: serves the imager engine simulator on a fresh pseudo-terminal.
// Prints the path to open, then answers until interrupted: the imager SDK's
// commands, and every setting Brindle's Xandrel export sends and its import
// reads back.
//
//   engine-sim [--silent | --nak | --enq | --garbage] [--delay-ms N]
//              [--gap-ms N] [--rate N] [--decode TEXT] [--picture WxH]

#include "sim/engine_device.h"
#include "sim/limits.h"
#include "sim/program_options.h"
#include "sim/serve.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// Caps each picture side, so the largest ramp handed to setPicture is 2048 × 2048 = 4,194,304
// bytes.
constexpr unsigned kMaxPictureSide = 2048;

// A taker of the engine's answering mode (a flag).
std::function<std::string(std::string_view)> mode(sim::EngineDevice& engine,
                                                  sim::EngineDevice::Mode m) {
    // The lambda keeps a reference to engine, which lives in main for the whole run, and ignores
    // its argument because the flag takes none. It sets the mode as soon as the flag is read, so
    // of several mode flags the last one given wins; the empty string it returns means no error.
    return [&engine, m](std::string_view) {
        engine.setMode(m);
        return std::string();
    };
}

}  // namespace

int main(int argc, char** argv) {
    sim::EngineDevice engine;
    std::uint64_t delayMs = 0;
    std::uint64_t gapMs = 0;
    // The default comes from the engine itself, so without --rate the engine keeps its own speed,
    // and the help text shows that speed.
    std::uint64_t rate = engine.rate();
    // Copied into a vector because numberOneOf and listOfValues each take one; the same list
    // checks --rate and is printed in its help.
    const std::vector<std::uint64_t> rates(std::begin(sim::EngineDevice::kRates),
                                           std::end(sim::EngineDevice::kRates));
    const sim::ProgramOption options[] = {
        {"--silent",
         {},
         "never answer (the last of these four given counts)",
         mode(engine, sim::EngineDevice::Mode::Silent)},
        {"--nak", {}, "refuse every setting (NAK)", mode(engine, sim::EngineDevice::Mode::Nak)},
        {"--enq", {}, "know no setting (ENQ)", mode(engine, sim::EngineDevice::Mode::Enq)},
        {"--garbage",
         {},
         "answer with bytes that are no answer",
         mode(engine, sim::EngineDevice::Mode::Garbage)},
        sim::delayOption("--delay-ms", "answer N ms late", delayMs),
        sim::delayOption("--gap-ms", "send answers a byte at a time, N ms apart", gapMs),
        {"--rate", "N",
         "the engine's own line speed in bit/s: " + sim::listOfValues(rates) + " (default " +
             std::to_string(rate) + ")",
         sim::numberOneOf(rates, rate)},
        {"--decode", "TEXT", "what its trigger decodes (default 0123456789)",
         [&engine](std::string_view text) {
             engine.setDecodeData(std::string(text));
             return std::string();
         }},
        {"--picture", "WxH",
         "the picture it captures: a grey ramp W by H pixels, each 1 to " +
             std::to_string(kMaxPictureSide) + " (default: a 640 x 480 pattern)",
         [&engine](std::string_view text) -> std::string {
             unsigned width = 0, height = 0;
             char tail = 0;
             // The trailing %c makes sscanf return 3 when anything follows the height, so
             // '640x480' passes while '640x480px' fails the count of 2. Zero and oversized sides
             // are refused after that.
             if (std::sscanf(std::string(text).c_str(), "%ux%u%c", &width, &height, &tail) != 2 ||
                 width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
                 return "'" + std::string(text) + "' is not WxH with each side 1 to " +
                        std::to_string(kMaxPictureSide);
             }
             // std::size_t keeps width × height from overflowing unsigned, and the cap keeps it to
             // about four million bytes.
             std::string pixels(std::size_t{width} * height, '\0');
             for (std::size_t p = 0; p < pixels.size(); ++p)
                 pixels[p] = static_cast<char>((p % width + p / width) % 256);
             engine.setPicture(width, height, std::move(pixels));
             return {};
         }},
    };
    if (const auto code = sim::readProgramOptions(
            argc, argv, "engine-sim",
            "Plays the imager engine on a fresh pseudo-terminal, whose path it prints,\n"
            "until it is interrupted: the imager SDK's commands, captures, and every\n"
            "setting Brindle's export sends and its import reads back.\n",
            options))
        return *code;
    // Delay, gap and rate are read into locals first and handed to the engine only once every
    // option has been read and accepted.
    engine.setReplyDelay(std::chrono::milliseconds(delayMs));
    engine.setByteGap(std::chrono::milliseconds(gapMs));
    engine.setRate(static_cast<std::uint32_t>(rate));

    return sim::servePtyUntilStopped(engine, "engine-sim");
}

// Fuzzes the simulators' parsers with whatever a host might write: the
// imager engine's frames and the command-line scanner's lines. Whatever
// arrives, a simulator keeps answering and keeps its transcripts bounded.
//
// Input: a byte choosing the device (and the engine's mode), a byte giving
// the size of the pieces the rest arrives in, then the bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/command_line_scanner.h"
#include "sim/engine_device.h"
#include "sim/limits.h"

namespace {

class CountingLine final : public sim::Line {
public:
    void send(std::string_view bytes, platform::Clock::Duration) override { sent += bytes.size(); }
    platform::SerialSettings hostSettings() const override { return {}; }
    std::size_t sent = 0;
};

void feed(sim::Device& device, sim::Line& line, std::string_view bytes, std::size_t piece) {
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        device.receive(bytes.substr(at, piece), line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t piece = data[1] == 0 ? bytes.size() + 1 : data[1];
    CountingLine line;
    if (data[0] % 2 == 0) {
        sim::EngineDevice engine;
        engine.setMode(static_cast<sim::EngineDevice::Mode>(data[0] / 2 % 5));
        engine.setRange("ABC", 0, 10);
        engine.attach(line);
        feed(engine, line, bytes, piece);
        engine.detach(line);
        if (engine.received().size() > sim::kTranscriptBytes ||
            engine.commands().size() > sim::kTranscriptEntries)
            std::abort();
    } else {
        sim::CommandLineScanner::Options options;
        options.line = line.hostSettings();
        sim::CommandLineScanner scanner(options);
        feed(scanner, line, bytes, piece);
        if (scanner.history().size() > sim::kTranscriptEntries)
            std::abort();
        (void)scanner.dump();
    }
    return 0;
}

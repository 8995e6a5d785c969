// Image capture through the SDK over a line that paces the engine's bytes at
// its rate (rate / 10 bytes per second, on virtual time): the time from the
// capture call to the image in the caller's buffer, as a ratio of the line
// time of the image's bytes. The target is at most 1.05 at 115200 and
// 921600 bit/s.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "session.h"
#include "sim/engine_device.h"
#include "sim/in_process_port.h"
#include "talvane.h"

namespace {

// Puts the engine's answers on a line of a fixed rate: each answer starts
// when the line is free.
class PacedEngine final : public sim::Device, private sim::Line {
public:
    PacedEngine(platform::Clock& clock, sim::EngineDevice& engine, uint32_t rate)
        : clock_(clock), engine_(engine), rate_(rate) {}

    void receive(std::string_view bytes, Line& line) override {
        line_ = &line;
        engine_.receive(bytes, *this);
    }
    void attach(Line& line) override { line_ = &line; }
    void detach(Line&) override { line_ = nullptr; }

private:
    void send(std::string_view bytes, platform::Clock::Duration delay) override {
        // In pieces of 256 bytes, each arriving when its last byte is through.
        const auto now = clock_.now();
        free_ = std::max(now + delay, free_);
        for (std::size_t at = 0; at < bytes.size(); at += 256) {
            const std::string_view piece = bytes.substr(at, 256);
            free_ += std::chrono::nanoseconds(piece.size() * 10'000'000'000ull / rate_);
            if (line_)
                line_->send(piece, free_ - now);
        }
    }
    platform::SerialSettings hostSettings() const override { return line_->hostSettings(); }

    platform::Clock& clock_;
    sim::EngineDevice& engine_;
    uint32_t rate_;
    Line* line_ = nullptr;
    platform::Clock::TimePoint free_{};
};

// The SDK's clock for the benchmark: while a capture is measured, the SDK's
// own waits (the caller's steps while the read thread brings the image, the
// read thread's idle passes) take a moment of real time and move no virtual
// time, so only the driver's waits on the line move the clock, as they would
// at full speed. The driver runs on the virtual clock itself.
class CallerWaitsClock final : public platform::Clock {
public:
    explicit CallerWaitsClock(platform::VirtualClock& clock) : clock_(clock) {}
    TimePoint now() const override { return clock_.now(); }
    // Only while a capture is measured.
    std::atomic<bool> measuring{false};
    void sleep(Duration d) override {
        if (measuring)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            clock_.sleep(d);
    }

private:
    platform::VirtualClock& clock_;
};

void CaptureOverPacedLine(benchmark::State& state) {
    const auto rate = static_cast<uint32_t>(state.range(0));
    constexpr uint32_t kWidth = 640, kHeight = 480;
    std::string pixels(kWidth * kHeight, '\0');
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<char>(i % kWidth + i / kWidth);
    platform::VirtualClock clock;
    sim::EngineDevice engine;
    engine.setRate(rate);
    engine.setPicture(kWidth, kHeight, pixels);
    PacedEngine line(clock, engine, rate);
    CallerWaitsClock sdkClock(clock);
    talvane::setSdkClock(&sdkClock);
    talvane::setDriverClock(&clock);
    talvane::setPortOpener([&](const std::string& name) {
        return std::make_unique<sim::InProcessPort>(clock, line, name);
    });
    // A fast rate needs a fast port: the machine setting says so.
    const auto settings = std::filesystem::temp_directory_path() / "capture-bench-settings";
    std::filesystem::create_directories(settings / "VELMORA");
    std::ofstream(settings / "VELMORA" / "Talvane.ini") << "BaudRate=921600\n";
    ::setenv("XDG_CONFIG_DIRS", settings.c_str(), 1);
    // The engine is found at its own rate by the search.
    const uint32_t connected = kvxNamedConnect("/dev/null", nullptr);
    std::filesystem::remove_all(settings);
    if (connected != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::vector<uint8_t> buffer(kWidth * kHeight + 4096);
    double ratio = 0;
    for (auto _ : state) {
        ImageRecord record{};
        record.size = sizeof record;
        record.buffer = buffer.data();
        record.bufferSize = static_cast<uint32_t>(buffer.size());
        record.outputFormat = KVX_IMAGE_RAW;
        const auto start = clock.now();
        sdkClock.measuring = true;
        const uint32_t result = kvxAcquireImage(&record, nullptr, nullptr, 1);
        sdkClock.measuring = false;
        if (result != 0 || record.imageLength != pixels.size()) {
            state.SkipWithError(("the capture failed: " + std::to_string(result) + ", " +
                                 std::to_string(record.imageLength) + " bytes")
                                    .c_str());
            break;
        }
        const double seconds = std::chrono::duration<double>(clock.now() - start).count();
        const std::string message = engine.pictureMessage();
        ratio = seconds / (static_cast<double>(message.size()) * 10.0 / rate);
    }
    state.counters["ratio_of_line_time"] = ratio;
    kvxDisconnect();
    talvane::setPortOpener(nullptr);
    talvane::setSdkClock(nullptr);
    talvane::setDriverClock(nullptr);
}
BENCHMARK(CaptureOverPacedLine)
    ->Arg(115200)
    ->Arg(921600)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

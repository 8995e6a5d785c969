#pragma once
// A port for driver tests on virtual time: an in-process port wired to the
// engine simulator, plus what an in-process port lacks: modem lines (an
// engine wired for the CTS/DSR handshake) and unplugging.
//
// The modem-line engine: DSR follows DTR (the engine wakes when DTR rises and
// then talks at 115200 until told another rate); the wake byte (a NUL on its
// own) written while DSR is active raises CTS. Dropping DTR puts the engine to sleep again.

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial.h"
#include "sim/engine_device.h"
#include "sim/in_process_port.h"

namespace rellith_test {

// What the driver did to the lines and the rate, shared with the test.
struct FakeLines {
    std::mutex mutex;
    bool modemLines = false;       // the port has modem lines at all
    bool engineAnswersDtr = true;  // DSR follows DTR
    bool dtr = false;
    bool rts = false;
    bool cts = false;
    std::vector<std::string> events;  // "DTR 1", "RATE 9600", "NUL", ...
    std::function<void()> onWrite;    // runs before every write; a test may block in it
};

class FakePort final : public platform::SerialPort {
public:
    FakePort(platform::VirtualClock& clock, sim::EngineDevice& engine,
             std::shared_ptr<FakeLines> lines, const std::string& path)
        : engine_(engine), lines_(std::move(lines)), inner_(clock, engine, path) {}

    const std::string& path() const override { return inner_.path(); }
    platform::SerialAccess access() const override { return inner_.access(); }
    platform::SerialSettings settings() const override { return inner_.settings(); }
    void configure(const platform::SerialSettings& s) override {
        checkPlugged("configure");
        if (s.baudRate != inner_.settings().baudRate)
            event("RATE " + std::to_string(s.baudRate));
        inner_.configure(s);
    }
    std::size_t read(std::span<std::uint8_t> buffer) override {
        checkPlugged("read");
        return inner_.read(buffer);
    }
    std::size_t bytesAvailable() override {
        checkPlugged("count input of");
        return inner_.bytesAvailable();
    }
    platform::WaitResult waitReadable(platform::Clock::Duration timeout) override {
        checkPlugged("wait on");
        const auto result = inner_.waitReadable(timeout);
        checkPlugged("wait on");
        return result;
    }
    void cancelWait() override { inner_.cancelWait(); }
    void writeAll(std::span<const std::uint8_t> bytes, platform::Clock::Duration timeout) override {
        checkPlugged("write to");
        if (lines_->onWrite)
            lines_->onWrite();
        if (bytes.size() == 1 && bytes[0] == 0) {
            // The wake byte.
            std::lock_guard lock(lines_->mutex);
            if (lines_->modemLines && dsrLocked()) {
                lines_->cts = true;
                lines_->events.push_back("NUL");
            }
        }
        inner_.writeAll(bytes, timeout);
    }
    void drain(platform::Clock::Duration timeout) override { inner_.drain(timeout); }
    void flush(platform::FlushDirection direction) override { inner_.flush(direction); }
    void clearBreak() override {}
    std::optional<platform::ModemLines> modemLines() override {
        std::lock_guard lock(lines_->mutex);
        if (!lines_->modemLines)
            return std::nullopt;
        return platform::ModemLines{lines_->cts && dsrLocked(), dsrLocked(), false, false};
    }
    bool setDtr(bool on) override {
        std::lock_guard lock(lines_->mutex);
        if (!lines_->modemLines)
            return false;
        if (on != lines_->dtr)
            lines_->events.push_back(on ? "DTR 1" : "DTR 0");
        if (on && !lines_->dtr && lines_->engineAnswersDtr)
            engine_.setRate(115200);  // a woken engine talks at 115200
        if (!on)
            lines_->cts = false;
        lines_->dtr = on;
        return true;
    }
    bool setRts(bool on) override {
        std::lock_guard lock(lines_->mutex);
        lines_->rts = on;
        return lines_->modemLines;
    }

    // Pulls the plug: every port operation fails from now on.
    void unplug() {
        unplugged_ = true;
        inner_.cancelWait();
    }

private:
    bool dsrLocked() const { return lines_->dtr && lines_->engineAnswersDtr; }
    void event(std::string text) {
        std::lock_guard lock(lines_->mutex);
        lines_->events.push_back(std::move(text));
    }
    void checkPlugged(const char* operation) const {
        if (unplugged_)
            throw platform::SerialError(EIO, std::string(operation) + " fake: unplugged");
    }

    sim::EngineDevice& engine_;
    std::shared_ptr<FakeLines> lines_;
    sim::InProcessPort inner_;
    std::atomic<bool> unplugged_{false};
};

}  // namespace rellith_test

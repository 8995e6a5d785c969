#pragma once
// A serial port wired straight to a simulated device, on virtual time. What
// the host writes reaches the device at once; what the device sends after a
// delay becomes readable when the VirtualClock reaches it, so a test runs a
// 1.5 s reply wait in no real time.
//
// Waits follow the clock's rule that whoever waits moves time: a wait with a
// time-out advances the clock to the next reply due on this port, or to the
// time-out. A wait without limit moves no time; it ends when another thread's
// advance delivers bytes, or on cancelWait().

#include "platform/clock.h"
#include "platform/serial.h"
#include "sim/device.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace sim {

class InProcessPort final : public platform::SerialPort, private Line {
public:
    // Why a port does not take a line, as a driver says it; empty when it
    // takes it.
    using LineCheck = std::function<std::string(const platform::SerialSettings&)>;

    // The device and the clock must outlive the port. A line that
    // `refuses` names a reason for is refused as a driver refuses it
    // (SerialLineRefused), at the start and at every configure.
    InProcessPort(platform::VirtualClock& clock, Device& device, std::string path = "sim",
                  const platform::SerialSettings& settings = {},
                  platform::SerialAccess access = platform::SerialAccess::ReadWrite,
                  LineCheck refuses = {});
    ~InProcessPort() override;

    const std::string& path() const override { return path_; }
    platform::SerialAccess access() const override { return access_; }
    platform::SerialSettings settings() const override;
    void configure(const platform::SerialSettings& settings) override;
    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::size_t bytesAvailable() override;
    platform::WaitResult waitReadable(platform::Clock::Duration timeout) override;
    void cancelWait() override;
    void writeAll(std::span<const std::uint8_t> bytes, platform::Clock::Duration timeout) override;
    void drain(platform::Clock::Duration timeout) override;
    void flush(platform::FlushDirection direction) override;
    void clearBreak() override {}
    std::optional<platform::ModemLines> modemLines() override { return std::nullopt; }
    bool setDtr(bool) override { return false; }
    bool setRts(bool) override { return false; }

    using platform::SerialPort::read;
    using platform::SerialPort::writeAll;

private:
    struct State;

    // Line, as the device sees the port.
    void send(std::string_view bytes, platform::Clock::Duration delay) override;
    platform::SerialSettings hostSettings() const override { return settings(); }

    platform::VirtualClock& clock_;
    Device& device_;
    const std::string path_;
    const platform::SerialAccess access_;
    const LineCheck refuses_;
    std::mutex writeMutex_;  // one write reaches the device at a time
    // Shared with the clock's timers, which may outlive the port.
    std::shared_ptr<State> state_;
};

// What a port that has only 8 data bits without parity (as a
// pseudo-terminal) refuses: any other word format, with the reason the
// termios layer gives. Empty for a line it takes.
std::string eightBitsWithoutParityOnly(const platform::SerialSettings& settings);

}  // namespace sim

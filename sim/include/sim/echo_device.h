#pragma once
// The simplest device: it sends back every byte it receives, after a delay.

#include "sim/device.h"

#include <mutex>
#include <optional>
#include <string>

namespace sim {

class EchoDevice final : public Device {
public:
    explicit EchoDevice(platform::Clock::Duration delay = platform::Clock::Duration::zero())
        : delay_(delay) {}

    void receive(std::string_view bytes, Line& line) override;

    // Everything received so far (the newest kTranscriptBytes).
    std::string received() const;
    // The host's settings when the last bytes arrived; nullopt before any.
    std::optional<platform::SerialSettings> lastHostSettings() const;

private:
    const platform::Clock::Duration delay_;
    mutable std::mutex mutex_;
    std::string received_;
    std::optional<platform::SerialSettings> lastHostSettings_;
};

}  // namespace sim

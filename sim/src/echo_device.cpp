/*
 * Echoes each received chunk back over the same line after delay_, recording the bytes within the
 * limit appendBounded keeps and the host's serial settings at the last chunk.
 */
#include "sim/echo_device.h"

#include "sim/limits.h"

namespace sim {

void EchoDevice::receive(std::string_view bytes, Line& line) {
    {
        std::lock_guard lock(mutex_);
        appendBounded(received_, bytes);
        lastHostSettings_ = line.hostSettings();
    }
    line.send(bytes, delay_);
}

std::string EchoDevice::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::optional<platform::SerialSettings> EchoDevice::lastHostSettings() const {
    std::lock_guard lock(mutex_);
    return lastHostSettings_;
}

}  // namespace sim

#pragma once
// The shape every simulated device has. A device sees the bytes the host
// wrote as they arrive and answers through its Line: at once, after a delay,
// or not at all. The same device runs in-process on virtual time
// (InProcessPort) or on a pseudo-terminal in real time (PtyRunner).

#include "platform/clock.h"
#include "platform/serial.h"

#include <string_view>

namespace sim {

// The device's end of the wire. Valid while the port or runner that handed
// it out lives; safe to use from any thread.
class Line {
public:
    virtual ~Line() = default;

    // Sends bytes to the host; they become readable there after `delay`, at
    // once when it is zero. Sends due at the same time arrive in the order
    // they were made.
    virtual void send(std::string_view bytes,
                      platform::Clock::Duration delay = platform::Clock::Duration::zero()) = 0;

    // The settings of the host's side of the line now. A device with a rate
    // of its own answers only while they match; on a pseudo-terminal they
    // always show 8 data bits and no parity.
    virtual platform::SerialSettings hostSettings() const = 0;
};

class Device {
public:
    virtual ~Device() = default;

    // Bytes the host wrote, in order; one write may arrive in several parts.
    // Calls come one at a time.
    virtual void receive(std::string_view bytes, Line& line) = 0;

    // The line the device is wired to, before any bytes arrive, and when it
    // goes away. A device that speaks first (unsolicited data) keeps it
    // between the two calls.
    virtual void attach(Line&) {}
    virtual void detach(Line&) {}
};

}  // namespace sim

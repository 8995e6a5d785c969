#pragma once
// A manual-reset event on an eventfd: set stays set until reset, and any
// number of waiters see it. The descriptor can join a poll() set, which is
// how threads that must block without polling wait for it.

#include "platform/clock.h"

namespace platform {

class Event {
public:
    explicit Event(bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // False when the system gave no descriptor; such an event is never set.
    bool valid() const { return fd_ >= 0; }
    void set();
    void reset();
    bool isSet() const;
    int fd() const { return fd_; }

    // Waits until the event is set or timeout has passed on the clock, checking
    // once per millisecond of clock time. True when set.
    bool wait(Clock& clock, Clock::Duration timeout) const;

private:
    int fd_ = -1;
};

}  // namespace platform

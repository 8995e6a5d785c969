#pragma once
// The injectable clock. Every sleep, poll and time-out in the project asks a
// Clock, so that tests can run long waits on virtual time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    virtual void sleep(Duration d) = 0;

    // Milliseconds since an arbitrary fixed origin; handy for tick-style code.
    std::uint64_t nowMs() const {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch())
                .count());
    }
    void sleepMs(std::int64_t ms) { sleep(std::chrono::milliseconds(ms)); }
};

// Sleeps `d` on `clock` in steps of at most `step` while `goOn` holds
// (an empty `goOn` always holds): true once the whole time has passed,
// false as soon as `goOn` no longer holds.
bool sleepWhile(Clock& clock, Clock::Duration d, const std::function<bool()>& goOn,
                Clock::Duration step);

// The production clock: std::chrono::steady_clock and std::this_thread.
class SteadyClock final : public Clock {
public:
    TimePoint now() const override;
    void sleep(Duration d) override;
};

// The process-wide steady clock.
Clock& steadyClock();

// A clock for tests: time moves only when someone sleeps or advances it, and
// then instantly. Timers scheduled on it (a simulated device's reply, say)
// fire, in time order, on the thread that moves time past them.
// Thread-safe: any thread may sleep, advance or schedule.
class VirtualClock final : public Clock {
public:
    using Callback = std::function<void()>;
    using TimerId = std::uint64_t;

    VirtualClock();

    TimePoint now() const override;
    void sleep(Duration d) override;  // same as advance(d)

    // Moves time forward by d, firing every timer due on the way.
    void advance(Duration d);

    // Runs cb when time reaches now() + delay (at once when the delay is zero
    // or negative and time next moves). Returns an id for cancel().
    TimerId schedule(Duration delay, Callback cb);
    bool cancel(TimerId id);
    std::size_t pendingTimers() const;

    // Total time slept or advanced so far.
    Duration elapsed() const;

private:
    mutable std::mutex mutex_;
    TimePoint now_;
    TimePoint origin_;
    TimerId nextId_ = 1;
    // Ordered by due time, then by scheduling order.
    std::multimap<TimePoint, std::pair<TimerId, Callback>> timers_;
};

}  // namespace platform

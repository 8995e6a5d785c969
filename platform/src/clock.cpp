#include "platform/clock.h"

#include <algorithm>
#include <thread>

namespace platform {

bool sleepWhile(Clock& clock, Clock::Duration d, const std::function<bool()>& goOn,
                Clock::Duration step) {
    for (;;) {
        if (goOn && !goOn())
            return false;
        if (d <= Clock::Duration::zero())
            return true;
        const auto slice = std::min(d, step);
        clock.sleep(slice);
        d -= slice;
    }
}

Clock::TimePoint SteadyClock::now() const {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

void SteadyClock::sleep(Duration d) {
    if (d > Duration::zero())
        std::this_thread::sleep_for(d);
}

Clock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

// Virtual time starts at one hour so that "now minus a time-out" never goes
// below the origin in code under test.
VirtualClock::VirtualClock() : now_(std::chrono::hours(1)), origin_(now_) {}

Clock::TimePoint VirtualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::sleep(Duration d) {
    advance(d);
}

void VirtualClock::advance(Duration d) {
    if (d < Duration::zero())
        d = Duration::zero();
    std::unique_lock lock(mutex_);
    const TimePoint target = now_ + d;
    // Fire due timers one at a time, without the lock held, so that a
    // callback may schedule further timers (a reply that arrives in parts).
    for (;;) {
        auto it = timers_.begin();
        if (it == timers_.end() || it->first > target)
            break;
        if (it->first > now_)
            now_ = it->first;
        Callback cb = std::move(it->second.second);
        timers_.erase(it);
        lock.unlock();
        cb();
        lock.lock();
    }
    if (target > now_)
        now_ = target;
}

VirtualClock::TimerId VirtualClock::schedule(Duration delay, Callback cb) {
    std::lock_guard lock(mutex_);
    if (delay < Duration::zero())
        delay = Duration::zero();
    const TimerId id = nextId_++;
    timers_.emplace(now_ + delay, std::make_pair(id, std::move(cb)));
    return id;
}

bool VirtualClock::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.first == id) {
            timers_.erase(it);
            return true;
        }
    }
    return false;
}

std::size_t VirtualClock::pendingTimers() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

Clock::Duration VirtualClock::elapsed() const {
    std::lock_guard lock(mutex_);
    return now_ - origin_;
}

}  // namespace platform

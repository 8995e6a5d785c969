#pragma once
// What tests of how a connection ends share: a callback that the test holds
// inside, and the SDK's clock hurried through its own bounds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "session.h"
#include "talvane.h"

namespace talvane_test {

// True once cond holds, false when it did not within the limit.
inline bool within(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The data of the next decode result in the ring, waiting up to the limit
// for one, or "(none)".
inline std::string nextDecode(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    DecodeResult r{};
    r.size = sizeof r;
    uint32_t type = 99;
    if (!within([&] { return kvxGetAsyncResult(&type, &r) == 0; }, limit))
        return "(none)";
    return std::string(r.data, r.length);
}

// The caller's callback (gatedCallback), which the test holds inside on the
// call after holdNext is set, until released (at most 10 s). It counts its
// calls, notes their types and lengths, and how many ran at once.
struct CallbackGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool holdNext = false;
    bool holding = false;
    int calls = 0;
    int inside = 0;
    int most = 0;
    std::vector<int32_t> types;
    std::vector<int32_t> lengths;

    void reset(bool hold) {
        std::lock_guard lock(mutex);
        holdNext = hold;
        holding = false;
        calls = inside = most = 0;
        types.clear();
        lengths.clear();
    }
    void release() {
        std::lock_guard lock(mutex);
        holdNext = false;
        holding = false;
        changed.notify_all();
    }
    // Waits up to the limit for pred, with the gate's lock held.
    template <typename Pred>
    bool waitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, pred);
    }
};

inline CallbackGate& gate() {
    static CallbackGate g;
    return g;
}

inline void gatedCallback(int32_t type, int32_t length) {
    CallbackGate& g = gate();
    std::unique_lock lock(g.mutex);
    ++g.calls;
    g.types.push_back(type);
    g.lengths.push_back(length);
    g.most = std::max(g.most, ++g.inside);
    if (g.holdNext) {
        g.holdNext = false;
        g.holding = true;
        g.changed.notify_all();
        g.changed.wait_for(lock, std::chrono::seconds(10), [&] { return !g.holding; });
    }
    --g.inside;
    g.changed.notify_all();
}

// The SDK's clock in real time, running `factor` times faster while
// hurried and a connection is ending: the bounds of the end (50 s for a
// read thread to end) pass in a moment, and the waits of a connect that
// follows (a connect over an open connection) keep their time. The driver
// keeps the steady clock. Set for as long as it lives.
class HurriedClock final : public platform::Clock {
public:
    explicit HurriedClock(int factor) : factor_(factor) {
        talvane::setDriverClock(&platform::steadyClock());
        talvane::setSdkClock(this);
    }
    ~HurriedClock() override {
        talvane::setSdkClock(nullptr);
        talvane::setDriverClock(nullptr);
    }
    HurriedClock(const HurriedClock&) = delete;
    HurriedClock& operator=(const HurriedClock&) = delete;

    TimePoint now() const override {
        return platform::steadyClock().now() + Duration(skipped_.load());
    }
    void sleep(Duration d) override {
        platform::steadyClock().sleep(d);
        if (hurried && talvane::ConnectionEnding())
            skipped_ += (factor_ - 1) * d.count();
    }
    std::atomic<bool> hurried{false};

private:
    const int factor_;
    std::atomic<Duration::rep> skipped_{0};
};

// Ends the connection as it goes. Declared after a HurriedClock, it goes
// first: a read thread keeps the clock that was the SDK's as it started,
// and must not outlive it.
struct DisconnectFirst {
    DisconnectFirst() = default;
    ~DisconnectFirst() { kvxDisconnect(); }
    DisconnectFirst(const DisconnectFirst&) = delete;
    DisconnectFirst& operator=(const DisconnectFirst&) = delete;
};

}  // namespace talvane_test

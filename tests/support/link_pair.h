#pragma once
// Two KCOMM ends joined in memory, for running the two sides of a block
// transfer against each other in two threads on virtual time.
//
// The clock moves only when every side still taking part waits (in a read or
// a sleep), and then straight to the earliest moment one of them wakes: a
// read's deadline, or the arrival of bytes for it. So the two sides run as
// they would at full speed, with every time-out exact and repeatable.
//
// A line rate paces each direction: n bytes take n x 10 / rate seconds and
// arrive whole when the last of them is through (0: bytes arrive at once).
// A filter per direction sees every write and may change, drop (empty it)
// or repeat its bytes: lost, corrupted and duplicated blocks.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "rellith/imager.h"

namespace test_support {

class LinkPair {
public:
    using TimePoint = platform::Clock::TimePoint;
    // Sees each write (its bytes and its index among this direction's
    // writes) and may change them.
    using Filter = std::function<void(std::string& bytes, int index)>;

    class End final : public KCOMM {
    public:
        using KCOMM::FlushReadBuffer;
        using KCOMM::Read;
        using KCOMM::Write;
        bool Read(KSTRING* string, uint32_t count, uint32_t timeoutMs) override {
            return pair_.read(*this, string, count, timeoutMs);
        }
        bool Write(KSTRING* string) override {
            if (!string)
                return false;
            pair_.write(*this, std::string(string->text(), string->length()));
            return true;
        }
        bool FlushReadBuffer() override {
            pair_.flushInput(*this);
            return true;
        }
        bool FlushWriteBuffer() override { return true; }
        void ZeroElapsedTime() override { origin_ = pair_.clock_.now(); }
        uint32_t ElapsedTime() override {
            return static_cast<uint32_t>(
                std::chrono::duration_cast<std::chrono::seconds>(pair_.clock_.now() - origin_)
                    .count());
        }
        void KCommSleep(uint32_t ms) override { pair_.sleep(*this, ms); }
        // Every byte this end wrote, after its filter.
        std::string written() const {
            std::lock_guard lock(pair_.mutex_);
            return written_;
        }
        // This side is done: the other one may move time alone.
        void leave() { pair_.leave(*this); }

    private:
        friend class LinkPair;
        explicit End(LinkPair& pair) : pair_(pair) {}
        struct Arrival {
            TimePoint at;
            std::string bytes;
        };
        LinkPair& pair_;
        End* peer_ = nullptr;
        std::deque<Arrival> incoming_;
        TimePoint lineFree_{};  // when this end's outgoing line is free again
        TimePoint origin_{};
        TimePoint deadline_{};
        bool waiting_ = false;
        bool active_ = true;
        int writes_ = 0;
        Filter filter_;
        std::string written_;
    };

    explicit LinkPair(platform::VirtualClock& clock, uint32_t baud = 0)
        : clock_(clock), baud_(baud), a_(*this), b_(*this) {
        a_.peer_ = &b_;
        b_.peer_ = &a_;
    }
    End& a() { return a_; }
    End& b() { return b_; }
    // Filters of what a writes (towards b) and what b writes (towards a).
    void setFilter(End& writer, Filter filter) {
        std::lock_guard lock(mutex_);
        writer.filter_ = std::move(filter);
    }

private:
    // Whether bytes have arrived for `e`.
    bool arrived(const End& e) const {
        return !e.incoming_.empty() && e.incoming_.front().at <= clock_.now();
    }
    // When `e` stops waiting: its deadline, or bytes still on their way to
    // it arriving (bytes already there do not wake a sleeper).
    TimePoint wakeTime(const End& e) const {
        for (const auto& arrival : e.incoming_) {
            if (arrival.at > clock_.now())
                return std::min(e.deadline_, arrival.at);
        }
        return e.deadline_;
    }
    // Waits until pred() or the deadline; called with the lock held.
    template <class Pred>
    void waitFor(std::unique_lock<std::mutex>& lock, End& me, TimePoint deadline, Pred pred) {
        me.deadline_ = deadline;
        while (!pred() && clock_.now() < deadline) {
            me.waiting_ = true;
            const bool all = (!a_.active_ || a_.waiting_) && (!b_.active_ || b_.waiting_);
            if (all) {
                // Everyone waits: time moves to the first wake-up.
                TimePoint next = wakeTime(me);
                for (const End* e : {&a_, &b_}) {
                    if (e->active_ && e->waiting_)
                        next = std::min(next, wakeTime(*e));
                }
                if (next > clock_.now())
                    clock_.advance(next - clock_.now());
                a_.waiting_ = b_.waiting_ = false;  // each looks again
                changed_.notify_all();
            } else {
                changed_.wait(lock);
            }
        }
        me.waiting_ = false;
    }

    bool read(End& me, KSTRING* string, uint32_t count, uint32_t timeoutMs) {
        if (!string)
            return false;
        if (string->Capacity() < count && !string->SetLength(count))
            count = string->Capacity();
        string->SetLength(0);
        std::unique_lock lock(mutex_);
        waitFor(lock, me, clock_.now() + std::chrono::milliseconds(timeoutMs),
                [&] { return arrived(me); });
        std::string got;
        while (got.size() < count && arrived(me)) {
            std::string& front = me.incoming_.front().bytes;
            const size_t n = std::min<size_t>(count - got.size(), front.size());
            got.append(front, 0, n);
            front.erase(0, n);
            if (front.empty())
                me.incoming_.pop_front();
        }
        string->Assign(got.data(), static_cast<uint32_t>(got.size()));
        return !got.empty();
    }

    void write(End& me, std::string bytes) {
        std::lock_guard lock(mutex_);
        if (me.filter_)
            me.filter_(bytes, me.writes_);
        ++me.writes_;
        me.written_ += bytes;
        if (bytes.empty())
            return;
        TimePoint at = clock_.now();
        if (baud_) {
            const auto start = std::max(at, me.lineFree_);
            at = start +
                 std::chrono::nanoseconds(uint64_t{bytes.size()} * 10 * 1000000000ull / baud_);
            me.lineFree_ = at;
        }
        me.peer_->incoming_.push_back({at, std::move(bytes)});
        a_.waiting_ = b_.waiting_ = false;
        changed_.notify_all();
    }

    void flushInput(End& me) {
        std::lock_guard lock(mutex_);
        while (arrived(me))
            me.incoming_.pop_front();
    }

    void sleep(End& me, uint32_t ms) {
        std::unique_lock lock(mutex_);
        waitFor(lock, me, clock_.now() + std::chrono::milliseconds(ms), [] { return false; });
    }

    void leave(End& me) {
        std::lock_guard lock(mutex_);
        me.active_ = false;
        a_.waiting_ = b_.waiting_ = false;
        changed_.notify_all();
    }

    platform::VirtualClock& clock_;
    const uint32_t baud_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    End a_;
    End b_;
};

}  // namespace test_support

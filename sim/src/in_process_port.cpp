/*
 * Connects a simulated Device to the serial port interface inside one process, timed by a
 * VirtualClock. Writes go straight into device_.receive. The device answers through send, which
 * either appends bytes to the input queue at once or schedules a clock timer that appends them
 * later. Readers poll with read and bytesAvailable, or block in waitReadable, which sleeps on the
 * virtual clock only until the next pending reply is due so that its timer fires. The queue,
 * pending timers and flags live in a shared State, so timers that outlive the port find nothing
 * and do nothing.
 */
#include "sim/in_process_port.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <vector>

namespace sim {

using platform::Clock;
using platform::SerialError;
using platform::WaitResult;

// Timers reach State through a weak_ptr, so a reply timer firing after the port is gone finds no
// state and returns.
struct InProcessPort::State {
    std::mutex mutex;
    std::condition_variable arrived;  // bytes arrived or a wait was cancelled
    std::deque<std::uint8_t> input;
    // Replies on their way: send number -> due time and clock timer.
    std::map<std::uint64_t, std::pair<Clock::TimePoint, platform::VirtualClock::TimerId>> pending;
    std::uint64_t nextSend = 0;
    // Set by cancelWait and cleared by the wait that reports it, so a cancel made while nobody
    // waits ends the next wait.
    bool cancelled = false;
    // Set by the destructor; from then on send drops replies.
    bool closed = false;
    platform::SerialSettings settings;

    void deliver(std::string_view bytes) {
        input.insert(input.end(), bytes.begin(), bytes.end());
        // Wakes the unbounded wait in waitReadable; bounded waits loop on the clock instead.
        arrived.notify_all();
    }
};

InProcessPort::InProcessPort(platform::VirtualClock& clock, Device& device, std::string path,
                             const platform::SerialSettings& settings,
                             platform::SerialAccess access, LineCheck refuses)
    : clock_(clock),
      device_(device),
      path_(std::move(path)),
      access_(access),
      refuses_(std::move(refuses)),
      state_(std::make_shared<State>()) {
    // Settings are checked before the device learns of the port, so refused settings throw without
    // an attach.
    configure(settings);
    device_.attach(*this);
}

InProcessPort::~InProcessPort() {
    // Detaching first stops the device from sending more. Pending timers are then cancelled
    // outside the state lock, which their callbacks also take.
    device_.detach(*this);
    std::vector<platform::VirtualClock::TimerId> timers;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        for (const auto& [send, due] : state_->pending)
            timers.push_back(due.second);
        state_->pending.clear();
    }
    for (const auto id : timers)
        clock_.cancel(id);
}

platform::SerialSettings InProcessPort::settings() const {
    std::lock_guard lock(state_->mutex);
    return state_->settings;
}

void InProcessPort::configure(const platform::SerialSettings& settings) {
    if (const auto problem = platform::settingsProblem(settings); !problem.empty()) {
        throw SerialError(EINVAL, "configure " + path_ + ": invalid settings: " + problem);
    }
    // refuses_ may reject settings that are otherwise valid, and an empty reason means accepted.
    // Settings are stored only when both checks pass.
    if (std::string reason = refuses_ ? refuses_(settings) : std::string(); !reason.empty()) {
        throw platform::SerialLineRefused(
            ENOTSUP, "configure " + path_ + ": " + reason + " (Operation not supported)",
            std::move(reason));
    }
    std::lock_guard lock(state_->mutex);
    state_->settings = settings;
}

std::size_t InProcessPort::read(std::span<std::uint8_t> buffer) {
    std::lock_guard lock(state_->mutex);
    // Never blocks: returns 0 when nothing has arrived.
    const std::size_t n = std::min(buffer.size(), state_->input.size());
    std::copy_n(state_->input.begin(), n, buffer.begin());
    state_->input.erase(state_->input.begin(), state_->input.begin() + static_cast<long>(n));
    return n;
}

std::size_t InProcessPort::bytesAvailable() {
    std::lock_guard lock(state_->mutex);
    return state_->input.size();
}

WaitResult InProcessPort::waitReadable(Clock::Duration timeout) {
    std::unique_lock lock(state_->mutex);
    if (timeout == platform::kWaitForever) {
        // Without a timeout, the wait blocks on the condition variable rather than the clock, so
        // it wakes only through deliver or cancelWait. A cancel wins over input and is consumed.
        state_->arrived.wait(lock, [&] { return !state_->input.empty() || state_->cancelled; });
        if (!state_->input.empty() && !state_->cancelled)
            return WaitResult::Readable;
        state_->cancelled = false;
        return WaitResult::Cancelled;
    }
    const auto start = clock_.now();
    // Timeouts too large for the clock clamp to the latest time point. Negative timeouts count as
    // zero, which checks once and then times out.
    const auto deadline = timeout > Clock::TimePoint::max() - start
                              ? Clock::TimePoint::max()
                              : start + std::max(timeout, Clock::Duration::zero());
    for (;;) {
        if (state_->cancelled) {
            state_->cancelled = false;
            return WaitResult::Cancelled;
        }
        if (!state_->input.empty())
            return WaitResult::Readable;
        const auto now = clock_.now();
        if (now >= deadline)
            return WaitResult::TimedOut;
        // Sleeps only until the earliest pending reply is due. For example, a 100 ms wait with a
        // reply due in 30 ms sleeps 30 ms, the reply lands, and the next pass returns Readable.
        auto until = deadline;
        for (const auto& [send, due] : state_->pending)
            until = std::min(until, due.first);
        // Sleeping on the clock fires the reply's timer, which delivers it.
        lock.unlock();
        clock_.sleep(until - now);
        lock.lock();
    }
}

void InProcessPort::cancelWait() {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    state_->arrived.notify_all();
}

void InProcessPort::writeAll(std::span<const std::uint8_t> bytes, Clock::Duration) {
    if (access_ == platform::SerialAccess::ReadOnly) {
        throw SerialError(EBADF, "write to " + path_ + ": the port is open for reading only");
    }
    if (bytes.empty())
        return;
    // writeMutex_ keeps writes whole and in order. The state mutex is not held here, because the
    // device may reply through send, which locks it.
    std::lock_guard lock(writeMutex_);
    device_.receive(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    *this);
}

// There is nothing to wait for, since writeAll hands the bytes to the device before returning.
void InProcessPort::drain(Clock::Duration) {}

void InProcessPort::flush(platform::FlushDirection direction) {
    // Written bytes reach the device at once, so only input can be discarded;
    // replies still on their way arrive later as sent.
    if (direction == platform::FlushDirection::Output)
        return;
    std::lock_guard lock(state_->mutex);
    state_->input.clear();
}

void InProcessPort::send(std::string_view bytes, Clock::Duration delay) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed)
        return;
    // Zero or negative delays deliver at once, inside the caller's call.
    if (delay <= Clock::Duration::zero()) {
        state_->deliver(bytes);
        return;
    }
    // Each delayed reply gets its own number, so each timer removes only its own entry and the
    // destructor knows which timers to cancel.
    const auto send = state_->nextSend++;
    std::weak_ptr<State> weak = state_;
    const auto timer = clock_.schedule(delay, [weak, send, data = std::string(bytes)] {
        const auto state = weak.lock();
        if (!state)
            return;
        std::lock_guard stateLock(state->mutex);
        if (state->pending.erase(send) == 0)
            return;  // the port closed meanwhile
        state->deliver(data);
    });
    // The entry is inserted while the mutex is still held, so the timer callback, which takes the
    // same mutex, always finds it. The due time lets waitReadable sleep just until this reply.
    state_->pending.emplace(send, std::make_pair(clock_.now() + delay, timer));
}

// Serves as a LineCheck that accepts only 8 data bits without parity. It returns the reason for
// refusing other settings, or an empty string to accept.
std::string eightBitsWithoutParityOnly(const platform::SerialSettings& settings) {
    if (settings.dataBits != 8)
        return "the device does not take " + std::to_string(settings.dataBits) + " data bits";
    if (settings.parity != platform::Parity::None)
        return "the device does not take " + platform::parityName(settings.parity);
    return {};
}

}  // namespace sim

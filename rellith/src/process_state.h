#pragma once
// State the driver keeps once per process, whatever the number of driver
// objects: one process drives one open port at a time.

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/serial.h"
#include "rellith/driver_types.h"
#include "rellith/engine_stream.h"
#include "rellith/trelline.h"

class CComImager;

namespace rellith {

// The port mutex ("RS232_Mutexa" + n): one command, reply read or port
// configuration at a time. Its timed waits run on the driver's clock.
class PortMutex {
public:
    // True when the mutex was taken within the time-out.
    bool tryLockFor(platform::Clock& clock, platform::Clock::Duration timeout);
    void unlock();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

// The 25,600-byte read queue: a ring over the owner's buffer. The reader
// thread appends at the back, readers take from the front.
class ReadQueue {
public:
    static constexpr uint32_t kCapacity = 25600;
    static constexpr uint32_t kPauseAbove = kCapacity / 2;  // the reader pauses above this fill

    void attach(unsigned char* storage) {
        storage_ = storage;
        clear();
    }
    bool attached() const { return storage_ != nullptr; }
    uint32_t fill() const { return fill_; }
    uint32_t room() const { return kCapacity - fill_; }
    unsigned char at(uint32_t i) const { return storage_[(head_ + i) % kCapacity]; }

    // The caller makes sure count fits (room()).
    void append(const unsigned char* bytes, uint32_t count);
    // Copies min(count, fill) bytes from the front; take also removes them.
    uint32_t peek(unsigned char* out, uint32_t count) const;
    uint32_t take(unsigned char* out, uint32_t count);
    void drop(uint32_t count);
    void clear() {
        consumed_ += fill_;
        head_ = 0;
        fill_ = 0;
    }
    // Bytes taken from the front so far: the same front byte while it
    // does not change.
    uint64_t consumed() const { return consumed_; }

private:
    unsigned char* storage_ = nullptr;
    uint32_t head_ = 0;
    uint32_t fill_ = 0;
    uint64_t consumed_ = 0;
};

// An answer whose reader gave up before its end (cut, paused too long,
// silent) while it may still come: what the engine sends next, outside
// every frame, is its rest up to its end, no one else's. The next command
// waits for that end or a bounded quiet before it is sent, and the read
// thread takes those bytes as the rest too (com_imager_stream.cpp).
struct OwedAnswer {
    bool active = false;
    AnswerKind kind = AnswerKind::Menu;
    uint64_t since = 0;     // clock ms: when its reader gave up
    uint64_t lastByte = 0;  // clock ms: its last byte since then, else `since`
    uint64_t taken = 0;     // its bytes taken since its reader gave up
    // What of its bytes so far shows where it ends (engine_stream.h): its
    // last two bytes, after a status byte where one came before them. Kept
    // in place: the record is never destroyed.
    std::array<char, 3> end{};
    uint8_t endLength = 0;
    std::string_view endView() const { return {end.data(), endLength}; }
    void keepEnd(std::string_view answer) {
        std::string_view last = answer;
        bool status = false;
        if (answer.size() > end.size()) {
            last = answer.substr(answer.size() - 2);
            status = answer.substr(0, answer.size() - 2).find_first_of("\x06\x15\x05") !=
                     std::string_view::npos;
        }
        endLength = 0;
        if (status)
            end[endLength++] = '\x06';
        for (const char c : last)
            end[endLength++] = c;
    }
};

// Bytes outside every frame and every answer, as they come: one block the
// engine sent by itself, which ends at a pause, where a frame begins, or
// where a command is written. Kept in place: the record is never destroyed.
struct OpenBlock {
    static constexpr uint32_t kCapacity = 4095;  // the most handed on at once
    std::array<char, kCapacity> bytes{};
    uint32_t length = 0;
    uint64_t lastByte = 0;  // clock ms
    std::string_view view() const { return {bytes.data(), length}; }
};

// When the queued bytes came (clock ms), so that the stream's pauses are
// judged by when its bytes came, not by when a reader looked: for each
// append, the queue's offset after it (counted as ReadQueue::consumed) and
// its time, the oldest first. Kept in place: the record is never destroyed.
class Arrivals {
public:
    void clear() { count_ = 0; }
    void note(uint64_t end, uint64_t nowMs) {
        if (count_ > 0 && at(count_ - 1).second == nowMs) {
            at(count_ - 1).first = end;
            return;
        }
        if (count_ == kSlots) {
            // The oldest two as one: their bytes count as come at the later.
            at(1).second = std::max(at(0).second, at(1).second);
            head_ = (head_ + 1) % kSlots;
            --count_;
        }
        at(count_++) = {end, nowMs};
    }
    // Forgets the appends whose bytes have all been taken.
    void trim(uint64_t consumed) {
        while (count_ > 0 && at(0).first <= consumed) {
            head_ = (head_ + 1) % kSlots;
            --count_;
        }
    }
    std::size_t size() const { return count_; }
    const std::pair<uint64_t, uint64_t>& operator[](std::size_t i) const {
        return slots_[(head_ + i) % kSlots];
    }

private:
    static constexpr std::size_t kSlots = 512;
    std::pair<uint64_t, uint64_t>& at(std::size_t i) { return slots_[(head_ + i) % kSlots]; }
    std::array<std::pair<uint64_t, uint64_t>, kSlots> slots_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// What the reader thread is doing, so that waits on virtual time know when
// the thread has caught up with the input.
enum class ReaderState {
    NotRunning,
    Working,      // reading, appending or handling a stop, suspend or loss
    WaitingPort,  // blocked until the port has input
    WaitingRoom,  // the queue is more than half full
    Suspended,
    Idle,  // no port assigned, or the port was lost
};

// The reader thread's record, its queue and the flags that steer it, all
// under one mutex. The owner is the driver object whose thread uses it.
struct ReaderThreadRecord {
    ReaderThreadRecord() { messages.attach(messageStorage); }

    std::mutex mutex;
    std::condition_variable changed;  // queue, flags or reader state changed

    CComImager* owner = nullptr;
    ReadQueue queue;
    // What the engine sent by itself that a reader took out of the stream,
    // in the order it came, for DataPending to hand on: whole message frames
    // (decode results, trigger events) and blocks of other data that are
    // decoded data by the line's state; storage of their own.
    ReadQueue messages;
    unsigned char messageStorage[ReadQueue::kCapacity];
    // The line's state. Whether the engine sends its decode results with
    // headers (MSGGET frames): then a block outside every frame and answer
    // is decoded data only where it carries the message markers; without
    // headers every such block is. Each open starts with headers, as the
    // SDK asks for them (CComImager::SetDecodeHeaders).
    bool decodeHeaders = true;
    OwedAnswer owed;
    OpenBlock block;
    uint64_t commandAt = 0;  // clock ms: when the last command was written
    Arrivals arrivals;
    void noteArrival(uint64_t nowMs) { arrivals.note(queue.consumed() + queue.fill(), nowMs); }
    // When the byte at `offset` (counted as ReadQueue::consumed) came;
    // `unknown` for a byte not queued.
    uint64_t arrivalOf(uint64_t offset, uint64_t unknown) {
        arrivals.trim(queue.consumed());
        for (std::size_t i = 0; i < arrivals.size(); ++i)
            if (offset < arrivals[i].first)
                return arrivals[i].second;
        return unknown;
    }
    platform::SerialPort* port = nullptr;  // the port assigned to the reader
    uint64_t portGeneration = 0;           // counts the ports assigned
    bool running = false;                  // a port is assigned
    int portUsers = 0;                     // the reader is using `port`
    bool readerWake = false;               // a nudge the reader has not seen yet
    bool endRequested = false;             // "EndThreadComm" + n
    bool suspendRequested = false;         // "SuspendThreadComm" + n
    bool readerLeft = false;               // a stop left the thread running
    ReaderState state = ReaderState::NotRunning;
    uint32_t deviceNumber = 0xFFFFFFFFu;

    std::atomic<MessageSink*> powerWindow{nullptr};
    std::atomic<platform::Event*> powerEvent{nullptr};
    std::atomic<bool> threadReady{false};
    std::atomic<bool> portLostReported{false};
    std::atomic<bool> transferRunning{false};  // a KModem image transfer runs
};

// The record is never destroyed: a thread that did not end in time (it is
// left, not joined) may still wait on it as the process ends, and a forked
// child's copy may hold waits of its parent's threads, which destroying it
// would wait for.
ReaderThreadRecord& readerThreadRecord();
// In a forked child: the record afresh. The parent's threads are not in the
// child, and its lock may have been held when the process forked.
void renewReaderThreadRecord();

// Waits on `changed` until pred() holds or the time-out passes on the clock.
// On a real clock the wait blocks until notified. On a VirtualClock the work
// of other threads takes no time: while settled() says that another thread
// has work in hand that could make pred() true, the wait yields in real time
// and the clock stands still; once all is settled, time moves in 1 ms steps.
template <class Pred, class Settled>
bool waitOnClock(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 platform::Clock& clock, platform::Clock::Duration timeout, Pred pred,
                 Settled settled) {
    using namespace std::chrono_literals;
    const auto deadline = clock.now() + timeout;
    const bool virtualTime = dynamic_cast<platform::VirtualClock*>(&clock) != nullptr;
    for (;;) {
        if (pred())
            return true;
        if (virtualTime && !settled()) {
            changed.wait_for(lock, 1ms);
            continue;
        }
        const auto now = clock.now();
        if (now >= deadline)
            return false;
        if (!virtualTime) {
            changed.wait_for(lock, deadline - now);
        } else {
            lock.unlock();
            clock.sleep(std::min<platform::Clock::Duration>(deadline - now, 1ms));
            lock.lock();
        }
    }
}

// Whether the reader thread has caught up: it waits for something that no
// one has asked of it yet, with no input pending in its port. Waits on
// virtual time move the clock only then. Called with the record's lock held.
inline bool readerSettled(ReaderThreadRecord& r) {
    if (r.readerWake)
        return false;
    switch (r.state) {
        case ReaderState::Working:
            return false;
        case ReaderState::WaitingPort:
            try {
                return !r.port || r.port->bytesAvailable() == 0;
            } catch (const platform::SerialError&) {
                return false;  // a lost port: the reader is about to notice
            }
        default:
            return true;
    }
}

// Nudges the reader out of whatever it waits for, so that it looks at the
// record's flags again. Called with the record's lock held.
inline void wakeReader(ReaderThreadRecord& r) {
    r.readerWake = true;
    if (r.port)
        r.port->cancelWait();
    r.changed.notify_all();
}

// After bytes left the queue: a reader thread that waits for room looks
// again. Called with the record's lock held.
inline void queueTaken(ReaderThreadRecord& r) {
    if (r.state == ReaderState::WaitingRoom)
        r.readerWake = true;
    r.changed.notify_all();
}

// Runs a port operation whose failure changes nothing for the caller (a
// line a device lacks, a port already lost).
template <class F>
void ignoringPortErrors(F f) {
    try {
        f();
    } catch (const platform::SerialError&) {
    }
}

// Stored by SetInputDebugOutputFlag; nothing reads it.
std::atomic<int>& inputDebugOutputFlag();

// The callbacks of the loaded hardware-line library and the busy flag that
// the wake-up and the loading share.
struct HardwareLine {
    std::atomic<TrellineImagerPoweredDown> imagerPoweredDown{nullptr};
    std::atomic<TrellineWakeUpImager> wakeUpImager{nullptr};
    std::atomic<TrellineSetCommDriverHandle> setCommDriverHandle{nullptr};
    std::atomic<TrellineModifyCommPortDCB> modifyCommPortDCB{nullptr};
    std::atomic<TrellineConfigureCommPort> configureCommPort{nullptr};
    std::atomic<bool> busy{false};

    void clearAll() {
        imagerPoweredDown = nullptr;
        wakeUpImager = nullptr;
        setCommDriverHandle = nullptr;
        modifyCommPortDCB = nullptr;
        configureCommPort = nullptr;
    }
};

HardwareLine& hardwareLine();

// Holds the process-wide hardware-line busy flag, waiting in 1 ms steps.
class HardwareLineBusy {
public:
    explicit HardwareLineBusy(platform::Clock& clock) {
        while (hardwareLine().busy.exchange(true))
            clock.sleepMs(1);
    }
    ~HardwareLineBusy() { hardwareLine().busy = false; }
    HardwareLineBusy(const HardwareLineBusy&) = delete;
    HardwareLineBusy& operator=(const HardwareLineBusy&) = delete;
};

}  // namespace rellith

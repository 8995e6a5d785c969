/*
 * Holds the state the driver keeps once per process: a port mutex whose timed waits run on the
 * driver's clock, the ring arithmetic of the read queue, and singletons for the reader record, the
 * debug flag and the hardware line. Each singleton is built on its first call. The reader record
 * is built by placement new in static storage, so no destructor ever runs for it.
 */
#include "process_state.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace rellith {

bool PortMutex::tryLockFor(platform::Clock& clock, platform::Clock::Duration timeout) {
    std::unique_lock lock(mutex_);
    const bool taken = waitOnClock(
        lock, released_, clock, timeout, [this] { return !held_; }, [] { return true; });
    if (taken)
        held_ = true;
    return taken;
}

void PortMutex::unlock() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

void ReadQueue::append(const unsigned char* bytes, uint32_t count) {
    if (count == 0)
        return;
    // The back lies fill_ units past the head, wrapped; first is what fits before the end of the
    // storage, and the rest wraps to its start.
    const uint32_t tail = (head_ + fill_) % kCapacity;
    const uint32_t first = std::min(count, kCapacity - tail);
    std::memcpy(storage_ + tail, bytes, first);
    std::memcpy(storage_, bytes + first, count - first);
    fill_ += count;
}

uint32_t ReadQueue::peek(unsigned char* out, uint32_t count) const {
    const uint32_t n = std::min(count, fill_);
    if (n == 0)
        return 0;
    const uint32_t first = std::min(n, kCapacity - head_);
    std::memcpy(out, storage_ + head_, first);
    std::memcpy(out + first, storage_, n - first);
    return n;
}

uint32_t ReadQueue::take(unsigned char* out, uint32_t count) {
    const uint32_t n = peek(out, count);
    drop(n);
    return n;
}

void ReadQueue::drop(uint32_t count) {
    count = std::min(count, fill_);
    consumed_ += count;
    fill_ -= count;
    // An emptied queue restarts at offset 0, so that the next append starts at the beginning of
    // the storage.
    head_ = fill_ == 0 ? 0 : (head_ + count) % kCapacity;
}

namespace {
alignas(ReaderThreadRecord) unsigned char recordStorage[sizeof(ReaderThreadRecord)];
}

ReaderThreadRecord& readerThreadRecord() {
    static ReaderThreadRecord* const record = new (recordStorage) ReaderThreadRecord;
    return *record;
}

void renewReaderThreadRecord() {
    // The copy is left as it is (its lock and its waits are the parent's
    // threads'), and a new record takes its place.
    new (&readerThreadRecord()) ReaderThreadRecord;
}

std::atomic<int>& inputDebugOutputFlag() {
    static std::atomic<int> flag{0};
    return flag;
}

HardwareLine& hardwareLine() {
    static HardwareLine line;
    return line;
}

}  // namespace rellith

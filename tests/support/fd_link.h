/*
 * Read waits with poll for up to the time-out, then takes what a single read gives, which may be
 * fewer bytes than asked. Write keeps writing until every byte is out. ElapsedTime counts whole
 * seconds on the steady clock.
 */
#pragma once
// A KCOMM link over a file descriptor (the far end of a pseudo-terminal),
// in real time: for running a KModem side against the driver over a
// terminal in tests and benchmarks.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "rellith/imager.h"

namespace test_support {

class FdLink final : public KCOMM {
public:
    using KCOMM::FlushReadBuffer;
    using KCOMM::Read;
    using KCOMM::Write;
    explicit FdLink(int fd) : fd_(fd) {}
    bool Read(KSTRING* string, uint32_t count, uint32_t timeoutMs) override {
        // When the string cannot grow to `count`, the read is capped at its capacity: with
        // capacity 64, a count of 100 and a failed SetLength, at most 64 bytes are read.
        if (string->Capacity() < count && !string->SetLength(count))
            count = string->Capacity();
        string->SetLength(0);
        pollfd p{fd_, POLLIN, 0};
        // A time-out and a poll error alike give false, with the string left empty.
        if (poll(&p, 1, static_cast<int>(timeoutMs)) <= 0)
            return false;
        const ssize_t n = ::read(fd_, string->data(), count);
        if (n <= 0)
            return false;
        string->SetLength(static_cast<uint32_t>(n));
        return true;
    }
    bool Write(KSTRING* string) override {
        size_t done = 0;
        while (done < string->length()) {
            const ssize_t n = ::write(fd_, string->data() + done, string->length() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else {
                // A short or failed write waits up to 1 s for room and tries again, so Write
                // returns only once every byte is out.
                pollfd p{fd_, POLLOUT, 0};
                poll(&p, 1, 1000);
            }
        }
        return true;
    }
    bool FlushReadBuffer() override { return true; }
    void ZeroElapsedTime() override { origin_ = std::chrono::steady_clock::now(); }
    // Counts whole seconds, truncated, since the last ZeroElapsedTime. Without one, it counts from
    // the steady clock's epoch.
    uint32_t ElapsedTime() override {
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::steady_clock::now() - origin_)
                                         .count());
    }

private:
    int fd_;
    std::chrono::steady_clock::time_point origin_;
};

}  // namespace test_support

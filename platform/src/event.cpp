/*
 * Provides a flag held in a non-blocking eventfd counter: set adds one, reset reads the counter
 * back to zero however often it was set, and isSet polls without waiting. wait looks again after
 * sleeping at most a millisecond on the given Clock. If eventfd failed, the flag never becomes set
 * and wait returns false at its deadline.
 */
#include "platform/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace platform {

Event::Event(bool initiallySet) {
    fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (initiallySet)
        set();
}

Event::~Event() {
    if (fd_ >= 0)
        ::close(fd_);
}

void Event::set() {
    if (fd_ < 0)
        return;
    // The counter only needs to be non-zero; it cannot overflow in practice.
    const uint64_t one = 1;
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Event::reset() {
    if (fd_ < 0)
        return;
    uint64_t value = 0;
    // Non-blocking, so an unset counter fails with EAGAIN at once instead of waiting.
    while (::read(fd_, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool Event::isSet() const {
    if (fd_ < 0)
        return false;
    pollfd p = {fd_, POLLIN, 0};
    int n = 0;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLIN);
}

bool Event::wait(Clock& clock, Clock::Duration timeout) const {
    const auto deadline = clock.now() + timeout;
    for (;;) {
        if (isSet())
            return true;
        const auto now = clock.now();
        if (now >= deadline)
            return false;
        clock.sleep(std::min<Clock::Duration>(deadline - now, std::chrono::milliseconds(1)));
    }
}

}  // namespace platform

#include "sim/pty_runner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace sim {

using platform::Clock;

PtyRunner::PtyRunner(Device& device) : device_(device) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        throw platform::SerialError(
            errno, std::string("start simulator on ") + path() + ": " + std::strerror(errno));
    }
    device_.attach(*this);
    thread_ = std::thread([this] { run(); });
}

PtyRunner::~PtyRunner() {
    stopping_ = true;
    wake();
    thread_.join();
    device_.detach(*this);
    ::close(wakeFd_);
}

void PtyRunner::send(std::string_view bytes, Clock::Duration delay) {
    {
        std::lock_guard lock(mutex_);
        outgoing_.emplace(platform::steadyClock().now() + delay, std::string(bytes));
    }
    wake();
}

void PtyRunner::setIdle(bool idle) {
    std::lock_guard lock(mutex_);
    idle_ = idle;
}

void PtyRunner::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wakeFd_, &one, sizeof one);
}

bool PtyRunner::settled() const {
    // Polling the master also moves to it what the terminal layer still
    // holds of the host's writes, so bytes on their way count as unread.
    pollfd fd{pty_.masterFd(), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN))
        return false;
    // Unread bytes that the thread has just taken: it is not idle until it
    // has handed them to the device and written what fell due.
    std::lock_guard lock(mutex_);
    return idle_ && outgoing_.empty();
}

void PtyRunner::run() {
    const int master = pty_.masterFd();
    std::string due;  // replies due and not yet written to the master
    char buffer[4096];
    while (!stopping_) {
        // Move what has fallen due behind what still waits to be written.
        int timeoutMs = -1;
        {
            std::lock_guard lock(mutex_);
            const auto now = platform::steadyClock().now();
            auto it = outgoing_.begin();
            for (; it != outgoing_.end() && it->first <= now; ++it)
                due += it->second;
            outgoing_.erase(outgoing_.begin(), it);
            if (!outgoing_.empty()) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(outgoing_.begin()->first - now);
                timeoutMs = static_cast<int>(
                    std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max()));
            }
        }
        if (!due.empty()) {
            const ssize_t n = ::write(master, due.data(), due.size());
            if (n > 0)
                due.erase(0, static_cast<std::size_t>(n));
        }

        pollfd fds[2] = {{master, static_cast<short>(POLLIN | (due.empty() ? 0 : POLLOUT)), 0},
                         {wakeFd_, POLLIN, 0}};
        setIdle(due.empty());
        const int polled = poll(fds, 2, timeoutMs);
        setIdle(false);
        if (polled < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto ignored = ::read(wakeFd_, &count, sizeof count);
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                device_.receive(std::string_view(buffer, static_cast<std::size_t>(n)), *this);
        }
    }
}

}  // namespace sim

#pragma once
// The far end of a port on a pseudo-terminal, where a scanner sends what it
// reads.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/pty.h"

namespace pelloran::test {

// Sends every byte of `bytes` down the port, waiting for room whenever the
// terminal has none; a test failure, at once, where it takes none for 20 s.
inline void sendFromScanner(const platform::PtyPair& pty, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(pty.masterFd(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            ADD_FAILURE() << "writing to " << pty.slavePath()
                          << "'s far end: " << std::strerror(errno);
            return;
        }
        pollfd room{pty.masterFd(), POLLOUT, 0};
        if (::poll(&room, 1, 20000) == 0) {
            ADD_FAILURE() << pty.slavePath() << " took nothing for 20 s; " << bytes.size()
                          << " bytes not sent";
            return;
        }
    }
}

}  // namespace pelloran::test

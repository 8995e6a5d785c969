#pragma once
// Waits of the wedge's tests for what its port readers do on threads of
// their own: a state, with a real-time bound past which the test fails.

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "wedge.h"

namespace pelloran::test {

// Real-time bound for bytes to cross a pseudo-terminal and be typed.
inline constexpr auto kPatience = std::chrono::seconds(10);

// How soon Pause, Disconnect and Exit return, whatever a reader waits for.
// They wait for one key or one short pause at the most (50 ms), well within
// the 100 ms a user notices; the bound leaves room for a loaded machine
// (with two or three threads ready for each processor, the few a stop wakes
// wait for one for up to 350 ms; the sanitizer build is slower still) and
// stays below the shortest wait a stop could wait out (the rest of a
// back-off of 640 ms, at least 590 ms; a lent keycode's second).
#ifndef STOP_BOUND_MS
#define STOP_BOUND_MS 450
#endif
inline constexpr auto kStopBound = std::chrono::milliseconds(STOP_BOUND_MS);

// Looks at `cond` every millisecond until it holds (true) or kPatience has
// passed (false).
inline bool eventually(const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The port's reader has read `total` bytes and waits for more: it has typed
// what it types of them (the wedge's pauses take no time on a virtual clock).
inline bool settled(const Wedge& wedge, int portNumber, std::uint64_t total) {
    return eventually([&] {
        return wedge.bytesReceived(portNumber) == total && wedge.readerWaiting(portNumber);
    });
}

}  // namespace pelloran::test

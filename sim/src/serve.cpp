/*
 * Serves a device on a pseudo-terminal until a stop signal arrives, and formats bytes as rows of
 * hex.
 */
#include "sim/serve.h"

#include <signal.h>

#include <cstdio>
#include <exception>

#include "sim/pty_runner.h"

namespace sim {

int servePtyUntilStopped(Device& device, const char* program) {
    // Block the stop signals before the runner's thread starts, so that only
    // sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        PtyRunner runner(device);
        // The path is printed and flushed so that a process reading stdout can open the terminal
        // while the runner lives.
        std::printf("%s\n", runner.path().c_str());
        std::fflush(stdout);
        int signal = 0;
        // Leaving the block destroys runner, which stops its thread before 0 is returned; the
        // signal's number is not used.
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& e) {
        // A runner that cannot start is reported as "program: message", with exit code 1.
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
    return 0;
}

std::string hexRows(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
        // Each byte is two uppercase digits, with 16 to a row and a newline after the last byte:
        // 17 bytes give one full row and one of a single byte, and an empty span gives "".
        out += (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ';
    }
    return out;
}

}  // namespace sim

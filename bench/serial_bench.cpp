// Throughput of the termios serial port over a pseudo-terminal: the host's
// writes read at the far end, the far end's writes read by the host, and a
// round trip through the echo simulator.

#include "platform/pty.h"
#include "platform/serial.h"
#include "sim/echo_device.h"
#include "sim/pty_runner.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Only the baud rate is given here; the other settings fields keep their defaults.
const platform::SerialSettings kSettings{115200};

// Each read helper gives up (false) when the bytes stop coming for a second.
bool readMaster(int fd, std::vector<char>& buffer, std::size_t count) {
    // The buffer only absorbs the bytes: each read takes at most its size, and only the remaining
    // count matters. A read of 4096 bytes may arrive in several pieces.
    while (count > 0) {
        pollfd p{fd, POLLIN, 0};
        // Both a timeout (0) and a poll error (-1) end the read as a failure.
        if (poll(&p, 1, 1000) <= 0)
            return false;
        const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), count));
        // A read that returns 0 or -1 leaves the count as it was, and the loop polls again.
        if (n > 0)
            count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Unlike the read helpers, this never gives up: when the pseudo-terminal takes no bytes, it waits
// up to a second for room and then tries again.
void writeMaster(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1000);
        }
    }
}

// Works like readMaster, but through the serial port's own wait and read.
bool readPort(platform::SerialPort& port, std::vector<char>& buffer, std::size_t count) {
    while (count > 0) {
        // Any wait result other than Readable ends the read as a failure.
        if (port.waitReadable(1s) != platform::WaitResult::Readable)
            return false;
        count -= port.read(buffer.data(), std::min(buffer.size(), count));
    }
    return true;
}

// Each iteration writes one chunk through the port and drains exactly that many bytes at the
// master, so nothing carries over into the next iteration.
void HostToDevice(benchmark::State& state) {
    platform::PtyPair pty;
    auto port = platform::openSerialPort(pty.slavePath(), kSettings);
    const std::string chunk(static_cast<std::size_t>(state.range(0)), 'h');
    std::vector<char> buffer(4096);
    for (auto _ : state) {
        port->writeAll(chunk, 1s);
        if (!readMaster(pty.masterFd(), buffer, chunk.size())) {
            state.SkipWithError("the bytes did not arrive");
            break;
        }
    }
    // range(0) is the chunk size, so 1000 iterations of 256 bytes count as 256000 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The reverse of HostToDevice: the master writes a chunk, and the port must read all of it before
// the next iteration.
void DeviceToHost(benchmark::State& state) {
    platform::PtyPair pty;
    auto port = platform::openSerialPort(pty.slavePath(), kSettings);
    const std::string chunk(static_cast<std::size_t>(state.range(0)), 'd');
    std::vector<char> buffer(4096);
    for (auto _ : state) {
        writeMaster(pty.masterFd(), chunk);
        if (!readPort(*port, buffer, chunk.size())) {
            state.SkipWithError("the bytes did not arrive");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The runner serves the echo device on a pseudo-terminal at runner.path(). Each chunk must come
// back whole before the next is written, so one iteration is one full round trip.
void EchoRoundTrip(benchmark::State& state) {
    sim::EchoDevice echo;
    sim::PtyRunner runner(echo);
    auto port = platform::openSerialPort(runner.path(), kSettings);
    const std::string chunk(static_cast<std::size_t>(state.range(0)), 'e');
    std::vector<char> buffer(4096);
    for (auto _ : state) {
        port->writeAll(chunk, 1s);
        if (!readPort(*port, buffer, chunk.size())) {
            state.SkipWithError("the bytes did not arrive");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Real time: the work is the kernel's and the echo thread's, not this thread's.
BENCHMARK(HostToDevice)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(DeviceToHost)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(EchoRoundTrip)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

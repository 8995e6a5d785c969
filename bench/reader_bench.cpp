// The driver's reader thread and read queue on an unpaced pseudo-terminal:
// bytes per second from the far end of the wire to ReadBulkData, and the
// time from a byte written at the far end to its return from a waiting
// ReadBulkData (the reader thread's wake-up, the queue, the waiter's wake-up).

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/pty.h"
#include "rellith/imager.h"

namespace {

constexpr size_t kTotal = 1 << 20;

void writeMaster(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1000);
        }
    }
}

void ReaderThroughput(benchmark::State& state) {
    platform::PtyPair pty;
    CComImager driver;
    if (!driver.OpenDriver(pty.slavePath().c_str())) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    const std::string chunk(4096, 'x');
    std::vector<unsigned char> buffer(static_cast<size_t>(state.range(0)) + 1);
    for (auto _ : state) {
        std::thread writer([&] {
            for (size_t sent = 0; sent < kTotal; sent += chunk.size())
                writeMaster(pty.masterFd(), chunk.data(), chunk.size());
        });
        size_t got = 0;
        while (got < kTotal) {
            uint32_t length = 0;
            if (!driver.ReadBulkData(buffer.data(), static_cast<uint32_t>(buffer.size() - 1),
                                     &length))
                break;
            got += length;
        }
        writer.join();
        if (got != kTotal) {
            state.SkipWithError("bytes went missing");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(ReaderThroughput)->Arg(512)->Arg(8192)->UseRealTime()->Unit(benchmark::kMillisecond);

void ArrivalLatency(benchmark::State& state) {
    platform::PtyPair pty;
    CComImager driver;
    if (!driver.OpenDriver(pty.slavePath().c_str())) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    unsigned char buffer[16];
    for (auto _ : state) {
        writeMaster(pty.masterFd(), "x", 1);
        uint32_t length = 0;
        if (!driver.ReadBulkData(buffer, sizeof buffer - 1, &length) || length != 1) {
            state.SkipWithError("the byte did not arrive");
            break;
        }
    }
}
BENCHMARK(ArrivalLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

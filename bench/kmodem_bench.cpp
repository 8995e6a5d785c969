// KModem transfers.
//
// PacedThroughput: the payload rate of a 256 KB transfer over a line that
// paces bytes at its rate (rate / 10 bytes per second, on virtual time, the
// receiver answering at once), as a ratio of the line rate: the protocol's
// own overhead (block framing, acknowledgements, the end handshake). The
// target is at least 0.97 at 115200 and 921600 bit/s.
//
// HostCost: the driver sending 1 MB with WriteDataXmodem over an unpaced
// pseudo-terminal to a receiver at the far end: what the host itself costs
// per byte (MB/s), with nothing waiting on a line.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fd_link.h"
#include "kmodem.h"
#include "link_pair.h"
#include "platform/clock.h"
#include "platform/pty.h"
#include "rellith/imager.h"

namespace {

std::vector<unsigned char> payload(size_t n) {
    std::vector<unsigned char> data(n);
    uint32_t x = 7;
    for (auto& b : data) {
        x = x * 1103515245 + 12345;
        b = static_cast<unsigned char>(x >> 16);
    }
    return data;
}

void PacedThroughput(benchmark::State& state) {
    const auto baud = static_cast<uint32_t>(state.range(0));
    const std::vector<unsigned char> data = payload(256 * 1024);
    double ratio = 0;
    for (auto _ : state) {
        platform::VirtualClock clock;
        test_support::LinkPair pair(clock, baud);
        KTRANSFER_STATUS senderStatus, receiverStatus;
        KMODEM sender(&pair.a(), &senderStatus, nullptr);
        KMODEM receiver(&pair.b(), &receiverStatus, nullptr);
        int sent = 0;
        std::thread transmitter([&] {
            sent = sender.Send(data.data(), static_cast<uint32_t>(data.size()), nullptr, 0, false,
                               true, 0);
            pair.a().leave();
        });
        std::vector<unsigned char> got(data.size() + 1024);
        uint32_t length = 0;
        const int received =
            receiver.Receive(got.data(), static_cast<uint32_t>(got.size()), &length);
        pair.b().leave();
        transmitter.join();
        if (sent != KMODEM::kSuccess || received != KMODEM::kSuccess || length != data.size()) {
            state.SkipWithError("the transfer failed");
            return;
        }
        const double seconds = std::chrono::duration<double>(clock.elapsed()).count();
        ratio = static_cast<double>(data.size()) / seconds / (baud / 10.0);
    }
    state.counters["ratio_of_line_rate"] = ratio;
}
BENCHMARK(PacedThroughput)->Arg(115200)->Arg(921600)->Unit(benchmark::kMillisecond)->Iterations(1);

void HostCost(benchmark::State& state) {
    platform::PtyPair pty;
    CComImager driver;
    if (!driver.OpenDriver(pty.slavePath().c_str())) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    driver.SetSendWakeupChar(0);
    std::vector<unsigned char> data = payload(1 << 20);
    unsigned char start[] = "\x16N,NEWAPP\r";
    for (auto _ : state) {
        test_support::FdLink link(pty.masterFd());
        KTRANSFER_STATUS status;
        KMODEM receiver(&link, &status, nullptr);
        std::vector<unsigned char> got(data.size() + 1024);
        uint32_t length = 0;
        int received = 0;
        std::thread far([&] {
            char command[16];
            uint32_t n = 0;
            link.Read(command, &n, 10, 2000);  // the start command
            received = receiver.Receive(got.data(), static_cast<uint32_t>(got.size()), &length);
        });
        const int sent =
            driver.WriteDataXmodem(data.data(), static_cast<uint32_t>(data.size()), start, 0, 1, 0);
        far.join();
        if (!sent || received != KMODEM::kSuccess || length != data.size()) {
            state.SkipWithError("the transfer failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(HostCost)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

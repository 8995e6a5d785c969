// Simulated devices served on a pseudo-terminal in real time, and the
// echo-sim program.

#include "sim/pty_runner.h"
#include "platform/serial.h"
#include "sim/device.h"
#include "sim/echo_device.h"
#include "sim_program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using platform::WaitResult;

namespace {

// Bounds every wait in these tests, so a runner that never answers fails the test after five
// seconds instead of hanging it.
constexpr auto kPatience = 5s;

// Polls in 100 ms waits until at least `count` bytes have come or kPatience runs out, and returns
// whatever arrived. That can be short on timeout, or longer if one read brings extra, so the
// caller's equality check catches both.
std::string readFor(platform::SerialPort& port, std::size_t count) {
    std::string got;
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    char buffer[256];
    while (got.size() < count && std::chrono::steady_clock::now() < giveUp) {
        if (port.waitReadable(100ms) == WaitResult::Readable) {
            got.append(buffer, port.read(buffer, sizeof buffer));
        }
    }
    return got;
}

// Queues "late" due at 60 ms before "early" due at 20 ms. A runner that sends by due time yields
// "earlylate" (5 + 4 = 9 bytes), not the order of the send calls.
class Staggered final : public sim::Device {
public:
    void receive(std::string_view, sim::Line& line) override {
        line.send("late", 60ms);
        line.send("early", 20ms);
    }
};

}  // namespace

TEST(PtyRunner, EchoesAfterItsDelayInRealTime) {
    sim::EchoDevice echo(50ms);
    sim::PtyRunner runner(echo);
    auto port = platform::openSerialPort(runner.path(), platform::SerialSettings{115200});

    const auto start = std::chrono::steady_clock::now();
    port->writeAll("hello\r", 1s);
    EXPECT_EQ(readFor(*port, 6), "hello\r");
    // The echo device was built with a 50 ms delay, so its reply cannot arrive sooner than that
    // after the write.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_EQ(echo.received(), "hello\r");
}

TEST(PtyRunner, RepliesGoOutByDueTime) {
    Staggered device;
    sim::PtyRunner runner(device);
    auto port = platform::openSerialPort(runner.path(), platform::SerialSettings{9600});
    port->writeAll("?", 1s);
    EXPECT_EQ(readFor(*port, 9), "earlylate");
}

// Each pass opens and drops its own port, so the second host must still be served after the first
// one closed.
TEST(PtyRunner, ServesOneHostAfterAnother) {
    sim::EchoDevice echo;
    sim::PtyRunner runner(echo);
    for (const std::string text : {"first", "second"}) {
        auto port = platform::openSerialPort(runner.path(), platform::SerialSettings{9600});
        port->writeAll(text, 1s);
        EXPECT_EQ(readFor(*port, text.size()), text);
    }
}

// A host that waits for settled() before it reads finds everything the
// device had to say, and a device that says nothing has read the host's
// bytes by then: the runner's thread has caught up whatever held it back.
TEST(PtyRunner, SettledOnceTheDeviceHasReadAndAnswered) {
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> echoAfter;  // none: the device says nothing
    };
    class Mute final : public sim::Device {
    public:
        void receive(std::string_view bytes, sim::Line&) override {
            std::lock_guard lock(mutex);
            received += bytes;
        }
        std::mutex mutex;
        std::string received;
    };
    for (const Case c : {Case{"answers after 150 ms", 150ms}, Case{"says nothing", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        // Both devices are built each pass, but the echo device is used only when echoAfter has a
        // value; otherwise its delay is 0 ms and it stays idle.
        sim::EchoDevice echo(c.echoAfter.value_or(0ms));
        Mute mute;
        sim::Device& device = c.echoAfter ? static_cast<sim::Device&>(echo) : mute;
        sim::PtyRunner runner(device);
        auto port = platform::openSerialPort(runner.path(), platform::SerialSettings{115200});

        const auto start = std::chrono::steady_clock::now();
        port->writeAll("hello\r", 1s);
        const auto giveUp = start + kPatience;
        // Polls settled() every millisecond, bounded by kPatience.
        while (!runner.settled() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(runner.settled()) << "not settled after " << kPatience.count() << " s";

        char buffer[64];
        // Reads once without waiting for readability. Once settled, the echo must already be
        // there, and the mute device must have left nothing to read.
        const std::string got(buffer, port->read(buffer, sizeof buffer));
        if (c.echoAfter) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, *c.echoAfter);
            EXPECT_EQ(got, "hello\r");
        } else {
            EXPECT_EQ(got, "");
            // Mute's receive runs on the runner's thread, so its text is read under the same
            // mutex.
            std::lock_guard lock(mute.mutex);
            EXPECT_EQ(mute.received, "hello\r");
        }
    }
}

TEST(EchoSimProgram, ServesAPtyUntilStopped) {
    std::string why;
    const auto program =
        fennick::test::SimProgram::start({ECHO_SIM_PROGRAM, "--delay-ms", "10"}, &why);
    ASSERT_TRUE(program) << why;
    const std::string& path = program->ptyPath();

    {
        auto port = platform::openSerialPort(path, platform::SerialSettings{38400});
        port->writeAll(">!DP\r", 1s);
        EXPECT_EQ(readFor(*port, 5), ">!DP\r");
    }

    const auto stopped = program->stop();
    // The status is a wait-style status: the program must have exited on its own, with code 0.
    EXPECT_TRUE(WIFEXITED(stopped.status));
    EXPECT_EQ(WEXITSTATUS(stopped.status), 0);
}

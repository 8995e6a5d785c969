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
#include <string>

using namespace std::chrono_literals;
using platform::WaitResult;

namespace {

constexpr auto kPatience = 5s;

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

TEST(PtyRunner, ServesOneHostAfterAnother) {
    sim::EchoDevice echo;
    sim::PtyRunner runner(echo);
    for (const std::string text : {"first", "second"}) {
        auto port = platform::openSerialPort(runner.path(), platform::SerialSettings{9600});
        port->writeAll(text, 1s);
        EXPECT_EQ(readFor(*port, text.size()), text);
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
    EXPECT_TRUE(WIFEXITED(stopped.status));
    EXPECT_EQ(WEXITSTATUS(stopped.status), 0);
}

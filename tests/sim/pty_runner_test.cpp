// Simulated devices served on a pseudo-terminal in real time, and the
// echo-sim program.

#include "sim/pty_runner.h"
#include "platform/serial.h"
#include "sim/device.h"
#include "sim/echo_device.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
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
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = ECHO_SIM_PROGRAM;
    char delay[] = "--delay-ms";
    char ms[] = "10";
    char* argv[] = {program, delay, ms, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string path;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        path += c;
    close(out[0]);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;

    {
        auto port = platform::openSerialPort(path, platform::SerialSettings{38400});
        port->writeAll(">!DP\r", 1s);
        EXPECT_EQ(readFor(*port, 5), ">!DP\r");
    }

    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

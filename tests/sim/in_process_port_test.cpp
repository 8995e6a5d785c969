// A simulated device wired to the host in-process, on virtual time.

#include "sim/in_process_port.h"
#include "sim/echo_device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using platform::SerialSettings;
using platform::VirtualClock;
using platform::WaitResult;

namespace {

// A device whose answer a test writes as a function.
class ScriptedDevice final : public sim::Device {
public:
    // Passes every received chunk to the test's function, which schedules replies with line.send.
    explicit ScriptedDevice(std::function<void(std::string_view, sim::Line&)> onReceive)
        : onReceive_(std::move(onReceive)) {}
    void receive(std::string_view bytes, sim::Line& line) override { onReceive_(bytes, line); }

private:
    std::function<void(std::string_view, sim::Line&)> onReceive_;
};

// Reads only bytes already delivered, without moving the virtual clock.
std::string readAll(platform::SerialPort& port) {
    std::string got;
    char buffer[64];
    while (const auto n = port.read(buffer, sizeof buffer))
        got.append(buffer, n);
    return got;
}

}  // namespace

TEST(InProcessPort, DelayedReplyArrivesExactlyWhenVirtualTimeReachesIt) {
    VirtualClock clock;
    sim::EchoDevice echo(1500ms);
    sim::InProcessPort port(clock, echo);
    const auto realStart = std::chrono::steady_clock::now();

    port.writeAll(">!VR\r", 1s);
    // writeAll hands the bytes to the device at once. Only the echo waits for its delay.
    EXPECT_EQ(echo.received(), ">!VR\r");
    clock.sleep(1499ms);
    EXPECT_EQ(port.bytesAvailable(), 0u);
    EXPECT_EQ(readAll(port), "");
    clock.sleep(1ms);
    EXPECT_EQ(port.bytesAvailable(), 5u);
    EXPECT_EQ(readAll(port), ">!VR\r");

    // The virtual sleeps took no real time.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 500ms);
}

TEST(InProcessPort, WaitWithTimeOutMovesTimeToTheReplyOrToTheTimeOut) {
    VirtualClock clock;
    sim::EchoDevice echo(1500ms);
    sim::InProcessPort port(clock, echo);

    const auto t0 = clock.now();
    port.writeAll("ping", 1s);
    // waitReadable moves the virtual clock itself, either to the reply's due time or by the whole
    // time-out.
    EXPECT_EQ(port.waitReadable(2s), WaitResult::Readable);
    EXPECT_EQ(clock.now() - t0, 1500ms);
    EXPECT_EQ(readAll(port), "ping");

    // Nothing on the way: the wait sleeps out its time-out.
    EXPECT_EQ(port.waitReadable(3s), WaitResult::TimedOut);
    EXPECT_EQ(clock.now() - t0, 4500ms);

    // A reply due after the time-out is not waited for.
    port.writeAll("late", 1s);
    // The write at 4500ms is echoed at 6000ms. The first 1s wait ends at 5500ms with nothing. The
    // second is cut short by the reply at 6000ms.
    EXPECT_EQ(port.waitReadable(1s), WaitResult::TimedOut);
    EXPECT_EQ(port.bytesAvailable(), 0u);
    EXPECT_EQ(port.waitReadable(1s), WaitResult::Readable);
    EXPECT_EQ(clock.now() - t0, 6000ms);
}

TEST(InProcessPort, SilentDeviceLeavesTheHostToTimeOut) {
    VirtualClock clock;
    ScriptedDevice silent([](std::string_view, sim::Line&) {});
    sim::InProcessPort port(clock, silent);
    port.writeAll(">#RP1\r", 1s);
    EXPECT_EQ(port.waitReadable(1500ms), WaitResult::TimedOut);
    // A device that never answers costs the host its full time-out in virtual time.
    EXPECT_EQ(clock.elapsed(), 1500ms);
}

TEST(InProcessPort, RepliesArriveByDueTimeAndInSendOrderWhenDueTogether) {
    VirtualClock clock;
    ScriptedDevice device([](std::string_view, sim::Line& line) {
        line.send("C", 20ms);
        line.send("A", 10ms);
        line.send("B", 10ms);
        line.send("now");
    });
    sim::InProcessPort port(clock, device);
    port.writeAll("x", 1s);
    // A send with no delay arrives at once. A and B are due together and arrive in the order they
    // were sent.
    EXPECT_EQ(readAll(port), "now");
    clock.sleep(10ms);
    EXPECT_EQ(readAll(port), "AB");
    clock.sleep(10ms);
    EXPECT_EQ(readAll(port), "C");
}

TEST(InProcessPort, DeviceSeesTheSettingsTheHostSet) {
    VirtualClock clock;
    sim::EchoDevice echo;
    const SerialSettings initial{9600, 7, platform::Parity::Even};
    sim::InProcessPort port(clock, echo, "sim", initial);
    port.writeAll("a", 1s);
    // The device sees the settings in force when each write was made.
    EXPECT_EQ(echo.lastHostSettings(), initial);

    const SerialSettings faster{115200, 8, platform::Parity::None, platform::StopBits::Two};
    port.configure(faster);
    port.writeAll("b", 1s);
    EXPECT_EQ(echo.lastHostSettings(), faster);
    EXPECT_EQ(port.settings(), faster);

    try {
        // A rate of 0 is refused with EINVAL, the message names the port "sim", and the settings
        // stay as they were.
        port.configure(SerialSettings{0});
        FAIL() << "rate 0 taken";
    } catch (const platform::SerialError& e) {
        EXPECT_EQ(e.error(), EINVAL);
        EXPECT_NE(std::string(e.what()).find("configure sim: invalid settings"), std::string::npos);
    }
    EXPECT_EQ(port.settings(), faster);
}

TEST(InProcessPort, ReaderThreadWaitingWithoutLimitWakesOnReplyOrCancel) {
    VirtualClock clock;
    sim::EchoDevice echo(100ms);
    sim::InProcessPort port(clock, echo);

    WaitResult result = WaitResult::TimedOut;
    std::thread reader([&] { result = port.waitReadable(platform::kWaitForever); });
    port.writeAll("data", 1s);
    // A wait with no limit never moves the clock, so another thread must advance it.
    clock.advance(100ms);  // the test thread moves time; the reader does not
    reader.join();
    EXPECT_EQ(result, WaitResult::Readable);
    EXPECT_EQ(clock.elapsed(), 100ms);
    EXPECT_EQ(readAll(port), "data");

    std::thread stopped([&] { result = port.waitReadable(platform::kWaitForever); });
    // The cancel wakes the waiting reader with Cancelled. It is used up there, so the next wait
    // times out.
    port.cancelWait();
    stopped.join();
    EXPECT_EQ(result, WaitResult::Cancelled);
    EXPECT_EQ(port.waitReadable(0ms), WaitResult::TimedOut);  // the cancel counted once
}

TEST(InProcessPort, FlushDropsArrivedBytesButNotRepliesOnTheirWay) {
    VirtualClock clock;
    ScriptedDevice device([](std::string_view, sim::Line& line) {
        line.send("stale");
        line.send("fresh", 50ms);
    });
    sim::InProcessPort port(clock, device);
    port.writeAll("x", 1s);
    // The flush removes "stale", which had already arrived, but "fresh" is still on a timer and
    // arrives at 50ms.
    port.flush(platform::FlushDirection::Both);
    EXPECT_EQ(port.bytesAvailable(), 0u);
    clock.sleep(50ms);
    EXPECT_EQ(readAll(port), "fresh");
}

TEST(InProcessPort, ReadOnlyPortRefusesWrites) {
    VirtualClock clock;
    sim::EchoDevice echo;
    sim::InProcessPort port(clock, echo, "sim", {}, platform::SerialAccess::ReadOnly);
    // The write throws before the device sees any bytes.
    EXPECT_THROW(port.writeAll("x", 1s), platform::SerialError);
    EXPECT_EQ(echo.received(), "");
    EXPECT_EQ(port.modemLines(), std::nullopt);
}

TEST(InProcessPort, ClosingWithRepliesPendingCancelsThem) {
    VirtualClock clock;
    sim::EchoDevice echo(1s);
    {
        sim::InProcessPort port(clock, echo);
        port.writeAll("never read", 1s);
        // The pending echo is held as a timer on the clock. Destroying the port removes it.
        EXPECT_EQ(clock.pendingTimers(), 1u);
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.sleep(2s);  // nothing fires into the closed port
}

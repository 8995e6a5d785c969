// Connecting through the exported functions to the engine simulator on a
// pseudo-terminal: the frames of the connect sequence, the refusals that
// send nothing, the rate search and the engine that does not answer; how a
// connection ends: callers that exit, fork or use threads, and a
// disconnection while a call waits.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "child_process.h"
#include "platform/serial.h"
#include "rellith/imager.h"
#include "session.h"
#include "talvane_fixture.h"

using talvane_test::PtyEngine;

namespace {

// The frames without their SYN and kind byte: "M" bodies, "Y" queries.
std::vector<std::string> bodies(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (const std::string& f : frames)
        out.push_back(f.size() > 3 ? f.substr(1, 1) + f.substr(3) : f.substr(1, 1));
    return out;
}

class Connection : public PtyEngine {};

TEST_F(Connection, ConnectSendsTheSequenceAndDisconnects) {
    ASSERT_EQ(connect(), 0u);
    EXPECT_EQ(kvxEngineConnected(), 1u);
    const std::vector<std::string> expected = {
        "C",                                  // the probe
        "MBUFMOD0!",                          // the working mode, framed here
        "MBUFMOD0;SHWNRD1;DECHDR1;HIBAUD1.",  // unbuffered, through the driver
        "YP_NAME?.",                          // identification
        "MHDWTOK;TERMID?;ENGFSL.",
        "MENGILL*.",
        "MREV_SW?.",               // firmware features
        "MTRGMOD?;TRGSTO?.",       // the trigger time-out
        "MIMG?;IDMMAX?;PDFMAX?.",  // capabilities
        "MENGFSL.",
        "MMSG_MX?;SHOTGN?;SCNAIM?;PRTWGT?;DECMOD?;DEC?;ENGILL?;DLYADD?;DLYCCT?;DLYCOM?.",
    };
    EXPECT_EQ(bodies(frames()), expected);
    EXPECT_EQ(engine.value("BUFMOD"), "0");
    EXPECT_EQ(engine.value("SHWNRD"), "1");
    EXPECT_EQ(kvxDisconnect(), 0u);
    EXPECT_EQ(kvxEngineConnected(), 0u);
    EXPECT_EQ(kvxDisconnect(), 0u) << "disconnecting twice";
    // A second connection after the first works the same.
    ASSERT_EQ(connect(), 0u);
    BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
    EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u);
}

TEST_F(Connection, ACallersSettingsAreWrittenToTheEngine) {
    SerialPortConfig config{sizeof config, 57600, 8, 'N', 1, 0};
    engine.setRate(57600);
    ASSERT_EQ(connect(&config), 0u);
    const auto b = bodies(frames());
    EXPECT_NE(std::find(b.begin(), b.end(), "M232BAD8;232WRD2!"), b.end());
    SerialPortConfig back{sizeof back, 0, 0, 0, 0, 0};
    ASSERT_EQ(kvxReadConfigItem(1, KVX_ITEM_SERIAL_PORT, &back), 0u);
    EXPECT_EQ(back.baudRate, 57600u);
}

// With the machine's hardware flow the line write of a connection adds the
// handshake entry itself: an engine that does not know it still takes the
// caller's line, and the connection stands. A refused rate of the caller's
// fails it.
TEST_F(Connection, TheHandshakeTheSdkAddsDoesNotFailTheConnection) {
    writeSettings("UseHardwareFlowControl=1\n");
    engine.forget("232CTS");
    engine.setRate(57600);
    SerialPortConfig config{sizeof config, 57600, 8, 'N', 1, 0};
    mark();
    ASSERT_EQ(connect(&config), 0u);
    const auto b = bodies(frames());
    EXPECT_NE(std::find(b.begin(), b.end(), "M232BAD8;232CTS1;232WRD2!"), b.end());
    BeeperConfig beeper{sizeof beeper, 0x8, 0, 0, 0, 0};
    EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u);
    kvxDisconnect();

    engine.setRange("232BAD", 0, 7);
    EXPECT_EQ(connect(&config), 14u);
    EXPECT_EQ(kvxEngineConnected(), 0u);
}

// The port of an engine wired for the CTS/DSR handshake, awake: a
// pseudo-terminal with the modem lines a pseudo-terminal lacks, DSR and CTS
// both active (the engine drives them active-low, so neither reads as
// asserted). Everything else is the pseudo-terminal's.
class AwakeHandshakePort final : public platform::SerialPort {
public:
    explicit AwakeHandshakePort(const std::string& path)
        : port_(platform::openSerialPort(path, std::nullopt)) {}
    const std::string& path() const override { return port_->path(); }
    platform::SerialAccess access() const override { return port_->access(); }
    platform::SerialSettings settings() const override { return port_->settings(); }
    void configure(const platform::SerialSettings& s) override { port_->configure(s); }
    std::size_t read(std::span<std::uint8_t> buffer) override { return port_->read(buffer); }
    std::size_t bytesAvailable() override { return port_->bytesAvailable(); }
    platform::WaitResult waitReadable(platform::Clock::Duration timeout) override {
        return port_->waitReadable(timeout);
    }
    void cancelWait() override { port_->cancelWait(); }
    void writeAll(std::span<const std::uint8_t> bytes, platform::Clock::Duration timeout) override {
        port_->writeAll(bytes, timeout);
    }
    void drain(platform::Clock::Duration timeout) override { port_->drain(timeout); }
    void flush(platform::FlushDirection direction) override { port_->flush(direction); }
    void clearBreak() override { port_->clearBreak(); }
    std::optional<platform::ModemLines> modemLines() override { return platform::ModemLines{}; }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    int nativeHandle() const override { return port_->nativeHandle(); }

private:
    std::unique_ptr<platform::SerialPort> port_;
};

// The SDK opens its ports with `opener` while it lives.
struct PortsOpenedWith {
    explicit PortsOpenedWith(rellith::PortOpener opener) {
        talvane::setPortOpener(std::move(opener));
    }
    ~PortsOpenedWith() { talvane::setPortOpener(nullptr); }
};

// An engine whose hardware token asks for the CTS handshake ("0x1...") is
// told to take it as the connection starts. The host's port runs RTS/CTS
// where the engine took it, and without it where the engine refused it or
// does not know it: a handshake not taken fails nothing, the caller's line
// included.
TEST_F(Connection, AnEngineThatAsksForTheHandshakeRunsItWhereItTookIt) {
    const PortsOpenedWith awake(
        [](const std::string& name) { return std::make_unique<AwakeHandshakePort>(name); });
    engine.setValue("HDWTOK", "0x1B");
    struct Row {
        const char* name;
        std::function<void()> setup;
        const char* hostLine;
        const char* engineValue;
    };
    const std::vector<Row> rows = {
        {"taken", [] {}, "115200 8N1 RTS/CTS", "1"},
        {"refused", [&] { engine.setRange("232CTS", 0, 0); }, "115200 8N1", "0"},
        {"unknown", [&] { engine.forget("232CTS"); }, "115200 8N1", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine.setValue("232CTS", "0");
        engine.setRange("232CTS", 0, 1);
        row.setup();
        SerialPortConfig config{sizeof config, 115200, 8, 'N', 1, 0};
        mark();
        ASSERT_EQ(connect(&config), 0u);
        EXPECT_EQ(kvxEngineConnected(), 1u);
        const auto b = bodies(frames());
        EXPECT_NE(std::find(b.begin(), b.end(), "M232CTS1!"), b.end()) << "asked for";
        EXPECT_EQ(platform::describe(runner->hostSettings()), row.hostLine);
        EXPECT_EQ(engine.value("232CTS"), row.engineValue);
        BeeperConfig beeper{sizeof beeper, 0x8, 0, 0, 0, 0};
        EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "the next call";
        EXPECT_EQ(kvxDisconnect(), 0u);
    }
}

// A program that ends while it is still connected, each in a process of
// its own (exit_caller.cpp): the end disconnects once (the engine is told to
// reset, as by kvxDisconnect), the program's own exit code stands, nothing
// aborts or hangs, and the port is free afterwards. Only the process that
// connected disconnects: a forked child that exits leaves its parent's
// connection as it was, and one that lives on keeps no hold on the port.
// Each end is bounded (a read thread that does not stop within 2 s is left),
// so a caller that has not ended within 10 s hangs.
TEST_F(Connection, ACallerThatEndsConnectedLeavesNoPortHeld) {
    const std::string stubLog = (settingsRoot / "trelline.log").string();
    for (const char* mode : {"return", "exit-thread", "exit-callback", "unload", "unload-in-callback",
                             "callback-waits", "exit-during-call", "fork", "fork-hardware-line"}) {
        SCOPED_TRACE(mode);
        mark();
        // A forked child cannot see the stacks of its parent's threads: the
        // leak checker of the sanitizer build would take what they hold for
        // leaks as the child exits.
        std::vector<std::string> env = {std::string("TRELLINE_STUB=") + TRELLINE_STUB,
                                        "TRELLINE_STUB_LOG=" + stubLog};
        if (std::string_view(mode).starts_with("fork"))
            env.push_back("ASAN_OPTIONS=detect_leaks=0");
        auto caller = fennick::test::ChildProcess::start(
            {TALVANE_EXIT_CALLER, mode, path(), TALVANE_LIBRARY}, env);
        ASSERT_NE(caller, nullptr);
        const bool ended =
            fennick::test::waitUntil([&] { return !caller->running(); }, std::chrono::seconds(10));
        const int status = ended ? caller->wait() : caller->terminate();
        ASSERT_TRUE(ended) << "hangs";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the caller says why on standard error";
        // The reset is in the pseudo-terminal's buffer once the caller has
        // ended: the engine reads it at once.
        auto resets = [&] {
            const auto sent = frames();
            return std::count(sent.begin(), sent.end(), "\x16N,RESET\r");
        };
        fennick::test::waitUntil([&] { return resets() > 0; }, std::chrono::seconds(2));
        EXPECT_EQ(resets(), 1) << "the engine is told to reset once, by the process that connected";
        EXPECT_NO_THROW(platform::openSerialPort(path(), std::nullopt)) << "the port is free";
    }
}

// A caller run in a forked child of the test, against the engine the test
// serves: a call that hangs, or a crash, is reported rather than suffered.
// The two tell each other where they are a line at a time over pipes; every
// wait for a line is bounded, and the child is killed with the test.
class ForkedCaller {
public:
    explicit ForkedCaller(const std::function<int(ForkedCaller&)>& body) {
        int toChild[2], toTest[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(toTest, O_CLOEXEC) != 0)
            return;
        // The engine's thread may be starting up or answering the last
        // caller: the child would inherit its allocator's locks.
        fennick::test::waitUntilOtherThreadsSleep(std::chrono::seconds(2));
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toTest[0]);
            in_ = toChild[0];
            out_ = toTest[1];
            ::_exit(body(*this));
        }
        ::close(toChild[0]);
        ::close(toTest[1]);
        in_ = toTest[0];
        out_ = toChild[1];
    }
    ~ForkedCaller() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(in_);
        ::close(out_);
    }
    ForkedCaller(const ForkedCaller&) = delete;
    ForkedCaller& operator=(const ForkedCaller&) = delete;

    bool started() const { return pid_ > 0; }
    void tell(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t n = ::write(out_, text.data(), text.size());
    }
    // The next line, or "(nothing within the limit)".
    std::string hear(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const std::size_t newline = heard_.find('\n'); newline != std::string::npos) {
                std::string line = heard_.substr(0, newline);
                heard_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{in_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "(nothing within the limit)";
            char buffer[256];
            const ssize_t n = ::read(in_, buffer, sizeof buffer);
            if (n <= 0)
                return "(the caller ended)";
            heard_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // The child's wait status once it ended within the limit, else -1.
    int status(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        int status = -1;
        const bool ended = fennick::test::waitUntil(
            [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        if (!ended)
            return -1;
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string heard_;
};

// kvxDisconnect on a second thread while a call waits on the engine: the
// call returns 14 (not connected) within a fraction of a second of it, the
// disconnection succeeds, and a new connection afterwards works. Each in a
// forked child; the test holds the engine back while the call waits and
// says when the engine has the call's command.
TEST_F(Connection, DisconnectFromAnotherThreadEndsTheCallRunning) {
    const auto firmware = settingsRoot / "firmware.bin";
    std::ofstream(firmware, std::ios::binary)
        << std::string(3000, '\x5A') << "NORVIXAPP" << std::string(3, '\0') << "DEVICETYPE"
        << std::string(2, '\0') << std::string("\x01\0\0\0\x40", 5) << std::string(3000, '\xA5');
    using Mode = sim::EngineDevice::Mode;
    struct Row {
        const char* what;
        std::function<void()> holdBack;  // after the child connected
        std::function<bool()> waits;     // the engine has what the call now waits on
        std::function<uint32_t()> call;
    };
    auto received = [&](const char* command) {
        return [this, command] {
            const auto got = frames();
            return std::any_of(got.begin(), got.end(), [&](const std::string& f) {
                return f.find(command) != std::string::npos;
            });
        };
    };
    const auto acquire = [] {
        std::vector<uint8_t> pixels(640 * 480 + 2048);
        ImageRecord image{};
        image.size = sizeof image;
        image.buffer = pixels.data();
        image.bufferSize = static_cast<uint32_t>(pixels.size());
        return kvxAcquireImage(&image, nullptr, nullptr, 1);
    };
    const std::vector<Row> rows = {
        {"a capture that decodes nothing", [&] { engine.setMode(Mode::Silent); },
         received("\x16T\r"),
         [] {
             DecodeResult decode{};
             decode.size = sizeof decode;
             return kvxCaptureBarcode(&decode, -1, 1);
         }},
        {"a raw capture that decodes nothing", [&] { engine.setMode(Mode::Silent); },
         received("\x16T\r"),
         [] {
             DecodeResult decode{};
             decode.size = sizeof decode;
             return kvxCaptureRawBarcode(&decode, -1, 1);
         }},
        {"a picture the engine never takes", [&] { engine.setMode(Mode::Silent); },
         received("IMGSNP"), acquire},
        {"an image that never comes", [&] { engine.setKmodemFaults({.withholdImage = true}); },
         received("IMGSHP"), acquire},
        {"a menu exchange", [&] { engine.setMode(Mode::Silent); }, received("BEP"),
         [] {
             BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
             return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper);
         }},
        // The engine has the whole download, and the SDK waits for it to
        // confirm the end.
        {"an upgrade whose end the engine never confirms",
         [&] { engine.setKmodemFaults({.silentEnd = true}); },
         [&, newApp = received("N,NEWAPP")] { return newApp() && !engine.kmodemActive(); },
         [&] { return kvxUpgradeFirmware(firmware.c_str(), nullptr, 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        engine.setMode(Mode::Normal);
        engine.setKmodemFaults({});
        const std::string port = path();
        ForkedCaller caller([&](ForkedCaller& test) {
            if (kvxNamedConnect(port.c_str(), nullptr) != 0)
                return 1;
            test.tell("connected");
            if (test.hear() != "call")
                return 2;
            std::atomic<bool> returned{false};
            uint32_t code = 0;
            std::chrono::steady_clock::time_point returnedAt;
            std::thread call([&] {
                code = row.call();
                returnedAt = std::chrono::steady_clock::now();
                returned = true;
            });
            call.detach();
            if (test.hear() != "disconnect")
                return 3;
            const auto asked = std::chrono::steady_clock::now();
            const uint32_t disconnected = kvxDisconnect();
            if (!fennick::test::waitUntil([&] { return returned.load(); },
                                          std::chrono::seconds(5))) {
                test.tell("the call did not return within 5 s of the disconnection");
                return 4;
            }
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(returnedAt - asked).count();
            test.tell(std::to_string(code) + " " + std::to_string(ms) + " " +
                      std::to_string(disconnected));
            if (test.hear() != "again")
                return 5;
            test.tell(std::to_string(kvxNamedConnect(port.c_str(), nullptr)));
            BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
            test.tell(std::to_string(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper)));
            kvxDisconnect();
            return 0;
        });
        ASSERT_TRUE(caller.started());
        ASSERT_EQ(caller.hear(), "connected");
        mark();
        row.holdBack();
        caller.tell("call");
        ASSERT_TRUE(fennick::test::waitUntil(row.waits, std::chrono::seconds(5)))
            << "the call never reached the engine";
        caller.tell("disconnect");
        const std::string report = caller.hear();
        uint32_t code = 0, disconnected = 0;
        long long ms = 0;
        ASSERT_EQ(std::sscanf(report.c_str(), "%u %lld %u", &code, &ms, &disconnected), 3)
            << report;
        EXPECT_EQ(code, 14u) << "the call's result";
        EXPECT_LT(ms, 1000) << "milliseconds from the disconnection to the call's return";
        EXPECT_EQ(disconnected, 0u);
        engine.setMode(Mode::Normal);
        engine.setKmodemFaults({});
        caller.tell("again");
        EXPECT_EQ(caller.hear(), "0") << "connecting again";
        EXPECT_EQ(caller.hear(), "0") << "a setting read on the new connection";
        const int status = caller.status();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    }
}

TEST_F(Connection, RefusalsSendNothing) {
    ::setenv("FENNICK_PORTS", ("COM3=" + path()).c_str(), 1);
    SerialPortConfig small{20, 115200, 8, 'N', 1, 1};
    SerialPortConfig fast{sizeof fast, 230400, 8, 'N', 1, 1};
    struct Row {
        const char* what;
        uint32_t result;
        std::function<uint32_t()> call;
    };
    const std::vector<Row> rows = {
        {"no port name", 15, [] { return kvxNamedConnect(nullptr, nullptr); }},
        {"unreadable settings", 15,
         [&] { return kvxNamedConnect(path().c_str(), reinterpret_cast<SerialPortConfig*>(8)); }},
        {"size 20", 260, [&] { return kvxNamedConnect(path().c_str(), &small); }},
        {"index 255", 15, [] { return kvxConnect(255, nullptr); }},
        {"a port not in the map", 2, [] { return kvxConnect(3, nullptr); }},
        {"a port not in the map, by name", 2, [] { return kvxNamedConnect("COM30", nullptr); }},
        {"COM10 is not COM1", 2, [] { return kvxNamedConnect("COM1", nullptr); }},
        {"230400 on a port that is not fast", 268, [&] { return kvxConnect(2, &fast); }},
        {"230400 where the machine settings allow 115200 at most", 268,
         [&] {
             writeSettings("[General]\nBaudRate=115200\n");
             return kvxConnect(2, &fast);
         }},
    };
    ::setenv("FENNICK_PORTS", ("COM3=" + path() + ",COM10=/dev/null").c_str(), 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(kvxEngineConnected(), 0u);
    }
    ::unsetenv("FENNICK_PORTS");
    EXPECT_EQ(engine.received(), "") << "nothing reached the engine";
}

TEST_F(Connection, ComNamesAndAFastPortFromTheMachineSettings) {
    ::setenv("FENNICK_PORTS", ("COM9=" + path()).c_str(), 1);
    EXPECT_EQ(kvxConnect(8, nullptr), 0u) << "index 8 is COM9";
    kvxDisconnect();
    // "BaudRate" above 115200 lets a fast rate through; the engine is found
    // at 115200 and moved to the caller's rate.
    writeSettings("[General]\nBaudRate=230400\n");
    SerialPortConfig fast{sizeof fast, 230400, 8, 'N', 1, 0};
    EXPECT_EQ(kvxConnect(8, &fast), 0u);
    EXPECT_EQ(engine.rate(), 230400u);
    BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
    EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "talking at the new rate";
    ::unsetenv("FENNICK_PORTS");
}

// Each index reaches the port the map gives its name, the low ones named
// "COMn:" and those from COM10 up "\\.\COMn".
TEST_F(Connection, EveryIndexReachesItsMappedPort) {
    for (const uint32_t index : {0u, 8u, 9u, 99u, 254u}) {
        const std::string name = "COM" + std::to_string(index + 1);
        SCOPED_TRACE(name);
        ::setenv("FENNICK_PORTS", (name + "=" + path()).c_str(), 1);
        EXPECT_EQ(kvxConnect(index, nullptr), 0u);
        EXPECT_EQ(kvxEngineConnected(), 1u);
        EXPECT_EQ(kvxDisconnect(), 0u);
        // Another name is not this port.
        ::setenv("FENNICK_PORTS", ("COM" + std::to_string(index + 2) + "=" + path()).c_str(), 1);
        EXPECT_EQ(kvxConnect(index, nullptr), 2u);
    }
    ::unsetenv("FENNICK_PORTS");
}

TEST_F(Connection, TheRateSearchFindsTheEngineAtEachRate) {
    for (const uint32_t rate : {115200u, 57600u, 38400u, 19200u, 9600u, 4800u}) {
        SCOPED_TRACE(rate);
        ASSERT_TRUE(engine.setRate(rate));
        ASSERT_EQ(connect(), 0u);
        SerialPortConfig back{sizeof back, 0, 0, 0, 0, 0};
        ASSERT_EQ(kvxReadConfigItem(1, KVX_ITEM_SERIAL_PORT, &back), 0u);
        EXPECT_EQ(back.baudRate, rate);
        EXPECT_EQ(kvxDisconnect(), 0u);
    }
}

TEST_F(Connection, WithoutTheSearchAnotherRateIsNotFound) {
    engine.setRate(9600);
    SerialPortConfig config{sizeof config, 115200, 8, 'N', 1, 0};
    EXPECT_EQ(connect(&config), 14u);
    EXPECT_EQ(kvxEngineConnected(), 0u);
}

TEST_F(Connection, AnEngineThatDoesNotAnswer) {
    engine.setMode(sim::EngineDevice::Mode::Silent);
    EXPECT_EQ(connect(), 14u);
    EXPECT_EQ(kvxEngineConnected(), 0u);
    BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
    EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 14u);
}

// An engine that runs only its boot code does not know the working mode:
// its ENQ says so, whether or not it names the tag.
TEST_F(Connection, AnEngineInItsBootCodeStaysConnected) {
    engine.setMode(sim::EngineDevice::Mode::Enq);
    for (const bool unnamed : {false, true}) {
        SCOPED_TRACE(unnamed ? "the answer names no tag" : "the answer names the tag");
        engine.setUnnamedRefusals(unnamed);
        EXPECT_EQ(connect(), 267u);
        EXPECT_EQ(kvxEngineConnected(), 1u);
        EXPECT_EQ(kvxDisconnect(), 0u);
    }
}

TEST_F(Connection, DisconnectedExportsSayNotConnected) {
    DecodeResult decode{};
    decode.size = sizeof decode;
    uint32_t type = 0;
    EXPECT_EQ(kvxGetAsyncResult(&type, &decode), 14u);
    EXPECT_EQ(kvxCancelIo(), 14u);
    EXPECT_EQ(kvxCaptureBarcode(&decode, 0, 1), 14u);
    EXPECT_EQ(kvxSendActionCommand(2, 1), 14u);
    EXPECT_EQ(kvxSendMessage("BEPLVL?", 7, 0, nullptr, 0, nullptr), 14u);
    EXPECT_EQ(kvxUpgradeFirmware("/nonexistent", nullptr, 0), 14u);
    EXPECT_EQ(kvxStartImageStream(), 278u);
    EXPECT_EQ(kvxSetBarcodeDataCodePage(), 270u);
}

TEST_F(Connection, MachineSettingsAreReadFromTheIniFile) {
    writeSettings(
        "; machine settings\n"
        "PowerUser=1\r\n"
        "SleepDebug = 2\n"
        "ForcedKmodem=0\n"
        "UseHardwareFlowControl=1\n"
        "BaudRate=not a number\n"
        "[CommPortTimeouts]\n"
        "ReadIntervalTimeout=20\n"
        "WriteTimeoutConstant=4294967295\n"
        "[Other]\n"
        "PowerUser=0\n");
    const talvane::MachineSettings m = talvane::ReadMachineSettings();
    EXPECT_TRUE(m.powerUser);
    EXPECT_EQ(m.sleepDebug, 2);
    EXPECT_FALSE(m.forcedKmodem);
    EXPECT_TRUE(m.hardwareFlow);
    EXPECT_FALSE(m.highSpeedRate) << "a value that is no number stays unset";
    EXPECT_EQ(m.timeouts[0], 20);
    EXPECT_EQ(m.timeouts[4], -1) << "the all-ones value is no setting";
    writeSettings("");
    EXPECT_FALSE(talvane::ReadMachineSettings().powerUser);
}

// A FIFO, a folder or an oversized file in the settings file's place is not
// waited on or read whole: the settings keep their defaults.
TEST_F(Connection, UnusableMachineSettingsFileLeavesTheDefaults) {
    const auto file = settingsRoot / "VELMORA" / "Talvane.ini";
    const std::function<void()> makers[] = {
        [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
        [&] { std::filesystem::create_directory(file); },
        [&] {
            std::ofstream(file) << "PowerUser=1\n";
            std::filesystem::resize_file(file, talvane::kMaxMachineSettingsSize + 1);
        },
    };
    for (const auto& make : makers) {
        std::filesystem::remove_all(file);
        make();
        const talvane::MachineSettings m = talvane::ReadMachineSettings();
        EXPECT_FALSE(m.powerUser);
        EXPECT_EQ(m.sleepDebug, -1);
    }
}

}  // namespace

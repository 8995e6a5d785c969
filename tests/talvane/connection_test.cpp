// Connecting through the exported functions to the engine simulator on a
// pseudo-terminal: the frames of the connect sequence, the refusals that
// send nothing, the rate search and the engine that does not answer.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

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
// its own: the end disconnects (the engine is told to reset, as by
// kvxDisconnect), the program's own exit code stands, nothing aborts or
// hangs, and the port is free afterwards.
TEST_F(Connection, ACallerThatEndsConnectedLeavesNoPortHeld) {
    for (const char* mode : {"return", "exit-thread", "exit-callback", "unload"}) {
        SCOPED_TRACE(mode);
        mark();
        auto caller = fennick::test::ChildProcess::start(
            {TALVANE_EXIT_CALLER, mode, path(), TALVANE_LIBRARY});
        ASSERT_NE(caller, nullptr);
        const bool ended =
            fennick::test::waitUntil([&] { return !caller->running(); }, std::chrono::seconds(30));
        const int status = ended ? caller->wait() : caller->terminate();
        EXPECT_TRUE(ended) << "hangs";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no connection; 4: the port held after the unload";
        // The reset reaches the engine through the pseudo-terminal's buffer.
        const bool reset = fennick::test::waitUntil(
            [&] {
                const auto sent = frames();
                return std::find(sent.begin(), sent.end(), "\x16N,RESET\r") != sent.end();
            },
            std::chrono::seconds(10));
        EXPECT_TRUE(reset) << "not disconnected: the engine was not told to reset";
        EXPECT_NO_THROW(platform::openSerialPort(path(), std::nullopt)) << "the port is free";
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

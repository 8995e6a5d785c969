// The driver on a pseudo-terminal against the engine simulator, in real
// time: the termios port, its exclusive open, its settings, the reader
// thread, the reset at close and the report of a lost port. Waits here are
// short: the simulator answers at once.

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "fd_link.h"
#include "kmodem.h"
#include "platform/pty.h"
#include "platform/serial.h"
#include "sim/pty_runner.h"
#include "sim_program.h"
#include "trelline_fake.h"

using namespace rellith;
using namespace rellith_test;
using namespace std::chrono_literals;

namespace {

// One-byte strings for ACK (0x06), which ends the simulator's replies below, and SYN (0x16), which
// opens raw frames.
const std::string kAck(1, '\x06');
const std::string kSyn(1, '\x16');

// Each test gets a simulator engine served on a pseudo-terminal and a fresh driver, opened by the
// test itself.
class PtyLink : public ::testing::Test {
protected:
    void TearDown() override {
        // The driver is closed first, while the far end of the terminal still exists; the close
        // writes a reset frame, as CloseSendsTheResetFrame shows.
        driver.reset();
        runner.reset();
    }
    std::string path() const { return runner->path(); }
    std::string exchange(const std::string& command) {
        // One byte of the 256 is kept back from the size passed on, and a failed exchange comes
        // back as the string "error" so every result compares as a string.
        char reply[256];
        uint32_t length = 0;
        if (!driver->WriteReadBulkData(command.data(), static_cast<uint32_t>(command.size()), reply,
                                       sizeof reply - 1, &length))
            return "error";
        return std::string(reply, length);
    }
    // A raw exchange with a reply of up to `size` bytes.
    std::string exchangeRaw(const std::string& command, uint32_t size) {
        // The final argument 1 selects the raw reply; the reply may be up to size bytes and a
        // failure again gives "error".
        std::vector<char> reply(size + 1);
        uint32_t length = 0;
        if (!driver->WriteReadBulkData(command.data(), static_cast<uint32_t>(command.size()),
                                       reply.data(), size, &length, 1))
            return "error";
        return std::string(reply.data(), length);
    }

    sim::EngineDevice engine;
    // The runner is built from engine, so engine has to be declared before it: members are
    // initialised in declaration order.
    std::unique_ptr<sim::PtyRunner> runner = std::make_unique<sim::PtyRunner>(engine);
    RecordingSink power;
    std::unique_ptr<CComImager> driver = std::make_unique<CComImager>();
};

TEST_F(PtyLink, OpensByDevicePathAndByComName) {
    struct Row {
        const char* name;
        std::function<int()> open;
    };
    // Opening by the terminal's path, and by COM number through the FENNICK_PORTS map, which maps
    // the number to the same path.
    const std::vector<Row> rows = {
        {"device path", [&] { return driver->OpenDriver(path().c_str()); }},
        {"COM7 through the port map",
         [&] {
             // The map is removed right after the open so it cannot reach the next row or another
             // test.
             setenv("FENNICK_PORTS", ("COM7=" + path()).c_str(), 1);
             const int result = driver->OpenDriver(7u);
             unsetenv("FENNICK_PORTS");
             return result;
         }},
        {"COM12 behind the device prefix",
         [&] {
             setenv("FENNICK_PORTS", ("COM12=" + path()).c_str(), 1);
             const int result = driver->OpenDriver(12u);
             unsetenv("FENNICK_PORTS");
             return result;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.open(), 1) << std::hex << driver->GetLastError();
        EXPECT_EQ(isatty(driver->GetDriverHandle()), 1) << "the handle is the terminal's";
        EXPECT_EQ(exchange("BEPLVL?"), "BEPLVL2" + kAck + ".");
        _tagRS232_PORT_CONFIG config = {};
        ASSERT_EQ(driver->GetCommPortConfig(&config), 1);
        EXPECT_EQ(config.baudRate, 115200u) << "the default settings";
        EXPECT_EQ(config.dataBits, 8u);
        EXPECT_EQ(driver->CloseDriver(), 1);
    }
    // After the loop the name and number are those of the last open, COM12, and they stay after
    // the close.
    EXPECT_STREQ(driver->portName(), "\\\\.\\COM12:");
    EXPECT_EQ(driver->deviceNumber(), 12u);
}

TEST_F(PtyLink, RatesAndStopBitsOnATerminal) {
    ASSERT_EQ(driver->OpenDriver(path().c_str()), 1);
    struct Row {
        uint32_t rate;
        uint32_t stopBits;
    };
    // Pairs of rate and stop code, from 9600 up to 921600, each applied and read back.
    for (const Row& row : {Row{9600, 0}, Row{38400, 2}, Row{115200, 2}, Row{921600, 0}}) {
        SCOPED_TRACE(testing::Message() << row.rate << " stop code " << row.stopBits);
        _tagRS232_PORT_CONFIG config = {row.rate, 0, row.stopBits, 8, 0, 0};
        ASSERT_EQ(driver->SetCommPortConfig(&config), 1);
        _tagRS232_PORT_CONFIG back = {};
        ASSERT_EQ(driver->GetCommPortConfig(&back), 1);
        EXPECT_EQ(back.baudRate, row.rate);
        EXPECT_EQ(back.stopBits, row.stopBits);
        // The engine answers only at its own rate: at another one the probe
        // gets silence (menu commands too; that costs 2.5 s a time here and
        // is shown on virtual time in the simulator's own tests).
        if (engine.rate() != row.rate) {
            // The raw probe's 4-byte read gets nothing, so it returns "error"; only then is the
            // engine moved to the port's rate.
            EXPECT_EQ(exchangeRaw(kSyn + "C\r", 4), "error");
            ASSERT_TRUE(engine.setRate(row.rate));
        }
        EXPECT_EQ(exchange("IMGFMT?"), "IMGFMT6" + kAck + ".");
        EXPECT_EQ(exchangeRaw(kSyn + "C\r", 4), "\x06\x15\xCE\x01");
    }
}

TEST_F(PtyLink, AMegabyteByKModemAtBothRates) {
    ASSERT_EQ(driver->OpenDriver(path().c_str()), 1);
    // The wake-up is turned off so only the transfer's own bytes go to the engine.
    driver->SetSendWakeupChar(0);
    // A firmware image the engine takes: its mark and a table naming type 7.
    std::string image(1 << 20, '\0');
    // Multiplying by 7919 and dropping five bits gives a byte pattern that keeps changing, so a
    // lost or repeated block shows in the comparison.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 7919) >> 5);
    const std::string mark =
        std::string("NORVIXAPP\0\0\0DEVICETYPE\0\0", 24) + std::string("\x01\0\0\0\x40", 5);
    // The mark sits 4096 bytes into the image, where the simulator looks for it to accept the
    // image as firmware.
    image.replace(4096, mark.size(), mark);
    unsigned char start[] = "\x16N,NEWAPP\r";
    // The same megabyte is sent at each rate, with port and engine set to that rate first.
    for (const uint32_t rate : {115200u, 921600u}) {
        SCOPED_TRACE(rate);
        _tagRS232_PORT_CONFIG config = {rate, 0, 0, 8, 0, 0};
        ASSERT_EQ(driver->SetCommPortConfig(&config), 1);
        ASSERT_TRUE(engine.setRate(rate));
        EXPECT_EQ(driver->WriteDataXmodem(reinterpret_cast<unsigned char*>(image.data()),
                                          static_cast<uint32_t>(image.size()), start, 0, 1, 0),
                  1)
            << std::hex << driver->GetLastError();
        // EXPECT_TRUE is used so a mismatch prints only the size, not a megabyte of both strings.
        EXPECT_TRUE(engine.firmware() == image) << engine.firmware().size() << " bytes";
    }
}

TEST_F(PtyLink, SettingsATerminalRefusesCloseThePort) {
    // A pseudo-terminal has 8 data bits and no parity, whatever it is told.
    struct Row {
        const char* name;
        _tagRS232_PORT_CONFIG config;
    };
    const std::vector<Row> rows = {{"even parity", {9600, 0, 0, 8, 2, 0}},
                                   {"7 data bits", {9600, 0, 0, 7, 0, 0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The refused setting closes the port, so each row opens it again and then restores a good
        // default.
        ASSERT_EQ(driver->OpenDriver(path().c_str()), 1);
        _tagRS232_PORT_CONFIG config = row.config;
        EXPECT_EQ(driver->SetCommPortConfig(&config), 0);
        uint32_t system = 0;
        EXPECT_EQ(driver->GetLastError(&system), kErrorConfigSetState);
        // The system error the driver reports is ENOTSUP, the terminal's refusal.
        EXPECT_EQ(system, static_cast<uint32_t>(ENOTSUP));
        EXPECT_EQ(driver->IsPortOpen(), 0);
        _tagRS232_PORT_CONFIG good = {115200, 0, 0, 8, 0, 0};
        driver->SetDefaultPortConfig(&good);
    }
}

TEST_F(PtyLink, ThePortIsOpenedExclusively) {
    ASSERT_EQ(driver->OpenDriver(path().c_str()), 1);
    try {
        // While the driver holds the port, a second open fails with EBUSY; after CloseDriver it
        // succeeds.
        platform::openSerialPort(path(), std::nullopt);
        ADD_FAILURE() << "a second open succeeded";
    } catch (const platform::SerialError& e) {
        EXPECT_EQ(e.error(), EBUSY);
    }
    driver->CloseDriver();
    EXPECT_NO_THROW(platform::openSerialPort(path(), std::nullopt));

    // A path that does not exist fails with kErrorOpenFailed and the system error ENOENT.
    EXPECT_EQ(driver->OpenDriver("/nonexistent/tty"), 0);
    uint32_t system = 0;
    EXPECT_EQ(driver->GetLastError(&system), kErrorOpenFailed);
    EXPECT_EQ(system, static_cast<uint32_t>(ENOENT));
}

TEST(PtyWrite, WritesGiveUpAtTheWriteTimeOut) {
    // Nobody reads the far end: the terminal's buffer fills and a write
    // waits no longer than the write time-outs allow.
    platform::PtyPair pty;
    CComImager driver;
    ASSERT_EQ(driver.OpenDriver(pty.slavePath().c_str()), 1);
    driver.SetSendWakeupChar(0);
    CommTimeouts timeouts = {kKeepTimeout, kKeepTimeout, kKeepTimeout, 0, 100};
    driver.SetCommPortTimeouts(&timeouts);
    const std::string block(8192, 'x');
    int written = 0;
    // At most 1000 blocks of 8192 bytes, about 8 MB, are tried, so a write that never blocks makes
    // the test fail instead of looping forever.
    while (written < 1000 && driver.WriteBulkData(block.data(), 8192, 0, 1))
        ++written;
    ASSERT_LT(written, 1000);
    uint32_t system = 0;
    EXPECT_EQ(driver.GetLastError(&system), kErrorWriteFailed);
    // The write that gives up is reported as kErrorWriteFailed with ETIMEDOUT.
    EXPECT_EQ(system, static_cast<uint32_t>(ETIMEDOUT));
}

TEST(PtyImage, AnImageInKModemBlocks) {
    // The far end sends an IMGSHP reply by KModem, compressed, the way an
    // engine answers an image command; the driver receives and decodes it.
    platform::PtyPair pty;
    CComImager driver;
    ASSERT_EQ(driver.OpenDriver(pty.slavePath().c_str()), 1);
    std::string pixels(640 * 480, '\0');
    // A gradient that changes along both axes, so rows that are swapped or shifted show in the
    // comparison.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<char>((i % 640) / 3 + (i / 640) / 4);
    // The reply's header is followed by a GS byte (0x1D) and then the raw 640 x 480 pixels that
    // KModem compresses.
    const std::string reply = "IMGSHP0L639R0T479B5F11G" + std::string(1, '\x1D') + pixels;
    struct Row {
        const char* name;
        int mode;
    };
    // Each read ends with a 1 s wait for stragglers: one compressed image.
    for (const Row row : {Row{"zlib", 6}}) {
        SCOPED_TRACE(row.name);
        // The far end writes KModem blocks on the master side of the terminal while the driver
        // reads on the slave side.
        test_support::FdLink link(pty.masterFd());
        KTRANSFER_STATUS status;
        KMODEM engine(&link, &status, nullptr);
        std::thread far([&] {
            engine.Send(reinterpret_cast<const unsigned char*>(reply.data()),
                        static_cast<uint32_t>(reply.size()), nullptr, 0, false, true, row.mode);
        });
        std::vector<unsigned char> buffer(640 * 480);
        _tagReadImageData_t request{};
        request.transferByKmodem = 1;
        request.buffer = buffer.data();
        request.bufferSize = static_cast<uint32_t>(buffer.size());
        const int result = driver.ReadImageData(&request);
        // The sender is joined only after ReadImageData returns, since the read has to take the
        // blocks for the send to finish.
        far.join();
        ASSERT_EQ(result, 1) << std::hex << driver.GetLastError();
        EXPECT_EQ(request.width, 640u);
        EXPECT_EQ(request.height, 480u);
        EXPECT_EQ(request.g, 11u);
        EXPECT_TRUE(std::memcmp(buffer.data(), pixels.data(), pixels.size()) == 0);
    }
}

TEST_F(PtyLink, CloseSendsTheResetFrame) {
    ASSERT_EQ(driver->OpenDriver(path().c_str()), 1);
    ASSERT_EQ(exchange("IMGFMT?"), "IMGFMT6" + kAck + ".");
    EXPECT_EQ(driver->CloseDriver(), 1);
    // The pseudo-terminal hands the bytes over as soon as they are written;
    // give the simulator's thread a moment to read them.
    const std::string reset = std::string(1, '\0') + "\x16N,RESET\r";
    // Polls up to 500 times at 2 ms, about 1 s, for the simulator's thread to read the frame.
    for (int i = 0; i < 500 && !engine.received().ends_with(reset); ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(engine.received().ends_with(reset));
}

TEST_F(PtyLink, TheSimulatorClosingIsReportedOnceAsALostPort) {
    driver->SetPowerHwnd(&power);
    ASSERT_EQ(driver->OpenDriver(path().c_str()), 1);
    const uint32_t device = driver->deviceNumber();
    // Destroying the runner closes the far end, which the driver's reader sees as a lost port.
    runner.reset();  // the far end of the wire goes away
    ASSERT_TRUE(power.waitFor(1));
    // The message carries the device number the driver had before the loss.
    EXPECT_EQ(power.log()[0], (RecordingSink::Message{kMessagePortLost, device, 0, true}));
    // A further 200 ms with no second message shows the loss is reported once.
    EXPECT_FALSE(power.waitFor(2, 200ms)) << "reported once";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(driver->CloseDriver(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the reader ends at once";
}

TEST_F(PtyLink, UnsolicitedPacketsArriveThroughTheReader) {
    ASSERT_EQ(driver->OpenDriver(path().c_str()), 1);
    // The engine sends the packet without any command from the driver, so only the reader thread
    // can take it in.
    ASSERT_TRUE(engine.sendPacket("MSGGET", "0005Cj0\x1Dhello"));
    unsigned char buffer[64];
    uint32_t length = 0;
    DataType_t type = DATA_TYPE_OTHER;
    int result = 0;
    // Polls up to 200 times at 5 ms, about 1 s, until the reader has a whole packet.
    for (int i = 0; i < 200 && !result; ++i) {
        result = driver->DataPending(buffer, sizeof buffer, &length, &type);
        if (!result)
            std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(type, DATA_TYPE_MESSAGE);
    // The packet comes back as its name followed by its payload and is typed as a message.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "MSGGET0005Cj0\x1Dhello");
}

TEST_F(PtyLink, TheHardwareLineLibraryGetsTheTerminal) {
    void* module = dlopen(TRELLINE_FULL_PATH, RTLD_NOW);
    ASSERT_NE(module, nullptr);
    auto get = reinterpret_cast<TrellineFakeGetStateFn>(dlsym(module, "TrellineFakeGetState"));
    TrellineFakeState* state = get();
    *state = {};
    // The library is loaded before the open, so the open hands it the terminal and calls it before
    // and after the settings are applied.
    ASSERT_EQ(driver->LoadHardwareLineFile(TRELLINE_FULL_PATH), 1);
    state->poweredDown = 0;
    ASSERT_EQ(driver->OpenDriver(path().c_str()), 1);
    EXPECT_EQ(state->lastHandle, driver->GetDriverHandle());
    EXPECT_EQ(state->modifyCalls, 1) << "may change the terminal's settings before they apply";
    EXPECT_EQ(state->configureCalls, 1);
    EXPECT_EQ(exchange("IMGFMT?"), "IMGFMT6" + kAck + ".");
    // The driver is destroyed before dlclose, while the library is still loaded.
    driver.reset();
    dlclose(module);
}

TEST(EngineSimProgram, ServesTheDriverOnAPty) {
    std::string why;
    // A separate simulator program started with --nak, serving its own pseudo-terminal, refuses
    // every command.
    const auto program = fennick::test::SimProgram::start({ENGINE_SIM_PROGRAM, "--nak"}, &why);
    ASSERT_TRUE(program) << why;
    const std::string& path = program->ptyPath();

    {
        // The driver lives in this block, so the port is closed before the program is stopped.
        CComImager driver;
        ASSERT_EQ(driver.OpenDriver(path.c_str()), 1);
        EXPECT_EQ(driver.WriteBulkData("BEPLVL1", 7), 0);
        EXPECT_EQ(driver.GetLastError(), kErrorEngineNak) << "told to refuse everything";
    }
    const auto stopped = program->stop();
    // The program has to exit normally with status 0 once it is stopped.
    EXPECT_TRUE(WIFEXITED(stopped.status));
    EXPECT_EQ(WEXITSTATUS(stopped.status), 0);
}

}  // namespace

// Port settings and the engine's wake-up, on virtual time through a fake
// port: every parity and data-bit setting a terminal takes (a
// pseudo-terminal takes only 8 data bits and no parity), and the modem-line
// handshake, which a pseudo-terminal does not have.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "trelline_fake.h"

using namespace rellith;
using namespace rellith_test;
using namespace std::chrono_literals;

namespace {

const std::string kSyn = "\x16";
const std::string kNul(1, '\0');

// ------------------------------------------------------------ port settings

TEST_F(EngineLink, EveryParityDataBitsAndStopSettingTravelsBothWays) {
    // Each pass sets one combination and reads it back both from the fake port's recorded settings
    // and from GetCommPortConfig, so the conversion is checked in both directions.
    open();
    // Indexed by the numeric parity code of the config struct, 0 to 4, giving the platform value
    // the fake port should end up with.
    const platform::Parity parityOf[] = {platform::Parity::None, platform::Parity::Odd,
                                         platform::Parity::Even, platform::Parity::Space,
                                         platform::Parity::Mark};
    // Covers 5 parity codes, 4 data-bit widths and 2 stop codes, 40 combinations in all. Stop code
    // 1 is left out here because the next test shows the port refuses it.
    for (uint32_t parity = 0; parity <= 4; ++parity) {
        for (uint32_t dataBits = 5; dataBits <= 8; ++dataBits) {
            for (uint32_t stopBits : {0u, 2u}) {
                SCOPED_TRACE(testing::Message() << "parity " << parity << ", " << dataBits
                                                << " data bits, stop code " << stopBits);
                // Field order, as the read-back below shows: rate, second word, stop code, data
                // bits, parity code, RTS control.
                _tagRS232_PORT_CONFIG config = {9600, 0, stopBits, dataBits, parity, 0};
                ASSERT_EQ(driver->SetCommPortConfig(&config), 1);
                const platform::SerialSettings s = current->settings();
                EXPECT_EQ(s.parity, parityOf[parity]);
                EXPECT_EQ(s.dataBits, static_cast<int>(dataBits));
                EXPECT_EQ(s.stopBits, stopBits ? platform::StopBits::Two : platform::StopBits::One);
                // Every field starts at a value no valid setting has, with 77 as a marker in the
                // second word, so each expectation shows whether GetCommPortConfig wrote that
                // field or left it alone.
                _tagRS232_PORT_CONFIG back = {0, 77, 9, 9, 9, 9};
                ASSERT_EQ(driver->GetCommPortConfig(&back), 1);
                EXPECT_EQ(back.baudRate, 9600u);
                EXPECT_EQ(back.secondWord, 77u) << "left as it was";
                EXPECT_EQ(back.stopBits, stopBits);
                EXPECT_EQ(back.dataBits, dataBits);
                EXPECT_EQ(back.parity, parity) << "3 space and 4 mark come back as given";
                // Without hardware flow control the read-back reports RTS code 1, which is
                // compared with code 2 after UseHardwareFlowControl below.
                EXPECT_EQ(back.rtsControl, 1u) << "RTS raised, no handshake";
            }
        }
    }
    // Hardware flow control is only stored here; the null config that follows makes the driver
    // apply its stored settings again, now with RTS/CTS.
    driver->UseHardwareFlowControl(1);
    ASSERT_EQ(driver->SetCommPortConfig(nullptr), 1) << "the stored settings again";
    EXPECT_EQ(current->settings().flowControl, platform::FlowControl::RtsCts);
    _tagRS232_PORT_CONFIG back = {};
    ASSERT_EQ(driver->GetCommPortConfig(&back), 1);
    EXPECT_EQ(back.rtsControl, 2u) << "RTS handshake";
}

// A rejected setting closes the port, so each row opens the port again, and at the end of the row
// it puts back a good default so the next open succeeds.
TEST_F(EngineLink, SettingsThePortCannotTakeCloseIt) {
    struct Row {
        const char* name;
        _tagRS232_PORT_CONFIG config;
    };
    // Stop code 1, parity code 5 (one past the 0-4 range), 4 data bits (one below the 5-8 range)
    // and rate 0, which are each outside what the first test accepts.
    const std::vector<Row> rows = {
        {"one and a half stop bits", {9600, 0, 1, 8, 0, 0}},
        {"parity code 5", {9600, 0, 0, 8, 5, 0}},
        {"4 data bits", {9600, 0, 0, 4, 0, 0}},
        {"rate 0", {0, 0, 0, 8, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open();
        _tagRS232_PORT_CONFIG config = row.config;
        EXPECT_EQ(driver->SetCommPortConfig(&config), 0);
        EXPECT_EQ(driver->GetLastError(), kErrorConfigSetState);
        EXPECT_EQ(driver->IsPortOpen(), 0) << "a configuration failure closes the port";

        // The settings are now the defaults: the next open cannot apply
        // them and fails too, instead of reporting a closed port as open.
        EXPECT_EQ(driver->OpenDriver("COM3:"), 0);
        EXPECT_EQ(driver->GetLastError(), kErrorConfigSetState);
        EXPECT_EQ(driver->IsPortOpen(), 0);
        _tagRS232_PORT_CONFIG good = {115200, 0, 0, 8, 0, 0};
        // Without this reset the refused config would stay the default and the next row's open()
        // would fail at once.
        driver->SetDefaultPortConfig(&good);
    }
}

TEST_F(EngineLink, ADefaultRateOfMinusOneTakesThePortsSettings) {
    // A rate of 0xFFFFFFFF in the default config makes the open keep the rate the port already has
    // instead of setting one.
    _tagRS232_PORT_CONFIG present = {0xFFFFFFFFu, 0, 0, 8, 0, 0};
    driver->SetDefaultPortConfig(&present);
    open();
    // After the open the stored default no longer holds 0xFFFFFFFF but the rate read from the
    // port.
    EXPECT_EQ(driver->defaultPortConfig().baudRate, 9600u)
        << "the rate the port had (the fake starts at 9600)";
    EXPECT_EQ(driver->CalcReadTimeout(9600), 510u) << "9600 x 10 / 9600 + 500";
}

TEST_F(EngineLink, ASimulatedPortGetsAStandInHandle) {
    // Without a descriptor of its own the fake port gets a stand-in handle.
    open();
    // The handle is non-negative but differs from the fake's native handle, so callers still get a
    // usable value.
    EXPECT_GE(driver->GetDriverHandle(), 0);
    EXPECT_NE(driver->GetDriverHandle(), current->nativeHandle());
}

// ------------------------------------------------------------- modem lines

TEST_F(EngineLink, ControlLinesReadTheModemStatus) {
    open();
    // One row per line state. DSR is queried with mask 0x20 and CTS with 0x10; the two active
    // columns are the expected results.
    struct Row {
        bool dtr;  // the engine's DSR follows it
        bool cts;
        int activeLow;
        int dsrActive;
        int ctsActive;
    };
    // With active-low off a raised line reads active; with it on the result flips: both lines low
    // read active (row 4), both high read inactive (row 5).
    const std::vector<Row> rows = {
        {false, false, 0, 0, 0}, {true, false, 0, 1, 0}, {true, true, 0, 1, 1},
        {false, false, 1, 1, 1}, {true, true, 1, 0, 0},
    };
    lines->modemLines = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.dtr << row.cts << row.activeLow);
        current->setDtr(row.dtr);
        lines->cts = row.cts;
        driver->SetCtrlLineActiveLow(row.activeLow);
        EXPECT_EQ(driver->ControlLineActive(0x20), row.dsrActive);
        EXPECT_EQ(driver->ControlLineActive(0x10), row.ctsActive);
    }
    lines->modemLines = false;
    driver->SetCtrlLineActiveLow(0);
    EXPECT_EQ(driver->ControlLineActive(0x20), 0) << "no modem status: inactive";
}

// Entering low power drops DTR and leaving it raises DTR again; each call returns 1 only while the
// port has modem lines.
TEST_F(EngineLink, LowPowerDropsDtr) {
    open();
    lines->modemLines = true;
    EXPECT_EQ(driver->EnableLowPower(1), 1);
    EXPECT_FALSE(lines->dtr);
    EXPECT_EQ(driver->EnableLowPower(0), 1);
    EXPECT_TRUE(lines->dtr);
    lines->modemLines = false;
    // With modem lines off the call fails with 0, which is the only way this test sees the port
    // lacks the line.
    EXPECT_EQ(driver->EnableLowPower(1), 0) << "a port without the line";
}

// ---------------------------------------------------------------- wake-up

class Cf2dWakeup : public EngineLink {
protected:
    // Each wake-up test needs modem lines, the Cf2d flag and a message window, so they are set
    // once here for every test of this fixture.
    void SetUp() override {
        EngineLink::SetUp();
        lines->modemLines = true;
        driver->SetCf2dFlag(1);
        driver->SetMessageHwnd(&window);
    }
    // Opens at the rate with the engine asleep at that rate.
    void openAt(uint32_t rate) {
        // The rate goes into the default config so that open() applies it to the port, and the
        // engine is then put at the same rate so it answers there.
        _tagRS232_PORT_CONFIG config = {rate, 0, 0, 8, 0, 0};
        driver->SetDefaultPortConfig(&config);
        open();
        engine.setRate(rate);
        // The log is cleared under the fake's mutex so the open's own line events do not count;
        // later lists hold only what the wake-up did.
        std::lock_guard lock(lines->mutex);
        lines->events.clear();
    }
    std::vector<std::string> events() {
        // Returns a copy taken under the mutex, so callers compare a snapshot rather than a log
        // that may still change.
        std::lock_guard lock(lines->mutex);
        return lines->events;
    }
};

TEST_F(Cf2dWakeup, AtALowerRateTheWokenEngineIsSwitchedToIt) {
    openAt(9600);
    // The exchange makes the driver wake the engine first; the event list below records how.
    EXPECT_EQ(exchange("BEPLVL?"), "BEPLVL2\x06.");
    // DTR up, a NUL, a switch to 115200 to send the rate command, back to 9600, then DTR down: the
    // woken engine listens at 115200 and is told to move to the port's rate.
    EXPECT_EQ(events(),
              (std::vector<std::string>{"DTR 1", "NUL", "RATE 115200", "RATE 9600", "DTR 0"}));
    const auto commands = engine.commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], kSyn + "M\r232BAD5!") << "heard at 115200, index 5 is 9600";
    EXPECT_NE(engine.received().find(kSyn + "M\r232BAD5!" + kNul), std::string::npos)
        << "the frame ends with a NUL";
    EXPECT_EQ(current->settings().baudRate, 9600u);
    // Both port and engine end at 9600, so the exchange above got its answer at the rate the test
    // opened with.
    EXPECT_EQ(engine.rate(), 9600u);
}

TEST_F(Cf2dWakeup, At115200NoSwitchIsNeeded) {
    openAt(115200);
    EXPECT_EQ(exchange("BEPLVL?"), "BEPLVL2\x06.");
    // At 115200 the woken engine already listens at the port's rate, so the two RATE events of the
    // 9600 case do not appear.
    EXPECT_EQ(events(), (std::vector<std::string>{"DTR 1", "NUL", "DTR 0"}));
}

TEST_F(Cf2dWakeup, AnAwakeEngineNeedsNoWakeUp) {
    openAt(115200);
    // DTR already up and CTS raised make the engine look awake before the call.
    current->setDtr(true);
    {
        std::lock_guard lock(lines->mutex);
        lines->cts = true;
        lines->events.clear();
    }
    // The call succeeds without any line event and without dropping the DTR it found raised.
    EXPECT_EQ(driver->SendWakeupChar(), 1);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(lines->dtr) << "DTR raised by someone else stays";
}

TEST_F(Cf2dWakeup, AnEngineThatDoesNotAnswerCostsTheLineWaitsAndTheWakeUpTimeOut) {
    openAt(115200);
    // The engine no longer raises DSR after DTR, so the wake-up waits for it in vain.
    lines->engineAnswersDtr = false;
    const int64_t start = elapsedMs();
    EXPECT_EQ(driver->SendWakeupChar(), 0);
    // 49 steps of 70 ms give 3430 ms of virtual time.
    EXPECT_EQ(elapsedMs() - start, 49 * 70) << "49 steps of 70 ms for DSR";
    EXPECT_EQ(events(), (std::vector<std::string>{"DTR 1"})) << "DTR stays up after a failure";

    // Dropping DTR again makes the next wake-up start from the beginning, so it pays the whole DSR
    // wait once more.
    current->setDtr(false);
    const int64_t before = elapsedMs();
    driver->SetSendWakeupCharTimeout(300);
    EXPECT_EQ(driver->WriteBulkData("BEPLVL?", 7, 0), 1) << "a failed wake-up is not an error";
    // 3430 ms of DSR wait plus the 300 ms wake-up time-out set just before, 3730 ms, and the write
    // still returns 1.
    EXPECT_EQ(elapsedMs() - before, 49 * 70 + 300);
}

TEST_F(Cf2dWakeup, TheDebugSleepMessageTellsHowTheEngineWasWoken) {
    openAt(115200);
    driver->SetDebugSleepFlag(1);
    ASSERT_EQ(driver->SendWakeupChar(), 1);
    ASSERT_EQ(window.log().size(), 1u);
    // The second field is 1 here, on the line-driven wake-up, and 0 on the NUL-byte wake-up in the
    // test below.
    EXPECT_EQ(window.log()[0], (RecordingSink::Message{kMessageEngineWoken, 1, 1, true}));
}

// With the Cf2d flag set but no modem lines the wake-up cannot work, and VerifyConnection also
// reports failure.
TEST_F(EngineLink, APortWithoutModemLinesCannotWakeACf2dEngine) {
    open();
    driver->SetCf2dFlag(1);
    EXPECT_EQ(driver->SendWakeupChar(), 0);
    EXPECT_EQ(driver->VerifyConnection(), 0);
}

TEST_F(EngineLink, WithoutTheLibraryTheWakeUpIsOneNulByte) {
    driver->SetMessageHwnd(&window);
    open();
    EXPECT_EQ(driver->SendWakeupChar(), 1);
    // Without the library and the Cf2d flag the whole wake-up is the single zero byte on the wire,
    // and the engine counts one wake byte.
    EXPECT_EQ(wire(), kNul);
    EXPECT_EQ(engine.wakeBytes(), 1);
    EXPECT_TRUE(window.log().empty()) << "no message without the debug-sleep flag";
    driver->SetDebugSleepFlag(1);
    EXPECT_EQ(driver->SendWakeupChar(), 1);
    ASSERT_EQ(window.log().size(), 1u);
    EXPECT_EQ(window.log()[0], (RecordingSink::Message{kMessageEngineWoken, 0, 1, true}));
    EXPECT_EQ(driver->VerifyConnection(), 1) << "the port is open";
}

// The hardware-line library replaces the NUL byte and tells when the
// engine is up.
class WakeUpLibrary : public EngineLink {
protected:
    // The test opens the fake library itself to reach its shared state block and zero it; the
    // driver then loads the same path, and a second dlopen of one path gives the same loaded
    // module, so both see one state.
    void SetUp() override {
        EngineLink::SetUp();
        module_ = dlopen(TRELLINE_FULL_PATH, RTLD_NOW);
        ASSERT_NE(module_, nullptr);
        auto get = reinterpret_cast<TrellineFakeGetStateFn>(dlsym(module_, "TrellineFakeGetState"));
        state = get();
        *state = {};
        ASSERT_EQ(driver->LoadHardwareLineFile(TRELLINE_FULL_PATH), 1);
    }
    void TearDown() override {
        // The base teardown runs first so the driver is done with the library before this
        // reference to the module is dropped.
        EngineLink::TearDown();
        dlclose(module_);
    }
    TrellineFakeState* state = nullptr;

private:
    void* module_ = nullptr;
};

TEST_F(WakeUpLibrary, ThePoweredDownEngineIsWokenByTheLibrary) {
    open();
    // The open hands the driver's handle to the library once and has it apply the settings once.
    EXPECT_EQ(state->handleCalls, 1) << "the handle after the open";
    EXPECT_EQ(state->lastHandle, driver->GetDriverHandle());
    EXPECT_EQ(state->configureCalls, 1) << "the settings applied at open";

    state->poweredDown = 0;
    EXPECT_EQ(driver->SendWakeupChar(), 1);
    // With the engine reported up, the library's wake-up is not called at all.
    EXPECT_EQ(state->wakeUpCalls, 0) << "the engine is up: nothing to do";

    state->poweredDown = 1;
    const int64_t start = elapsedMs();
    // The fake keeps the engine powered down, so the library's wake-up is called once and the
    // driver reports failure.
    EXPECT_EQ(driver->SendWakeupChar(), 0) << "it stays powered down";
    EXPECT_EQ(state->wakeUpCalls, 1);
    EXPECT_EQ(wire(), "") << "no NUL byte";
    // The failed library wake-up costs 1 ms plus 5000 ms of virtual time, and no NUL byte is sent
    // in its place.
    EXPECT_EQ(elapsedMs() - start, 1 + 5000);
}

}  // namespace

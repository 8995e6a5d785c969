// The Xandrel engine's firmware through the imager SDK: Ask's version,
// Download's upgrade and its two commands, failures with their boxes and
// cancel, against the recording SDK; then once through the real library to
// the engine simulator on a pseudo-terminal with a crafted firmware file.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "firmware/download_session.h"
#include "firmware/firmware_package.h"
#include "firmware_test_support.h"
#include "imager_sdk_fake.h"
#include "link/talvane_sdk.h"
#include "link_test_support.h"
#include "sim/dfu_device.h"
#include "sim/in_process_port.h"
#include "xandrel_engine_support.h"

namespace brindle::firmware {
namespace {

// Drives a FirmwareDownload session for model 10 through init, askVersion, findFile, download,
// requestStop and cancel, and checks the SDK calls, boxes and log each step leaves. Most tests use
// RecordingImagerSdk, which records every call and returns results set in advance. The last test
// swaps in the real TalvaneSdk against the EngineOnCom1 engine simulator. Each session needs init
// before its other steps. The fixture's services hands every session the same clock, interaction,
// buses, folder and log, so tests reset the fake's calls or the ui between cases.
constexpr int kXandrel = 10;

// Nothing answers on RS-232: this model's roads never use it.
struct Silent final : sim::Device {
    // Any byte that reaches this device through the simulated serial ports fails the test, so a
    // road that wrongly uses RS-232 shows up at once.
    void receive(std::string_view, sim::Line&) override { ADD_FAILURE() << "serial bytes"; }
};

struct XandrelUpgrade : testing::Test {
    platform::VirtualClock clock;
    RecordingInteraction ui;
    sim::DfuBusSim dfuBus;
    platform::hid::FakeBus hidBus;
    HidScanners scanners{hidBus};
    PrivateFolder folder;
    // The first test expects connect number 2 and a rate of 9600, so the port index and rate code
    // stored here are what reach the SDK.
    SerialPortSettings record{2, 7, 1, 0, 0, 0};  // COM3 at 9600 8N1
    std::ostringstream log;
    test::RecordingImagerSdk fake;
    Silent silent;
    test::SimulatedPorts ports{clock, silent};

    // A fresh services value for each session, so a test can hand in either the recording fake or
    // the real SDK while sharing the fixture's log.
    DownloadServices services(ImagerSdk& sdk) {
        DownloadServices s{ports.library, clock,           ui, dfuBus, scanners,
                           folder.path(), [] { return 0; }};
        s.sdk = &sdk;
        s.log = &log;
        return s;
    }
    // The engine's version record with this second firmware revision.
    void revisionIs(const std::string& text) {
        // Copies the text into each read record at byte offset 264 with no terminator. The record
        // is 856 bytes, so the text must fit in the 592 bytes after that offset.
        fake.onRead = [text](std::uint32_t, ImagerSdk::Record r) {
            std::memcpy(reinterpret_cast<char*>(r.data()) + 264, text.data(), text.size());
        };
    }
    std::vector<std::string> boxes() const { return test::boxes(ui); }
};

TEST_F(XandrelUpgrade, AskConnectsReadsTheVersionItemAndStaysConnected) {
    const struct {
        const char* revision;
        const char* version;
    } cases[] = {
        {"62947713-218", "2.18"},
        {"WA 62947713-181 B", "1.81"},
        {"62947713-218/62947713-181", "1.81"},  // the later test wins
        {"62947713-208", ""},
    };
    for (const auto& c : cases) {
        // Calls and the connected flag are reset so that each case sees exactly one connect of its
        // own.
        fake.calls.clear();
        fake.engineConnected = false;
        revisionIs(c.revision);
        FirmwareDownload session(services(fake), kKindAllScanner, kXandrel, &record);
        ASSERT_TRUE(session.init());
        ASSERT_TRUE(session.askVersion());
        EXPECT_EQ(session.currentVersion(), c.version) << c.revision;
        const auto connects = fake.only("connect");
        ASSERT_EQ(connects.size(), 1u);
        EXPECT_EQ(connects[0].number, 2u);
        EXPECT_EQ(connects[0].record, (std::vector<std::int32_t>{24, 9600, 8, 'N', 1, 1}));
        const auto reads = fake.only("read");
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].number, 4u);
        EXPECT_EQ(reads[0].text, "0");  // the engine's stored values
        ASSERT_EQ(reads[0].record.size(), 856u / 4);
        EXPECT_EQ(reads[0].record[0], 856);
        EXPECT_EQ(reads[0].record[1], 0xFF);
        // A successful Ask leaves the engine connected for the later Download.
        EXPECT_TRUE(fake.only("disconnect").empty());
    }
    // Connected already: no second connect.
    FirmwareDownload again(services(fake), kKindAllScanner, kXandrel, &record);
    ASSERT_TRUE(again.init());
    // Calls are cleared after init, so only what askVersion does is checked.
    fake.calls.clear();
    ASSERT_TRUE(again.askVersion());
    EXPECT_TRUE(fake.only("connect").empty());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(XandrelUpgrade, RatesTheSdkDoesNotTakeConnectAtTheEnginesOwn) {
    // Each of these rate codes is turned into 115200 in the connect record rather than the
    // record's own rate.
    for (const int code : {0, 1, 8, 11}) {
        fake.calls.clear();
        fake.engineConnected = false;
        record.baudCode = code;
        FirmwareDownload session(services(fake), kKindAllScanner, kXandrel, &record);
        ASSERT_TRUE(session.init());
        session.askVersion();
        ASSERT_EQ(fake.only("connect").size(), 1u);
        EXPECT_EQ(fake.only("connect")[0].record,
                  (std::vector<std::int32_t>{24, 115200, 8, 'N', 1, 1}))
            << code;
    }
}

TEST_F(XandrelUpgrade, AskFailuresShowTheirBoxAndTheDialogStays) {
    // A failed connect shows the settings box, and Ask still returns true because the dialog stays
    // open.
    fake.connectResult = 4;
    FirmwareDownload session(services(fake), kKindAllScanner, kXandrel, &record);
    ASSERT_TRUE(session.init());
    EXPECT_TRUE(session.askVersion());
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "Download failure!\nPlease check your settings.|Download Firmware"});
    EXPECT_TRUE(fake.only("read").empty());

    fake.connectResult = 0;
    // Reading item 4 now fails with code 14. The box and the log carry the fake's text for that
    // code, and the session disconnects.
    fake.itemResults[4] = 14;
    EXPECT_TRUE(session.askVersion());
    EXPECT_EQ(boxes().back(), "SDK text 14|Download Firmware");
    EXPECT_EQ(log.str(), "ErrorMessage: SDK text 14\n");
    EXPECT_EQ(fake.only("disconnect").size(), 1u);
    EXPECT_EQ(fake.kvxEngineConnected(), 0u);
}

// A connection that fails where the host port does not take the record's
// line names the port and the line; where the port takes it, the box stays.
TEST_F(XandrelUpgrade, AFailedConnectionNamesALineThePortRefuses) {
    // These ports take only eight data bits without parity, so an odd-parity record is refused by
    // the host port itself.
    test::SimulatedPorts refusing{clock, silent, platform::SerialAccess::ReadWrite,
                                  sim::eightBitsWithoutParityOnly};
    DownloadServices s{refusing.library, clock,           ui, dfuBus, scanners,
                       folder.path(),    [] { return 0; }};
    s.sdk = &fake;
    s.log = &log;
    fake.connectResult = 14;
    for (const bool parity : {true, false}) {
        ui.clear();
        // The third field set to 2 asks for odd parity, which is what the expected message names.
        record = {0, 7, 1, parity ? 2 : 0, 0, 0};  // COM1 at 9600, 8O1 or 8N1
        FirmwareDownload session(s, kKindAllScanner, kXandrel, &record);
        ASSERT_TRUE(session.init());
        EXPECT_TRUE(session.askVersion());
        EXPECT_EQ(boxes(), std::vector<std::string>{
                               parity ? "The port COM1 cannot be set to 9600 bit/s, 8 data bits, "
                                        "odd parity, 1 stop bit: the device does not take odd "
                                        "parity.|Download Firmware"
                                      : "Download failure!\nPlease check your settings.|Download "
                                        "Firmware"});
        // The port opened to check the line is closed again in both cases.
        EXPECT_FALSE(refusing.library.isOpen());
    }
}

TEST_F(XandrelUpgrade, FindTakesOnlyAFileThatNamesItsVersion) {
    // One session, one file after another: each Find decides afresh.
    const std::string refused =
        "This file is not match current device or wrong model type.\nPlease select a correct "
        "file or model.|";
    const struct {
        const char* what;
        std::size_t length;  // 0: no file there
        std::uint64_t at;
        const char* text;
        const char* version;
        bool enabled;
        const char* box;
    } cases[] = {
        {"1.81 mark", 770400, 770328, "62947713-18", "1.81", true, nullptr},
        {"no mark", 770900, 0, "", "", false, refused.c_str()},
        {"2.18 mark", 770900, 770822, "62947713-218", "2.18", true, nullptr},
        {"2.08 mark", 770900, 770827, "62947713-208", "2.08", true, nullptr},
        {"mark cut by the file's end", 770330, 770328, "62947713-18", "", false, refused.c_str()},
        {"short file", 1000, 0, "", "", false, refused.c_str()},
        {"2.18 mark again", 770900, 770822, "62947713-218", "2.18", true, nullptr},
        {"no such file", 0, 0, "", "File not found.", false, nullptr},
    };
    FirmwareDownload session(services(fake), kKindAllScanner, kXandrel, &record);
    ASSERT_TRUE(session.init());
    for (const auto& c : cases) {
        ui.clear();
        const auto file = folder.path() / "X.BIN";
        // The old file is removed first so that the last case, with length 0, finds no file at
        // all.
        std::filesystem::remove(file);
        if (c.length > 0) {
            auto bytes = test::patternBytes(c.length);
            // The mark is written over pattern bytes at the offset. In the cut case, a length of
            // 770330 leaves only 2 of its bytes inside the file.
            test::putText(bytes, c.at, c.text);
            test::writeBytes(file, bytes);
        }
        EXPECT_TRUE(session.findFile(file)) << c.what;
        EXPECT_EQ(session.downloadVersion(), c.version) << c.what;
        EXPECT_EQ(session.downloadEnabled(), c.enabled) << c.what;
        EXPECT_EQ(boxes(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{})
            << c.what;
    }
    // Find only reads the file, so the fake records no SDK call.
    EXPECT_TRUE(fake.calls.empty()) << "Find reads the file only";
}

TEST_F(XandrelUpgrade, DownloadUpgradesSendsTheTwoCommandsAndDisconnects) {
    FirmwareDownload session(services(fake), kKindAllScanner, kXandrel, &record);
    ASSERT_TRUE(session.init());
    const auto file = folder.path() / "XA.BIN";
    auto bytes = test::patternBytes(770900);
    test::putText(bytes, 770822, "62947713-218");
    test::writeBytes(file, bytes);
    session.findFile(file);
    ASSERT_TRUE(session.downloadEnabled());
    int seenDuring = -1;
    // The hook runs inside the upgrade call, so the percent seen there is the one the timer reads
    // mid-run.
    fake.onUpgrade = [&] { seenDuring = session.progressPercent(); };
    ASSERT_TRUE(session.download());
    EXPECT_EQ(seenDuring, 50);  // the timer reads the SDK's percent while it runs
    EXPECT_EQ(session.progressPercent(), 100);
    const auto upgrades = fake.only("upgrade");
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(upgrades[0].text, file.string());
    // Both commands go out after the upgrade, in this order.
    EXPECT_EQ(fake.sent(), (std::vector<std::string>{"dechdr0.", "shwnrd0."}));
    EXPECT_EQ(fake.only("disconnect").size(), 1u);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Download complete!!!|"});
}

TEST_F(XandrelUpgrade, FailedUpgradeOrCommandShowsTheSdkTextAndDisconnects) {
    for (const bool upgradeFails : {true, false}) {
        fake.calls.clear();
        fake.upgradeResult = upgradeFails ? 8 : 0;
        // In the second pass the upgrade succeeds but the second command fails with 4, so both
        // commands are sent.
        fake.sendResults["shwnrd0."] = upgradeFails ? 0 : 4;
        ui.clear();
        FirmwareDownload session(services(fake), kKindAllScanner, kXandrel, &record);
        ASSERT_TRUE(session.init());
        EXPECT_FALSE(session.download());
        EXPECT_EQ(boxes(),
                  std::vector<std::string>{std::string("SDK text ") + (upgradeFails ? "8" : "4") +
                                           "|Download Firmware"});
        // When the upgrade itself fails, no command is sent.
        EXPECT_EQ(fake.sent().size(), upgradeFails ? 0u : 2u);
        EXPECT_EQ(fake.only("disconnect").size(), 1u);
    }
    // The engine refuses a closing command, does not know it, or gives no
    // answer: that is a failure too, with the SDK's text for it.
    const std::pair<const char*, const char*> refusals[] = {{"DECHDR0\x15.", "SDK text 262"},
                                                            {"DECHDR0\x05.", "SDK text 16"},
                                                            {"#garbled#", "SDK text 4"}};
    for (const auto& [answer, text] : refusals) {
        SCOPED_TRACE(answer);
        fake.calls.clear();
        fake.upgradeResult = 0;
        fake.sendResults.clear();
        // The first command gets this reply. Each reply ends the download after that command, with
        // the fake's text for it.
        fake.answers = {{"dechdr0.", answer}};
        ui.clear();
        FirmwareDownload session(services(fake), kKindAllScanner, kXandrel, &record);
        ASSERT_TRUE(session.init());
        EXPECT_FALSE(session.download());
        EXPECT_EQ(boxes(), std::vector<std::string>{std::string(text) + "|Download Firmware"});
        EXPECT_EQ(fake.sent(), std::vector<std::string>{"dechdr0."});
        EXPECT_EQ(fake.only("disconnect").size(), 1u);
    }
    fake.answers.clear();
    // Connecting fails: the settings box, nothing sent.
    fake.calls.clear();
    // The connect result is not reset after this, and the loops above leave upgradeResult at 0.
    fake.connectResult = 4;
    ui.clear();
    FirmwareDownload session(services(fake), kKindAllScanner, kXandrel, &record);
    ASSERT_TRUE(session.init());
    EXPECT_FALSE(session.download());
    EXPECT_TRUE(fake.only("upgrade").empty());
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "Download failure!\nPlease check your settings.|Download Firmware"});
}

TEST_F(XandrelUpgrade, CancelStopsARunningUpgradeThenDisconnects) {
    FirmwareDownload session(services(fake), kKindAllScanner, kXandrel, &record);
    ASSERT_TRUE(session.init());
    // A stop asked for before any upgrade runs calls no cancel.
    session.requestStop();
    EXPECT_TRUE(fake.only("cancel").empty()) << "nothing runs yet";
    // A stop asked for during the upgrade gives one cancel call, a box with the fake's text 19 and
    // a percent below 100.
    fake.onUpgrade = [&] { session.requestStop(); };
    EXPECT_FALSE(session.download());
    EXPECT_EQ(fake.only("cancel").size(), 1u);
    EXPECT_LT(session.progressPercent(), 100);
    EXPECT_EQ(boxes(), std::vector<std::string>{"SDK text 19|Download Firmware"});

    // Cancel of a dialog whose engine is connected disconnects it; Cancel
    // sends no serial exit for this model.
    fake.calls.clear();
    // askVersion connects again, so cancel has a connected engine to disconnect.
    session.askVersion();
    session.cancel();
    EXPECT_EQ(fake.only("disconnect").size(), 1u);
    EXPECT_EQ(fake.kvxEngineConnected(), 0u);
}

// Firmware the engine simulator takes: code, the file mark and the device
// type table, more code.
std::string engineFirmware(std::size_t codeBytes) {
    // Writes a value as four bytes, least significant first.
    const auto le32 = [](std::uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    // Pads a word with NULs to 12 bytes.
    const auto padded = [](std::string word) { return word + std::string(12 - word.size(), '\0'); };
    std::string code(codeBytes, '\0');
    for (std::size_t i = 0; i < codeBytes; ++i)
        code[i] = static_cast<char>(test::patternByte(i));
    // Lays out the first half of the code, two padded words, a 4-byte 1, one 0x40 byte and the
    // second half. For 6000 code bytes that is 3000 + 12 + 12 + 4 + 1 + 3000 = 6029 bytes.
    return code.substr(0, codeBytes / 2) + padded("NORVIXAPP") + padded("DEVICETYPE") + le32(1) +
           std::string(1, '\x40') + code.substr(codeBytes / 2);
}

TEST_F(XandrelUpgrade, ThroughTheRealLibraryToTheEngineSimulator) {
    test::EngineOnCom1 bench;
    // The revision value is what Ask reads; the first test expects version 2.18 from it.
    bench.engine.setValue("REV_WA", "WA62947713-218");
    // DECHDR and SHWNRD start at 1, so the checks after the download show that the two commands
    // set them to 0.
    bench.engine.setValue("DECHDR", "1");
    bench.engine.setValue("SHWNRD", "1");
    TalvaneSdk sdk;
    // Port index 0 with rate code 13, the line the bench's engine is on.
    record = {0, 13, 1, 0, 0, 0};
    const std::string image = engineFirmware(6000);
    const auto file = folder.path() / "X10.BIN";
    {
        std::ofstream out(file, std::ios::binary);
        out << image;
    }
    FirmwareDownload session(services(sdk), kKindAllScanner, kXandrel, &record);
    ASSERT_TRUE(session.init());
    ASSERT_TRUE(session.askVersion());
    EXPECT_EQ(session.currentVersion(), "2.18");
    EXPECT_EQ(sdk.kvxEngineConnected(), 1u);
    // The crafted file is short and names no version, so Find refuses it;
    // the road is driven here directly, as the dialog never would.
    session.findFile(file);
    EXPECT_FALSE(session.downloadEnabled());
    ASSERT_EQ(boxes().size(), 1u);
    ui.clear();
    // download is called even though Find left it disabled, and its boxes are printed if it fails.
    ASSERT_TRUE(session.download()) << testing::PrintToString(boxes());
    // The engine's stored firmware must equal the file byte for byte.
    EXPECT_TRUE(bench.engine.firmware() == image) << bench.engine.firmware().size() << " bytes";
    EXPECT_EQ(session.progressPercent(), 100);
    EXPECT_EQ(bench.engine.value("DECHDR"), "0");
    EXPECT_EQ(bench.engine.value("SHWNRD"), "0");
    EXPECT_EQ(sdk.kvxEngineConnected(), 0u);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Download complete!!!|"});

    // A file that is not firmware: the SDK's text, disconnected, and the
    // session takes the next try.
    test::writeBytes(file, {});
    ui.clear();
    EXPECT_FALSE(session.download());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], sdk.kvxGetErrorMessage(8) + "|Download Firmware");
    EXPECT_EQ(sdk.kvxEngineConnected(), 0u);
}

}  // namespace
}  // namespace brindle::firmware

// The serial firmware roads against their simulators on virtual time.

#include <gtest/gtest.h>

#include <fstream>

#include "firmware/firmware_package.h"
#include "firmware/serial_firmware.h"
#include "firmware_test_support.h"
#include "link_test_support.h"
#include "sim/firmware_devices.h"

namespace brindle::firmware {
namespace {

using namespace std::chrono_literals;
using sim::Bytes;

// Every open and every transfer in these tests uses this one number, so the road, the fixture's
// open() and the simulated ports all address the same port.
constexpr int kPortNumber = kFirstPortNumber;  // COM1

// The virtual clock makes each wait cost no real time and lets tests compare elapsed time exactly.
// The private folder holds both the install tree and the firmware file, and ui records each
// message box the road shows. Each test builds its own simulated device and ports on this clock.
struct SerialFirmwareFixture : testing::Test {
    platform::VirtualClock clock;
    PrivateFolder folder;
    RecordingInteraction ui;
    FirmwareTexts texts = firmwareTexts();

    std::filesystem::path install() const { return folder.path() / "install"; }
    // Always writes the same firmware.bin, so a later call replaces an earlier file; the road gets
    // only the path.
    std::filesystem::path firmwareFile(const Bytes& bytes) {
        const auto p = folder.path() / "firmware.bin";
        test::writeBytes(p, bytes);
        return p;
    }
    // Each entry is the box text and its caption joined by "|", as in "Download firmware
    // failure.|Download Firmware".
    std::vector<std::string> messageTexts() const { return test::boxes(ui); }
    // Opens the port through the library's raw entry before the road is built, so each road starts
    // on an open port and the tests expect it to close the port itself.
    static void open(SerialPortLibrary& port) {
        ASSERT_EQ(port.PortOpen_Entry(kPortNumber, 0, 13, 8, 0, 1, 0, 0, 0, 0), kPortOpened);
    }
};

// ---- boot loader ----

struct BootCase {
    // kind and model go both into the crafted firmware file and into bootLoaderTransfer; loader is
    // the path under the install folder where the loader image is written for the road to read.
    int kind;
    int model;
    std::string loader;
    bool init;  // ">!IN\r" after the firmware
};

class BootLoaderRoad : public SerialFirmwareFixture,
                       public testing::WithParamInterface<BootCase> {};

// The firmware length is 9 × 100 + 7 = 907 bytes, so dividing by nine gives portions of 100 with 7
// left over, and the last portion carries 100 + 7 = 107. Virtual time differs by exactly 1500 ms
// between the cases with and without the init command.
TEST_P(BootLoaderRoad, SendsLoaderAndNinePortions) {
    const auto& c = GetParam();
    const Bytes loader = test::patternBytes(700);
    const Bytes firmware = test::craftFirmwareFile(c.kind, c.model, 9 * 100 + 7, "V", "x");
    test::writeBytes(install() / c.loader, loader);
    // The simulator is built from the call bytes for this kind, the loader image and the firmware,
    // and records whether each arrived intact.
    sim::BootLoaderSim device(bootLoaderCall(c.kind), loader, firmware);
    test::SimulatedPorts ports(clock, device);
    open(ports.library);
    SerialFirmwareRoad road(ports.library, clock, ui, texts, install());
    ASSERT_TRUE(road.bootLoaderTransfer(c.kind, c.model, firmwareFile(firmware), kPortNumber));
    EXPECT_TRUE(device.loaderMatched());
    EXPECT_TRUE(device.firmwareMatched());
    // Eight portions of length / 9, the last one with the remainder.
    EXPECT_EQ(device.firmwareWrites(),
              (std::vector<std::size_t>{100, 100, 100, 100, 100, 100, 100, 100, 107}));
    EXPECT_EQ(device.commands(),
              c.init ? std::vector<std::string>{">!IN\r"} : std::vector<std::string>{});
    EXPECT_EQ(clock.elapsed(), c.init ? 6000ms : 4500ms);
    EXPECT_EQ(road.progress().progress, 100);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Download complete!!!|"});
    EXPECT_FALSE(ports.library.isOpen());
    EXPECT_EQ(ports.opens, 2);  // reopened at the loader's settings
}

// Each row pairs a kind and model with the loader file the road must read for it; the rows
// alternate between roads that send the init command and roads that do not.
INSTANTIATE_TEST_SUITE_P(Kinds, BootLoaderRoad,
                         testing::Values(BootCase{3, 0, "ROM/bootALL.BIN", true},
                                         BootCase{1, 2, "ROM/bootPGM.BIN", false},
                                         BootCase{2, 5, "ROM/Trovainebpa.bin", true},
                                         BootCase{1, 7, "ROM/Sildanebpg.bin", false},
                                         BootCase{6, 26, "ROM/Sildanebal.bin", true},
                                         BootCase{4, 11, "ROM/bootld.bin", false}));

// Kinds 1 and 5 differ only in the extra final byte of kind 5's call. Kind 7 has no loader file
// name, and the failures test shows such a kind ending in "Open file failure.".
TEST_F(SerialFirmwareFixture, BootLoaderCallOfTheQuillonKinds) {
    EXPECT_EQ(bootLoaderCall(1), (std::vector<std::uint8_t>{0x3E, 0x1B, 0x1B, 0x40, 0x0D}));
    EXPECT_EQ(bootLoaderCall(5), (std::vector<std::uint8_t>{0x3E, 0x1B, 0x1B, 0x40, 0x0D, 0x0A}));
    EXPECT_EQ(bootLoaderFile(7, 0), "");
}

// Only ROM/bootALL.BIN is installed, so the kind 3 rows reach the device and fail on the
// simulator's fault, while the kind 1 and kind 7 rows fail on opening the loader file even with
// Fault::None.
TEST_F(SerialFirmwareFixture, BootLoaderFailures) {
    using Fault = sim::BootLoaderSim::Fault;
    const Bytes loader = test::patternBytes(300);
    const Bytes firmware = test::patternBytes(1000);
    test::writeBytes(install() / "ROM/bootALL.BIN", loader);
    const auto file = firmwareFile(firmware);
    const std::string failure = "Download firmware failure.|Download Firmware";
    struct Row {
        Fault fault;
        int kind;
        std::string expected;
    };
    for (const Row& r : {Row{Fault::SilentAtCall, 3, failure}, Row{Fault::FailLoader, 3, failure},
                         Row{Fault::FailFirmware, 3, failure}, Row{Fault::SilentAtInit, 3, failure},
                         Row{Fault::None, 1, "Open file failure.|Download Firmware"},
                         Row{Fault::None, 7, "Open file failure.|Download Firmware"}}) {
        SCOPED_TRACE(static_cast<int>(r.fault));
        // ui is cleared so each row checks only its own message box; the clock keeps running
        // across rows, so no elapsed time is checked here.
        ui.clear();
        sim::BootLoaderSim device(bootLoaderCall(r.kind), loader, firmware, r.fault);
        test::SimulatedPorts ports(clock, device);
        open(ports.library);
        SerialFirmwareRoad road(ports.library, clock, ui, texts, install());
        EXPECT_FALSE(road.bootLoaderTransfer(r.kind, 0, file, kPortNumber));
        EXPECT_EQ(messageTexts(), std::vector<std::string>{r.expected});
        EXPECT_FALSE(ports.library.isOpen());
    }
}

// ---- block transfer ----

struct BlockCase {
    // The payload the device expects is the file with start bytes cut from its head and tail bytes
    // from its end; headerWait is the least virtual time that must pass before the first block.
    int model;
    std::size_t length;
    std::string version;
    std::size_t start;
    std::size_t tail;
    std::chrono::milliseconds headerWait;
};

class BlockRoad : public SerialFirmwareFixture, public testing::WithParamInterface<BlockCase> {};

// For model 19 the payload is 20000 − 16384 − 5 = 3611 bytes, which the device expects as (3611 +
// 255) / 256 = 15 blocks of up to 256 bytes.
TEST_P(BlockRoad, SendsTheModelsPayload) {
    const auto& c = GetParam();
    const Bytes file = test::patternBytes(c.length);
    const Bytes payload(file.begin() + static_cast<std::ptrdiff_t>(c.start),
                        file.end() - static_cast<std::ptrdiff_t>(c.tail));
    sim::BlockReceiverSim device(3, payload);
    test::SimulatedPorts ports(clock, device);
    open(ports.library);
    SerialFirmwareRoad road(ports.library, clock, ui, texts, install());
    ASSERT_TRUE(road.blockTransfer(3, c.model, firmwareFile(file), c.version));
    EXPECT_TRUE(device.headerMatched());
    EXPECT_TRUE(device.complete());
    EXPECT_FALSE(device.dataMismatch());
    EXPECT_EQ(device.blocksReceived(), (payload.size() + 255) / 256);
    // Header, its reply wait and the pause behind it come before any block.
    EXPECT_GE(clock.elapsed(), c.headerWait);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Download complete!!!|"});
    EXPECT_FALSE(ports.library.isOpen());
}

// Models 13 and 16 are given a version text; model 18 needs 4200 ms before its first block where
// the others need 3000 ms.
INSTANTIATE_TEST_SUITE_P(Models, BlockRoad,
                         testing::Values(BlockCase{14, 3000, "", 0, 5, 3000ms},
                                         BlockCase{19, 20000, "", 16384, 5, 3000ms},
                                         BlockCase{13, 6000, "1.XX", 4096, 0, 3000ms},
                                         BlockCase{16, 14000, "1.00", 12288, 0, 3000ms},
                                         BlockCase{18, 17000, "", 16384, 0, 4200ms},
                                         BlockCase{25, 12300, "", 12288, 0, 3000ms}));

TEST_F(SerialFirmwareFixture, NakedBlockIsSentAgainWithTheSameSum) {
    const Bytes file = test::patternBytes(1000);
    const Bytes payload(file.begin(), file.end() - 5);
    // nakOnce refuses block 1 the first time, and splitReplies delivers the device's answers in
    // pieces, so the road must put a reply together across reads.
    sim::BlockReceiverSim device(1, payload, {.nakOnce = {1}, .splitReplies = true});
    test::SimulatedPorts ports(clock, device);
    open(ports.library);
    SerialFirmwareRoad road(ports.library, clock, ui, texts, install());
    ASSERT_TRUE(road.blockTransfer(1, 17, firmwareFile(file), ""));
    // The 995-byte payload makes four blocks, and the resent block 1 is recorded again, giving
    // five entries.
    ASSERT_EQ(device.blocks.size(), 5u);
    EXPECT_EQ(device.blocks[1], device.blocks[2]);
    // A recorded block is the 256 payload bytes plus a two-byte sum from summedBlock, and the
    // resend carries the same bytes and the same sum.
    EXPECT_EQ(device.blocks[1], summedBlock(std::span(payload).subspan(256, 256)));
    // The last block holds payload bytes 768 to 994, that is 227 bytes, plus the two sum bytes:
    // 229.
    EXPECT_EQ(device.blocks[4].size(), 995u - 768u + 2u);
    EXPECT_FALSE(device.dataMismatch());
}

TEST_F(SerialFirmwareFixture, BlockTransferFailures) {
    const Bytes file = test::patternBytes(3000);
    const Bytes payload(file.begin(), file.end() - 5);
    {
        // A device that stops answering: the bounded wait ends it.
        sim::BlockReceiverSim device(3, payload, {.silentAtBlock = 3});
        test::SimulatedPorts ports(clock, device);
        open(ports.library);
        SerialFirmwareRoad road(ports.library, clock, ui, texts, install());
        // Taken before the call so only this transfer's time is measured; the bound allows the
        // 3000 ms header wait plus 6 s of waiting on the silent block.
        const auto before = clock.elapsed();
        EXPECT_FALSE(road.blockTransfer(3, 14, firmwareFile(file), ""));
        EXPECT_LE(clock.elapsed() - before, 3000ms + 6s);
        EXPECT_EQ(messageTexts(),
                  std::vector<std::string>{"Download firmware failure.|Download Firmware"});
        EXPECT_FALSE(ports.library.isOpen());
    }
    {
        // A file too short for its road: nothing is sent.
        ui.clear();
        // A ScriptedDevice with no handler only records what it receives, which lets the test
        // prove that nothing was written.
        test::ScriptedDevice device;
        test::SimulatedPorts ports(clock, device);
        open(ports.library);
        SerialFirmwareRoad road(ports.library, clock, ui, texts, install());
        // A 16384-byte file is refused for model 15 before any byte is sent.
        EXPECT_FALSE(road.blockTransfer(3, 15, firmwareFile(test::patternBytes(16384)), ""));
        EXPECT_TRUE(device.received.empty());
        EXPECT_EQ(messageTexts(),
                  std::vector<std::string>{texts.fileNotMatch + "|Download Firmware"});
    }
    {
        // The header is refused.
        ui.clear();
        // The simulator expects a ten-byte zero payload that does not match this file, so it
        // refuses the header and the road sends no block after the refusal.
        sim::BlockReceiverSim device(3, Bytes(10, 0));
        test::SimulatedPorts ports(clock, device);
        open(ports.library);
        SerialFirmwareRoad road(ports.library, clock, ui, texts, install());
        EXPECT_FALSE(road.blockTransfer(3, 14, firmwareFile(file), ""));
        EXPECT_FALSE(device.headerMatched());
        EXPECT_EQ(device.blocksReceived(), 0u);
    }
}

// ---- whole set ----

Bytes wholeSetPayload(const Bytes& file, int kind) {
    // Kind 6 payloads start 16384 bytes into the file, every other kind's at 10240, and the last 5
    // bytes are never part of the payload. A 12245-byte file of kind 3 leaves 12245 − 10240 − 5 =
    // 2000 bytes.
    const std::size_t start = kind == 6 ? 16384 : 10240;
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start), file.end() - 5);
}

// The device asks for parts of the payload and the road answers each; served is how many answers
// must arrive and match.
TEST_F(SerialFirmwareFixture, WholeSetServesTheDevicesRequests) {
    struct Row {
        sim::WholeSetSim::Options options;
        std::size_t served;
    };
    const Bytes file = test::patternBytes(10245 + 2000);
    const auto payload = wholeSetPayload(file, 3);
    // 384-byte parts at 0, 384, ..., 1920: the host stops after the part
    // that starts within the last 512 bytes (1536).
    const std::vector<Row> rows = {
        {{}, 5},
        {{.passThrough = true}, 5},
        {{.garbageBeforeRequests = true}, 5},
        {{.splitRequests = true}, 5},
        {{.requests = {{0, 0x0180}, {1600, 400}}}, 2},
    };
    // In the explicit row the device asks for 0x0180 = 384 bytes at 0 and 400 bytes at 1600, which
    // ends exactly at the 2000-byte end, so two answers are served. The other options change only
    // how requests reach the road: passed through, preceded by garbage or split across reads, and
    // each must still serve five.
    for (const auto& r : rows) {
        ui.clear();
        sim::WholeSetSim device(3, payload, r.options);
        test::SimulatedPorts ports(clock, device);
        open(ports.library);
        SerialFirmwareRoad road(ports.library, clock, ui, texts, install());
        ASSERT_TRUE(road.wholeSetTransfer(3, 20, firmwareFile(file)));
        EXPECT_TRUE(device.headerMatched());
        EXPECT_EQ(device.answersReceived(), r.served);
        EXPECT_EQ(device.answersMatched(), r.served);
        // done is 1 after success and size equals the 2000-byte payload.
        EXPECT_EQ(road.progress().done, 1);
        EXPECT_EQ(road.progress().size, 2000);
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"Download complete!!!|"});
        EXPECT_FALSE(ports.library.isOpen());
    }
}

TEST_F(SerialFirmwareFixture, WholeSetFailures) {
    const Bytes file = test::patternBytes(10245 + 2000);
    const auto payload = wholeSetPayload(file, 3);
    // Each row breaks the exchange: 1990 + 20 = 2010 runs past the 2000-byte payload, 2001 starts
    // past it, the opening stays silent, or one 384-byte part is served and no request follows.
    // All must end in "Device not ready." with done still 0.
    const std::vector<sim::WholeSetSim::Options> rows = {
        {.requests = {{1990, 20}}},  // past the payload's end
        {.requests = {{2001, 1}}},   // starts past it
        {.silentOpening = true},
        {.requests = {{0, 384}}},  // then no further request comes
    };
    for (const auto& options : rows) {
        ui.clear();
        sim::WholeSetSim device(3, payload, options);
        test::SimulatedPorts ports(clock, device);
        open(ports.library);
        SerialFirmwareRoad road(ports.library, clock, ui, texts, install());
        EXPECT_FALSE(road.wholeSetTransfer(3, 23, firmwareFile(file)));
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"Device not ready.|"});
        EXPECT_EQ(road.progress().done, 0);
        EXPECT_FALSE(ports.library.isOpen());
    }
}

TEST_F(SerialFirmwareFixture, SmallWholeSetEndsAfterTheHeader) {
    // 10245 + 512 − 10240 − 5 leaves a 512-byte payload, so no request is answered after the
    // header and the whole run takes exactly 1550 + 2200 ms of virtual time.
    const Bytes file = test::patternBytes(10245 + 512);
    sim::WholeSetSim device(3, wholeSetPayload(file, 3), {});
    test::SimulatedPorts ports(clock, device);
    open(ports.library);
    SerialFirmwareRoad road(ports.library, clock, ui, texts, install());
    ASSERT_TRUE(road.wholeSetTransfer(3, 24, firmwareFile(file)));
    EXPECT_EQ(device.answersReceived(), 0u);
    EXPECT_EQ(clock.elapsed(), 1550ms + 2200ms);
}

TEST_F(SerialFirmwareFixture, CradleTakesSummedBlocks) {
    // 16389 + 1000 − 16384 − 5 gives a 1000-byte payload, which kind 6 takes as summed blocks
    // passed straight through.
    const Bytes file = test::patternBytes(16389 + 1000);
    sim::WholeSetSim device(6, wholeSetPayload(file, 6), {.passThrough = true});
    test::SimulatedPorts ports(clock, device);
    open(ports.library);
    SerialFirmwareRoad road(ports.library, clock, ui, texts, install());
    ASSERT_TRUE(road.wholeSetTransfer(6, 20, firmwareFile(file)));
    EXPECT_TRUE(device.cradleComplete());
    EXPECT_EQ(road.progress().progress, 1000);  // bytes, not a percentage
    EXPECT_EQ(road.progress().done, 1);
}

}  // namespace
}  // namespace brindle::firmware

// The USB-HID firmware commands against a simulated scanner on virtual time.

#include <gtest/gtest.h>

#include <fstream>

#include "firmware/firmware_package.h"
#include "firmware/hid_firmware.h"
#include "firmware_test_support.h"
#include "link/hid_link.h"
#include "sim/hid_firmware_device.h"

namespace brindle::firmware {
namespace {

using namespace std::chrono_literals;

struct HidFirmwareFixture : testing::Test {
    platform::VirtualClock clock;
    platform::hid::FakeBus bus;
    HidScanners scanners{bus};
    RecordingInteraction ui;
    FirmwareTexts texts = firmwareTexts();
    PrivateFolder folder;
    std::vector<std::uint8_t> file = test::patternBytes(10245 + 2000);
    std::vector<std::uint8_t> payload{file.begin() + 10240, file.end() - 5};

    std::shared_ptr<sim::HidFirmwareSim> attach(sim::HidFirmwareSim::Options options) {
        auto device = std::make_shared<sim::HidFirmwareSim>(U"Pulvane", payload, options);
        bus.add("/dev/hidraw0", device);
        EXPECT_EQ(scanners.EnumerateHidScanners(20), 1);
        return device;
    }
    std::filesystem::path firmwarePath() {
        const auto p = folder.path() / "PVALL.BIN";
        test::writeBytes(p, file);
        return p;
    }
    std::vector<std::string> messageTexts() const { return test::boxes(ui, false); }
};

std::string textAt(const std::vector<std::uint8_t>& report, std::size_t at, std::size_t n) {
    return std::string(report.begin() + static_cast<std::ptrdiff_t>(at),
                       report.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST_F(HidFirmwareFixture, DownloadServesEachRequestedPart) {
    auto device = attach({});
    HidFirmware hid(scanners, clock, ui, texts);
    FirmwareProgress progress;
    ASSERT_TRUE(hid.download(firmwarePath(), progress));
    // 240-byte parts from 0; the part at 1680 is the first within 512 bytes
    // of the end, and the last one served.
    EXPECT_TRUE(device->sizeMatched());
    EXPECT_EQ(device->partsReceived(), 8u);
    EXPECT_EQ(device->partsMatched(), 8u);
    EXPECT_TRUE(device->cleanReports());
    EXPECT_EQ(progress.done, 1);
    EXPECT_EQ(progress.size, 2000);
    EXPECT_EQ(progress.progress, 1680);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Download complete!!!"});

    const auto written = device->written();
    ASSERT_GE(written.size(), 3u);
    // The size report: "#FP3", 03, the size big-endian, CR, zeros after.
    EXPECT_EQ(textAt(written[0], 1, 4), "#FP3");
    EXPECT_EQ(std::vector<std::uint8_t>(written[0].begin() + 5, written[0].begin() + 11),
              (std::vector<std::uint8_t>{0x03, 0, 0, 0x07, 0xD0, 0x0D}));
    EXPECT_TRUE(
        std::all_of(written[0].begin() + 11, written[0].end(), [](auto b) { return b == 0; }));
    // A 240-byte part: blocks '0' and '1', 120 bytes each.
    EXPECT_EQ(textAt(written[1], 1, 5), "#FPD0");
    EXPECT_EQ(textAt(written[2], 1, 5), "#FPD1");
    EXPECT_TRUE(std::equal(payload.begin() + 120, payload.begin() + 240, written[2].begin() + 6));
}

TEST_F(HidFirmwareFixture, EmptyPartAndSmallPayload) {
    file = test::patternBytes(10245 + 500);
    payload.assign(file.begin() + 10240, file.end() - 5);
    auto device = attach({.parts = {{0, 0}}});
    HidFirmware hid(scanners, clock, ui, texts);
    FirmwareProgress progress;
    ASSERT_TRUE(hid.download(firmwarePath(), progress));
    const auto written = device->written();
    ASSERT_EQ(written.size(), 2u);  // the size, then one block carrying nothing
    EXPECT_EQ(textAt(written[1], 1, 5), "#FPD0");
    EXPECT_TRUE(
        std::all_of(written[1].begin() + 6, written[1].end(), [](auto b) { return b == 0; }));
}

// A device that asks in fixed 512-byte portions asks its last one past the
// payload's end. It gets every portion to the end: the payload, then what
// the file holds behind it (its 5-byte tail, or as much of it as the portion
// reaches), then 0xFF, never a byte the file does not hold.
TEST_F(HidFirmwareFixture, FixedPortionsRunToThePayloadsEnd) {
    for (const std::size_t size : {300u, 512u, 513u, 1024u, 2000u, 2046u}) {
        SCOPED_TRACE("payload of " + std::to_string(size) + " bytes");
        file = test::patternBytes(10245 + size);
        payload.assign(file.begin() + 10240, file.end() - 5);
        ui.clear();
        bus.remove("/dev/hidraw0");
        auto device = attach({.portion = 512, .clipLastPortion = false});
        HidFirmware hid(scanners, clock, ui, texts);
        FirmwareProgress progress;
        ASSERT_TRUE(hid.download(firmwarePath(), progress));
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"Download complete!!!"});
        EXPECT_EQ(progress.done, 1);

        const std::size_t portions = (size + 511) / 512;
        EXPECT_EQ(device->partsReceived(), portions);
        EXPECT_EQ(device->partsMatched(), portions);
        EXPECT_EQ(progress.progress, static_cast<int>((portions - 1) * 512));
        EXPECT_TRUE(device->cleanReports());
        // What the device holds, byte for byte.
        const std::size_t reach = portions * 512;
        std::vector<std::uint8_t> expected(
            file.begin() + 10240,
            file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), 10240 + reach)));
        expected.resize(reach, 0xFF);
        EXPECT_EQ(device->memory(), expected);
    }
}

TEST_F(HidFirmwareFixture, DownloadFailures) {
    struct Row {
        sim::HidFirmwareSim::Options options;
        std::vector<std::string> messages;
    };
    const std::vector<Row> rows = {
        {{.refuseSize = true}, {"Open file failure."}},
        {{.stallAtBlock = 2}, {"Fail to send data!", "Open file failure."}},
        {{.parts = {{2001, 20}}}, {"Open file failure."}},  // starts past the payload
        {{.parts = {{0, 1025}}}, {"Open file failure."}},   // over the buffer
    };
    for (const auto& r : rows) {
        ui.clear();
        bus.remove("/dev/hidraw0");
        auto device = attach(r.options);
        HidFirmware hid(scanners, clock, ui, texts);
        FirmwareProgress progress;
        const auto before = clock.elapsed();
        EXPECT_FALSE(hid.download(firmwarePath(), progress));
        EXPECT_EQ(messageTexts(), r.messages);
        EXPECT_EQ(progress.done, 0);
        EXPECT_LE(clock.elapsed() - before, 10s);
    }
}

TEST_F(HidFirmwareFixture, EnterFirmwareMode) {
    {
        attach({});
        HidFirmware hid(scanners, clock, ui, texts);
        std::string text;
        EXPECT_EQ(hid.enterFirmwareMode(text, false), 1);
        EXPECT_EQ(text, "PV-01.07/Pulvane");
    }
    {
        // A cradle of the first kind: old version, "OKFP1" without "-02.00".
        bus.remove("/dev/hidraw0");
        attach({.version = "S-01.03"});
        HidFirmware hid(scanners, clock, ui, texts);
        std::string text;
        EXPECT_EQ(hid.enterFirmwareMode(text, true), 1);
        EXPECT_EQ(text, "00A");
    }
    {
        bus.remove("/dev/hidraw0");
        attach({.silentAtFp1 = true});
        HidFirmware hid(scanners, clock, ui, texts);
        std::string text;
        EXPECT_EQ(hid.enterFirmwareMode(text, false), 0);  // no answer, nothing said
        EXPECT_TRUE(ui.messages().empty());
    }
    {
        bus.remove("/dev/hidraw0");
        attach({.fp2 = "OKFP1"});
        HidFirmware hid(scanners, clock, ui, texts);
        std::string text;
        EXPECT_EQ(hid.enterFirmwareMode(text, false), -1);
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"Unable to connect to scanner!"});
    }
}

}  // namespace
}  // namespace brindle::firmware

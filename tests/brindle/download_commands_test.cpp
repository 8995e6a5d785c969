// The Tool menu's "Download All" commands: the HID question and the DFU switch.

#include <gtest/gtest.h>

#include "firmware/download_commands.h"
#include "firmware/firmware_checks.h"
#include "sim/hid_firmware_device.h"

namespace brindle::firmware {
namespace {

using namespace std::chrono_literals;

// Each test gets a virtual clock, a fake HID bus that HidScanners searches, and a recorder of UI
// events. The scanner chooser counts its calls and always picks index 1.
struct CommandsFixture : testing::Test {
    platform::VirtualClock clock;
    platform::hid::FakeBus bus;
    HidScanners scanners{bus};
    RecordingInteraction ui;
    int chosen = 0;
    DownloadCommandServices services{scanners, clock, ui, "Fennick", [this] {
                                         ++chosen;
                                         return 1;
                                     }};

    std::shared_ptr<sim::HidFirmwareSim> attach(std::u32string product, std::string path,
                                                sim::HidFirmwareSim::Options options = {}) {
        auto device =
            std::make_shared<sim::HidFirmwareSim>(product, std::vector<std::uint8_t>{}, options);
        bus.add(path, device);
        return device;
    }
    // Counts only OK/Cancel questions, so plain messages do not add to the total.
    int questions() const {
        int n = 0;
        for (const auto& e : ui.events())
            n += e.kind == RecordingInteraction::Kind::OkCancel;
        return n;
    }
    // A written report of 129 bytes with 'U' at index 1 and 0 at index 2 is taken as the DFU
    // switch request.
    static bool sentU(const sim::HidFirmwareSim& d) {
        for (const auto& r : d.written())
            if (r.size() == 129 && r[1] == 'U' && r[2] == 0)
                return true;
        return false;
    }
};

TEST_F(CommandsFixture, ModelsWithoutTheHidRoadAskNothing) {
    attach(U"Pulvane", "/dev/hidraw0");
    EXPECT_EQ(downloadAllScannerKind(16, services), kKindAllScanner);
    EXPECT_EQ(downloadAllScannerKind(15, services), kKindAllScanner);  // no Voskar attached
    EXPECT_EQ(downloadAllCradleKind(17, services), kKindAllCradle);
    EXPECT_EQ(questions(), 0);
    // No time passed on the virtual clock, so these kinds returned without waiting.
    EXPECT_EQ(clock.elapsed(), 0ms);
}

TEST_F(CommandsFixture, PulvaneScannerAndCradle) {
    auto device = attach(U"Pulvane", "/dev/hidraw0");
    EXPECT_EQ(downloadAllScannerKind(20, services), kKindQuillonUsb);
    EXPECT_FALSE(sentU(*device));
    EXPECT_EQ(clock.elapsed(), 0ms);
    EXPECT_EQ(downloadAllCradleKind(20, services), kKindDfu);
    EXPECT_TRUE(sentU(*device));
    // The scanner question sends nothing; only the cradle answer sends the 'U' report.
    EXPECT_EQ(clock.elapsed(), 0ms);  // the cradle's switch is not waited for
    EXPECT_EQ(questions(), 2);
    EXPECT_EQ(ui.events()[0].text, "Do you want to upgrade your HID scanner?");
}

TEST_F(CommandsFixture, CancelKeepsTheSerialKinds) {
    attach(U"Pulvane", "/dev/hidraw0");
    ui.queueAnswer(false);
    ui.queueAnswer(false);
    EXPECT_EQ(downloadAllScannerKind(20, services), kKindAllScanner);
    EXPECT_EQ(downloadAllCradleKind(20, services), kKindAllCradle);
}

TEST_F(CommandsFixture, OtherModelsSwitchToDfuAndWait) {
    auto first = attach(U"Nimbrel", "/dev/hidraw0");
    // The second device refuses writes, so the chosen scanner's switch fails and brings up the
    // Device Manager message.
    auto second = attach(U"Nimbrel", "/dev/hidraw1", {.refuseWrites = true});
    EXPECT_EQ(downloadAllScannerKind(14, services), kKindDfu);
    EXPECT_EQ(chosen, 1);  // two scanners: the list chose the second
    // The DFU kind waits 2000 ms on the virtual clock for the switch, even though the report was
    // refused.
    EXPECT_EQ(clock.elapsed(), 2000ms);
    // The chosen one refused the report: the message, then kind 7 all the same.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "Please check Device Manager and wait for device to switch to DFU mode.");
    // The first scanner was not chosen, so it received no 'U' report.
    EXPECT_FALSE(sentU(*first));
}

}  // namespace
}  // namespace brindle::firmware

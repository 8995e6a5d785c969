// The package upgrade: set-up's switch into DFU mode, Find's package checks
// and extraction, the DFU road for the cradle followed by the scanner
// search and its USB-HID upgrade, and the serial road doing both, against
// the simulators on virtual time; each failure with its box.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "firmware/firmware_checks.h"
#include "firmware/package_upgrade.h"
#include "firmware_test_support.h"
#include "link_test_support.h"
#include "sim/dfu_device.h"
#include "sim/firmware_devices.h"
#include "sim/hid_firmware_device.h"
#include "sim/in_process_port.h"

namespace brindle::firmware {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using test::PulvanePackage;
using test::put32;
using test::shifted;

// A Lumivo package: images 1-4 (old cradle, new cradle, old scanner, new
// scanner) behind a 144-byte head, each with its own pattern.
struct LumivoPackage {
    std::array<Bytes, 4> images = {shifted(test::patternBytes(16384 + 900 + 1), 1),
                                   shifted(test::patternBytes(18432 + 800 + 2), 2),
                                   shifted(test::patternBytes(16384 + 41000 + 3), 3),
                                   shifted(test::patternBytes(18432 + 41200 + 4), 4)};
    Bytes file() const {
        Bytes b(144, 0);
        test::putText(b, 0, "LC-1.02");
        test::putText(b, 8, "Lumivo");
        test::putText(b, 80, "LS-2.00");
        for (std::size_t i = 0; i < 4; ++i)
            put32(b, 32 + 32 * i, static_cast<std::uint32_t>(images[i].size()));
        for (const auto& image : images)
            b.insert(b.end(), image.begin(), image.end());
        return b;
    }
    // What the serial and HID roads send of image n (1-4).
    Bytes payload(int n) const {
        const auto& image = images[static_cast<std::size_t>(n - 1)];
        return shifted(image, n % 2 == 1 ? 16384 : 18432);
    }
};

// Nothing on RS-232.
struct Silent final : sim::Device {
    void receive(std::string_view, sim::Line&) override {}
};

struct PackageFixture : testing::Test {
    platform::VirtualClock clock;
    RecordingInteraction ui;
    sim::DfuBusSim dfuBus;
    platform::hid::FakeBus hidBus;
    HidScanners scanners{hidBus};
    PrivateFolder folder;
    SerialPortSettings record{0, 13, 1, 0, 0, 0};
    PulvanePackage package;
    int upgradeCodeShown = 0;

    PackageServices services(SerialPortLibrary& port) {
        return {port,
                clock,
                ui,
                dfuBus,
                scanners,
                [] { return 0; },
                [this] { ++upgradeCodeShown; },
                firmwareTexts(),
                folder.path()};
    }
    std::filesystem::path write(const Bytes& bytes, const char* name = "PV.pkg") {
        const auto p = folder.path() / name;
        test::writeBytes(p, bytes);
        return p;
    }
    std::vector<std::string> boxes() const { return test::boxes(ui); }
    std::vector<std::string> questions() const {
        std::vector<std::string> out;
        for (const auto& e : ui.events())
            if (e.kind == RecordingInteraction::Kind::YesNo ||
                e.kind == RecordingInteraction::Kind::OkCancel)
                out.push_back(e.text);
        return out;
    }
};

std::vector<std::string> rowTexts(const PackageUpgrade& p) {
    std::vector<std::string> out;
    for (const auto& row : p.rows())
        out.push_back(row.text + (row.checked ? " [x]" : ""));
    return out;
}

const std::vector<std::string> kAllDone = {
    "Upgrade Cradle..........done [x]", "Connect device..........done [x]",
    "Search Scanner..........done [x]", "Upgrade Scanner..........done [x]"};

TEST_F(PackageFixture, FindChecksThePackageAndExtractsBothImagesPrivately) {
    Silent silent;
    test::SimulatedPorts ports(clock, silent);
    PackageUpgrade upgrade(services(ports.library), 20, &record);
    ASSERT_TRUE(upgrade.findPackage(write(package.file())));
    EXPECT_TRUE(upgrade.downloadEnabled());
    EXPECT_EQ(upgrade.downloadVersion(), "PC-1.06\r\nPS-2.01");

    // One byte more than the head and both images: refused, nothing enabled.
    auto longer = package.file();
    longer.push_back(0);
    EXPECT_FALSE(upgrade.findPackage(write(longer, "long.pkg")));
    EXPECT_FALSE(upgrade.downloadEnabled());
    auto other = package.file();
    test::putText(other, 8, "Quesny\0");
    EXPECT_FALSE(upgrade.findPackage(write(other, "other.pkg")));
    EXPECT_FALSE(upgrade.findPackage(folder.path() / "missing.pkg"));
    EXPECT_EQ(boxes(), std::vector<std::string>(3, firmwareTexts().fileNotMatch + "|"));
}

TEST_F(PackageFixture, InitSwitchesTheCradleIntoDfuMode) {
    Silent silent;
    test::SimulatedPorts ports(clock, silent);
    auto hid = std::make_shared<sim::HidFirmwareSim>(U"Pulvane", package.scannerPayload(),
                                                     sim::HidFirmwareSim::Options{});
    hidBus.add("/dev/hidraw0", hid);
    sim::DfuDeviceSim dfu({});
    dfuBus.add("USB:1-4:0", dfu);
    PackageUpgrade upgrade(services(ports.library), 20, &record);
    upgrade.init();
    EXPECT_TRUE(upgrade.dfuFlag());
    EXPECT_EQ(questions(), std::vector<std::string>{"Do you want to upgrade your USB device?"});
    ASSERT_FALSE(hid->written().empty());
    EXPECT_EQ(hid->written().back()[1], 'U');
    EXPECT_EQ(clock.elapsed(), 500ms);

    // No DFU device comes: seven looks 500 ms apart, then the box.
    sim::DfuBusSim empty;
    PackageUpgrade none({ports.library, clock, ui, empty, scanners, {}, {}}, 20, &record);
    ui.clear();
    const auto before = clock.elapsed();
    none.init();
    EXPECT_FALSE(none.dfuFlag());
    EXPECT_EQ(clock.elapsed() - before, 3500ms);
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "It cannot get into DFU mode.\r\nTry use comport.|Download Firmware"});
}

// A new Lumivo cradle (its product string "Lumivo" and a tab) is switched
// by 'W', after its "!VC" version was read.
TEST_F(PackageFixture, InitSwitchesANewLumivoCradleByW) {
    Silent silent;
    test::SimulatedPorts ports(clock, silent);
    sim::HidFirmwareSim::Options options;
    options.version = "C-02.01";
    auto hid = std::make_shared<sim::HidFirmwareSim>(U"Lumivo\t", Bytes(100, 0), options);
    hidBus.add("/dev/hidraw0", hid);
    sim::DfuDeviceSim dfu({});
    dfuBus.add("USB:1-4:0", dfu);
    PackageUpgrade upgrade(services(ports.library), 17, &record);
    upgrade.init();
    EXPECT_TRUE(upgrade.dfuFlag());
    EXPECT_EQ(upgrade.cradleVersion(), "C-02.01");
    const auto written = hid->written();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(std::string(written[0].begin() + 1, written[0].begin() + 4), "!VC");
    EXPECT_EQ(written[1][1], 'W');
    EXPECT_TRUE(
        std::all_of(written[1].begin() + 2, written[1].end(), [](auto b) { return b == 0; }));
}

TEST_F(PackageFixture, DfuCradleThenTheScannerOverHid) {
    Silent silent;
    test::SimulatedPorts ports(clock, silent);
    auto hid = std::make_shared<sim::HidFirmwareSim>(U"Pulvane", package.scannerPayload(),
                                                     sim::HidFirmwareSim::Options{});
    hidBus.add("/dev/hidraw0", hid);
    sim::DfuDeviceSim dfu({});
    dfuBus.add("USB:1-4:0", dfu);
    PackageUpgrade upgrade(services(ports.library), 20, &record);
    upgrade.init();
    ASSERT_TRUE(upgrade.findPackage(write(package.file())));
    ASSERT_TRUE(upgrade.download()) << testing::PrintToString(boxes());
    // The cradle's payload (its BIN file from 10240 up to the tail) in its
    // place of the memory, and the cradle back in its application.
    const auto memory = dfu.memory();
    const Bytes cradlePayload(package.cradle.begin() + 10240, package.cradle.end() - 5);
    ASSERT_GE(memory.size(), 10240 + cradlePayload.size());
    EXPECT_TRUE(std::equal(cradlePayload.begin(), cradlePayload.end(), memory.begin() + 10240));
    EXPECT_TRUE(dfu.left());
    EXPECT_TRUE(hid->sizeMatched());
    EXPECT_GT(hid->partsMatched(), 0u);
    EXPECT_EQ(hid->partsMatched(), hid->partsReceived());
    EXPECT_EQ(rowTexts(upgrade), kAllDone);
    EXPECT_EQ(upgrade.progressPercent(), 100);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Download complete!!!|"});
    EXPECT_EQ(questions().back(),
              "Waiting connection!\r\nIf reader connect to cradle press \"Yes\" to continue!");
}

// A scanner that asks in fixed portions runs past its image's end with the
// last one: it gets what the image file holds there (its tail), then 0xFF.
// A Lumivo's image lies inside the package: none of the next image's bytes
// go with it.
struct FixedPortions : PackageFixture {
    // Upgrades `model` from `packageFile` with a scanner that takes `payload`
    // in `portion`-byte parts; `behind` is what may travel past its end.
    void expectFilled(int model, const Bytes& packageFile, const Bytes& payload,
                      const Bytes& behind, std::uint32_t portion) {
        Silent silent;
        test::SimulatedPorts ports(clock, silent);
        sim::HidFirmwareSim::Options options{.portion = portion, .clipLastPortion = false};
        if (model == 17) {
            options.version = "S-01.07";
            options.fp2 = "S-01.07/Lumivo";
        }
        auto hid = std::make_shared<sim::HidFirmwareSim>(model == 17 ? U"Lumivo" : U"Pulvane",
                                                         payload, options);
        hidBus.add("/dev/hidraw0", hid);
        sim::DfuDeviceSim dfu({});
        if (model == 17)
            dfu.setUploadBlock(0, test::identityBlock("LC-1.01", "Lumivo\t"));
        dfuBus.add("USB:1-4:0", dfu);
        PackageUpgrade upgrade(services(ports.library), model, &record);
        upgrade.init();
        ASSERT_TRUE(upgrade.findPackage(write(packageFile)));
        ASSERT_TRUE(upgrade.download()) << testing::PrintToString(boxes());
        EXPECT_EQ(boxes(), std::vector<std::string>{"Download complete!!!|"});
        EXPECT_EQ(hid->partsMatched(), hid->partsReceived());

        const auto memory = hid->memory();
        ASSERT_GT(memory.size(), payload.size());
        EXPECT_EQ(memory.size() % portion, 0u);
        Bytes expected = payload;
        expected.insert(expected.end(), behind.begin(), behind.end());
        expected.resize(memory.size(), 0xFF);
        EXPECT_EQ(memory, expected);
    }
};

TEST_F(FixedPortions, PulvaneScannerGetsItsTailThenTheFill) {
    expectFilled(20, package.file(), package.scannerPayload(),
                 Bytes(package.scanner.end() - 5, package.scanner.end()), 512);
}

TEST_F(FixedPortions, LumivoScannerGetsTheFillNotTheNextImage) {
    LumivoPackage lumivo;
    expectFilled(17, lumivo.file(), lumivo.payload(3), {}, 984);
}

TEST_F(PackageFixture, DfuRoadFailuresShowTheirBoxes) {
    Silent silent;
    test::SimulatedPorts ports(clock, silent);
    auto hid = std::make_shared<sim::HidFirmwareSim>(U"Pulvane", package.scannerPayload(),
                                                     sim::HidFirmwareSim::Options{});
    hidBus.add("/dev/hidraw0", hid);
    sim::DfuDeviceSim dfu({.stallAtDownload = 4});
    dfuBus.add("USB:1-4:0", dfu);
    PackageUpgrade upgrade(services(ports.library), 20, &record);
    upgrade.init();
    ASSERT_TRUE(upgrade.findPackage(write(package.file())));
    EXPECT_FALSE(upgrade.download()) << "a failed phase keeps the dialog";
    EXPECT_EQ(boxes(),
              std::vector<std::string>{firmwareTexts().fileNotMatch + "|Download Firmware"});
    EXPECT_EQ(hid->partsReceived(), 0u);
}

// A cradle image with a DFU suffix goes only to the device the suffix
// names (or any device, 0xFFFF); another device's image is refused before
// anything is sent, and the scanner is not searched for.
TEST_F(PackageFixture, DfuCradleImageSuffixMustNameTheCradle) {
    struct Case {
        std::uint16_t vendor, product;
        bool taken;
    };
    for (const Case& c : {Case{0x1234, 0xDF00, true}, Case{0xFFFF, 0xFFFF, true},
                          Case{0x1234, 0x0001, false}, Case{0x0001, 0xDF00, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.product);
        ui.clear();
        Silent silent;
        test::SimulatedPorts ports(clock, silent);
        auto hid = std::make_shared<sim::HidFirmwareSim>(U"Pulvane", package.scannerPayload(),
                                                         sim::HidFirmwareSim::Options{});
        hidBus.add("/dev/hidraw0", hid);
        sim::DfuDeviceSim dfu({});
        sim::DfuBusSim bus;
        bus.add("USB:1-4:0", dfu);
        PulvanePackage suffixed = package;
        platform::usb::appendDfuSuffix(suffixed.cradle, {.product = c.product, .vendor = c.vendor});
        PackageUpgrade upgrade({ports.library,
                                clock,
                                ui,
                                bus,
                                scanners,
                                [] { return 0; },
                                {},
                                firmwareTexts(),
                                folder.path()},
                               20, &record);
        upgrade.init();
        ASSERT_TRUE(upgrade.findPackage(write(suffixed.file())));
        EXPECT_EQ(upgrade.download(), c.taken);
        if (c.taken) {
            const Bytes cradlePayload(package.cradle.begin() + 10240, package.cradle.end() - 5);
            const auto memory = dfu.memory();
            EXPECT_TRUE(
                std::equal(cradlePayload.begin(), cradlePayload.end(), memory.begin() + 10240));
            EXPECT_EQ(boxes(), std::vector<std::string>{"Download complete!!!|"});
        } else {
            EXPECT_EQ(boxes(), std::vector<std::string>{firmwareTexts().fileNotMatch +
                                                        "|Download Firmware"});
            EXPECT_EQ(dfu.downloadRequests(), 0);
            EXPECT_TRUE(dfu.erasedPages().empty());
            EXPECT_EQ(hid->partsReceived(), 0u);
        }
        hidBus.remove("/dev/hidraw0");
    }
}

TEST_F(PackageFixture, ScannerSearchAsksAfterEveryTwentyTries) {
    Silent silent;
    test::SimulatedPorts ports(clock, silent);
    auto hid = std::make_shared<sim::HidFirmwareSim>(U"Pulvane", package.scannerPayload(),
                                                     sim::HidFirmwareSim::Options{});
    hidBus.add("/dev/hidraw0", hid);
    sim::DfuDeviceSim dfu({});
    dfuBus.add("USB:1-4:0", dfu);
    PackageUpgrade upgrade(services(ports.library), 20, &record);
    upgrade.init();
    ASSERT_TRUE(upgrade.findPackage(write(package.file())));
    hidBus.remove("/dev/hidraw0");  // the cradle comes back without its HID side
    ui.queueAnswer(true);           // go on after 20 tries
    ui.queueAnswer(false);          // give up after 40
    EXPECT_FALSE(upgrade.download());
    const auto asked = questions();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1], "Cannot find device!\r\nContinue to search?");
    EXPECT_EQ(asked[2], "Cannot find device!\r\nContinue to search?");
    EXPECT_EQ(rowTexts(upgrade)[1], "Connect device..........fail");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PackageFixture, RefusedScannerSizeIsAnOpenFileFailure) {
    Silent silent;
    test::SimulatedPorts ports(clock, silent);
    auto hid = std::make_shared<sim::HidFirmwareSim>(
        U"Pulvane", package.scannerPayload(), sim::HidFirmwareSim::Options{.refuseSize = true});
    hidBus.add("/dev/hidraw0", hid);
    sim::DfuDeviceSim dfu({});
    dfuBus.add("USB:1-4:0", dfu);
    PackageUpgrade upgrade(services(ports.library), 20, &record);
    upgrade.init();
    ASSERT_TRUE(upgrade.findPackage(write(package.file())));
    EXPECT_TRUE(upgrade.download()) << "the dialog closes";
    EXPECT_EQ(boxes(), std::vector<std::string>{"Open file failure.|Download Firmware"});
    EXPECT_EQ(rowTexts(upgrade)[0], "Upgrade Cradle..........done [x]");
}

// Lumivo through DFU: a new cradle (its identity block names "Lumivo" and
// a tab) takes image 2's payload; an old scanner on a first-kind cradle gets
// the upgrade-code window, then image 3's payload over USB-HID up to 40960.
TEST_F(PackageFixture, LumivoNewCradleThroughDfuThenOldScanner) {
    Silent silent;
    test::SimulatedPorts ports(clock, silent);
    LumivoPackage lumivo;
    sim::HidFirmwareSim::Options hidOptions;
    hidOptions.version = "S-01.07";  // the cradle's "!VC" text: a first-kind cradle
    hidOptions.fp2 = "S-01.07/Lumivo";
    auto hid = std::make_shared<sim::HidFirmwareSim>(U"Lumivo", lumivo.payload(3), hidOptions);
    hidBus.add("/dev/hidraw0", hid);
    sim::DfuDeviceSim dfu({});
    dfu.setUploadBlock(0, test::identityBlock("LC-1.01", "Lumivo\t"));
    dfuBus.add("USB:1-4:0", dfu);
    PackageUpgrade upgrade(services(ports.library), 17, &record);
    upgrade.init();
    EXPECT_EQ(upgrade.cradleVersion(), "S-01.07");
    ASSERT_TRUE(upgrade.dfuFlag());
    ASSERT_TRUE(upgrade.findPackage(write(lumivo.file(), "LU.pkg")));
    EXPECT_EQ(upgrade.downloadVersion(), "LC-1.02\r\nLS-2.00");
    ASSERT_TRUE(upgrade.download()) << testing::PrintToString(boxes());
    const auto memory = dfu.memory();
    const auto payload = lumivo.payload(2);
    ASSERT_GE(memory.size(), 18432 + payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), memory.begin() + 18432));
    EXPECT_TRUE(dfu.left());
    EXPECT_EQ(upgradeCodeShown, 1);
    EXPECT_TRUE(hid->sizeMatched());
    EXPECT_EQ(hid->partsMatched(), hid->partsReceived());
    EXPECT_EQ(rowTexts(upgrade), kAllDone);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Download complete!!!|"});
}

// The cradle on RS-232: its blocks, then ">!VR\r" answered with the
// scanner's version once it stands in the cradle, then the scanner's
// requests through the cradle.
class CradleAndScanner final : public sim::Device {
public:
    CradleAndScanner(const PulvanePackage& p, int silentQueries)
        : cradle_(6, Bytes(p.cradle.begin() + 16384, p.cradle.end() - 5), {}),
          scanner_(3, p.scannerPayload(), {}),
          silentQueries_(silentQueries) {}
    void receive(std::string_view bytes, sim::Line& line) override {
        if (bytes == ">!VR\r") {
            ++queries;
            if (queries > silentQueries_)
                line.send("PS-2.00/Pulvane S-01\r", 20ms);
            inScanner_ = queries > silentQueries_;
            return;
        }
        (inScanner_ ? scanner_ : cradle_).receive(bytes, line);
    }
    sim::WholeSetSim cradle_;
    sim::WholeSetSim scanner_;
    int queries = 0;

private:
    int silentQueries_;
    bool inScanner_ = false;
};

TEST_F(PackageFixture, SerialRoadUpgradesCradleThenScanner) {
    CradleAndScanner device(package, 12);
    test::SimulatedPorts ports(clock, device);
    PackageUpgrade upgrade(services(ports.library), 20, &record);
    ASSERT_TRUE(upgrade.findPackage(write(package.file())));
    ui.queueAnswer(true);  // the scanner stands in the cradle
    ui.queueAnswer(true);  // go on searching after 10 tries
    ASSERT_TRUE(upgrade.download());
    EXPECT_TRUE(device.cradle_.cradleComplete());
    EXPECT_TRUE(device.scanner_.headerMatched());
    EXPECT_GT(device.scanner_.answersMatched(), 0u);
    EXPECT_EQ(device.scanner_.answersMatched(), device.scanner_.answersReceived());
    EXPECT_EQ(device.queries, 13);
    EXPECT_EQ(questions(),
              (std::vector<std::string>{
                  "Waiting connection!\r\nIf reader connect to cradle, press \"Yes\" to continue!",
                  "Cannot find scanner!\r\nCheck the scanner connect to cradle\r\nContinue to "
                  "search?"}));
    EXPECT_EQ(rowTexts(upgrade), kAllDone);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Download complete!!!|"});
    EXPECT_FALSE(ports.library.isOpen());
}

TEST_F(PackageFixture, SerialRoadFailuresSayDeviceNotReady) {
    // A cradle that never answers its opening; then a user who says the
    // scanner is not there.
    for (const bool answerCradle : {false, true}) {
        ui.clear();
        Silent silent;
        CradleAndScanner device(package, 100);
        test::SimulatedPorts ports(clock, answerCradle ? static_cast<sim::Device&>(device)
                                                       : static_cast<sim::Device&>(silent));
        PackageUpgrade upgrade(services(ports.library), 20, &record);
        ASSERT_TRUE(upgrade.findPackage(write(package.file())));
        ui.queueAnswer(false);
        EXPECT_TRUE(upgrade.download()) << "the serial road closes the dialog";
        EXPECT_EQ(boxes(), std::vector<std::string>{"Device not ready.|"});
        EXPECT_FALSE(ports.library.isOpen());
    }
}

// A port that does not take the record's line: both serial roads name the
// port and the line, and nothing is sent.
TEST_F(PackageFixture, SerialRoadsNameALineThePortRefuses) {
    LumivoPackage lumivo;
    record.parityIndex = 1;  // even: a pseudo-terminal has no parity
    const std::string refusal =
        "The port COM1 cannot be set to 115200 bit/s, 8 data bits, even parity, 1 stop bit: the "
        "device does not take even parity.";
    for (const int model : {20, 17}) {
        SCOPED_TRACE(model);
        ui.clear();
        Silent silent;
        test::SimulatedPorts ports(clock, silent, platform::SerialAccess::ReadWrite,
                                   sim::eightBitsWithoutParityOnly);
        PackageUpgrade upgrade(services(ports.library), model, &record);
        ASSERT_TRUE(upgrade.findPackage(model == 20 ? write(package.file())
                                                    : write(lumivo.file(), "LU.pkg")));
        EXPECT_TRUE(upgrade.download());
        EXPECT_EQ(boxes(),
                  std::vector<std::string>{refusal + (model == 20 ? "|" : "|Download Firmware")});
        EXPECT_FALSE(ports.library.isOpen());
    }
}

// Lumivo on RS-232: the cradle's image by its kind (or none when the
// package holds its version), the scanner's by its kind, each request
// answered from the image; an old scanner gets the upgrade-code window.
TEST_F(PackageFixture, LumivoSerialRoad) {
    LumivoPackage lumivo;
    struct Row {
        const char* name;
        sim::LumivoSerialSim::Options options;
        int cradleImage;  // 0: the cradle is current
        int scannerImage;
        int codeWindows;
    };
    const Row rows[] = {
        {"old cradle, old scanner",
         {.scanner = "S:S-01.03/Lumivo", .silentScannerQueries = 3},
         1,
         3,
         1},
        {"new cradle, new scanner",
         {.cradle = "C:C-01.01/Lumivo\t",
          .scanner = "S:S-02.00/Lumivo\t",
          .newCradle = true,
          .newScanner = true},
         2,
         4,
         0},
        {"current cradle", {.cradle = "C:C-1.02/Lumivo"}, 0, 3, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ui.clear();
        upgradeCodeShown = 0;
        sim::LumivoSerialSim device(r.cradleImage ? lumivo.payload(r.cradleImage) : Bytes(1, 0),
                                    lumivo.payload(r.scannerImage), r.options);
        test::SimulatedPorts ports(clock, device);
        PackageUpgrade upgrade(services(ports.library), 17, &record);
        ASSERT_TRUE(upgrade.findPackage(write(lumivo.file(), "LU.pkg")));
        ASSERT_TRUE(upgrade.download());
        EXPECT_EQ(device.cradleComplete(), r.cradleImage != 0);
        EXPECT_EQ(device.cradleHeaderMatched(), r.cradleImage != 0);
        EXPECT_TRUE(device.allServed());
        EXPECT_EQ(device.answersMatched(), device.answersReceived());
        EXPECT_EQ(device.answersReceived(), (lumivo.payload(r.scannerImage).size() + 1023) / 1024);
        EXPECT_EQ(upgradeCodeShown, r.codeWindows);
        EXPECT_EQ(rowTexts(upgrade), kAllDone);
        EXPECT_EQ(boxes(), std::vector<std::string>{"Download complete!!!|"});
        EXPECT_FALSE(ports.library.isOpen());
    }
}

TEST_F(PackageFixture, LumivoSerialFailures) {
    LumivoPackage lumivo;
    const std::vector<sim::LumivoSerialSim::Options> rows = {
        {.requests = {{41000 - 10, 20}}},  // past the image's end
        {.requests = {{0, 0x1FFF}}},       // longer than an answer holds
    };
    for (const auto& options : rows) {
        ui.clear();
        sim::LumivoSerialSim device(lumivo.payload(1), lumivo.payload(3), options);
        test::SimulatedPorts ports(clock, device);
        PackageUpgrade upgrade(services(ports.library), 17, &record);
        ASSERT_TRUE(upgrade.findPackage(write(lumivo.file(), "LU.pkg")));
        EXPECT_TRUE(upgrade.download());
        EXPECT_EQ(device.answersReceived(), 0u);
        EXPECT_EQ(boxes(), std::vector<std::string>{"Device not ready.|Download Firmware"});
        EXPECT_FALSE(ports.library.isOpen());
    }
    // Nothing answers at all.
    ui.clear();
    Silent silent;
    test::SimulatedPorts ports(clock, silent);
    PackageUpgrade upgrade(services(ports.library), 17, &record);
    ASSERT_TRUE(upgrade.findPackage(write(lumivo.file(), "LU.pkg")));
    EXPECT_TRUE(upgrade.download());
    EXPECT_EQ(boxes(), std::vector<std::string>{"Device not ready.|Download Firmware"});
}

}  // namespace
}  // namespace brindle::firmware

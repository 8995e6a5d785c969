// The USB DFU road against simulated DFU devices on virtual time.

#include <gtest/gtest.h>

#include "app/interaction.h"
#include "firmware/dfu_road.h"
#include "firmware_test_support.h"
#include "platform/clock.h"
#include "sim/dfu_device.h"

namespace brindle::firmware {
namespace {

using Tick = DfuDownload::Tick;

// DfuSe memory layout of one region at kBase made of 64 sectors of 1 KiB, so the simulated device
// holds 64 KiB (0x10000 bytes); later offsets such as 0x8000 and 0x10000 - 10 are measured against
// this size.
constexpr const char* kLayout = "@Internal Flash  /0x08000000/64*001Kg";
constexpr std::uint32_t kBase = 0x08000000;

// Each test gets a fresh fixture, so the virtual clock, the default bus and the recorded message
// boxes start empty. Tests that build their own bus still share this ui, which is why they check
// messages().back() or count boxes before and after.
struct DfuRoadFixture : testing::Test {
    platform::VirtualClock clock;
    sim::DfuBusSim bus;
    RecordingInteraction ui;
    FirmwareTexts texts = firmwareTexts();

    // Runs the road's timer until it ends; the progress values it showed.
    std::vector<int> runToEnd(DfuDownload& road, Tick& last) {
        // At most 20 ticks are run, so a road that never leaves Running ends the loop instead of
        // hanging the test; `last` then still reads Running.
        std::vector<int> shown;
        for (int i = 0; i < 20; ++i) {
            // The pending operation is awaited before each tick, so the tick sees the step's
            // result, and the outcome does not depend on real thread timing.
            road.operation().wait();
            // -1 means the tick showed no progress; only values the tick set to zero or more are
            // recorded.
            int progress = -1;
            last = road.onTimer(progress);
            if (progress >= 0)
                shown.push_back(progress);
            // Complete, Failed and Idle all end the run, and the caller reads which one it was
            // from `last`.
            if (last != Tick::Running)
                break;
        }
        return shown;
    }
};

TEST_F(DfuRoadFixture, FindsTheLastDeviceAndReadsItsMapping) {
    sim::DfuDeviceSim first({.layout = kLayout});
    sim::DfuDeviceSim plain({.dfuse = false});
    bus.add("USB:1-1:0", first);
    // The plain device is added last and is the one chosen, even though the DfuSe device comes
    // first on the bus.
    bus.add("USB:1-2:0", plain);
    DfuDownload road(bus, clock, ui, texts);
    ASSERT_TRUE(road.findDevicePath());
    EXPECT_EQ(road.devicePath(), "USB:1-2:0");
    road.readMapping();
    EXPECT_FALSE(road.mapping());  // bcdDFUVersion 0x0110: no mapping

    // The DfuSe device alone on its own bus gives a mapping whose first segment starts at the
    // layout's base address.
    sim::DfuBusSim one;
    one.add("USB:1-1:0", first);
    DfuDownload dfuse(one, clock, ui, texts);
    ASSERT_TRUE(dfuse.findDevicePath());
    dfuse.readMapping();
    ASSERT_TRUE(dfuse.mapping());
    EXPECT_EQ(dfuse.mapping()->segments.front().start, kBase);

    sim::DfuBusSim none;
    DfuDownload nothing(none, clock, ui, texts);
    // An empty bus gives no device path, and findDevicePath reports this as false.
    EXPECT_FALSE(nothing.findDevicePath());
}

TEST_F(DfuRoadFixture, IdentityBlocks) {
    // startInError puts the device in an error state first, yet identity blocks can still be read.
    sim::DfuDeviceSim dev({.layout = kLayout, .startInError = true});
    dev.setUploadBlock(0, test::identityBlock("QS-02.00", "Halvern"));
    dev.setUploadBlock(177, test::identityBlock("KS-01.00", "Kasprel"));
    bus.add("USB:1-1:0", dev);
    DfuDownload road(bus, clock, ui, texts);
    ASSERT_TRUE(road.findDevicePath());
    // The same block 0 answers model 24 but not model 20, so the result depends on the model
    // passed in as well as on what the block holds.
    EXPECT_EQ(road.identityVersion(24, false), "QS-02.00");  // a Quesny named Halvern
    EXPECT_EQ(road.identityVersion(20, false), std::nullopt);
    // Kasprel: block 2 does not exist here; 177 answers.
    EXPECT_EQ(road.identityVersion(18, true), "KS-01.00");
    // Model 16 with the flag off finds no identity, though both blocks exist on the device.
    EXPECT_EQ(road.identityVersion(16, false), std::nullopt);
}

TEST_F(DfuRoadFixture, BinFileThroughEraseUpgradeReturn) {
    // 2048-byte transfers and a 10 ms poll time; progress is still expected as exactly three
    // values, one per phase end.
    sim::DfuDeviceSim dev({.transferSize = 2048, .layout = kLayout, .pollMs = 10});
    bus.add("USB:1-1:0", dev);
    DfuDownload road(bus, clock, ui, texts);
    ASSERT_TRUE(road.findDevicePath());
    road.readMapping();
    const auto file = test::craftFirmwareFile(kKindDfu, 20, 30000, "PV-01.07", "Pulvane");
    ASSERT_TRUE(road.launchFromFile(file, 20, kKindDfu, ""));
    Tick last{};
    const auto shown = runToEnd(road, last);
    EXPECT_EQ(last, Tick::Complete);
    // Erase ends at 50, the upgrade at 100, then the return.
    EXPECT_EQ(shown, (std::vector<int>{50, 100, 100}));
    const auto memory = dev.memory();
    // value() throws if model 20 has no payload place for this size, which would fail the test
    // here.
    const auto payload = payloadPlace(20, kKindDfu, file.size(), "").value();
    EXPECT_EQ(payload.start, 10240u);
    // Only the payload range is compared: the 10240-byte head before it is not written, so byte
    // 10239 keeps the erased value 0xFF.
    EXPECT_TRUE(std::equal(file.begin() + 10240, file.begin() + 10240 + payload.size,
                           memory.begin() + 10240));
    EXPECT_EQ(memory[10239], 0xFF);
    EXPECT_EQ(memory[10240 + payload.size], 0xFF);  // the tail is not sent
    const auto pages = dev.erasedPages();
    // The payload is at most 30000 - 10240 = 19760 bytes from 10240 on, so 20 erased 1-KiB pages
    // mean more than 19 KiB of it is sent, and erasing starts at the page holding offset 10240.
    ASSERT_EQ(pages.size(), 20u);
    EXPECT_EQ(pages.front(), kBase + 10 * 1024);
    // left() shows the return step ran and the device left DFU mode; the one message box is the
    // completion text.
    EXPECT_TRUE(dev.left());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Download complete!!!");
}

TEST_F(DfuRoadFixture, DfuSeFileGoesToItsAddresses) {
    sim::DfuDeviceSim dev({.layout = kLayout});
    bus.add("USB:1-1:0", dev);
    const auto data = test::patternBytes(3000);
    platform::usb::DfuTarget target;
    target.name = "LV-03.00";
    // A single element at offset 0x8000, halfway into the 64 KiB layout, with 3000 bytes of
    // pattern data.
    target.elements = {{kBase + 0x8000, data}};
    const auto file = platform::usb::writeDfuSeFile({target});
    const auto image = dfuImageFromFile(file, {.model = 17}).image;
    ASSERT_TRUE(image);
    // The image's version is taken from the DfuSe target name.
    EXPECT_EQ(image->version, "LV-03.00");

    DfuDownload road(bus, clock, ui, texts);
    ASSERT_TRUE(road.findDevicePath());
    road.readMapping();
    ASSERT_TRUE(road.launchFromFile(file, 17, kKindDfu, ""));
    Tick last{};
    runToEnd(road, last);
    EXPECT_EQ(last, Tick::Complete);
    const auto memory = dev.memory();
    // The element lands at its own address rather than at a model-dependent payload offset.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.begin() + 0x8000));
}

TEST_F(DfuRoadFixture, PlainDeviceTakesBlocksAndManifests) {
    // Without DfuSe there is no mapping, so blocks are sent in order from the start of memory in
    // 512-byte transfers, and the run ends with a manifest phase.
    sim::DfuDeviceSim dev({.dfuse = false, .transferSize = 512});
    bus.add("USB:1-1:0", dev);
    DfuDownload road(bus, clock, ui, texts);
    ASSERT_TRUE(road.findDevicePath());
    road.readMapping();
    const auto file = test::craftFirmwareFile(kKindDfu, 17, 5000, "LV-03.00", "Lumivo");
    ASSERT_TRUE(road.launchFromFile(file, 17, kKindDfu, ""));
    Tick last{};
    runToEnd(road, last);
    EXPECT_EQ(last, Tick::Complete);
    EXPECT_TRUE(dev.manifested());
    const auto memory = dev.memory();
    // Memory holds the whole file except its last 5 bytes, and nothing else was written.
    EXPECT_EQ(memory, std::vector<std::uint8_t>(file.begin(), file.end() - 5));
}

TEST_F(DfuRoadFixture, FailuresShowTheirBoxAndLeaveTheRoadUsable) {
    const std::string mismatch = texts.fileNotMatch;
    {
        // A file too short for its model: nothing reaches the device.
        sim::DfuDeviceSim dev({.layout = kLayout});
        sim::DfuBusSim b;
        b.add("USB:1-1:0", dev);
        DfuDownload road(b, clock, ui, texts);
        road.findDevicePath();
        road.readMapping();
        // 10245 bytes leave only 5 past model 20's 10240-byte head, so the file is refused before
        // any download request.
        EXPECT_FALSE(road.launchFromFile(test::patternBytes(10245), 20, kKindDfu, ""));
        EXPECT_EQ(dev.downloadRequests(), 0);
        EXPECT_EQ(ui.messages().back().text, mismatch);
        EXPECT_EQ(ui.messages().back().caption, "Download Firmware");
        EXPECT_FALSE(road.running());
    }
    {
        // A block stalls in the upgrade phase.
        sim::DfuDeviceSim dev({.layout = kLayout, .stallAtDownload = 25});
        sim::DfuBusSim b;
        b.add("USB:1-1:0", dev);
        DfuDownload road(b, clock, ui, texts);
        road.findDevicePath();
        road.readMapping();
        const auto file = test::craftFirmwareFile(kKindDfu, 20, 30000, "PV", "Pulvane");
        ASSERT_TRUE(road.launchFromFile(file, 20, kKindDfu, ""));
        Tick last{};
        runToEnd(road, last);
        EXPECT_EQ(last, Tick::Failed);
        EXPECT_EQ(ui.messages().back().text, mismatch);
        EXPECT_FALSE(dev.left());
        // The dialog can try again: the device comes back to idle.
        ASSERT_TRUE(road.launchFromFile(file, 20, kKindDfu, ""));
        runToEnd(road, last);
        EXPECT_EQ(last, Tick::Complete);
    }
    {
        // A DfuSe image that lies outside the device's memory: the file is
        // refused, and the same image launched as it is (as the package
        // dialog launches its images) fails before a page is erased.
        sim::DfuDeviceSim dev({.layout = kLayout});
        sim::DfuBusSim b;
        b.add("USB:1-1:0", dev);
        const auto data = test::patternBytes(20);
        platform::usb::DfuTarget target;
        // 20 bytes starting 10 bytes before the 64 KiB end, so 10 bytes fall outside the layout.
        target.elements = {{kBase + 0x10000 - 10, data}};
        const auto file = platform::usb::writeDfuSeFile({target});
        DfuDownload road(b, clock, ui, texts);
        road.findDevicePath();
        road.readMapping();
        const auto boxes = ui.messages().size();
        // Kind 7 with model 20 is refused through the file path with exactly one new box.
        EXPECT_FALSE(road.launchFromFile(file, 20, 7, ""));
        ASSERT_EQ(ui.messages().size(), boxes + 1);
        EXPECT_EQ(ui.messages().back().text, texts.fileNotMatch);
        // Parsing alone does not check the device's memory, so the image is built and launchImage
        // accepts it; the range check happens during the run, before any erase.
        auto image = dfuImageFromFile(file, {.model = 20, .kind = 7}).image;
        ASSERT_TRUE(image);
        ASSERT_TRUE(road.launchImage(std::move(*image)));
        Tick last{};
        runToEnd(road, last);
        EXPECT_EQ(last, Tick::Failed);
        EXPECT_EQ(dev.erasedPages().size(), 0u);
    }
}

TEST_F(DfuRoadFixture, DamagedDfuFilesAreRefusedAndNothingIsWritten) {
    // Model 20 takes its payload after a 10240-byte head.
    const auto bin = test::craftFirmwareFile(kKindDfu, 20, 30000, "PV-01.07", "Pulvane");
    auto suffixed = bin;
    platform::usb::appendDfuSuffix(suffixed);
    platform::usb::DfuTarget target;
    target.name = "PV-01.07";
    const auto data = test::patternBytes(3000);
    target.elements = {{kBase + 0x8000, data}};
    const auto dfuse = platform::usb::writeDfuSeFile({target});

    // A suffix that holds is taken off: the same image as the bare file.
    const auto bare = dfuImageFromFile(bin, {.model = 20}).image;
    const auto fromSuffixed = dfuImageFromFile(suffixed, {.model = 20}).image;
    ASSERT_TRUE(bare && fromSuffixed);
    ASSERT_EQ(fromSuffixed->segments.size(), 1u);
    EXPECT_EQ(fromSuffixed->segments[0].data, bare->segments[0].data);
    EXPECT_EQ(fromSuffixed->version, "PV-01.07");

    // Takes the file by value, so each case damages its own copy and the shared originals stay
    // intact.
    const auto changed = [](std::vector<std::uint8_t> f, std::size_t at, std::uint8_t value) {
        f[at] = value;
        return f;
    };
    // Drops the 16-byte DFU suffix and appends a fresh one, so the CRC matches again and only the
    // inner damage is left to detect.
    const auto resealed = [](std::vector<std::uint8_t> f) {
        f.resize(f.size() - 16);
        platform::usb::appendDfuSuffix(f);
        return f;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
    };
    // Offsets follow the DFU suffix and DfuSe layouts: size - 5 is the suffix's length byte, 6 is
    // the image size field, 11 is the start of the target signature, and 400 falls inside the
    // element data.
    const Case cases[] = {
        {"a payload byte changed", changed(suffixed, 20000, suffixed[20000] ^ 1)},
        {"the CRC changed", changed(suffixed, suffixed.size() - 1, suffixed.back() ^ 0x80)},
        {"a suffix length below 16", changed(suffixed, suffixed.size() - 5, 8)},
        {"a DfuSe element byte changed", changed(dfuse, 400, dfuse[400] ^ 1)},
        {"a DfuSe target tag damaged, resealed", resealed(changed(dfuse, 11, 'X'))},
        {"a DfuSe image size wrong, resealed", resealed(changed(dfuse, 6, 0))},
        {"a DfuSe file without targets", platform::usb::writeDfuSeFile({})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(dfuImageFromFile(c.file, {.model = 20}).image) << c.what;

        // A fresh device and bus per case, so download and erase counts start at zero for each
        // damaged file.
        sim::DfuDeviceSim dev({.layout = kLayout});
        sim::DfuBusSim b;
        b.add("USB:1-1:0", dev);
        DfuDownload road(b, clock, ui, texts);
        road.findDevicePath();
        road.readMapping();
        const auto boxes = ui.messages().size();
        EXPECT_FALSE(road.launchFromFile(c.file, 20, kKindDfu, "")) << c.what;
        ASSERT_EQ(ui.messages().size(), boxes + 1) << c.what;
        EXPECT_EQ(ui.messages().back().text, texts.fileNotMatch) << c.what;
        EXPECT_EQ(dev.downloadRequests(), 0) << c.what;
        EXPECT_TRUE(dev.erasedPages().empty()) << c.what;
        EXPECT_FALSE(road.running()) << c.what;
    }
}

// Model 14's files against a Nimbrel in DFU mode (ids 1234:DF00): the
// maker's file passes its model's tests before any of it is taken, and a
// DFU suffix must name the device or any device. A refused file gets its
// box and nothing reaches the device; an accepted one is written.
TEST_F(DfuRoadFixture, FilesAreCheckedAgainstTheModelAndTheDevice) {
    using Fault = DfuFileFault;
    using platform::usb::DfuSuffix;
    // 128 one-KiB sectors give 131072 bytes, enough for the 114000-byte model file but not for 140
    // * 1024 = 143360.
    constexpr const char* kLargeLayout = "@Internal Flash  /0x08000000/128*001Kg";
    constexpr std::size_t kLength = 114000;  // model 14 keeps its texts at 113664
    const auto nimbrel =
        test::craftFirmwareFile(kKindAllScanner, 14, kLength, "NB-01.05", "Nimbrel");
    const auto suffixed = [](std::vector<std::uint8_t> f, std::uint16_t vendor,
                             std::uint16_t product) {
        platform::usb::appendDfuSuffix(f, {.product = product, .vendor = vendor});
        return f;
    };
    // dfu-prefix -s 0x8000: 8 bytes before the image.
    const auto prefixed = [](const std::vector<std::uint8_t>& f) {
        // After the four fixed bytes, the file length is appended in little-endian order, lowest
        // byte first.
        std::vector<std::uint8_t> out = {0x01, 0x00, 0x20, 0x00};
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(f.size() >> (8 * i)));
        out.insert(out.end(), f.begin(), f.end());
        return out;
    };
    auto zentroText = nimbrel;
    // 113672 is 8 bytes into model 14's text area at 113664, so the model name there no longer
    // matches.
    test::putText(zentroText, 113672, "Zentro");
    auto lastM = nimbrel;
    // Changing only the final byte is enough to make the file fail its model's tests.
    lastM.back() = 'M';
    platform::usb::DfuTarget target;
    target.name = "NB-01.05";
    const auto element = test::patternBytes(3000);
    target.elements = {{kBase + 0x400, element}};
    // Its last 1000 bytes lie past the device's 128 KiB.
    platform::usb::DfuTarget beyond = target;
    beyond.elements = {{kBase + 128 * 1024 - 2000, element}};

    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        Fault fault;
    };
    const Case cases[] = {
        {"the model's file", nimbrel, Fault::None},
        {"its model text says Zentro", zentroText, Fault::WrongModel},
        {"a 20000-byte Voskar file",
         test::craftFirmwareFile(kKindAllScanner, 15, 20000, "VK-02.00", "Voskar "),
         Fault::WrongModel},
        {"too short for its texts",
         test::craftFirmwareFile(kKindAllScanner, 14, 113670, "NB-01.05", "Nimbrel"),
         Fault::WrongModel},
        {"a program file's last byte", lastM, Fault::WrongModel},
        {"a suffix naming the device", suffixed(nimbrel, 0x1234, 0xDF00), Fault::None},
        {"a suffix naming any device", suffixed(nimbrel, 0xFFFF, 0xFFFF), Fault::None},
        {"a prefix and a suffix naming the device", suffixed(prefixed(nimbrel), 0x1234, 0xDF00),
         Fault::None},
        {"a suffix naming another product", suffixed(nimbrel, 0x1234, 0xDF01), Fault::OtherDevice},
        {"a suffix naming another vendor", suffixed(nimbrel, 0x4321, 0xFFFF), Fault::OtherDevice},
        {"another model's file with the device's suffix",
         suffixed(test::craftFirmwareFile(kKindAllScanner, 15, 20000, "VK-02.00", "Voskar "),
                  0x1234, 0xDF00),
         Fault::WrongModel},
        {"a DfuSe file for the device",
         platform::usb::writeDfuSeFile({target}, {.product = 0xDF00, .vendor = 0x1234}),
         Fault::None},
        {"a DfuSe file for another device",
         platform::usb::writeDfuSeFile({target}, {.product = 0x0001, .vendor = 0x1234}),
         Fault::OtherDevice},
        {"a DfuSe file beyond the device's memory", platform::usb::writeDfuSeFile({beyond}),
         Fault::OutsideMemory},
        {"the model's file too long for the device's memory",
         test::craftFirmwareFile(kKindAllScanner, 14, 140 * 1024, "NB-01.05", "Nimbrel"),
         Fault::OutsideMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::DfuDeviceSim dev({.layout = kLargeLayout});
        sim::DfuBusSim b;
        b.add("USB:1-1:0", dev);
        DfuDownload road(b, clock, ui, texts);
        ASSERT_TRUE(road.findDevicePath());
        road.readMapping();
        // readFile and launchFromFile must agree: the fault readFile reports decides whether the
        // launch goes ahead.
        EXPECT_EQ(road.readFile(c.file, 14, kKindAllScanner, "").fault, c.fault);
        const auto boxes = ui.messages().size();
        const bool launched = road.launchFromFile(c.file, 14, kKindAllScanner, "");
        EXPECT_EQ(launched, c.fault == Fault::None);
        // A refused file ends the case with one box and an untouched device, and the loop moves on
        // to the next case.
        if (!launched) {
            ASSERT_EQ(ui.messages().size(), boxes + 1);
            EXPECT_EQ(ui.messages().back().text, texts.fileNotMatch);
            EXPECT_EQ(ui.messages().back().caption, "Download Firmware");
            EXPECT_EQ(dev.downloadRequests(), 0);
            EXPECT_TRUE(dev.erasedPages().empty());
            EXPECT_FALSE(road.running());
            continue;
        }
        Tick last{};
        runToEnd(road, last);
        EXPECT_EQ(last, Tick::Complete);
        const auto memory = dev.memory();
        // DfuSe files begin with their "DfuSe" signature; every other accepted case, prefixed or
        // suffixed, must write the bare model file from memory's start, so the prefix and suffix
        // are stripped before writing.
        if (c.file.front() == 'D') {  // "DfuSe": the element at its address
            EXPECT_TRUE(std::equal(element.begin(), element.end(), memory.begin() + 0x400));
        } else {
            // Everything but the 5-byte tail, from the memory's start.
            EXPECT_TRUE(std::equal(nimbrel.begin(), nimbrel.end() - 5, memory.begin()));
            EXPECT_EQ(memory[nimbrel.size() - 5], 0xFF);
        }
    }
}

TEST_F(DfuRoadFixture, CancelStopsAndReturnsTheDevice) {
    sim::DfuDeviceSim dev({.layout = kLayout, .pollMs = 10});
    bus.add("USB:1-1:0", dev);
    DfuDownload road(bus, clock, ui, texts);
    road.findDevicePath();
    road.readMapping();
    const auto file = test::craftFirmwareFile(kKindDfu, 20, 30000, "PV", "Pulvane");
    ASSERT_TRUE(road.launchFromFile(file, 20, kKindDfu, ""));
    // Cancel comes right after launch, before any timer tick, yet it still returns the device out
    // of DFU mode.
    road.cancel();
    EXPECT_FALSE(road.running());
    EXPECT_TRUE(dev.left());
    int progress = -1;
    // After cancel the timer reports Idle rather than Failed, and shows no progress.
    EXPECT_EQ(road.onTimer(progress), Tick::Idle);
}

}  // namespace
}  // namespace brindle::firmware

// The firmware dialog's work: set-up, Ask, Find, Download and Cancel,
// against simulated devices on virtual time.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>

#include "firmware/download_session.h"
#include "firmware/firmware_package.h"
#include "firmware_test_support.h"
#include "link_test_support.h"
#include "platform/pty.h"
#include "sim/dfu_device.h"
#include "sim/firmware_devices.h"
#include "sim/hid_firmware_device.h"

namespace brindle::firmware {
namespace {

using namespace std::chrono_literals;

// Answers text queries (">!...\r") from a table and hands every other byte
// to the device behind it.
using Answers = std::map<std::string, std::string>;

class QueryFront final : public sim::Device {
public:
    QueryFront(std::map<std::string, std::string> answers, sim::Device* behind = nullptr)
        : answers_(std::move(answers)), behind_(behind) {}
    void receive(std::string_view bytes, sim::Line& line) override {
        if (bytes.substr(0, 2) == ">!" || bytes.substr(0, 2) == ">#") {
            const std::string command(bytes.substr(0, bytes.find('\r') + 1));
            queries.push_back(command);
            queryRates.push_back(line.hostSettings().baudRate);
            if (auto it = answers_.find(command); it != answers_.end())
                line.send(it->second, 100ms);
            return;
        }
        if (behind_)
            behind_->receive(bytes, line);
        else if (auto it = answers_.find(std::string(bytes)); it != answers_.end())
            line.send(it->second, 10ms);
    }
    std::vector<std::string> queries;
    std::vector<std::uint32_t> queryRates;  // the host's speed at each query

private:
    std::map<std::string, std::string> answers_;
    sim::Device* behind_;
};

struct SessionFixture : testing::Test {
    platform::VirtualClock clock;
    RecordingInteraction ui;
    sim::DfuBusSim dfuBus;
    platform::hid::FakeBus hidBus;
    HidScanners scanners{hidBus};
    PrivateFolder folder;
    SerialPortSettings record{0, 7, 1, 0, 0, 0};  // COM1 at 9600

    DownloadServices services(SerialPortLibrary& port) {
        return {port, clock, ui, dfuBus, scanners, folder.path(), [] { return 0; }};
    }
    std::filesystem::path write(const std::vector<std::uint8_t>& bytes,
                                const char* name = "fw.bin") {
        const auto p = folder.path() / name;
        test::writeBytes(p, bytes);
        return p;
    }
    std::vector<std::string> messageTexts() const { return test::boxes(ui); }
};

TEST_F(SessionFixture, SetUpMovesTheRecordTo115200OnlyForAScannerSentToItsLoader) {
    for (const bool nimbrel : {true, false}) {
        QueryFront device(Answers{{">!VR\r", nimbrel ? "12345678Nimbrel v1\r" : "something\r"},
                                  {std::string("\x3E\x1B\x1B\x40\x0D"), "USBI\r"}});
        test::SimulatedPorts ports(clock, device);
        record = {0, 7, 1, 0, 0, 0};
        FirmwareDownload session(services(ports.library), kKindAllScanner, 14, &record);
        ASSERT_TRUE(session.init());
        EXPECT_EQ(session.dfuFlag(), nimbrel);
        // Only a scanner sent to its boot loader runs at 115200.
        EXPECT_EQ(record.baudCode, nimbrel ? 13 : 7);
        EXPECT_FALSE(ports.library.isOpen());
    }
}

// Download Firmware opened and cancelled: a scanner that failed the model
// test was never sent to its boot loader and the record stays on the
// user's line; one that passed runs its loader at 115200 until Cancel's
// ">!EXIT" (sent there) lets it go, and the record returns to the user's
// line. After a download began the record stays where the road left it.
TEST_F(SessionFixture, OpenedAndCancelledLeavesTheUserOnTheLineTheScannerRuns) {
    struct Case {
        const char* name;
        const char* versionReply;
        const char* loaderReply;
        bool downloadFirst;
        std::int32_t baudCodeAfterSetUp;
        std::int32_t baudCodeAfterCancel;
    };
    const Case cases[] = {
        {"test fails", "0123456789Zentro v1\r", "OK\r", false, 6, 6},
        {"no answer", "", "OK\r", false, 6, 6},
        {"test passes", "0123456789Lumivo v1\r", "OK\r", false, 13, 6},
        {"test passes, USB loader", "0123456789Lumivo v1\r", "USBI\r", false, 13, 6},
        {"test passes, a download began", "0123456789Lumivo v1\r", "OK\r", true, 13, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answers answers{{std::string("\x3E\x1B\x1B\x40\x0D"), c.loaderReply}};
        if (*c.versionReply != '\0')
            answers[">!VR\r"] = c.versionReply;
        QueryFront device(answers);
        test::SimulatedPorts ports(clock, device);
        const SerialPortSettings user{0, 6, 0, 1, 1, 1};  // 4800 7E2 RTS/CTS
        record = user;
        FirmwareDownload session(services(ports.library), kKindAllScanner, 17, &record);
        ASSERT_TRUE(session.init());
        EXPECT_EQ(record.baudCode, c.baudCodeAfterSetUp);
        if (c.baudCodeAfterSetUp == 13) {
            EXPECT_EQ(record, (SerialPortSettings{0, 13, 1, 0, 0, 1}));
        }
        if (c.downloadFirst) {
            EXPECT_FALSE(session.download());  // no file chosen
        }
        session.cancel();
        EXPECT_EQ(record.baudCode, c.baudCodeAfterCancel);
        if (c.baudCodeAfterCancel == 6) {
            EXPECT_EQ(record, user);
        }
        if (std::string_view(c.loaderReply) == "USBI\r")
            continue;  // the USB loader is let go over USB
        // ">!EXIT" went out on the line the scanner was on.
        ASSERT_FALSE(device.queries.empty());
        EXPECT_EQ(device.queries.back(), ">!EXIT\r");
        EXPECT_EQ(device.queryRates.back(), c.baudCodeAfterSetUp == 13 ? 115200u : 4800u);
    }
}

TEST_F(SessionFixture, AskReadsTwiceBeforeDeviceNotReady) {
    QueryFront device(std::map<std::string, std::string>{});
    test::SimulatedPorts ports(clock, device);
    FirmwareDownload session(services(ports.library), kKindAllScanner, 0, &record);
    EXPECT_TRUE(session.askVersion());
    EXPECT_EQ(clock.elapsed(), 3000ms);
    EXPECT_EQ(device.queries, std::vector<std::string>{">!VR\r"});
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Device not ready.|"});
    EXPECT_FALSE(ports.library.isOpen());
}

// Ask on the USB-HID and DFU roads says "Device not ready." when no
// device of the model answers, as the serial road does; a device that
// answers gives its version without a box.
TEST_F(SessionFixture, AskOnTheHidAndDfuRoadsSaysWhenNoDeviceAnswers) {
    enum class Device { None, HidScanner, SilentHidScanner, DfuOfTheModel, DfuOfAnother };
    struct Case {
        const char* name;
        int model;
        int kind;
        Device device;
        std::string version;  // empty: "Device not ready."
    };
    const Case cases[] = {
        {"HID, no scanner", 20, kKindQuillonUsb, Device::None, ""},
        {"HID, scanner silent at #FP1", 20, kKindQuillonUsb, Device::SilentHidScanner, ""},
        {"HID, scanner answers", 20, kKindQuillonUsb, Device::HidScanner, "PV-01.07"},
        {"DFU, identity of another model", 24, kKindDfu, Device::DfuOfAnother, ""},
        {"DFU, identity of the model", 24, kKindDfu, Device::DfuOfTheModel, "QS-02.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::hid::FakeBus bus;
        HidScanners hid{bus};
        sim::DfuBusSim dfus;
        sim::DfuDeviceSim dfu({.layout = "@Internal Flash  /0x08000000/64*001Kg"});
        if (c.device == Device::HidScanner || c.device == Device::SilentHidScanner)
            bus.add("/dev/hidraw0", std::make_shared<sim::HidFirmwareSim>(
                                        U"Pulvane", std::vector<std::uint8_t>(100),
                                        sim::HidFirmwareSim::Options{
                                            .silentAtFp1 = c.device == Device::SilentHidScanner}));
        if (c.device == Device::DfuOfTheModel || c.device == Device::DfuOfAnother) {
            dfu.setUploadBlock(
                0, test::identityBlock("QS-02.00",
                                       c.device == Device::DfuOfTheModel ? "Halvern" : "Wimbral"));
            dfus.add("USB:1-4:0", dfu);
        }
        QueryFront serial(std::map<std::string, std::string>{});
        test::SimulatedPorts ports(clock, serial);
        ui.clear();
        DownloadServices s{ports.library, clock, ui, dfus, hid, folder.path(), [] { return 0; }};
        FirmwareDownload session(s, c.kind, c.model, &record);
        EXPECT_TRUE(session.askVersion());
        EXPECT_EQ(session.currentVersion(), c.version);
        EXPECT_EQ(messageTexts(), c.version.empty() ? std::vector<std::string>{"Device not ready.|"}
                                                    : std::vector<std::string>{});
        EXPECT_TRUE(serial.queries.empty());  // nothing went over RS-232
    }
}

TEST_F(SessionFixture, FindChecksTheFileAgainstTheDevice) {
    QueryFront device(Answers{{">!VR\r", "B2.00/Brennock\r"}});
    test::SimulatedPorts ports(clock, device);
    FirmwareDownload session(services(ports.library), kKindAllScanner, 1, &record);
    const auto good = write(test::craftFirmwareFile(3, 1, 400, "B2.10.0", "Brennock"));
    ASSERT_TRUE(session.findFile(good));
    EXPECT_TRUE(session.downloadEnabled());
    EXPECT_EQ(session.model(), 2);  // Falquin counts as Brennock
    EXPECT_EQ(session.currentVersion(), "");
    EXPECT_EQ(session.downloadVersion(), "B2.10.0");

    const auto other = write(test::craftFirmwareFile(3, 5, 400, "T1", "Trovaine"), "t.bin");
    ASSERT_TRUE(session.findFile(other));
    EXPECT_FALSE(session.downloadEnabled());
    EXPECT_EQ(ui.messages().back().text, firmwareTexts().fileNotMatch);

    ASSERT_TRUE(session.findFile(folder.path() / "missing.bin"));
    EXPECT_EQ(session.downloadVersion(), "File not found.");
    EXPECT_FALSE(session.downloadEnabled());
}

// Falquin, Brennock and Hessaly share the Brennock files, and the dialog
// works as a Brennock from its first file check on. A scanner of the family
// that names itself passes Find with that file whether Ask ran first or
// not, and again on every repeated Find. Without Ask, Find asks the
// scanner for its model: one that names another model, or one of the two
// names of models 13 and 16 (which hold "Falquin" and "Hessaly"), is
// refused however often Find runs. (Ask takes the dialog's model as the
// device's.)
TEST_F(SessionFixture, TheBrennockFamilyPassesFindOnTheFirstTry) {
    struct Case {
        int model;
        std::string reply;
        bool passes;
    };
    const Case cases[] = {
        {1, "VER1234/Falquin x\r", true},   {2, "VER1234/Brennock x\r", true},
        {3, "VER1234/Hessaly x\r", true},   {1, "VER1234/Brennock x\r", true},
        {3, "VER1234/Falquin x\r", true},   {1, "VER1234/FalquinB x\r", false},
        {3, "VER1234/HessalyB x\r", false}, {2, "VER1234/Trovaine x\r", false},
        {1, "VER1234/nobody x\r", false},
    };
    const auto file = write(test::craftFirmwareFile(kKindProgram, 2, 400, "B2.10.0", "Brennock"));
    for (const Case& c : cases) {
        for (const bool askFirst : {true, false}) {
            if (askFirst && !c.passes)
                continue;
            SCOPED_TRACE(testing::Message() << "model " << c.model << " answers " << c.reply
                                            << (askFirst ? " after Ask" : " without Ask"));
            QueryFront device(Answers{{">!VR\r", c.reply}});
            test::SimulatedPorts ports(clock, device);
            ui.clear();
            FirmwareDownload session(services(ports.library), kKindProgram, c.model, &record);
            if (askFirst) {
                ASSERT_TRUE(session.askVersion());
                EXPECT_EQ(session.currentVersion(), "VER1234");
            }
            for (int find = 0; find < 2; ++find) {
                ASSERT_TRUE(session.findFile(file));
                EXPECT_EQ(session.downloadEnabled(), c.passes) << "Find " << find + 1;
                EXPECT_EQ(session.model(), 2);
                EXPECT_EQ(session.downloadVersion(), "B2.10.0");
            }
            EXPECT_EQ(messageTexts(),
                      c.passes ? std::vector<std::string>{}
                               : std::vector<std::string>(2, firmwareTexts().fileNotMatch + "|"));
        }
    }
}

// A file that is there but cannot be used is not "not found": the version
// field says why, nothing is enabled and no box is shown. Model 10 reads its
// version on a road of its own.
TEST_F(SessionFixture, FindSaysWhyAnUnusableFileIsRefused) {
    const auto fifo = folder.path() / "fifo.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = folder.path() / "huge.bin";
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, kMaxFirmwareFileSize + 1);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {folder.path() / "missing.bin", "File not found."},
        {folder.path() / "missing" / "fw.bin", "File not found."},
        {fifo, "Not a regular file"},
        {folder.path(), "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
        {huge, "Larger than 64 MiB"},
    };
    QueryFront device(Answers{{">!VR\r", "B2.00/Brennock\r"}});
    test::SimulatedPorts ports(clock, device);
    for (const int model : {1, 10}) {
        FirmwareDownload session(services(ports.library), kKindAllScanner, model, &record);
        for (const auto& [path, text] : cases) {
            SCOPED_TRACE(path.string());
            ASSERT_TRUE(session.findFile(path));
            EXPECT_EQ(session.downloadVersion(), text);
            EXPECT_FALSE(session.downloadEnabled());
        }
    }
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(device.queries.empty());
}

TEST_F(SessionFixture, BlockRoadEndToEnd) {
    const auto file = test::craftFirmwareFile(3, 14, 113700, "NB-01.02", "Nimbrel");
    sim::BlockReceiverSim receiver(3, {file.begin(), file.end() - 5});
    QueryFront device(Answers{{">!UVR\r", "NB-01.01/Nimbrel\r"}}, &receiver);
    test::SimulatedPorts ports(clock, device);
    FirmwareDownload session(services(ports.library), kKindAllScanner, 14, &record);
    ASSERT_TRUE(session.findFile(write(file)));
    ASSERT_TRUE(session.downloadEnabled()) << testing::PrintToString(messageTexts());
    ASSERT_TRUE(session.download());
    EXPECT_TRUE(receiver.complete());
    EXPECT_FALSE(receiver.dataMismatch());
    EXPECT_EQ(session.progressPercent(), 100);
    EXPECT_EQ(ui.messages().back().text, "Download complete!!!");
}

TEST_F(SessionFixture, DfuKindWithoutDeviceEndsTheDialog) {
    QueryFront device(std::map<std::string, std::string>{});
    test::SimulatedPorts ports(clock, device);
    FirmwareDownload session(services(ports.library), kKindDfu, 17, &record);
    EXPECT_FALSE(session.init());
    EXPECT_EQ(clock.elapsed(), 5000ms);
    EXPECT_EQ(messageTexts(),
              std::vector<std::string>{"Cannot find upgrade device! Please try it again.|"});
}

TEST_F(SessionFixture, DfuRoadEndToEnd) {
    sim::DfuDeviceSim dfu({.layout = "@Internal Flash  /0x08000000/64*001Kg"});
    dfu.setUploadBlock(0, test::identityBlock("QS-02.00", "Halvern"));
    dfuBus.add("USB:1-4:0", dfu);
    QueryFront device(std::map<std::string, std::string>{});
    test::SimulatedPorts ports(clock, device);
    FirmwareDownload session(services(ports.library), kKindDfu, 24, &record);
    ASSERT_TRUE(session.init());
    EXPECT_TRUE(session.dfuFlag());
    EXPECT_EQ(session.currentVersion(), "QS-02.00");
    const auto file = test::craftFirmwareFile(kKindDfu, 24, 30000, "QS-02.01", "Halvern");
    ASSERT_TRUE(session.findFile(write(file)));
    ASSERT_TRUE(session.downloadEnabled()) << testing::PrintToString(messageTexts());
    EXPECT_EQ(session.downloadVersion(), "QS-02.01");
    ASSERT_TRUE(session.download());
    EXPECT_TRUE(dfu.left());
    EXPECT_EQ(session.progressPercent(), 100);
    EXPECT_TRUE(device.queries.empty());  // nothing went over RS-232
}

TEST_F(SessionFixture, FindRefusesADfuFileWhoseSuffixDoesNotHold) {
    sim::DfuDeviceSim dfu({.layout = "@Internal Flash  /0x08000000/64*001Kg"});
    dfu.setUploadBlock(0, test::identityBlock("QS-02.00", "Halvern"));
    dfuBus.add("USB:1-4:0", dfu);
    QueryFront device(std::map<std::string, std::string>{});
    test::SimulatedPorts ports(clock, device);
    FirmwareDownload session(services(ports.library), kKindDfu, 24, &record);
    ASSERT_TRUE(session.init());
    auto file = test::craftFirmwareFile(kKindDfu, 24, 30000, "QS-02.01", "Halvern");
    platform::usb::appendDfuSuffix(file);
    ASSERT_TRUE(session.findFile(write(file)));
    EXPECT_TRUE(session.downloadEnabled()) << testing::PrintToString(messageTexts());

    file[15000] ^= 1;
    const auto boxes = ui.messages().size();
    ASSERT_TRUE(session.findFile(write(file, "damaged.bin")));
    EXPECT_FALSE(session.downloadEnabled());
    EXPECT_EQ(session.downloadVersion(), "");
    ASSERT_EQ(ui.messages().size(), boxes + 1);
    EXPECT_EQ(ui.messages().back().text, firmwareTexts().fileNotMatch);
    EXPECT_EQ(dfu.downloadRequests(), 0);
}

// A Nimbrel in DFU mode whose identity names it: Find refuses another
// model's file and a file that names another model, and Download writes
// neither even when asked; the model's own file goes in.
TEST_F(SessionFixture, DfuFindAndDownloadRefuseAFileForAnotherModelOrMemory) {
    sim::DfuDeviceSim dfu({.layout = "@Internal Flash  /0x08000000/128*001Kg"});
    dfu.setUploadBlock(113, test::identityBlock("NB-01.04", "Nimbrel"));
    dfuBus.add("USB:1-4:0", dfu);
    QueryFront device(std::map<std::string, std::string>{});
    test::SimulatedPorts ports(clock, device);
    FirmwareDownload session(services(ports.library), kKindDfu, 14, &record);
    ASSERT_TRUE(session.init());
    ASSERT_EQ(session.currentVersion(), "NB-01.04");

    const auto zentro = test::craftFirmwareFile(kKindDfu, 14, 114000, "NB-01.05", "Zentro");
    // A DfuSe file that runs past the device's 128 KiB.
    const auto data = test::patternBytes(2048);
    platform::usb::DfuTarget beyond;
    beyond.elements = {{0x08000000 + 127 * 1024, data}};
    const std::vector<std::uint8_t> refused[] = {
        test::craftFirmwareFile(kKindDfu, 15, 20000, "VK-02.00", "Voskar "), zentro,
        platform::usb::writeDfuSeFile({beyond})};
    for (const auto& file : refused) {
        const auto boxes = ui.messages().size();
        ASSERT_TRUE(session.findFile(write(file)));
        EXPECT_FALSE(session.downloadEnabled());
        EXPECT_EQ(session.downloadVersion(), "");
        ASSERT_EQ(ui.messages().size(), boxes + 1);
        EXPECT_EQ(ui.messages().back().text, firmwareTexts().fileNotMatch);
        // Download checks the file again.
        EXPECT_FALSE(session.download());
        EXPECT_EQ(ui.messages().back().text + "|" + ui.messages().back().caption,
                  firmwareTexts().fileNotMatch + "|Download Firmware");
        EXPECT_EQ(dfu.downloadRequests(), 0);
        EXPECT_TRUE(dfu.erasedPages().empty());
    }

    const auto nimbrel = test::craftFirmwareFile(kKindDfu, 14, 114000, "NB-01.05", "Nimbrel");
    ASSERT_TRUE(session.findFile(write(nimbrel)));
    ASSERT_TRUE(session.downloadEnabled()) << testing::PrintToString(messageTexts());
    EXPECT_EQ(session.downloadVersion(), "NB-01.05");
    ASSERT_TRUE(session.download());
    const auto memory = dfu.memory();
    EXPECT_TRUE(std::equal(nimbrel.begin(), nimbrel.end() - 5, memory.begin()));
    EXPECT_TRUE(dfu.left());
}

TEST_F(SessionFixture, CancelSendsExit) {
    QueryFront device(std::map<std::string, std::string>{});
    test::SimulatedPorts ports(clock, device);
    FirmwareDownload session(services(ports.library), kKindProgram, 3, &record);
    session.cancel();
    EXPECT_EQ(device.queries, std::vector<std::string>{">!EXIT\r"});
    EXPECT_EQ(clock.elapsed(), 1500ms);
    EXPECT_FALSE(ports.library.isOpen());
}

TEST_F(SessionFixture, FailedOpenAtDownloadSaysDeviceNotReady) {
    QueryFront device(std::map<std::string, std::string>{});
    test::SimulatedPorts ports(clock, device);
    record.portIndex = 5;  // names no port
    FirmwareDownload session(services(ports.library), kKindProgram, 3, &record);
    EXPECT_FALSE(session.download());
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Device not ready.|Download Firmware"});
}

// Ask, and Find when it must ask the device, on a port that cannot be
// opened or written: "Device not ready." before the dialog closes.
TEST_F(SessionFixture, AskAndFindWithoutAUsablePortSayDeviceNotReady) {
    enum class Step { Ask, Find };
    struct Case {
        const char* name;
        Step step;
        int portIndex;  // 5 names no port
        platform::SerialAccess access;
    };
    const Case cases[] = {
        {"Ask, no port", Step::Ask, 5, platform::SerialAccess::ReadWrite},
        {"Ask, port not writable", Step::Ask, 0, platform::SerialAccess::ReadOnly},
        {"Find, no port", Step::Find, 5, platform::SerialAccess::ReadWrite},
        {"Find, port not writable", Step::Find, 0, platform::SerialAccess::ReadOnly},
    };
    const auto file = write(test::craftFirmwareFile(3, 1, 400, "B2.10.0", "Brennock"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryFront device(Answers{{">!VR\r", "B2.00/Brennock\r"}});
        test::SimulatedPorts ports(clock, device, c.access);
        ui.clear();
        record.portIndex = c.portIndex;
        FirmwareDownload session(services(ports.library), kKindAllScanner, 1, &record);
        EXPECT_FALSE(c.step == Step::Ask ? session.askVersion() : session.findFile(file));
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"Device not ready.|"});
        EXPECT_FALSE(session.downloadEnabled());
        EXPECT_FALSE(ports.library.isOpen());
        EXPECT_TRUE(device.queries.empty());
    }
}

// A port that does not take the record's line (a pseudo-terminal has no
// parity): Ask, Find and Download name the port and the line it refused.
TEST_F(SessionFixture, APortThatRefusesTheRecordsLineIsNamed) {
    enum class Step { Ask, Find, Download };
    const auto file = write(test::craftFirmwareFile(3, 1, 400, "B2.10.0", "Brennock"));
    const std::string refusal =
        "The port COM1 cannot be set to 9600 bit/s, 8 data bits, even parity, 1 stop bit: the "
        "device does not take even parity.";
    for (const Step step : {Step::Ask, Step::Find, Step::Download}) {
        SCOPED_TRACE(static_cast<int>(step));
        QueryFront device(Answers{{">!VR\r", "B2.00/Brennock\r"}});
        test::SimulatedPorts ports(clock, device, platform::SerialAccess::ReadWrite,
                                   sim::eightBitsWithoutParityOnly);
        ui.clear();
        record = {0, 7, 1, 1, 0, 0};
        const bool download = step == Step::Download;
        FirmwareDownload session(services(ports.library), download ? kKindProgram : kKindAllScanner,
                                 download ? 3 : 1, &record);
        EXPECT_FALSE(step == Step::Ask    ? session.askVersion()
                     : step == Step::Find ? session.findFile(file)
                                          : session.download());
        EXPECT_EQ(messageTexts(),
                  std::vector<std::string>{refusal + (download ? "|Download Firmware" : "|")});
        EXPECT_FALSE(ports.library.isOpen());
        EXPECT_TRUE(device.queries.empty());
    }
}

// ---- the port's flow control, as the scanner sees it ----

// Virtual time over a pseudo-terminal. At the first wait after the host's
// bytes reached the far end it reads the line's settings there, as the
// scanner's end of the wire sees them while the road talks to it.
class FarEndClock final : public platform::Clock {
public:
    explicit FarEndClock(const platform::PtyPair& pty) : pty_(pty) {}
    TimePoint now() const override { return clock_.now(); }
    void sleep(Duration d) override {
        if (!line_) {
            // The kernel hands written bytes to the far end a moment later.
            pollfd fd{pty_.masterFd(), POLLIN, 0};
            if (poll(&fd, 1, 10000) == 1) {
                termios t{};
                if (tcgetattr(pty_.masterFd(), &t) == 0)
                    line_ = t;
            }
        }
        clock_.sleep(d);
    }
    // The settings read; nullopt when the host sent nothing.
    const std::optional<termios>& line() const { return line_; }
    // What the host wrote, as far as it has arrived.
    std::string received() const {
        std::string bytes;
        char buffer[256];
        ssize_t n = 0;
        while ((n = ::read(pty_.masterFd(), buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        return bytes;
    }

private:
    const platform::PtyPair& pty_;
    platform::VirtualClock clock_;
    std::optional<termios> line_;
};

// Ask, Find's model query and Cancel open the port with the serial record's
// flow control, so a scanner set to a handshake hears them; Download and the
// set-up query open it without.
TEST_F(SessionFixture, TheRoadsOpenThePortWithTheirFlowControl) {
    enum class Road { Cancel, Ask, Find, Download, SetUpQuery };
    struct RoadCase {
        const char* name;
        Road road;
        int kind;
        int model;
        std::string command;  // the first bytes the scanner gets
        bool recordsFlow;
    };
    const RoadCase roads[] = {
        {"Cancel", Road::Cancel, kKindProgram, 3, ">!EXIT\r", true},
        {"Ask", Road::Ask, kKindProgram, 0, ">!VR\r", true},
        {"Find", Road::Find, kKindProgram, 0, ">!VR\r", true},
        {"Download", Road::Download, kKindAllScanner, 20, ">#RP4\r", false},
        {"set-up query", Road::SetUpQuery, kKindAllScanner, 14, std::string(">!VR\r\0\0\0\0\0", 10),
         false},
    };
    struct FlowCase {
        const char* name;
        int index;  // of the serial record
        bool rtsCts;
        bool xonXoff;
    };
    const FlowCase flows[] = {
        {"none", 0, false, false},
        {"RTS/CTS", 1, true, false},
        {"Xon/Xoff", 2, false, true},
    };
    const auto file = write(test::craftFirmwareFile(kKindProgram, 0, 400, "C2.10.0", "Ozzandel"));
    for (const RoadCase& r : roads) {
        for (const FlowCase& f : flows) {
            SCOPED_TRACE(std::string(r.name) + ", " + f.name);
            platform::PtyPair pty;
            FarEndClock farEnd(pty);
            test::PtyPorts ports(pty.slavePath());
            SerialPortSettings serial{0, 7, 1, 0, 0, f.index};  // COM1 at 9600, 8N1
            ui.clear();
            FirmwareDownload session(
                {ports.library, farEnd, ui, dfuBus, scanners, folder.path(), [] { return 0; }},
                r.kind, r.model, &serial);
            switch (r.road) {
                case Road::Cancel:
                    session.cancel();
                    break;
                case Road::Ask:
                    session.askVersion();
                    break;
                case Road::Find:
                    session.findFile(file);
                    break;
                case Road::Download:
                    session.download();
                    break;
                case Road::SetUpQuery:
                    session.init();
                    break;
            }
            EXPECT_EQ(farEnd.received().substr(0, r.command.size()), r.command);
            ASSERT_TRUE(farEnd.line().has_value());
            const termios& line = *farEnd.line();
            const bool withFlow = r.recordsFlow;
            EXPECT_EQ((line.c_cflag & CRTSCTS) != 0, withFlow && f.rtsCts);
            EXPECT_EQ((line.c_iflag & IXON) != 0, withFlow && f.xonXoff);
            EXPECT_EQ((line.c_iflag & IXOFF) != 0, withFlow && f.xonXoff);
            EXPECT_FALSE(ports.library.isOpen());
        }
    }
}

}  // namespace
}  // namespace brindle::firmware

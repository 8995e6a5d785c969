#pragma once
// The USB DFU road of the firmware download: find the DFU device, read its
// memory layout and identity, then erase, upgrade and return it to its
// application, each phase one operation that runs in a worker thread and
// reports its percentage through atomics that the dialog's 300 ms timer
// reads.
//
// Files: a file that starts with "DfuSe" is a DfuSe file (its first
// target's elements, each at its own address); any other file is the
// maker's BIN file, its DFU suffix and dfu-prefix prefix removed, which must
// pass its model's file tests (checkFirmwareFileForModel, as on the serial
// roads) before its payload (payloadPlace) is written. A file whose DFU
// suffix names another device's vendor or product is refused. On a DfuSe device that
// payload goes to the memory's first address plus the payload's place in
// the file (the file images the memory from its start; the head is the
// boot loader, not rewritten); a plain DFU device takes it as blocks 0, 1,
// ... and is manifested.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/interaction.h"
#include "firmware/firmware_checks.h"
#include "firmware/firmware_texts.h"
#include "platform/clock.h"
#include "platform/dfu.h"

namespace brindle::firmware {

struct DfuSegment {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};

struct DfuImage {
    std::vector<DfuSegment> segments;
    std::string version;     // the download version the file gives
    bool addressed = false;  // segments carry their own addresses (DfuSe file)
    std::uint64_t size() const;
};

// What the DFU road asks of a file besides a DFU structure that holds.
enum class DfuFileTests {
    Model,    // a maker's firmware file: its model's file tests
    IdsOnly,  // a package's cradle image: the package was checked as a whole
};

// The device and model a file is read for.
struct DfuFileTarget {
    int model = 0;
    int kind = kKindDfu;
    std::string_view currentVersion{};  // decides the head of models 13 and 16
    // The DFU device; a suffix naming another vendor or product is refused.
    // nullopt: no device is known yet, the ids are checked at the launch.
    std::optional<platform::usb::DfuDeviceInfo> device{};
    DfuFileTests tests = DfuFileTests::Model;
};

// Why the DFU road refuses a file.
enum class DfuFileFault {
    None,
    Damaged,        // its DFU suffix or DfuSe structure does not hold
    OtherDevice,    // its DFU suffix names another device
    WrongModel,     // a maker's file that fails its model's file tests
    NoPayload,      // too short for the model's payload, or a DfuSe file without data
    OutsideMemory,  // the device's memory does not take the whole image
};

struct DfuFileRead {
    std::optional<DfuImage> image;
    DfuFileFault fault = DfuFileFault::None;
};

// The image a firmware file gives the DFU road of `target`, or why it
// gives none.
DfuFileRead dfuImageFromFile(std::span<const std::uint8_t> file, const DfuFileTarget& target);

enum class DfuOperationCode { Return = 1, Erase = 3, Upgrade = 4 };

// One phase, run in its own worker thread.
class DfuOperation {
public:
    DfuOperation(platform::usb::DfuBus& bus, platform::Clock& clock);
    ~DfuOperation();
    DfuOperation(const DfuOperation&) = delete;
    DfuOperation& operator=(const DfuOperation&) = delete;

    // Starts the phase on the device at `path`. `layout` is the device's
    // memory (nullopt for a plain DFU device). False when a phase still runs.
    bool launch(DfuOperationCode code, const std::string& path,
                std::shared_ptr<const DfuImage> image,
                std::optional<platform::usb::MemoryLayout> layout);

    struct Status {
        DfuOperationCode code = DfuOperationCode::Erase;
        int percent = 0;
        bool failed = false;
        bool finished = false;
        std::string error;
    };
    Status status() const;

    // Asks the running phase to stop and joins it (bounded by the device's
    // time-outs).
    void stop();
    // Joins the phase (tests).
    void wait();
    bool active() const { return worker_.joinable(); }

private:
    void run(DfuOperationCode code, std::string path, std::shared_ptr<const DfuImage> image,
             std::optional<platform::usb::MemoryLayout> layout);
    bool fail(std::string text);

    platform::usb::DfuBus& bus_;
    platform::Clock& clock_;
    std::thread worker_;
    std::atomic<int> code_{3};
    std::atomic<int> percent_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> stopRequested_{false};
    mutable std::mutex errorMutex_;
    std::string error_;
};

// What the firmware dialog does with a DFU device (its DFU members).
class DfuDownload {
public:
    DfuDownload(platform::usb::DfuBus& bus, platform::Clock& clock, Interaction& ui,
                FirmwareTexts texts);

    // The DFU device to use: the last one listed. False when there is none.
    bool findDevicePath();
    const std::string& devicePath() const { return path_; }
    const std::optional<platform::usb::DfuDeviceInfo>& device() const { return device_; }

    // Opens the device, brings it to dfuIDLE and keeps its memory layout
    // when it speaks DfuSe.
    void readMapping();
    const std::optional<platform::usb::MemoryLayout>& mapping() const { return mapping_; }

    // The version in the device's identity block when it names `model`.
    std::optional<std::string> identityVersion(int model, bool forFileCheck);

    // Reads a file for the device found last (dfuImageFromFile); the
    // memory layout read last must take the whole image.
    DfuFileRead readFile(std::span<const std::uint8_t> file, int model, int kind,
                         std::string_view currentVersion,
                         DfuFileTests tests = DfuFileTests::Model) const;

    // Starts the erase with the file's image; false (after its box) when
    // the file is refused or the launch fails. Nothing reaches the device
    // for a refused file.
    bool launchFromFile(std::span<const std::uint8_t> file, int model, int kind,
                        std::string_view currentVersion, DfuFileTests tests = DfuFileTests::Model);
    // Starts the return to the application (only with a known mapping).
    bool launchReturn();

    // Starts the erase with a prepared image (the package dialog's cradle
    // image); false (after its box) when the launch fails.
    bool launchImage(DfuImage image);
    // Block 0 of the device's identity (16 bytes, 0xFF where nothing came).
    std::optional<std::vector<std::uint8_t>> identityBlock0();

    enum class Tick { Idle, Running, Failed, Complete };
    // How the three phases share the bar: the firmware dialog's halves
    // (erase, then upgrade and return, "Download complete!!!" at the end),
    // or the package dialog's 10/85/5 with no box at the end.
    enum class Scale { Download, Package };
    // The timer's step: progress to `progress` (0-100), the next phase at a
    // phase's end.
    Tick onTimer(int& progress, Scale scale = Scale::Download);
    // Cancel: the return is started, then a running phase stopped.
    void cancel();
    bool running() const { return running_; }
    DfuOperation& operation() { return operation_; }

private:
    std::unique_ptr<platform::usb::DfuInterface> openIdle();

    platform::usb::DfuBus& bus_;
    platform::Clock& clock_;
    Interaction& ui_;
    FirmwareTexts texts_;
    std::string path_;
    std::optional<platform::usb::DfuDeviceInfo> device_;
    std::optional<platform::usb::MemoryLayout> mapping_;
    std::shared_ptr<const DfuImage> savedImage_;
    DfuOperation operation_;
    bool running_ = false;
};

}  // namespace brindle::firmware

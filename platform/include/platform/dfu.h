#pragma once
// USB Device Firmware Upgrade: the class requests, the status polling and
// the DfuSe extensions (address set, page erase, leave), over one DFU
// interface of a device. The interface is a seam: libusb-1.0 in the
// program (libusbDfuBus), a simulated device in tests.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace platform::usb {

// Class requests of the DFU interface.
enum class DfuRequest : std::uint8_t {
    Detach = 0,
    Dnload = 1,
    Upload = 2,
    GetStatus = 3,
    ClrStatus = 4,
    GetState = 5,
    Abort = 6,
};

// Device states of the status record.
enum class DfuState : std::uint8_t {
    AppIdle = 0,
    AppDetach = 1,
    DfuIdle = 2,
    DnloadSync = 3,
    DnBusy = 4,
    DnloadIdle = 5,
    ManifestSync = 6,
    Manifest = 7,
    ManifestWaitReset = 8,
    UploadIdle = 9,
    Error = 10,
};

// The 6-byte status record: status, poll time-out (24 bits), state, string.
struct DfuStatus {
    std::uint8_t status = 0;
    std::uint32_t pollTimeoutMs = 0;
    DfuState state = DfuState::AppIdle;
    std::uint8_t stringIndex = 0;
    static DfuStatus fromBytes(std::span<const std::uint8_t, 6> b);
};

// The DFU functional descriptor's fields that the host uses.
struct DfuFunctional {
    std::uint8_t attributes = 0;
    std::uint16_t detachTimeoutMs = 0;
    std::uint16_t transferSize = 0;
    std::uint16_t dfuVersion = 0x0110;  // 0x011A: DfuSe
};

// DfuSe devices speak the extended commands.
inline bool isDfuSe(const DfuFunctional& f) {
    return f.dfuVersion >= 0x011A && f.dfuVersion <= 0x011F;
}

enum class TransferCode { Ok, Stall, Gone, Error };

struct TransferResult {
    TransferCode code = TransferCode::Error;
    std::size_t length = 0;
    bool ok() const { return code == TransferCode::Ok; }
};

// One DFU interface of an open device.
class DfuInterface {
public:
    virtual ~DfuInterface() = default;
    virtual DfuFunctional functional() const = 0;
    // The string of alternate setting `alt` (a DfuSe device names its
    // memory there: "@Internal Flash  /0x08000000/04*016Kg,...").
    virtual std::string alternateName(std::uint8_t alt) = 0;
    virtual TransferResult controlOut(DfuRequest request, std::uint16_t value,
                                      std::span<const std::uint8_t> data) = 0;
    virtual TransferResult controlIn(DfuRequest request, std::uint16_t value,
                                     std::span<std::uint8_t> data) = 0;
};

struct DfuDeviceInfo {
    std::string path;  // names the device and interface for open(); upper-case
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// The DFU interfaces present on the machine.
class DfuBus {
public:
    virtual ~DfuBus() = default;
    virtual std::vector<DfuDeviceInfo> list() = 0;
    virtual std::unique_ptr<DfuInterface> open(const std::string& path) = 0;
};

// The machine's USB devices through libusb-1.0, loaded and started by the
// first call; nullptr when libusb cannot be loaded or cannot start (the
// first call says why on standard error).
std::unique_ptr<DfuBus> libusbDfuBus();

// The libusb library libusbDfuBus() loads (its soname).
extern const char* const kLibusbLibrary;
// libusbDfuBus() over the libusb library `libraryFile` (a name the loader
// searches for, or a path), writing why it cannot be loaded or started to
// `problems` (for tests).
std::unique_ptr<DfuBus> libusbDfuBus(const std::string& libraryFile, std::FILE* problems);

// ---- DfuSe memory layout ----

struct MemorySegment {
    std::uint32_t start = 0;
    std::uint32_t pageSize = 0;
    std::uint32_t pageCount = 0;
    bool readable = false;
    bool erasable = false;
    bool writable = false;
    std::uint64_t end() const { return std::uint64_t{start} + std::uint64_t{pageSize} * pageCount; }
};

struct MemoryLayout {
    std::string name;
    std::vector<MemorySegment> segments;
    // The segment holding `address`, or nullptr.
    const MemorySegment* find(std::uint32_t address) const;
};

// "@Name/0xADDR/NN*SSSu[,NN*SSSu...][/0xADDR/...]"; nullopt when malformed.
std::optional<MemoryLayout> parseMemoryLayout(std::string_view text);

// ---- The protocol over one interface ----

class DfuDevice {
public:
    DfuDevice(DfuInterface& interface, Clock& clock);

    // Status requests; nullopt (and lastError) on a failed transfer.
    std::optional<DfuStatus> getStatus();
    bool clearStatus();
    bool abort();

    // Brings the device to dfuIDLE: reads the status and, while it is not
    // idle, clears or aborts and reads again, at most `maxTries` times.
    bool bringToIdle(int maxTries = 10);

    // Sends a block and polls the status until the device has taken it
    // (dnload-idle, or idle after a zero-length block), honouring each poll
    // time-out; at most `limit` in all.
    bool download(std::uint16_t block, std::span<const std::uint8_t> data,
                  Clock::Duration limit = std::chrono::seconds(30));
    // Uploads up to data.size() bytes of `block`; the count read.
    std::optional<std::size_t> upload(std::uint16_t block, std::span<std::uint8_t> data);

    // DfuSe commands (sent as block 0).
    bool setAddress(std::uint32_t address);
    bool erasePage(std::uint32_t address);
    // Sets the address and sends the zero-length block that makes the
    // device leave DFU mode and start its application, then polls while the
    // device answers busy, waiting what it asks for but at most `limit` in
    // all.
    bool leave(std::uint32_t address, Clock::Duration limit = std::chrono::seconds(30));

    const std::string& lastError() const { return lastError_; }

private:
    bool dfuseCommand(std::uint8_t command, std::uint32_t address);
    // Polls the status until it leaves the busy states, at most `limit`.
    std::optional<DfuStatus> waitWhileBusy(Clock::Duration limit);
    bool fail(std::string text);

    DfuInterface& interface_;
    Clock& clock_;
    std::string lastError_;
};

// ---- DFU files ----

// CRC-32 as DFU suffixes use it (reflected 0xEDB88320, start ~0, no final
// inversion).
std::uint32_t dfuCrc(std::span<const std::uint8_t> bytes);

struct DfuSuffix {
    std::uint16_t device = 0xFFFF;
    std::uint16_t product = 0xFFFF;
    std::uint16_t vendor = 0xFFFF;
    std::uint16_t dfuVersion = 0x0100;
    std::uint8_t length = 16;
};

// The suffix at the end of `file` when its signature, length and CRC hold.
std::optional<DfuSuffix> readDfuSuffix(std::span<const std::uint8_t> file);

// Whether a file with `suffix` is meant for the device with these ids: its
// idVendor and idProduct are each 0xFFFF (any device) or the device's own.
bool suffixFitsDevice(const DfuSuffix& suffix, std::uint16_t vendorId, std::uint16_t productId);

struct DfuElement {
    std::uint32_t address = 0;
    std::span<const std::uint8_t> data;  // into the file
};

struct DfuTarget {
    std::uint8_t alternate = 0;
    std::string name;
    std::vector<DfuElement> elements;
};

struct DfuFileContent {
    bool dfuse = false;  // a DfuSe file (targets) or a plain image (payload)
    std::vector<DfuTarget> targets;
    std::span<const std::uint8_t> payload;  // plain image: the bytes, prefix and suffix removed
    std::optional<DfuSuffix> suffix;
    // The file ends in a suffix signature ("UFD") but its length or CRC does
    // not hold: a DFU file damaged on the way, read here as a plain image.
    bool damagedSuffix = false;
    std::optional<std::uint32_t> prefixAddress;  // from a TI Stellaris prefix
};

struct DfuFileReadResult {
    std::optional<DfuFileContent> content;
    std::string error;
};

// Reads a file that starts with "DfuSe" as a DfuSe file (prefix, targets,
// elements and a valid suffix required); any other file as a plain image,
// removing a valid DFU suffix and, when one was there, a Stellaris or LPC
// prefix as dfu-prefix writes them. The spans point into `file`.
DfuFileReadResult readDfuFile(std::span<const std::uint8_t> file);

// Appends a 16-byte suffix with its CRC (for tests and simulators).
void appendDfuSuffix(std::vector<std::uint8_t>& file, const DfuSuffix& suffix = {});

// Builds a DfuSe file of one target (for tests and simulators).
std::vector<std::uint8_t> writeDfuSeFile(const std::vector<DfuTarget>& targets,
                                         const DfuSuffix& suffix = {});

}  // namespace platform::usb

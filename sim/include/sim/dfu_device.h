#pragma once
// A USB device in DFU mode, behind the DFU seam: the DFU state machine with
// status polling, plain DFU (blocks in order, manifest) or DfuSe (address
// set, page erase, writes into erased pages, leave), identity blocks to
// upload, and faults on request: a stalled or failed block, a device that
// stays busy or never comes to idle, one that goes away.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dfu.h"

namespace sim {

class DfuDeviceSim final : public platform::usb::DfuInterface {
public:
    struct Options {
        bool dfuse = true;
        std::uint16_t transferSize = 1024;
        // DfuSe memory: 32 pages of 1 KiB at 0x08000000 by default.
        std::string layout = "@Internal Flash  /0x08000000/32*001Kg";
        std::uint32_t pollMs = 5;   // busy time the device asks for
        int stallAtDownload = -1;   // the n-th download request (0-based) stalls
        int errorAtDownload = -1;   // ... or ends in an error status
        bool stayBusy = false;      // never leaves dnBUSY
        bool neverIdle = false;     // stays in dfuERROR whatever is sent
        bool startInError = false;  // starts in dfuERROR (a clear brings it to idle)
        bool gone = false;          // every request fails as a vanished device
        // The ids the bus lists it with.
        std::uint16_t vendorId = 0x1234;
        std::uint16_t productId = 0xDF00;
    };

    explicit DfuDeviceSim(Options options);

    // Blocks the host may upload (identity blocks).
    void setUploadBlock(std::uint16_t block, std::vector<std::uint8_t> bytes);

    // DfuInterface
    platform::usb::DfuFunctional functional() const override;
    std::string alternateName(std::uint8_t alt) override;
    platform::usb::TransferResult controlOut(platform::usb::DfuRequest request, std::uint16_t value,
                                             std::span<const std::uint8_t> data) override;
    platform::usb::TransferResult controlIn(platform::usb::DfuRequest request, std::uint16_t value,
                                            std::span<std::uint8_t> data) override;

    // What the device holds: DfuSe memory (0xFF where never written) from
    // the layout's first address; plain DFU the bytes received in order.
    std::vector<std::uint8_t> memory() const;
    std::uint32_t baseAddress() const;
    std::vector<std::uint32_t> erasedPages() const;
    bool manifested() const;  // plain: the zero-length block came and was taken
    bool left() const;        // DfuSe: the device left for its application
    int downloadRequests() const;
    std::uint16_t vendorId() const { return options_.vendorId; }
    std::uint16_t productId() const { return options_.productId; }
    std::string lastFault() const;  // why the device went into dfuERROR

private:
    platform::usb::TransferResult dnload(std::uint16_t value, std::span<const std::uint8_t> data);
    void toError(std::uint8_t status, std::string why);

    Options options_;
    std::optional<platform::usb::MemoryLayout> layout_;
    mutable std::mutex mutex_;
    platform::usb::DfuState state_ = platform::usb::DfuState::DfuIdle;
    std::uint8_t status_ = 0;
    bool busyReported_ = false;
    std::vector<std::uint8_t> memory_;
    std::vector<bool> erased_;
    std::vector<std::uint32_t> erasedPages_;
    std::uint32_t address_ = 0;
    std::uint16_t nextBlock_ = 0;
    std::vector<std::uint8_t> received_;
    bool manifested_ = false;
    bool left_ = false;
    int downloads_ = 0;
    std::string fault_;
    std::map<std::uint16_t, std::vector<std::uint8_t>> uploads_;
};

// A USB bus of simulated DFU devices, listed in the order they were added.
class DfuBusSim final : public platform::usb::DfuBus {
public:
    void add(std::string path, DfuDeviceSim& device) {
        devices_.push_back({std::move(path), &device});
    }
    std::vector<platform::usb::DfuDeviceInfo> list() override;
    std::unique_ptr<platform::usb::DfuInterface> open(const std::string& path) override;
    int opens() const { return opens_; }

private:
    std::vector<std::pair<std::string, DfuDeviceSim*>> devices_;
    int opens_ = 0;
};

}  // namespace sim

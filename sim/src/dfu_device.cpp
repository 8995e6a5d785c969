/*
 * Simulates a USB DFU device, with DfuSe address and page-erase commands when options_.dfuse is
 * set, for a host driver to talk to through platform::usb::DfuInterface. Requests enter through
 * controlOut and controlIn, which share one mutex. A Dnload only moves the device into a sync
 * state, and each later GetStatus advances it one step, so the host must poll between blocks.
 * Errors found in a block's content are held in status_ and fault_ and surface at the next
 * GetStatus; ClrStatus leaves Error. DfuBusSim lists registered devices and opens handles that
 * forward each call to a DfuDeviceSim by reference.
 */
#include "sim/dfu_device.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace sim {

using platform::usb::DfuRequest;
using platform::usb::DfuState;
using platform::usb::TransferCode;
using platform::usb::TransferResult;

namespace {
// Status codes of the DFU class.
constexpr std::uint8_t kErrTarget = 0x01;
constexpr std::uint8_t kErrWrite = 0x03;
constexpr std::uint8_t kErrCheckErased = 0x05;
constexpr std::uint8_t kErrAddress = 0x08;
constexpr std::uint8_t kErrStalledPacket = 0x0F;

}  // namespace

// In DfuSe mode the memory runs from the first segment's start to the last segment's end, gaps
// included: segments [0x08000000, 0x08004000) and [0x08008000, 0x0800C000) give 0xC000 bytes of
// 0xFF, none marked erased. With no parsed layout, memory stays empty and every DfuSe data write
// fails the address check.
DfuDeviceSim::DfuDeviceSim(Options options) : options_(std::move(options)) {
    if (options_.dfuse) {
        layout_ = platform::usb::parseMemoryLayout(options_.layout);
        if (layout_ && !layout_->segments.empty()) {
            const auto size = layout_->segments.back().end() - layout_->segments.front().start;
            memory_.assign(static_cast<std::size_t>(size), 0xFF);
            erased_.assign(static_cast<std::size_t>(size), false);
        }
    }
    // neverIdle also stops ClrStatus from leaving Error, so such a device never becomes usable.
    if (options_.startInError || options_.neverIdle)
        state_ = DfuState::Error;
}

// Upload replies are keyed by block number; setting a block again replaces its bytes.
void DfuDeviceSim::setUploadBlock(std::uint16_t block, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    uploads_[block] = std::move(bytes);
}

platform::usb::DfuFunctional DfuDeviceSim::functional() const {
    platform::usb::DfuFunctional f;
    f.attributes = 0x0B;
    f.transferSize = options_.transferSize;
    f.dfuVersion = options_.dfuse ? 0x011A : 0x0110;
    return f;
}

// Only alternate setting 0 in DfuSe mode has a name, the same layout text the constructor parsed;
// every other case gets an empty string.
std::string DfuDeviceSim::alternateName(std::uint8_t alt) {
    return alt == 0 && options_.dfuse ? options_.layout : std::string();
}

// Used where the request itself is refused: the state jumps to Error at once. Errors in a block's
// content instead set only status_ and fault_, and GetStatus moves DnloadSync to Error.
void DfuDeviceSim::toError(std::uint8_t status, std::string why) {
    state_ = DfuState::Error;
    status_ = status;
    fault_ = std::move(why);
}

TransferResult DfuDeviceSim::dnload(std::uint16_t value, std::span<const std::uint8_t> data) {
    // Every Dnload is counted, refused ones too, so stallAtDownload and errorAtDownload name
    // requests by 0-based index: with stallAtDownload 2 the third Dnload stalls.
    const int n = downloads_++;
    if (n == options_.stallAtDownload) {
        toError(kErrStalledPacket, "stalled on request");
        return {TransferCode::Stall, 0};
    }
    // A block sent before GetStatus has taken the device back to an idle state (still DnloadSync
    // or DnBusy) stalls.
    if (state_ != DfuState::DfuIdle && state_ != DfuState::DnloadIdle) {
        toError(kErrStalledPacket, "block outside a download");
        return {TransferCode::Stall, 0};
    }
    if (data.size() > options_.transferSize) {
        toError(kErrStalledPacket, "block larger than the transfer size");
        return {TransferCode::Stall, 0};
    }
    busyReported_ = false;
    // The injected write error accepts the block on the bus; the next GetStatus sees kErrWrite and
    // enters Error.
    if (n == options_.errorAtDownload) {
        state_ = DfuState::DnloadSync;
        status_ = kErrWrite;
        fault_ = "write failed on request";
        return {TransferCode::Ok, data.size()};
    }
    // A zero-length block ends the download; manifestation starts at the next GetStatus.
    if (data.empty()) {
        state_ = DfuState::ManifestSync;
        return {TransferCode::Ok, 0};
    }
    state_ = DfuState::DnloadSync;
    if (!options_.dfuse) {
        // Plain DFU needs blocks 0, 1, 2... in order. An out-of-order block is acknowledged,
        // nextBlock_ does not advance, and the error shows at the next GetStatus.
        if (value != nextBlock_) {
            status_ = kErrTarget;
            fault_ = "block " + std::to_string(value) + " out of order";
            return {TransferCode::Ok, data.size()};
        }
        ++nextBlock_;
        received_.insert(received_.end(), data.begin(), data.end());
        return {TransferCode::Ok, data.size()};
    }
    const auto base = baseAddress();
    if (value == 0) {
        // A DfuSe command.
        if (data.size() == 5 && (data[0] == 0x21 || data[0] == 0x41)) {
            const auto address = platform::readLe32(data, 1);
            const auto* segment = layout_ ? layout_->find(address) : nullptr;
            if (!segment) {
                status_ = kErrAddress;
                fault_ = "address outside the memory";
            } else if (data[0] == 0x21) {
                address_ = address;
            } else {
                // Rounds the address down to a page of its segment: with start 0x08000000,
                // pageSize 0x800 and address 0x08000A10, 0xA10 % 0x800 is 0x210, so the page is
                // 0x08000800. A page erased twice is listed twice in erasedPages_.
                const auto page = address - (address - segment->start) % segment->pageSize;
                std::fill_n(memory_.begin() + (page - base), segment->pageSize, 0xFF);
                std::fill_n(erased_.begin() + (page - base), segment->pageSize, true);
                erasedPages_.push_back(page);
            }
        } else {
            status_ = kErrTarget;
            fault_ = "unknown command";
        }
        return {TransferCode::Ok, data.size()};
    }
    if (value < 2) {
        status_ = kErrTarget;
        fault_ = "block 1 is not used";
        return {TransferCode::Ok, data.size()};
    }
    // Data blocks land at address_ + (block - 2) × transferSize: with address 0x08000000 and
    // transferSize 2048, block 3 goes to 0x08000800. The sum is taken in 64 bits, so it cannot
    // wrap before the bounds check.
    const std::uint64_t at =
        std::uint64_t{address_} + std::uint64_t{value - 2u} * options_.transferSize;
    if (at < base || at + data.size() > base + memory_.size()) {
        status_ = kErrAddress;
        fault_ = "write outside the memory";
        return {TransferCode::Ok, data.size()};
    }
    const auto offset = static_cast<std::size_t>(at - base);
    // Each byte must be erased and not yet written. One such byte refuses the whole block, and
    // nothing of it is written.
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (!erased_[offset + i]) {
            status_ = kErrCheckErased;
            fault_ = "write into a page not erased";
            return {TransferCode::Ok, data.size()};
        }
    }
    std::copy(data.begin(), data.end(), memory_.begin() + static_cast<std::ptrdiff_t>(offset));
    // Written bytes lose their erased mark, so writing the same place twice without an erase fails
    // with kErrCheckErased.
    std::fill_n(erased_.begin() + static_cast<std::ptrdiff_t>(offset), data.size(), false);
    return {TransferCode::Ok, data.size()};
}

TransferResult DfuDeviceSim::controlOut(DfuRequest request, std::uint16_t value,
                                        std::span<const std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    // Once the device is gone, or has left for the application after a DfuSe manifest, every
    // request returns Gone.
    if (options_.gone || left_)
        return {TransferCode::Gone, 0};
    switch (request) {
        case DfuRequest::Dnload:
            return dnload(value, data);
        case DfuRequest::ClrStatus:
            // In any state other than Error, ClrStatus is acknowledged and changes nothing.
            if (state_ == DfuState::Error && !options_.neverIdle) {
                state_ = DfuState::DfuIdle;
                status_ = 0;
            }
            return {TransferCode::Ok, 0};
        case DfuRequest::Abort:
            // Abort returns to DfuIdle only from an idle state. In a sync, busy, manifest or error
            // state it is acknowledged without effect.
            if (state_ == DfuState::DnloadIdle || state_ == DfuState::UploadIdle ||
                state_ == DfuState::DfuIdle)
                state_ = DfuState::DfuIdle;
            return {TransferCode::Ok, 0};
        default:
            return {TransferCode::Stall, 0};
    }
}

TransferResult DfuDeviceSim::controlIn(DfuRequest request, std::uint16_t value,
                                       std::span<std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    if (options_.gone || left_)
        return {TransferCode::Gone, 0};
    if (request == DfuRequest::Upload) {
        // An upload is served only in DfuIdle or UploadIdle and only for a block set by
        // setUploadBlock. A block longer than the host's buffer is cut to fit.
        const auto it = uploads_.find(value);
        if ((state_ != DfuState::DfuIdle && state_ != DfuState::UploadIdle) ||
            it == uploads_.end()) {
            toError(kErrStalledPacket, "upload of an unknown block");
            return {TransferCode::Stall, 0};
        }
        const auto n = std::min(data.size(), it->second.size());
        std::copy_n(it->second.begin(), n, data.begin());
        state_ = DfuState::DfuIdle;
        return {TransferCode::Ok, n};
    }
    // GetStatus needs at least six bytes of buffer; any other IN request stalls without changing
    // state.
    if (request != DfuRequest::GetStatus || data.size() < 6)
        return {TransferCode::Stall, 0};
    std::uint32_t poll = 0;
    switch (state_) {
        case DfuState::DnloadSync:
            // This is where errors recorded by dnload take effect: a nonzero status turns
            // DnloadSync into Error instead of DnBusy.
            if (status_ != 0) {
                state_ = DfuState::Error;
            } else {
                state_ = DfuState::DnBusy;
                poll = options_.pollMs;
            }
            break;
        case DfuState::DnBusy:
            // With stayBusy the device reports DnBusy and the poll time on every GetStatus and
            // never finishes the block.
            if (options_.stayBusy)
                poll = options_.pollMs;
            else
                state_ = DfuState::DnloadIdle;
            break;
        case DfuState::ManifestSync:
            state_ = DfuState::Manifest;
            poll = options_.pollMs;
            break;
        case DfuState::Manifest:
            // DfuSe: left_ makes every later request return Gone. Plain DFU marks the image
            // manifested and returns to DfuIdle.
            if (options_.dfuse) {
                left_ = true;  // reset into the application
                state_ = DfuState::ManifestWaitReset;
            } else {
                manifested_ = true;
                state_ = DfuState::DfuIdle;
            }
            break;
        default:
            break;
    }
    data[0] = status_;
    // Poll timeout in milliseconds, 24-bit little-endian: pollMs 300 gives bytes 0x2C, 0x01, 0x00.
    // Higher bits are dropped.
    data[1] = static_cast<std::uint8_t>(poll);
    data[2] = static_cast<std::uint8_t>(poll >> 8);
    data[3] = static_cast<std::uint8_t>(poll >> 16);
    data[4] = static_cast<std::uint8_t>(state_);
    data[5] = 0;
    return {TransferCode::Ok, 6};
}

std::vector<std::uint8_t> DfuDeviceSim::memory() const {
    std::lock_guard lock(mutex_);
    // DfuSe returns the whole address range; plain DFU returns the blocks in the order they
    // arrived.
    return options_.dfuse ? memory_ : received_;
}

std::uint32_t DfuDeviceSim::baseAddress() const {
    // Called by dnload with the mutex held. Its value is subtracted from addresses to get memory_
    // offsets.
    return layout_ && !layout_->segments.empty() ? layout_->segments.front().start : 0;
}

std::vector<std::uint32_t> DfuDeviceSim::erasedPages() const {
    std::lock_guard lock(mutex_);
    return erasedPages_;
}

bool DfuDeviceSim::manifested() const {
    std::lock_guard lock(mutex_);
    return manifested_;
}

bool DfuDeviceSim::left() const {
    std::lock_guard lock(mutex_);
    return left_;
}

int DfuDeviceSim::downloadRequests() const {
    std::lock_guard lock(mutex_);
    return downloads_;
}

std::string DfuDeviceSim::lastFault() const {
    std::lock_guard lock(mutex_);
    return fault_;
}

namespace {
// A handle on a device the bus keeps.
class DfuHandle final : public platform::usb::DfuInterface {
public:
    // Holds a reference, not ownership: the DfuDeviceSim must outlive every handle, and each call
    // locks the device's own mutex.
    explicit DfuHandle(DfuDeviceSim& device) : device_(device) {}
    platform::usb::DfuFunctional functional() const override { return device_.functional(); }
    std::string alternateName(std::uint8_t alt) override { return device_.alternateName(alt); }
    TransferResult controlOut(DfuRequest request, std::uint16_t value,
                              std::span<const std::uint8_t> data) override {
        return device_.controlOut(request, value, data);
    }
    TransferResult controlIn(DfuRequest request, std::uint16_t value,
                             std::span<std::uint8_t> data) override {
        return device_.controlIn(request, value, data);
    }

private:
    DfuDeviceSim& device_;
};
}  // namespace

std::vector<platform::usb::DfuDeviceInfo> DfuBusSim::list() {
    std::vector<platform::usb::DfuDeviceInfo> out;
    // One entry per registered device: its path, vendor id and product id.
    for (const auto& [path, device] : devices_)
        out.push_back({path, device->vendorId(), device->productId()});
    return out;
}

std::unique_ptr<platform::usb::DfuInterface> DfuBusSim::open(const std::string& path) {
    // Every open is counted, found or not. An unknown path gives nullptr, and with duplicate paths
    // the first match wins.
    ++opens_;
    for (const auto& [p, device] : devices_) {
        if (p == path)
            return std::make_unique<DfuHandle>(*device);
    }
    return nullptr;
}

}  // namespace sim

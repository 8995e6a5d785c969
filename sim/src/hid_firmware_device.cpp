/*
 * Simulates a HID device that takes a firmware image over 129-byte feature reports, each made of a
 * report id and 128 text bytes. setFeature logs every write and turns a command into reply_, which
 * getFeature hands back. The exchange runs from a version query and #FP1/#FP2 through a size check
 * (#FP3) to FR requests for portions, which the host fills with #FPD blocks of up to 120 data
 * bytes each. Finished portions are compared with the payload and copied into memory_. Each public
 * call locks mutex_.
 */
#include "sim/hid_firmware_device.h"

#include <algorithm>
#include <cstring>

#include "sim/hid_scanner.h"

namespace sim {

HidFirmwareSim::HidFirmwareSim(std::u32string product, std::vector<std::uint8_t> payload,
                               Options options, std::uint8_t reportId)
    : product_(std::move(product)),
      payload_(std::move(payload)),
      options_(std::move(options)),
      reportId_(reportId) {
    // With no explicit parts, the payload is cut at portion steps; e.g. 300 bytes at portion 128
    // give (0,128), (128,128), (256,128), or (256,44) with clipLastPortion. A portion of zero
    // leaves parts empty.
    if (options_.parts.empty() && options_.portion > 0) {
        const auto size = static_cast<std::uint32_t>(payload_.size());
        for (std::uint32_t at = 0; at < size; at += options_.portion) {
            const std::uint32_t length =
                options_.clipLastPortion ? std::min(options_.portion, size - at) : options_.portion;
            options_.parts.push_back({at, length});
        }
    }
}

std::vector<std::uint8_t> HidFirmwareSim::reportDescriptor() {
    return HidScanner::scannerDescriptor(0x55, reportId_);
}

void HidFirmwareSim::reply(std::string_view text) {
    // Every reply is a full 129-byte report: the id, up to 128 text bytes, then zero fill.
    reply_.assign(129, 0);
    reply_[0] = reportId_;
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 128), reply_.begin() + 1);
}

void HidFirmwareSim::replyRequest() {
    if (next_ >= options_.parts.size()) {
        reply("");
        return;
    }
    const auto p = options_.parts[next_];
    // FR is followed by the offset in bytes 3 to 5 and the length in bytes 6 and 7, big-endian;
    // each new part restarts the block count at 0.
    reply("FR");
    reply_[3] = static_cast<std::uint8_t>(p.offset >> 16);
    reply_[4] = static_cast<std::uint8_t>(p.offset >> 8);
    reply_[5] = static_cast<std::uint8_t>(p.offset);
    reply_[6] = static_cast<std::uint8_t>(p.length >> 8);
    reply_[7] = static_cast<std::uint8_t>(p.length);
    received_.clear();
    expectedBlock_ = 0;
}

bool HidFirmwareSim::setFeature(std::span<const std::uint8_t> report) {
    std::lock_guard lock(mutex_);
    written_.emplace_back(report.begin(), report.end());
    // Every write is logged before it is validated, including rejected ones.
    if (report.size() != 129 || report[0] != reportId_ || options_.refuseWrites)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(report.data() + 1), 128);
    if (text.substr(0, 4) == std::string_view("!VC\0", 4)) {
        reply("");
        // The version text is placed from byte 25 of an otherwise zeroed reply.
        std::copy(options_.version.begin(), options_.version.end(), reply_.begin() + 25);
    } else if (text.substr(0, 5) == "#FP1\r") {
        if (!options_.silentAtFp1)
            reply(options_.okFp1);
    } else if (text.substr(0, 5) == "#FP2\r") {
        reply(options_.fp2);
    } else if (text.substr(0, 5) == "#FP3\x03" && report[10] == 0x0D) {
        const std::uint32_t size = static_cast<std::uint32_t>(report[6]) << 24 |
                                   static_cast<std::uint32_t>(report[7]) << 16 |
                                   static_cast<std::uint32_t>(report[8]) << 8 | report[9];
        sizeMatched_ = size == payload_.size();
        if (!sizeMatched_ || options_.refuseSize) {
            reply("NAK");
        } else {
            reply("OK0x32");
            // The first request is not put in reply_ yet; getFeature returns OK0x32 once and then
            // switches to the request.
            pendingFirstRequest_ = true;
        }
    } else if (text.substr(0, 4) == "#FPD" && next_ < options_.parts.size()) {
        const auto part = options_.parts[next_];
        // Byte 5 holds the block number as an ASCII digit counted from '0'; a block out of order
        // leaves the previous reply in place.
        if (report[5] != '0' + expectedBlock_)
            return true;  // out of order: ignored, the host will wait in vain
        const std::size_t left = part.length - received_.size();
        // Each block carries up to 120 data bytes from byte 6 on; e.g. a 300-byte part takes 120,
        // 120 and 60.
        const std::size_t n = std::min<std::size_t>(left, 120);
        received_.insert(received_.end(), report.begin() + 6,
                         report.begin() + 6 + static_cast<std::ptrdiff_t>(n));
        // Bytes no block carries stay zero.
        if (std::any_of(report.begin() + 6 + static_cast<std::ptrdiff_t>(n), report.end(),
                        [](std::uint8_t b) { return b != 0; }))
            dirtyReport_ = true;
        ++expectedBlock_;
        // blocksSeen_ counts across all parts, so stallAtBlock refers to a block index over the
        // whole transfer.
        const int block = blocksSeen_++;
        if (received_.size() >= part.length) {
            ++received_parts_;
            // Only the bytes within the payload are checked; a portion that
            // runs past its end carries whatever the host fills it with.
            const std::size_t within =
                part.offset < payload_.size()
                    ? std::min<std::size_t>(part.length, payload_.size() - part.offset)
                    : 0;
            if (part.offset <= payload_.size() &&
                std::equal(received_.begin(),
                           received_.begin() + static_cast<std::ptrdiff_t>(within),
                           payload_.begin() + static_cast<std::ptrdiff_t>(part.offset)))
                ++matched_;
            // memory_ grows to cover the part, with gaps zero-filled, and later parts overwrite
            // any overlap.
            if (memory_.size() < std::size_t{part.offset} + part.length)
                memory_.resize(std::size_t{part.offset} + part.length);
            std::copy(received_.begin(), received_.end(),
                      memory_.begin() + static_cast<std::ptrdiff_t>(part.offset));
            ++next_;
            replyRequest();
        } else if (block != options_.stallAtBlock) {
            reply("FD");
        } else {
            reply("");
        }
    }
    return true;
}

int HidFirmwareSim::getFeature(std::span<std::uint8_t> report) {
    std::lock_guard lock(mutex_);
    // Works only while reply_ still holds OK0x32; if a later write has replaced it, the pending
    // flag stays set.
    if (pendingFirstRequest_ && reply_.size() == 129 &&
        std::string_view(reinterpret_cast<const char*>(reply_.data() + 1), 6) == "OK0x32") {
        // The size answer is read once; then the first request.
        std::copy(reply_.begin(), reply_.end(), report.begin());
        pendingFirstRequest_ = false;
        replyRequest();
        return 129;
    }
    // Before any command reply_ is empty, so the caller gets a zeroed report of its own size
    // carrying just the id.
    if (reply_.size() != 129) {
        std::fill(report.begin(), report.end(), 0);
        report[0] = reportId_;
        return static_cast<int>(report.size());
    }
    // Copies at most the caller's size and returns the number of bytes filled.
    std::copy_n(reply_.begin(), std::min(report.size(), reply_.size()), report.begin());
    return static_cast<int>(std::min(report.size(), reply_.size()));
}

std::size_t HidFirmwareSim::partsMatched() const {
    std::lock_guard lock(mutex_);
    return matched_;
}

std::size_t HidFirmwareSim::partsReceived() const {
    std::lock_guard lock(mutex_);
    return received_parts_;
}

bool HidFirmwareSim::sizeMatched() const {
    std::lock_guard lock(mutex_);
    return sizeMatched_;
}

bool HidFirmwareSim::cleanReports() const {
    std::lock_guard lock(mutex_);
    return !dirtyReport_;
}

std::vector<std::vector<std::uint8_t>> HidFirmwareSim::written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::vector<std::uint8_t> HidFirmwareSim::memory() const {
    std::lock_guard lock(mutex_);
    return memory_;
}

}  // namespace sim

/*
 * Simulates a vendor HID scanner that exchanges feature reports, described by scannerDescriptor as
 * 128 bytes. The host writes a report with setFeature, the scanner decodes it into reply_, and the
 * next getFeature hands that reply back with the report ID in byte 0. A written report carries
 * either a checksummed binary parameter packet, which handleSsiLocked decodes for Lumivo and
 * Zentro, or a text command ending in '\r'. The text commands are "!DPn", which dumps chunks of
 * image_ or modelBlock_, and "#RPn", which writes them. Test hooks refuse or shorten the nth
 * future read or write, and every transfer that passes the checks is logged in frames_. All state
 * is guarded by mutex_, and the Locked helpers expect it to be held.
 */
#include "sim/hid_scanner.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace sim {

namespace {

// Chunk size of the image commands: "!DPn" and "#RPn" address image bytes from (n-1)*120, so n=3
// starts at 240.
constexpr std::size_t kChunk = 120;
// Offsets of the data within a report: image writes start at byte 8, dumps at byte 9 and
// model-block halves at byte 6.
constexpr std::size_t kWriteData = 8;
constexpr std::size_t kDumpData = 9;
constexpr std::size_t kHalfData = 6;
// "#RP2" writes the first 123 block bytes and "#RP3" the rest; Moltena dumps stop after 538 image
// bytes.
constexpr std::size_t kFirstHalf = 123;
constexpr std::size_t kMoltenaBlock = 538;

// The text command is the bytes after the report ID up to the first '\r'. Without a '\r' the
// command is empty, so it matches neither text command.
std::string_view commandOf(const HidScanner::Report& r) {
    const auto* begin = reinterpret_cast<const char*>(r.data() + 1);
    const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', r.size() - 1));
    return cr ? std::string_view(begin, static_cast<std::size_t>(cr - begin)) : std::string_view();
}

// The 16-bit sum is negated, so the bytes plus the two checksum bytes total 0 mod 65536; bytes
// summing to 0x00D4 give 0xFF2C.
std::uint16_t checksum(std::span<const std::uint8_t> bytes) {
    std::uint16_t sum = 0;
    for (std::uint8_t b : bytes)
        sum = static_cast<std::uint16_t>(sum + b);
    return static_cast<std::uint16_t>(-sum);
}

// Appends the two checksum bytes, high first.
void seal(std::vector<std::uint8_t>& packet) {
    // The length byte counts the packet before the checksum is appended, so {0,0xD0,0,0} becomes
    // {4,0xD0,0,0,0xFF,0x2C}. handleSsiLocked checks incoming packets the same way.
    packet[0] = static_cast<std::uint8_t>(packet.size());
    const std::uint16_t sum = checksum(packet);
    packet.push_back(static_cast<std::uint8_t>(sum >> 8));
    packet.push_back(static_cast<std::uint8_t>(sum & 0xFF));
}

}  // namespace

HidScanner::HidScanner(platform::Clock& clock, Kind kind, std::u32string product,
                       std::u32string serial, std::uint8_t reportId)
    : clock_(clock),
      kind_(kind),
      product_(std::move(product)),
      serial_(std::move(serial)),
      reportId_(reportId),
      descriptor_(scannerDescriptor(0x55, reportId)) {
    // The model block is sized once for the kind: 226 for Lumivo, 214 for Zentro, empty otherwise.
    // The !DP and #RP block copies rely on that size.
    modelBlock_.assign(blockSize(), 0);
}

// Builds a vendor-page descriptor with one 128-byte feature report under the given report ID. The
// usage is cut to its low byte because this Usage item has one data byte.
std::vector<std::uint8_t> HidScanner::scannerDescriptor(std::uint16_t usage,
                                                        std::uint8_t reportId) {
    return {
        0x06, 0x00,
        0xFF,                                    // Usage Page (vendor 0xFF00)
        0x09, 0x01,                              // Usage (1)
        0xA1, 0x01,                              // Collection (Application)
        0x85, reportId,                          // Report ID
        0x09, static_cast<std::uint8_t>(usage),  // Usage
        0x15, 0x00,
        0x26, 0xFF,
        0x00,  // Logical 0-255
        0x75, 0x08,
        0x96, 0x80,
        0x00,        // 128 fields of 8 bits
        0xB1, 0x02,  // Feature (Data, Var, Abs)
        0xC0,        // End Collection
    };
}

std::size_t HidScanner::blockSize() const {
    return kind_ == Kind::Lumivo ? 226 : kind_ == Kind::Zentro ? 214 : 0;
}

void HidScanner::setDescriptor(std::vector<std::uint8_t> descriptor) {
    std::lock_guard lock(mutex_);
    descriptor_ = std::move(descriptor);
}

void HidScanner::setSerial(std::optional<std::u32string> serial) {
    std::lock_guard lock(mutex_);
    serial_ = std::move(serial);
}

HidScanner::Image HidScanner::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

void HidScanner::setImage(const Image& image) {
    std::lock_guard lock(mutex_);
    image_ = image;
}

std::vector<std::uint8_t> HidScanner::modelBlock() const {
    std::lock_guard lock(mutex_);
    return modelBlock_;
}

// A block of any length is padded with zeros or truncated to blockSize(), which keeps the dump and
// write offsets in range.
void HidScanner::setModelBlock(std::vector<std::uint8_t> block) {
    std::lock_guard lock(mutex_);
    block.resize(blockSize());
    modelBlock_ = std::move(block);
}

std::optional<std::uint8_t> HidScanner::ssiValue(std::uint16_t number) const {
    std::lock_guard lock(mutex_);
    const auto it = ssi_.find(number);
    return it == ssi_.end() ? std::nullopt : std::optional(it->second);
}

void HidScanner::setSsiValue(std::uint16_t number, std::uint8_t value) {
    std::lock_guard lock(mutex_);
    ssi_[number] = value;
}

bool HidScanner::blockCheckOk() const {
    std::lock_guard lock(mutex_);
    return blockCheckOk_;
}

// nth counts from the writes made so far, so 1 refuses the very next setFeature. Refused numbers
// are never removed, but the counters only grow, so each number matches once.
void HidScanner::refuseWrite(int nth) {
    std::lock_guard lock(mutex_);
    refusedWrites_.push_back(writes_ + nth);
}

void HidScanner::refuseRead(int nth) {
    std::lock_guard lock(mutex_);
    refusedReads_.push_back(reads_ + nth);
}

// The nth read from now returns at most the given number of bytes; a later call for the same read
// replaces the limit.
void HidScanner::shortenRead(int nth, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    shortReads_[reads_ + nth] = bytes;
}

// Unlike refuseWrite, the write is accepted and logged, but the scanner answers with a refusal
// instead of acting on it.
void HidScanner::refuseCommand(int nth) {
    std::lock_guard lock(mutex_);
    refusedCommands_.push_back(writes_ + nth);
}

std::vector<HidScanner::Frame> HidScanner::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

// Returns only the host-to-scanner frames, in the order they were written.
std::vector<HidScanner::Report> HidScanner::written() const {
    std::lock_guard lock(mutex_);
    std::vector<Report> out;
    for (const Frame& f : frames_) {
        if (f.fromHost)
            out.push_back(f.bytes);
    }
    return out;
}

std::optional<std::u32string> HidScanner::productString() {
    return product_;
}

std::optional<std::u32string> HidScanner::serialString() {
    std::lock_guard lock(mutex_);
    return serial_;
}

std::vector<std::uint8_t> HidScanner::reportDescriptor() {
    std::lock_guard lock(mutex_);
    return descriptor_;
}

bool HidScanner::setFeature(std::span<const std::uint8_t> report) {
    std::lock_guard lock(mutex_);
    // The counter advances before any check, so refused or malformed writes still use up a number
    // that refuseWrite and refuseCommand target.
    const int n = ++writes_;
    if (std::find(refusedWrites_.begin(), refusedWrites_.end(), n) != refusedWrites_.end())
        return false;
    // Reports of another length or another report ID fail without being logged.
    if (report.size() != Report{}.size() || report[0] != reportId_)
        return false;
    Report in{};
    std::copy(report.begin(), report.end(), in.begin());
    frames_.push_back(Frame{true, clock_.now(), in});
    if (std::find(refusedCommands_.begin(), refusedCommands_.end(), n) != refusedCommands_.end()) {
        // Text commands are refused with "NG". Anything else gets a sealed four-byte packet with
        // opcode 0xD1, where a successful set answers 0xD0.
        if (in[1] == '!' || in[1] == '#') {
            replyText("NG");
        } else {
            std::vector<std::uint8_t> nak = {0, 0xD1, 0, 0};
            seal(nak);
            reply_.fill(0);
            std::copy(nak.begin(), nak.end(), reply_.begin() + 1);
        }
        return true;
    }
    handleLocked(in);
    return true;
}

int HidScanner::getFeature(std::span<std::uint8_t> report) {
    std::lock_guard lock(mutex_);
    // As in setFeature, the count also covers reads that are then refused.
    const int n = ++reads_;
    if (std::find(refusedReads_.begin(), refusedReads_.end(), n) != refusedReads_.end())
        return -1;
    // The caller must put the report ID in byte 0 of the buffer.
    if (report.empty() || report[0] != reportId_)
        return -1;
    // reply_ is not cleared after a read, so repeated reads return the last reply again.
    Report out = reply_;
    out[0] = reportId_;
    // A shortened read copies fewer bytes, but the frame still logs the full reply.
    std::size_t count = std::min(report.size(), out.size());
    if (const auto it = shortReads_.find(n); it != shortReads_.end())
        count = std::min(count, it->second);
    std::copy_n(out.begin(), count, report.begin());
    frames_.push_back(Frame{false, clock_.now(), out});
    return static_cast<int>(count);
}

void HidScanner::replyText(std::string_view text) {
    // Zeroing first keeps bytes of an earlier, longer reply from trailing the text; no '\r' is
    // appended.
    reply_.fill(0);
    std::copy(text.begin(), text.end(), reply_.begin() + 1);
}

void HidScanner::handleLocked(const Report& in) {
    // Reports starting with '!' or '#' are text commands. Others are tried as parameter packets
    // first and otherwise fall back to text parsing, which answers NG when nothing matches.
    if (in[1] != '!' && in[1] != '#' && handleSsiLocked(in))
        return;
    const std::string_view cmd = commandOf(in);
    const bool lumivoOrZentro = kind_ == Kind::Lumivo || kind_ == Kind::Zentro;
    if (cmd.size() == 4 && cmd.substr(0, 3) == "!DP" && cmd[3] >= '0' && cmd[3] <= '7') {
        const int n = cmd[3] - '0';
        reply_.fill(0);
        // For these kinds !DP serves the model block. DP1 and DP0 toggle blockMode_, DP2 returns
        // bytes 0-127, and DP3 returns the rest: 98 bytes for Lumivo, 86 for Zentro. DP0 and DP4
        // to DP7 leave the reply all zero.
        if (lumivoOrZentro) {
            if (n == 1) {
                blockMode_ = true;
                replyText("DP1OK");
            } else if (n == 0) {
                blockMode_ = false;
            } else if (n == 2) {
                std::copy_n(modelBlock_.begin(), 128, reply_.begin() + 1);
            } else if (n == 3) {
                std::copy(modelBlock_.begin() + 128, modelBlock_.end(), reply_.begin() + 1);
            }
            return;
        }
        if (n == 0)
            return;
        // Chunk n is copied to reply byte 9 onward from image byte (n-1)*120.
        auto* data = reply_.data() + kDumpData;
        const auto from = static_cast<std::size_t>(n - 1) * kChunk;
        // Moltena dumps 538 bytes in plain 120-byte chunks: DP5, starting at 480, copies 58 bytes,
        // and DP6 and DP7 copy nothing.
        if (kind_ == Kind::Moltena) {
            if (from < kMoltenaBlock)
                std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(from),
                            std::min(kChunk, kMoltenaBlock - from), data);
            return;
        }
        // Other kinds dump 720 bytes unevenly. DP3 gives 78 bytes from 240, DP4 to DP6 start 40
        // bytes before (n-1)*120 (DP4 starts at 320), and DP7 gives the last 40 bytes from 680.
        switch (n) {
            case 3:
                std::copy_n(image_.begin() + 240, 48 + 30, data);
                break;
            case 7:
                std::copy_n(image_.begin() + 680, 40, data);
                break;
            default:
                std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(n < 3 ? from : from - 40),
                            kChunk, data);
                break;
        }
        return;
    }
    if (cmd.size() == 4 && cmd.substr(0, 3) == "#RP" && cmd[3] >= '1' && cmd[3] <= '7') {
        const int n = cmd[3] - '0';
        // The block arrives in two halves at report byte 6. #RP2 fills bytes 0-122, and #RP3 fills
        // the rest (103 bytes for Lumivo) followed by one check byte.
        if (lumivoOrZentro && (n == 2 || n == 3)) {
            const std::size_t size = modelBlock_.size();
            if (n == 2) {
                std::copy_n(in.begin() + kHalfData, kFirstHalf, modelBlock_.begin());
            } else {
                std::copy_n(in.begin() + kHalfData, size - kFirstHalf,
                            modelBlock_.begin() + kFirstHalf);
                // The check byte plus every block byte must total 0 mod 256 for blockCheckOk_. The
                // sum covers both halves, so it only reflects a whole write once #RP2 has been
                // sent first.
                std::uint8_t sum = in[kHalfData + size - kFirstHalf];
                for (std::uint8_t b : modelBlock_)
                    sum = static_cast<std::uint8_t>(sum + b);
                blockCheckOk_ = sum == 0;
            }
            replyText("OK");
            return;
        }
        // Other kinds copy 120 image bytes from report byte 8 into chunk n-1. For Lumivo and
        // Zentro, #RP1 and #RP4 to #RP7 fall through to NG.
        if (!lumivoOrZentro) {
            std::copy_n(in.begin() + kWriteData, kChunk,
                        image_.begin() + static_cast<std::ptrdiff_t>((n - 1) * kChunk));
            replyText("OK");
            return;
        }
    }
    replyText("NG");
}

// Only Lumivo and Zentro decode packets, which start after the report ID. The first byte is the
// length, excluding the two checksum bytes that follow high byte first. A bad length, a bad
// checksum or a third byte other than 4 returns false, so the report is then parsed as text.
bool HidScanner::handleSsiLocked(const Report& in) {
    if (kind_ != Kind::Lumivo && kind_ != Kind::Zentro)
        return false;
    const std::span<const std::uint8_t> packet(in.data() + 1, in.size() - 1);
    const std::size_t length = packet[0];
    if (length < 4 || length + 2 > packet.size())
        return false;
    const std::uint16_t sum = checksum(packet.first(length));
    if (packet[length] != (sum >> 8) || packet[length + 1] != (sum & 0xFF))
        return false;
    const std::uint8_t opcode = packet[1];
    if (packet[2] != 4)
        return false;
    std::vector<std::uint8_t> out = {0, 0, 0, 0};
    // 0xC6 sets parameters from packet byte 5 on. They come as pairs of number and value, or as
    // triples with a two-byte number when the first data byte is 0xF0 or more. For example, data
    // {0xF0,0x12,7} stores 7 under 0xF012, and a trailing incomplete group is ignored.
    if (opcode == 0xC6 && length >= 5) {
        const auto data = packet.subspan(5, length - 5);
        const bool wide = !data.empty() && data[0] >= 0xF0;
        const std::size_t step = wide ? 3 : 2;
        for (std::size_t i = 0; i + step <= data.size(); i += step) {
            const auto number =
                wide ? static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]) : data[i];
            ssi_[number] = data[i + step - 1];
        }
        out = {0, 0xD0, 0, 0};
    } else if (opcode == 0xC7) {
        const auto data = packet.subspan(4, length - 4);
        const bool wide = !data.empty() && data[0] >= 0xF0;
        out = {0, 0xC6, 0, 0, 0xFF};
        for (std::size_t i = 0; i + (wide ? 2 : 1) <= data.size(); i += wide ? 2 : 1) {
            const auto number =
                wide ? static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]) : data[i];
            if (wide)
                out.push_back(data[i]);
            out.push_back(data[i + (wide ? 1 : 0)]);
            const auto it = ssi_.find(number);
            out.push_back(it == ssi_.end() ? 0 : it->second);
        }
    } else {
        return false;
    }
    // Success replies are sealed like the requests and placed after the report ID.
    seal(out);
    reply_.fill(0);
    std::copy(out.begin(), out.end(), reply_.begin() + 1);
    return true;
}

}  // namespace sim

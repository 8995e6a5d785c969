/*
 * Implements the host side of DFU: decoding status replies and DfuSe memory-layout strings,
 * driving a device through a DfuInterface, and reading and writing DFU files. DfuDevice methods
 * return false or no value and keep the reason in lastError_ through fail. Status polling sleeps
 * for the device's requested time through a Clock and is bounded by the waits it requested, not by
 * the clock's reading. readDfuFile separates the suffix and any known prefix from the payload, or
 * splits a DfuSe container into targets and elements. writeDfuSeFile builds such a container, and
 * appendDfuSuffix closes it with the CRC that readDfuSuffix checks.
 */
#include "platform/dfu.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace platform::usb {

namespace {

constexpr std::uint8_t kSetAddress = 0x21;
constexpr std::uint8_t kErase = 0x41;
// The suffix is the file's last 16 bytes: device, product, vendor and version as LE16 values at
// 0..7, "UFD" at 8..10, its length at 11, and the CRC as LE32 at 12.
constexpr std::size_t kSuffixLength = 16;
// The DfuSe prefix is "DfuSe", a version byte, the image size as LE32 at 6, and a one-byte target
// count at 10.
constexpr std::size_t kDfuSePrefixLength = 11;
// A target prefix is "Target" (6 bytes), the alternate (1), a named flag as LE32 (4), a 255-byte
// name, the size as LE32 at 266 and the element count as LE32 at 270, for 274 bytes in all.
constexpr std::size_t kTargetPrefixLength = 274;
constexpr std::size_t kTargetNameLength = 255;

// Builds at compile time a byte-wise table for a reflected CRC with this polynomial, which dfuCrc
// uses.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

// In these states the device is still working, so polling must go on.
bool isBusy(DfuState s) {
    return s == DfuState::DnloadSync || s == DfuState::DnBusy || s == DfuState::ManifestSync ||
           s == DfuState::Manifest;
}

std::string stateText(const DfuStatus& s) {
    return "state " + std::to_string(static_cast<int>(s.state)) + ", status " +
           std::to_string(s.status);
}

}  // namespace

// The poll timeout is a 24-bit little-endian value. For example, bytes 0x10, 0x27, 0x00 give 10000
// ms.
DfuStatus DfuStatus::fromBytes(std::span<const std::uint8_t, 6> b) {
    DfuStatus s;
    s.status = b[0];
    s.pollTimeoutMs = static_cast<std::uint32_t>(b[1] | b[2] << 8 | b[3] << 16);
    s.state = static_cast<DfuState>(b[4]);
    s.stringIndex = b[5];
    return s;
}

// ---- memory layout ----

const MemorySegment* MemoryLayout::find(std::uint32_t address) const {
    // Linear search over half-open ranges [start, end). The first match wins, and an address in a
    // gap gives nullptr.
    for (const auto& s : segments) {
        if (address >= s.start && address < s.end())
            return &s;
    }
    return nullptr;
}

// Accepts "@Name/0xADDR/count*sizeUT,..." with more "/0xADDR/..." blocks allowed. For example,
// "@Flash /0x1000/2*4Kg" gives name "Flash" and one entry at 0x1000 with count 2 and size 4096.
// Type letters 'a' to 'g' map to 1..7, and bits 1, 2 and 4 of that number set the three flags: 'g'
// sets all three, 'a' only the first.
std::optional<MemoryLayout> parseMemoryLayout(std::string_view text) {
    if (text.empty() || text.front() != '@')
        return std::nullopt;
    const auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    MemoryLayout layout;
    // The name runs from after '@' to the first '/', with trailing spaces trimmed.
    layout.name = std::string(text.substr(1, slash - 1));
    while (!layout.name.empty() && layout.name.back() == ' ')
        layout.name.pop_back();
    std::string_view rest = text.substr(slash + 1);
    // Reads digits with from_chars and advances rest past them. It fails when there are no digits
    // or the value does not fit in 64 bits.
    const auto number = [&](int base, std::uint64_t& value) {
        const auto* first = rest.data();
        const auto r = std::from_chars(first, first + rest.size(), value, base);
        if (r.ec != std::errc() || r.ptr == first)
            return false;
        rest.remove_prefix(static_cast<std::size_t>(r.ptr - first));
        return true;
    };
    while (!rest.empty()) {
        // "0xADDR/" then segments separated by ','.
        if (rest.substr(0, 2) != "0x" && rest.substr(0, 2) != "0X")
            return std::nullopt;
        rest.remove_prefix(2);
        std::uint64_t address = 0;
        // The start address must fit in 32 bits and be followed by '/'.
        if (!number(16, address) || address > 0xFFFFFFFFu || rest.empty() || rest.front() != '/')
            return std::nullopt;
        rest.remove_prefix(1);
        // The segments of one block are laid end to end, starting at its address.
        std::uint64_t at = address;
        for (;;) {
            std::uint64_t count = 0, size = 0;
            if (!number(10, count) || rest.empty() || rest.front() != '*')
                return std::nullopt;
            rest.remove_prefix(1);
            // Two characters must follow the size: the unit, then the type letter.
            if (!number(10, size) || rest.size() < 2)
                return std::nullopt;
            const char unit = rest[0];
            const char type = rest[1];
            rest.remove_prefix(2);
            // A space or 'B' means the size is in bytes; 'K' and 'M' multiply it by 1024 and
            // 1024*1024.
            if (unit == 'K')
                size *= 1024;
            else if (unit == 'M')
                size *= 1024 * 1024;
            else if (unit != ' ' && unit != 'B')
                return std::nullopt;
            // Zero counts or sizes are rejected, and each block must end at or below 2^32. For
            // example, 16*4K placed at 0xFFFF0000 ends exactly at 0x100000000 and is accepted.
            if (type < 'a' || type > 'g' || count == 0 || size == 0 || size > 0xFFFFFFFFu ||
                count > 0xFFFFFFFFu || at + count * size > 0x100000000ull)
                return std::nullopt;
            const int bits = type - 'a' + 1;
            layout.segments.push_back({static_cast<std::uint32_t>(at),
                                       static_cast<std::uint32_t>(size),
                                       static_cast<std::uint32_t>(count), (bits & 1) != 0,
                                       (bits & 2) != 0, (bits & 4) != 0});
            at += count * size;
            // The string may end right after a segment. A '/' instead starts the next address
            // block.
            if (rest.empty())
                return layout;
            if (rest.front() == '/') {
                rest.remove_prefix(1);
                break;
            }
            if (rest.front() != ',')
                return std::nullopt;
            rest.remove_prefix(1);
        }
    }
    return layout;
}

// ---- protocol ----

DfuDevice::DfuDevice(DfuInterface& interface, Clock& clock)
    : interface_(interface), clock_(clock) {}

// Stores the reason and returns false, so callers can write `ok || fail(...)`.
bool DfuDevice::fail(std::string text) {
    lastError_ = std::move(text);
    return false;
}

// A short reply counts as failure. A device that has gone away gets its own message.
std::optional<DfuStatus> DfuDevice::getStatus() {
    std::array<std::uint8_t, 6> bytes{};
    const auto r = interface_.controlIn(DfuRequest::GetStatus, 0, bytes);
    if (!r.ok() || r.length != bytes.size()) {
        fail(r.code == TransferCode::Gone ? "the device is gone" : "status request failed");
        return std::nullopt;
    }
    return DfuStatus::fromBytes(bytes);
}

bool DfuDevice::clearStatus() {
    return interface_.controlOut(DfuRequest::ClrStatus, 0, {}).ok() ||
           fail("clear-status request failed");
}

bool DfuDevice::abort() {
    return interface_.controlOut(DfuRequest::Abort, 0, {}).ok() || fail("abort request failed");
}

// Each try reads the status. An Error state is cleared with ClrStatus, and any other non-idle
// state is aborted. The next try then checks again. For example, with maxTries 2: Error, then
// clear, then idle gives true.
bool DfuDevice::bringToIdle(int maxTries) {
    for (int i = 0; i < maxTries; ++i) {
        const auto s = getStatus();
        if (!s)
            return false;
        if (s->state == DfuState::DfuIdle)
            return true;
        const bool sent = s->state == DfuState::Error ? clearStatus() : abort();
        if (!sent)
            return false;
    }
    return fail("the device did not become idle");
}

// Returns the first status that is not busy. A nonzero status or the Error state fails at once.
// The wait is at least 1 ms, so a reported timeout of 0 still counts toward the limit. For
// example, with a limit of 100 ms and 40 ms asked each time: it sleeps 40, then 80, and the next
// would reach 120, so it fails.
std::optional<DfuStatus> DfuDevice::waitWhileBusy(Clock::Duration limit) {
    // The bound counts the waits this device asked for, not the clock's
    // reading, which another thread (a dialog's progress timer) moves too.
    Clock::Duration waited{};
    for (;;) {
        auto s = getStatus();
        if (!s)
            return std::nullopt;
        if (s->status != 0 || s->state == DfuState::Error) {
            fail("the device reports an error (" + stateText(*s) + ")");
            return std::nullopt;
        }
        if (!isBusy(s->state))
            return s;
        const auto wait = std::chrono::milliseconds(std::max<std::uint32_t>(s->pollTimeoutMs, 1));
        if (waited + wait > limit) {
            fail("the device stayed busy");
            return std::nullopt;
        }
        clock_.sleep(wait);
        waited += wait;
    }
}

// The block number goes in wValue. An empty data span is sent as a zero-length download.
bool DfuDevice::download(std::uint16_t block, std::span<const std::uint8_t> data,
                         Clock::Duration limit) {
    const auto r = interface_.controlOut(DfuRequest::Dnload, block, data);
    if (!r.ok()) {
        // A stalled request leaves the reason in the status.
        if (r.code == TransferCode::Stall) {
            if (const auto s = getStatus())
                return fail("the device refused block " + std::to_string(block) + " (" +
                            stateText(*s) + ")");
        }
        return fail("download request failed");
    }
    const auto s = waitWhileBusy(limit);
    if (!s)
        return false;
    // After a data block the device must be back in DnloadIdle. After an empty block it must have
    // left DnloadIdle.
    const bool taken =
        data.empty() ? s->state != DfuState::DnloadIdle : s->state == DfuState::DnloadIdle;
    return taken || fail("unexpected " + stateText(*s) + " after a block");
}

// Returns the number of bytes the device sent, which is at most data.size().
std::optional<std::size_t> DfuDevice::upload(std::uint16_t block, std::span<std::uint8_t> data) {
    const auto r = interface_.controlIn(DfuRequest::Upload, block, data);
    if (!r.ok() || r.length > data.size()) {
        fail("upload request failed");
        return std::nullopt;
    }
    return r.length;
}

// Sends the command byte followed by the address as LE32, as a download of block 0.
bool DfuDevice::dfuseCommand(std::uint8_t command, std::uint32_t address) {
    const std::array<std::uint8_t, 5> bytes = {
        command, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)};
    return download(0, bytes);
}

bool DfuDevice::setAddress(std::uint32_t address) {
    return dfuseCommand(kSetAddress, address);
}

bool DfuDevice::erasePage(std::uint32_t address) {
    return dfuseCommand(kErase, address);
}

// Sends setAddress, then a zero-length download, and polls while the device stays busy.
bool DfuDevice::leave(std::uint32_t address, Clock::Duration limit) {
    if (!setAddress(address))
        return false;
    const auto r = interface_.controlOut(DfuRequest::Dnload, 0, {});
    // Gone is accepted here, because the device may already have reset on this request.
    if (!r.ok() && r.code != TransferCode::Gone)
        return fail("leave request failed");
    // The device manifests and resets into its application: poll while it
    // answers and is busy; going away is the expected end. The poll time-out
    // is the device's word (up to 4.6 hours each): the waits are bounded.
    Clock::Duration waited{};
    // At most 20 polls. A failed status read, a non-busy state or reaching the limit ends the loop
    // quietly, and the method returns true whatever ended it.
    for (int i = 0; i < 20; ++i) {
        std::array<std::uint8_t, 6> bytes{};
        const auto got = interface_.controlIn(DfuRequest::GetStatus, 0, bytes);
        if (!got.ok() || got.length != bytes.size())
            break;
        const auto s = DfuStatus::fromBytes(bytes);
        if (!isBusy(s.state))
            break;
        const auto wait = std::chrono::milliseconds(std::max<std::uint32_t>(s.pollTimeoutMs, 1));
        if (waited + wait > limit)
            break;
        clock_.sleep(wait);
        waited += wait;
    }
    return true;
}

// ---- files ----

std::uint32_t dfuCrc(std::span<const std::uint8_t> bytes) {
    // The register starts at all ones, and the value is returned without a final inversion.
    // appendDfuSuffix writes this same value and readDfuSuffix compares against it.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const auto b : bytes)
        crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Needs "UFD", a length byte from 16 up to the file size, and a CRC over everything except the
// last 4 bytes that matches the stored LE32.
std::optional<DfuSuffix> readDfuSuffix(std::span<const std::uint8_t> file) {
    if (file.size() < kSuffixLength)
        return std::nullopt;
    const auto s = file.subspan(file.size() - kSuffixLength);
    if (s[8] != 'U' || s[9] != 'F' || s[10] != 'D' || s[11] < kSuffixLength || s[11] > file.size())
        return std::nullopt;
    if (dfuCrc(file.first(file.size() - 4)) != readLe32(s, 12))
        return std::nullopt;
    DfuSuffix suffix;
    suffix.device = readLe16(s, 0);
    suffix.product = readLe16(s, 2);
    suffix.vendor = readLe16(s, 4);
    suffix.dfuVersion = readLe16(s, 6);
    suffix.length = s[11];
    return suffix;
}

bool suffixFitsDevice(const DfuSuffix& suffix, std::uint16_t vendorId, std::uint16_t productId) {
    // 0xFFFF in the suffix matches any vendor or product.
    constexpr std::uint16_t kAny = 0xFFFF;
    return (suffix.vendor == kAny || suffix.vendor == vendorId) &&
           (suffix.product == kAny || suffix.product == productId);
}

// Without a DfuSe signature, the body (the file minus the suffix) becomes the payload. A DfuSe
// body is instead split into targets, and any framing mismatch returns an error with no content.
DfuFileReadResult readDfuFile(std::span<const std::uint8_t> file) {
    DfuFileReadResult result;
    DfuFileContent content;
    content.suffix = readDfuSuffix(file);
    // The suffix counts as damaged when "UFD" sits at its usual place but the other checks failed.
    content.damagedSuffix = !content.suffix && file.size() >= kSuffixLength &&
                            std::memcmp(file.data() + file.size() - 8, "UFD", 3) == 0;
    // The suffix may declare more than 16 bytes, and all of them are removed from the body.
    const std::size_t bodyLength = file.size() - (content.suffix ? content.suffix->length : 0);
    const auto body = file.first(bodyLength);
    const bool dfuse = body.size() >= 5 && std::memcmp(body.data(), "DfuSe", 5) == 0;
    if (!dfuse) {
        content.payload = body;
        if (content.suffix) {
            // Prefixes that dfu-prefix puts before the image.
            if (body.size() >= 8 && body[0] == 0x01 && body[1] == 0x00 &&
                readLe32(body, 4) == body.size() - 8) {
                content.prefixAddress = static_cast<std::uint32_t>(readLe16(body, 2)) * 1024;
                content.payload = body.subspan(8);
            } else if (body.size() >= 16 && body[0] == 0x1A && body[1] == 0x3F &&
                       readLe32(body, 12) == 0xFFFFFFFFu &&
                       readLe16(body, 2) == (body.size() - 16 + 511) / 512) {
                // This 16-byte header is recognised when its LE16 at 2 equals the payload length
                // in 512-byte blocks, rounded up: a 1000-byte payload gives (1000+511)/512 = 2.
                content.payload = body.subspan(16);
            }
        }
        result.content = content;
        return result;
    }
    content.dfuse = true;
    // Unlike a plain image, a DfuSe file needs a valid suffix.
    if (!content.suffix) {
        result.error = "the DfuSe file has no valid suffix";
        return result;
    }
    // The LE32 at 6 must equal the body size, suffix excluded, as writeDfuSeFile writes it.
    if (body.size() < kDfuSePrefixLength || body[5] != 0x01 || readLe32(body, 6) != body.size()) {
        result.error = "the DfuSe prefix does not match the file";
        return result;
    }
    std::size_t at = kDfuSePrefixLength;
    const int targetCount = body[10];
    for (int t = 0; t < targetCount; ++t) {
        // at never exceeds body.size(), so subtracting first cannot wrap.
        if (body.size() - at < kTargetPrefixLength ||
            std::memcmp(body.data() + at, "Target", 6) != 0) {
            result.error = "a DfuSe target is damaged";
            return result;
        }
        DfuTarget target;
        target.alternate = body[at + 6];
        if (readLe32(body, at + 7) != 0) {
            const auto* name = reinterpret_cast<const char*>(body.data() + at + 11);
            // The name is read only when the flag is nonzero. strnlen stops at a NUL or after 255
            // bytes.
            target.name.assign(name, strnlen(name, kTargetNameLength));
        }
        const std::uint64_t targetSize = readLe32(body, at + 266);
        const std::uint32_t elementCount = readLe32(body, at + 270);
        at += kTargetPrefixLength;
        if (targetSize > body.size() - at) {
            result.error = "a DfuSe target runs past the file";
            return result;
        }
        const std::size_t targetEnd = at + static_cast<std::size_t>(targetSize);
        for (std::uint32_t e = 0; e < elementCount; ++e) {
            // at stays at or below targetEnd, so this difference cannot wrap.
            if (targetEnd - at < 8) {
                result.error = "a DfuSe element runs past its target";
                return result;
            }
            const std::uint32_t address = readLe32(body, at);
            const std::uint64_t size = readLe32(body, at + 4);
            at += 8;
            if (size > targetEnd - at) {
                result.error = "a DfuSe element runs past its target";
                return result;
            }
            // The element data are views into the caller's file bytes.
            target.elements.push_back({address, body.subspan(at, static_cast<std::size_t>(size))});
            at += static_cast<std::size_t>(size);
        }
        // Unused bytes inside a target's declared size are rejected.
        if (at != targetEnd) {
            result.error = "a DfuSe target's size does not match its elements";
            return result;
        }
        content.targets.push_back(std::move(target));
    }
    if (at != body.size()) {
        result.error = "the DfuSe file has bytes after its targets";
        return result;
    }
    result.content = std::move(content);
    return result;
}

std::vector<std::uint8_t> writeDfuSeFile(const std::vector<DfuTarget>& targets,
                                         const DfuSuffix& suffix) {
    // Bytes 6..9 hold the image size and are filled in once the whole image is built.
    std::vector<std::uint8_t> out = {
        'D', 'f', 'u', 'S', 'e', 0x01, 0, 0, 0, 0, static_cast<std::uint8_t>(targets.size())};
    for (const auto& t : targets) {
        const char tag[] = "Target";
        out.insert(out.end(), tag, tag + 6);
        out.push_back(t.alternate);
        appendLe32(out, t.name.empty() ? 0 : 1);
        std::array<std::uint8_t, kTargetNameLength> name{};
        // At most 254 bytes are copied, so the name always ends with a NUL that the reader's
        // strnlen stops at.
        std::memcpy(name.data(), t.name.data(), std::min(t.name.size(), name.size() - 1));
        out.insert(out.end(), name.begin(), name.end());
        std::uint32_t size = 0;
        for (const auto& e : t.elements)
            size += 8 + static_cast<std::uint32_t>(e.data.size());
        appendLe32(out, size);
        appendLe32(out, static_cast<std::uint32_t>(t.elements.size()));
        for (const auto& e : t.elements) {
            appendLe32(out, e.address);
            appendLe32(out, static_cast<std::uint32_t>(e.data.size()));
            out.insert(out.end(), e.data.begin(), e.data.end());
        }
    }
    // The image size excludes the suffix, matching the check in readDfuFile.
    const auto imageSize = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[6 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(imageSize >> (8 * i));
    DfuSuffix dfuse = suffix;
    // The suffix version is set to 0x011A whatever the caller passed.
    dfuse.dfuVersion = 0x011A;
    appendDfuSuffix(out, dfuse);
    return out;
}

// The CRC covers the whole file plus the 12 suffix bytes just written, which are all but its own 4
// bytes, as readDfuSuffix checks.
void appendDfuSuffix(std::vector<std::uint8_t>& file, const DfuSuffix& suffix) {
    appendLe16(file, suffix.device);
    appendLe16(file, suffix.product);
    appendLe16(file, suffix.vendor);
    appendLe16(file, suffix.dfuVersion);
    file.insert(file.end(), {'U', 'F', 'D', static_cast<std::uint8_t>(kSuffixLength)});
    appendLe32(file, dfuCrc(file));
}

}  // namespace platform::usb

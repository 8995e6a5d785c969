/*
 * Drives a firmware update over USB-HID feature reports, each exchange being a report write
 * followed by timed polling through clock_. download reads the file, takes its whole-set payload,
 * announces the size with sendFirmwareValue, then repeatedly takes a part request from
 * readFirmwareStatus and answers it with sendFirmwareData until a request lands within 512 bytes
 * of the end. enterFirmwareMode, which switches the device with "#FP1" and "#FP2", is not called
 * by download. Failures are shown through ui_ with the caption from texts_.
 */
#include "firmware/hid_firmware.h"

#include <algorithm>
#include <cstring>

#include "firmware/firmware_checks.h"
#include "firmware/firmware_package.h"

namespace brindle::firmware {

namespace {

using namespace std::chrono_literals;

// Each poll sleeps 10 ms between reads, so 200 tries wait at least 2 s for a part request or a
// block release.
constexpr int kStatusTries = 200;
constexpr int kReleaseTries = 200;
constexpr int kValueNaks = 100;
// Reads of the size answer before a device that answers neither "OK0x32"
// nor "NAK" counts as refusing (5 s).
constexpr int kValueReads = 500;

const std::string kUnableDevice = "Unable to connect to device!";
const std::string kUnableScanner = "Unable to connect to scanner!";
const std::string kFailSend = "Fail to send data!";

// Byte 0 stays zero; the text goes from byte 1, cut to fit, and the rest of the report stays zero.
HidFeatureReport reportOf(std::string_view text) {
    HidFeatureReport r{};
    std::memcpy(r.data() + 1, text.data(), std::min(text.size(), r.size() - 1));
    return r;
}

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

HidFirmware::HidFirmware(HidReportPort& port, platform::Clock& clock, Interaction& ui,
                         FirmwareTexts texts)
    : port_(port), clock_(clock), ui_(ui), texts_(std::move(texts)) {}

bool HidFirmware::send(HidFeatureReport& report) {
    return port_.writeReport(report);
}

std::string HidFirmware::readText(HidFeatureReport& report) {
    // Zeroing first keeps bytes from an earlier reply out of the text, since callers reuse
    // reports.
    report.fill(0);
    if (!port_.readReport(report))
        return {};
    return std::string(hidReportText(report));
}

int HidFirmware::readFirmwareStatus(std::uint32_t& offset, std::uint32_t& length) {
    for (int i = 0; i < kStatusTries; ++i) {
        HidFeatureReport r{};
        if (holds(readText(r), "FR")) {
            // The request is big-endian: a 24-bit offset in bytes 3-5 and a 16-bit length in bytes
            // 6-7, e.g. 00 04 00 02 00 asks for 512 bytes at offset 1024.
            offset = static_cast<std::uint32_t>(r[3]) << 16 |
                     static_cast<std::uint32_t>(r[4]) << 8 | r[5];
            length = static_cast<std::uint32_t>(r[6]) << 8 | r[7];
            return 0;
        }
        clock_.sleep(10ms);
    }
    return -1;
}

int HidFirmware::sendFirmwareData(std::span<const std::uint8_t> data) {
    const auto block = [&](std::size_t n) {
        HidFeatureReport r = reportOf("#FPD");
        // Byte 5 is the block number as an ASCII digit; a part of at most 1024 bytes needs blocks
        // 0-8 (eight of 120 bytes, one of 64), so it stays a digit.
        r[5] = static_cast<std::uint8_t>('0' + n);
        // The min keeps subspan in range; a short last block leaves the rest of its report zero.
        const auto part = data.subspan(std::min(n * kHidBlockData, data.size()));
        std::copy_n(part.begin(), std::min(part.size(), kHidBlockData), r.begin() + 6);
        return r;
    };
    auto first = block(0);
    if (!send(first)) {
        ui_.message(kUnableDevice, texts_.caption, MessageIcon::Error);
        return -1;
    }
    clock_.sleep(5ms);
    // The first block goes out unasked; each later one waits until the device releases the
    // previous one with "FD".
    for (std::size_t n = 1; n * kHidBlockData < data.size(); ++n) {
        bool released = false;
        for (int i = 0; i < kReleaseTries && !released; ++i) {
            HidFeatureReport r{};
            released = holds(readText(r), "FD");
            if (!released)
                clock_.sleep(10ms);
        }
        auto next = block(n);
        if (!released || !send(next)) {
            // A missing release is reported as a send failure, a failed write as a device failure.
            ui_.message(released ? kUnableDevice : kFailSend, texts_.caption, MessageIcon::Error);
            return -1;
        }
    }
    return 0;
}

int HidFirmware::sendFirmwareValue(std::uint32_t value) {
    HidFeatureReport r = reportOf("#FP3");
    r[5] = 0x03;
    // Bytes 6-9 carry the value big-endian and byte 10 a carriage return, e.g. 0x00012345 gives 00
    // 01 23 45 0D.
    r[6] = static_cast<std::uint8_t>(value >> 24);
    r[7] = static_cast<std::uint8_t>(value >> 16);
    r[8] = static_cast<std::uint8_t>(value >> 8);
    r[9] = static_cast<std::uint8_t>(value);
    r[10] = 0x0D;
    if (!send(r)) {
        ui_.message(kUnableDevice, texts_.caption, MessageIcon::Error);
        return -1;
    }
    clock_.sleep(100ms);
    int naks = 0;
    // Other replies and failed reads are ignored; only "OK0x32" accepts, while the 100th "NAK" or
    // running out of 500 reads refuses.
    for (int i = 0; i < kValueReads; ++i) {
        HidFeatureReport reply{};
        const auto text = readText(reply);
        if (holds(text, "OK0x32"))
            return 1;
        if (holds(text, "NAK") && ++naks >= kValueNaks)
            return 0;
        clock_.sleep(10ms);
    }
    return 0;
}

int HidFirmware::enterFirmwareMode(std::string& text, bool versionCheck) {
    std::string version;
    if (versionCheck) {
        // The query's 4 bytes include its zero terminator.
        HidFeatureReport query = reportOf(std::string_view("!VC\0", 4));
        if (!send(query))
            return 0;
        clock_.sleep(200ms);
        HidFeatureReport reply{};
        reply.fill(0);
        // Read raw rather than through readText because the version sits at byte 25; strnlen stops
        // at 8 bytes or the first zero.
        if (port_.readReport(reply)) {
            const auto* p = reinterpret_cast<const char*>(reply.data() + 25);
            version.assign(p, strnlen(p, 8));
        }
        // Returning 0 without a message lets a searching caller try again.
        if (version.empty())
            return 0;
    }
    HidFeatureReport fp1 = reportOf("#FP1\r");
    if (!send(fp1)) {
        ui_.message(kUnableDevice, texts_.caption, MessageIcon::Error);
        return -1;
    }
    clock_.sleep(1000ms);
    HidFeatureReport reply{};
    const auto ok = readText(reply);
    if (!holds(ok, "OKFP1"))
        return 0;
    // Decided from the FP1 reply before FP2 goes out: with a version holding "S-01." and no
    // "-02.00" in the reply, the second answer is never read and "00A" is returned.
    const bool firstKindCradle = versionCheck && !holds(ok, "-02.00") && holds(version, "S-01.");
    HidFeatureReport fp2 = reportOf("#FP2\r");
    if (!send(fp2)) {
        ui_.message(kUnableScanner, texts_.caption, MessageIcon::Error);
        return -1;
    }
    clock_.sleep(2000ms);
    if (firstKindCradle) {
        text = "00A";
        return 1;
    }
    const auto answer = readText(reply);
    // An answer that still holds "OKFP1" is refused as a failure to reach the scanner.
    if (holds(answer, "OKFP1")) {
        ui_.message(kUnableScanner, texts_.caption, MessageIcon::Error);
        return -1;
    }
    text = answer;
    return 1;
}

bool HidFirmware::download(const std::filesystem::path& file, FirmwareProgress& progress,
                           const std::atomic<bool>* stop) {
    // Each failure below, device failures included, ends with the open-file message.
    const auto failure = [&] {
        ui_.message(texts_.openFileFailure, texts_.caption, MessageIcon::Error);
        return false;
    };
    const auto image = readFirmwareFile(file, kMaxFirmwareFileSize);
    if (!image)
        return failure();
    // The whole set without its 10240-byte head and 5-byte tail.
    const auto place = payloadPlace(20, kKindQuillonUsb, image->size(), "");
    // progress.size is an int, so the payload must fit in 31 bits.
    if (!place || place->size > 0x7FFFFFFF)
        return failure();
    const auto size = static_cast<std::uint32_t>(place->size);
    progress.size = static_cast<int>(size);
    // Parts are asked for only after the device accepts the announced size; a refusal or an unsent
    // report ends here.
    if (sendFirmwareValue(size) != 1)
        return failure();
    WaitCursor wait(ui_);
    for (;;) {
        // stop is checked once per part, never while a part is being sent.
        if (stop && *stop)
            return false;
        std::uint32_t offset = 0, length = 0;
        if (readFirmwareStatus(offset, length) != 0)
            return failure();
        // A part that starts outside the payload or is over the buffer
        // ends the download; one that runs past the payload's end is
        // answered with the file's tail and the fill.
        if (offset > size || length > kHidPartBuffer)
            return failure();
        if (sendFirmwareData(requestedPortion(*image, *place, offset, length)) == -1)
            return failure();
        // Progress shows where the last requested part began, not where it ended.
        progress.progress = static_cast<int>(offset);
        // Summed in 64 bits so an offset near 2^32 cannot wrap; the part starting within 512 bytes
        // of the end is sent before the loop stops, e.g. with size 10000 a request at offset 9488
        // or later ends it.
        if (std::uint64_t{offset} + 512 >= size)
            break;
    }
    // done is set only on this path.
    progress.done = 1;
    ui_.message(texts_.complete, "", MessageIcon::Information);
    return true;
}

}  // namespace brindle::firmware

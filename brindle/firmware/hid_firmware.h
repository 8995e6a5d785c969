#pragma once
// Firmware over USB-HID: text commands in 129-byte feature reports on the
// selected scanner. The host announces the payload size, the device asks
// for the parts it wants ("FR"), and the host sends each part as numbered
// 120-byte blocks, each released by the device ("FD"). Only the bytes a
// command names are set in its report; the rest are zero.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "app/interaction.h"
#include "firmware/firmware_texts.h"
#include "firmware/serial_firmware.h"
#include "link/hid_link.h"
#include "platform/clock.h"

namespace brindle::firmware {

// Largest part a device may ask for at once.
inline constexpr std::uint32_t kHidPartBuffer = 1024;
inline constexpr std::size_t kHidBlockData = 120;

class HidFirmware {
public:
    HidFirmware(HidReportPort& port, platform::Clock& clock, Interaction& ui, FirmwareTexts texts);

    // HidReadFirmwareStatus: 0 with the part the device asks for, -1 when
    // no request came in 200 reads.
    int readFirmwareStatus(std::uint32_t& offset, std::uint32_t& length);
    // HidSendFirmwareData: -1 when a report cannot be sent or the device
    // does not release a block; 0 otherwise.
    int sendFirmwareData(std::span<const std::uint8_t> data);
    // HidSendFirmwareValue: 1 accepted, 0 refused (100 "NAK"s, or no answer
    // within the bound), -1 report not sent.
    int sendFirmwareValue(std::uint32_t value);
    // HidEnterFirmwareMode: 1 with the device's text; 0 when the device did
    // not answer (no version, no "OKFP1"), which it does not report, so a
    // caller that searches can try again; -1 when it failed and said so.
    int enterFirmwareMode(std::string& text, bool versionCheck);

    // DownloadHidFirmwareThread's work: the whole-set payload of `file`
    // part by part as the device asks; a part that runs past the payload's
    // end carries the file's tail, then kPortionFill (requestedPortion). A
    // part that starts past the end fails. Sets the done flag on success.
    // `stop`, when given, ends it between parts.
    bool download(const std::filesystem::path& file, FirmwareProgress& progress,
                  const std::atomic<bool>* stop = nullptr);

private:
    bool send(HidFeatureReport& report);
    // A fresh read; the text from byte 1 (empty when the read failed).
    std::string readText(HidFeatureReport& report);

    HidReportPort& port_;
    platform::Clock& clock_;
    Interaction& ui_;
    FirmwareTexts texts_;
};

}  // namespace brindle::firmware

#pragma once
// The USB-HID link of models 14, 15 and 17-25: which HID interfaces are
// scanners of a model, the list of those found, the one selected, and the
// 129-byte feature reports that carry the text commands.
//
// HidScanners is one object for the whole program (programHidScanners()),
// guarded by its own lock: the Export and Import roads and the firmware
// download's worker read it from other threads than the one that
// enumerates.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid.h"

namespace brindle {

// Byte 0 the report id, bytes 1-128 the payload.
inline constexpr std::size_t kHidReportSize = 129;
using HidFeatureReport = std::array<std::uint8_t, kHidReportSize>;

// The usage of a scanner's first vendor-defined feature value.
inline constexpr std::uint16_t kHidScannerUsage = 0x55;
// Interfaces looked at by one enumeration.
inline constexpr std::size_t kHidMaxDevices = 128;

// A model and the product string its scanners give, trailing blanks and
// tabs included.
struct HidModelRow {
    int model;
    std::string_view product;
};
std::span<const HidModelRow> hidModelTable();

// The product text of a device string: its first 80 characters, the low
// byte of each, up to the first zero, without 0x7B-0x7F.
std::string hidProductText(std::u32string_view s);
// The serial text: the same, also without the lower-case letters after "f".
std::string hidSerialText(std::u32string_view s);

// The selected scanner as the transfers use it. Every call sets byte 0 to
// the scanner's report id.
class HidReportPort {
public:
    virtual ~HidReportPort() = default;
    // False when the device refused the report or is gone.
    virtual bool writeReport(HidFeatureReport& report) = 0;
    // Requests the report into `report`: the number of bytes the device
    // answered (the report id included), or -1 when it refused or is gone.
    virtual int getReport(HidFeatureReport& report) = 0;

    // A read that takes whatever the device answered: true when it answered
    // at all; the payload starts at byte 1 and the bytes the device did not
    // send are zero.
    bool readReport(HidFeatureReport& report);
    // A read that succeeds only when the device answered the whole report;
    // a shorter answer is a failed read.
    bool readWholeReport(HidFeatureReport& report);
};

class HidScanners final : public HidReportPort {
public:
    explicit HidScanners(platform::hid::Bus& bus) : bus_(&bus) {}

    // Looks on another bus from the next enumeration on (tests, simulators).
    void setBus(platform::hid::Bus& bus);

    // Looks at every HID interface (at most 128) for the scanners of
    // `model`: a vendor-defined feature value of usage 0x55 first, a product
    // text of the model's row, then its serial text. Rebuilds the list and
    // its text ("Voskar(12AB);Voskar(34CD);"); keeps the matched scanners
    // open until the next enumeration and closes the rest. The number found.
    int EnumerateHidScanners(int model);

    int count() const;
    std::string listText() const;
    // The list text's lines, one per scanner.
    std::vector<std::string> listLines() const;
    // HidSelectedScanner: the index into the list every transfer uses.
    int selected() const;
    void setSelected(int index);

    bool writeReport(HidFeatureReport& report) override;
    int getReport(HidFeatureReport& report) override;
    // The selected scanner's product string as the package upgrade reads
    // it: the low bytes of its first 50 characters, to the first zero,
    // nothing trimmed ("" when there is none).
    std::string selectedProductText();

private:
    struct Scanner {
        std::unique_ptr<platform::hid::Device> device;
        std::uint8_t reportId = 0;
    };
    // The selected scanner, or null; called under the lock.
    Scanner* selectedLocked();

    platform::hid::Bus* bus_;
    mutable std::mutex mutex_;
    std::vector<Scanner> scanners_;
    std::vector<std::string> lines_;  // one per scanner, as listText() joins them
    int selected_ = 0;
};

// The program's scanners, on the machine's HID bus.
HidScanners& programHidScanners();

// A report holding `command` (with its carriage return) at byte 1, the rest
// zero.
HidFeatureReport hidCommandReport(std::string_view command);
// The text a report carries: its payload up to the first zero byte.
std::string_view hidReportText(const HidFeatureReport& report);

}  // namespace brindle

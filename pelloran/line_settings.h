#pragma once
// The serial settings of the main dialog: indexes into fixed tables.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/serial.h"

namespace pelloran {

inline constexpr std::array<std::uint32_t, 11> kBaudRates = {
    600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};
inline constexpr std::array<std::string_view, 5> kParityNames = {"None", "Odd", "Even", "Mark",
                                                                 "Space"};
inline constexpr std::array<platform::Parity, 5> kParities = {
    platform::Parity::None, platform::Parity::Odd, platform::Parity::Even, platform::Parity::Mark,
    platform::Parity::Space};
inline constexpr std::array<int, 2> kDataBits = {7, 8};
inline constexpr std::array<std::string_view, 2> kStopBitNames = {"1", "2"};

// Combo indexes; the defaults are the profile's defaults (1200 8N1).
struct LineSettings {
    int baud = 1;
    int parity = 0;
    int dataBits = 1;
    int stopBits = 0;

    bool operator==(const LineSettings&) const = default;
};

// The port settings for the indexes (each clamped into its table).
platform::SerialSettings toSerialSettings(const LineSettings& line);

}  // namespace pelloran

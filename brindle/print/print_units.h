#pragma once
// Lengths of the printouts. Positions, distances and font heights are given
// in print units of 1/600 inch and converted to device units of the device
// being printed on, with its horizontal resolution serving vertical lengths
// too. The conversion truncates, so at 600 dpi a print unit is a device unit.

#include <cstdint>

namespace brindle {

// What a layout needs to know of the device: its horizontal resolution in
// dots per inch and the size of its printable area in device units.
struct DeviceMetrics {
    int dpi = 600;
    int printableWidth = 0;
    int printableHeight = 0;
};

// n print units in device units at the given resolution, truncated toward zero.
constexpr int printUnits(int n, int dpi) {
    return static_cast<int>(static_cast<std::int64_t>(n) * dpi / 600);
}

}  // namespace brindle

/*
 * Turns the dialog's combo indexes into port settings, each index clamped into its fixed table;
 * flow control is always none.
 */
#include "line_settings.h"

#include <algorithm>

namespace pelloran {

namespace {

template <typename Table>
auto pick(const Table& table, int index) {
    return table[static_cast<std::size_t>(std::clamp<int>(index, 0, int(table.size()) - 1))];
}

}  // namespace

platform::SerialSettings toSerialSettings(const LineSettings& line) {
    platform::SerialSettings s;
    s.baudRate = pick(kBaudRates, line.baud);
    s.dataBits = pick(kDataBits, line.dataBits);
    s.parity = pick(kParities, line.parity);
    // Only index 1 gives two stop bits; any other value, out of range included, gives one.
    s.stopBits = line.stopBits == 1 ? platform::StopBits::Two : platform::StopBits::One;
    s.flowControl = platform::FlowControl::None;
    return s;
}

}  // namespace pelloran

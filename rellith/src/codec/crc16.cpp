/*
 * Computes the CRC-16 declared in crc16.h with a 256-entry table built at compile time. Each entry
 * is one byte shifted through the polynomial from the top of a zero register, so Crc16 needs one
 * lookup per byte, indexed by the CRC's top byte XOR the input.
 */
#include "codec/crc16.h"

#include <array>

namespace rellith {
namespace {

constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
        }
        table[byte] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr auto kTable = makeTable();

}  // namespace

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[(crc >> 8) ^ bytes[i]]);
    }
    return crc;
}

}  // namespace rellith

#pragma once
#include <cstddef>
#include <cstdint>

namespace rellith {

// CRC-16/XMODEM (polynomial 0x1021, initial value 0, no reflection, no final
// XOR), as carried by KModem blocks.
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count);

}  // namespace rellith

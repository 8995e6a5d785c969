#pragma once
// SSI parameter packets (length, opcode, source, status, data, 16-bit
// checksum) and the parameter numbers whose values make up the document's
// 141-byte SSI value block. Bytes in, bytes out: nothing here knows the
// transport, so the serial road and the USB-HID feature reports share it.
//
// Packet layout:
//   0        L, the number of bytes before the checksum (itself included)
//   1        opcode: 0xC6 parameter send, 0xC7 parameter request, 0xD0 ack
//   2        source: 4 (host) in what we build, 0 in the scanner's replies
//   3        status: 0x08 in parameter sends, 0 in requests and replies
//   4        (sends and replies) beep code 0xFF
//   5..L-1   (number, value) pairs, or (high, low, value) triples for
//            16-bit numbers; a request lists the numbers alone from byte 4
//   L, L+1   checksum: two's complement of the 16-bit sum of bytes 0..L-1,
//            high byte first
//
// Block layout: bytes 0-69 hold the values of SsiParamsA in order, 70-94
// those of SsiParamsB, 95-140 those of the first 46 of SsiParamsWide (the
// USB-HID road sends bytes 95-139 with SsiParamsWideHid and never byte 140).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brindle {

inline constexpr std::uint8_t kSsiParamSend = 0xC6;
inline constexpr std::uint8_t kSsiParamRequest = 0xC7;
inline constexpr std::uint8_t kSsiAck = 0xD0;
inline constexpr std::uint8_t kSsiSourceHost = 4;
inline constexpr std::uint8_t kSsiStatusSend = 0x08;
inline constexpr std::uint8_t kSsiBeepNone = 0xFF;

// One-byte parameter numbers of block bytes 0-69 (its first 50 and its last
// 20 also serve as two tables of their own).
inline constexpr std::array<std::uint8_t, 70> SsiParamsA = {
    0x0A, 0x1C, 0x1D, 0x34, 0x2F, 0x00, 0x11, 0x12, 0x13, 0x30, 0x2B, 0x71, 0x0D, 0x56,
    0xE7, 0x09, 0x1A, 0x1B, 0x08, 0xD1, 0xD2, 0x04, 0x27, 0x03, 0x53, 0x54, 0xDF, 0x01,
    0x22, 0x28, 0x02, 0x23, 0x29, 0x10, 0x25, 0x55, 0x0C, 0x24, 0x2A, 0x26, 0x50, 0x05,
    0x14, 0x15, 0x06, 0x16, 0x17, 0x31, 0x2C, 0x52, 0x0B, 0x1E, 0x1F, 0x32, 0x33, 0x2E,
    0x07, 0x18, 0x19, 0x36, 0x37, 0x0E, 0x59, 0x5F, 0x5A, 0x5B, 0x60, 0x0F, 0xE3, 0x7B};

// One-byte parameter numbers of block bytes 70-94.
inline constexpr std::array<std::uint8_t, 25> SsiParamsB = {
    0x2D, 0x38, 0x5E, 0x69, 0x68, 0x6A, 0x88, 0x8C, 0x91, 0xE9, 0x89, 0x4D, 0x4E,
    0x8A, 0x97, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xEB, 0xEC, 0xEE, 0xEF};

// 16-bit parameter numbers of the serial road: the first 46 are block bytes
// 95-140; the import asks for all 51 and checks the last five.
inline constexpr std::array<std::uint16_t, 51> SsiParamsWide = {
    0xF022, 0xF023, 0xF13D, 0xF025, 0xF14B, 0xF026, 0xF046, 0xF052, 0xF053, 0xF054, 0xF055,
    0xF056, 0xF058, 0xF073, 0xF08D, 0xF08E, 0xF098, 0xF0AB, 0xF13E, 0xF145, 0xF032, 0xF140,
    0xF14D, 0xF142, 0xF141, 0xF257, 0xF14A, 0xF1CC, 0xF14C, 0xF150, 0xF163, 0xF102, 0xF19D,
    0xF092, 0xF1A8, 0xF1AC, 0xF1A9, 0xF1AD, 0xF1AA, 0xF1AB, 0xF1AF, 0xF1B3, 0xF1B1, 0xF1B2,
    0xF12A, 0xF169, 0xF16A, 0xF16B, 0xF16C, 0xF16E, 0xF16F};

// The 16-bit numbers of the USB-HID road (block bytes 95-139): the first 45
// of SsiParamsWide with F170 in place of F102.
inline constexpr std::array<std::uint16_t, 45> SsiParamsWideHid = [] {
    std::array<std::uint16_t, 45> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = SsiParamsWide[i];
    numbers[31] = 0xF170;
    return numbers;
}();

// Where each table's values lie in the SSI value block.
inline constexpr std::size_t kSsiBlockSize = 141;
inline constexpr std::size_t kSsiBlockA = 0;
inline constexpr std::size_t kSsiBlockB = 70;
inline constexpr std::size_t kSsiBlockWide = 95;
inline constexpr std::size_t kSsiWideInBlock = 46;

using SsiPacket = std::vector<std::uint8_t>;

// The checksum of a packet's first bytes (0..L-1): the two's complement of
// their 16-bit sum.
std::uint16_t SsiChecksum(std::span<const std::uint8_t> bytes);

// The builders. Each gives the whole packet, checksum included, or an empty
// packet when numbers and values differ in count or the packet would not
// fit its one-byte length (more than 125, 83, 251 or 125 numbers).
SsiPacket BuildSsiParamSend(std::span<const std::uint8_t> numbers,
                            std::span<const std::uint8_t> values);
SsiPacket BuildSsiParamSendWide(std::span<const std::uint16_t> numbers,
                                std::span<const std::uint8_t> values);
SsiPacket BuildSsiParamRequest(std::span<const std::uint8_t> numbers);
SsiPacket BuildSsiParamRequestWide(std::span<const std::uint16_t> numbers);

// The reply checkers: the scanner's parameter reply to a request for
// `numbers`. True when the reply holds all L + 2 bytes its length byte
// announces, L leaves room for every number asked for, the checksum is
// right, the header reads C6 00 00 FF and the numbers come in the order
// asked for; the values are then copied to `out` (at least as many bytes as
// numbers). A refused reply leaves `out` untouched. With no numbers asked
// for only the checksum and header count.
bool ParseSsiReply(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> numbers,
                   std::span<std::uint8_t> out);
bool ParseSsiWideReply(std::span<const std::uint8_t> reply, std::span<const std::uint16_t> numbers,
                       std::span<std::uint8_t> out);
// The same, collecting the values in the caller's `scratch` (at least as
// many bytes as numbers; a smaller one refuses) before copying them to out.
bool ParseSsiReplyBuf(std::span<std::uint8_t> scratch, std::span<const std::uint8_t> reply,
                      std::span<const std::uint8_t> numbers, std::span<std::uint8_t> out);
bool ParseSsiWideReplyBuf(std::span<std::uint8_t> scratch, std::span<const std::uint8_t> reply,
                          std::span<const std::uint16_t> numbers, std::span<std::uint8_t> out);

// An acknowledgement is recognised by its second byte alone.
bool IsSsiAcknowledgement(std::span<const std::uint8_t> reply);

// The whole size (L + 2) of the packet whose first bytes are `received`;
// 0 while not even the length byte is in.
std::size_t SsiPacketSize(std::span<const std::uint8_t> received);

}  // namespace brindle

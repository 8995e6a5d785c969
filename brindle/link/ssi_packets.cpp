/*
 * Builds and checks SSI parameter packets as plain byte vectors. Each builder works out the length
 * byte L first and refuses a packet whose L would pass 255. It then lets begin write the header
 * and finish append the checksum over the L bytes before it. The reply parsers share one template:
 * replyFrameIsSound checks the length, checksum and header, and then each entry's number is
 * compared with the number asked for. Values are gathered in a scratch buffer, so out is written
 * only once the whole reply has passed.
 */
#include "link/ssi_packets.h"

#include <algorithm>

namespace brindle {

namespace {

// A send's data begins at byte 5 and a request's at byte 4; replies are read with the send header,
// since they carry the beep byte too.
constexpr std::size_t kSendHeader = 5;     // length, opcode, source, status, beep
constexpr std::size_t kRequestHeader = 4;  // length, opcode, source, status
constexpr std::size_t kMaxLength = 255;

// Big-endian split of a 16-bit number: 0xF022 gives 0xF0 and 0x22.
std::uint8_t high(std::uint16_t number) {
    return static_cast<std::uint8_t>(number >> 8);
}
std::uint8_t low(std::uint16_t number) {
    return static_cast<std::uint8_t>(number & 0xFF);
}

// A packet of `length` bytes before the checksum, begun with its header.
SsiPacket begin(std::size_t length, std::uint8_t opcode, std::uint8_t status, bool beep) {
    SsiPacket packet;
    // Room for the two checksum bytes as well, so finish appends within the reserved capacity.
    packet.reserve(length + 2);
    // The cast keeps the low byte; every builder has already refused a length above 255.
    packet.push_back(static_cast<std::uint8_t>(length));
    packet.push_back(opcode);
    packet.push_back(kSsiSourceHost);
    packet.push_back(status);
    if (beep)
        packet.push_back(kSsiBeepNone);
    return packet;
}

SsiPacket finish(SsiPacket packet) {
    // The checksum covers every byte pushed so far, which is exactly the L bytes before it.
    const std::uint16_t sum = SsiChecksum(packet);
    packet.push_back(high(sum));
    packet.push_back(low(sum));
    return packet;
}

// The checks every reply passes before its numbers are compared; `width`
// is the bytes of one entry (2 for one-byte numbers, 3 for 16-bit ones).
bool replyFrameIsSound(std::span<const std::uint8_t> reply, std::size_t count, std::size_t width) {
    if (reply.empty())
        return false;
    const std::size_t length = reply[0];
    // A length under five also fails here, so reply[1] to reply[4] and both checksum bytes lie
    // inside the reply before they are read.
    if (length < kSendHeader + count * width || reply.size() < length + 2)
        return false;
    const std::uint16_t sum = SsiChecksum(reply.first(length));
    if (reply[length] != high(sum) || reply[length + 1] != low(sum))
        return false;
    return reply[1] == kSsiParamSend && reply[2] == 0 && reply[3] == 0 && reply[4] == kSsiBeepNone;
}

template <class Number>
bool parseReply(std::span<std::uint8_t> scratch, std::span<const std::uint8_t> reply,
                std::span<const Number> numbers, std::span<std::uint8_t> out) {
    constexpr std::size_t width = sizeof(Number) + 1;
    const std::size_t count = numbers.size();
    // The scratch check refuses before anything is indexed, so a caller's too-small scratch is
    // never written past.
    if (scratch.size() < count || out.size() < count || !replyFrameIsSound(reply, count, width))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        // Entry i starts at 5 + i*width and its value is its last byte: the second wide entry
        // holds its number at bytes 8 and 9 and its value at byte 10.
        const std::size_t at = kSendHeader + i * width;
        const auto number = static_cast<std::uint16_t>(numbers[i]);
        if constexpr (width == 3) {
            if (reply[at] != high(number) || reply[at + 1] != low(number))
                return false;
        } else {
            if (reply[at] != number)
                return false;
        }
        scratch[i] = reply[at + width - 1];
    }
    // Values reach out only after every number has matched, so a reply refused part-way leaves out
    // as it was.
    std::copy_n(scratch.begin(), count, out.begin());
    return true;
}

}  // namespace

// Worked example: the send of the pair (0x0A, 0x01) is 07 C6 04 08 FF 0A 01, summing to 0x01E3;
// negating modulo 65536 gives 0xFE1D, sent as FE 1D, and adding that word back to the sum gives 0.
std::uint16_t SsiChecksum(std::span<const std::uint8_t> bytes) {
    std::uint16_t sum = 0;
    for (const std::uint8_t b : bytes)
        sum = static_cast<std::uint16_t>(sum + b);
    return static_cast<std::uint16_t>(-sum);
}

SsiPacket BuildSsiParamSend(std::span<const std::uint8_t> numbers,
                            std::span<const std::uint8_t> values) {
    // Two bytes per pair: SsiParamsA's 70 numbers give L = 145 and a 147-byte packet; more than
    // 125 pairs would pass 255.
    const std::size_t length = kSendHeader + 2 * numbers.size();
    if (numbers.size() != values.size() || length > kMaxLength)
        return {};
    SsiPacket packet = begin(length, kSsiParamSend, kSsiStatusSend, true);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        packet.push_back(numbers[i]);
        packet.push_back(values[i]);
    }
    return finish(std::move(packet));
}

SsiPacket BuildSsiParamSendWide(std::span<const std::uint16_t> numbers,
                                std::span<const std::uint8_t> values) {
    // Three bytes per entry: the 46 wide numbers of the block give L = 143.
    const std::size_t length = kSendHeader + 3 * numbers.size();
    if (numbers.size() != values.size() || length > kMaxLength)
        return {};
    SsiPacket packet = begin(length, kSsiParamSend, kSsiStatusSend, true);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        packet.push_back(high(numbers[i]));
        packet.push_back(low(numbers[i]));
        packet.push_back(values[i]);
    }
    return finish(std::move(packet));
}

SsiPacket BuildSsiParamRequest(std::span<const std::uint8_t> numbers) {
    // Requests carry no beep byte, so the numbers start at byte 4 and up to 251 of them fit.
    const std::size_t length = kRequestHeader + numbers.size();
    if (length > kMaxLength)
        return {};
    SsiPacket packet = begin(length, kSsiParamRequest, 0, false);
    packet.insert(packet.end(), numbers.begin(), numbers.end());
    return finish(std::move(packet));
}

SsiPacket BuildSsiParamRequestWide(std::span<const std::uint16_t> numbers) {
    const std::size_t length = kRequestHeader + 2 * numbers.size();
    if (length > kMaxLength)
        return {};
    SsiPacket packet = begin(length, kSsiParamRequest, 0, false);
    for (const std::uint16_t number : numbers) {
        packet.push_back(high(number));
        packet.push_back(low(number));
    }
    return finish(std::move(packet));
}

bool ParseSsiReply(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> numbers,
                   std::span<std::uint8_t> out) {
    // 255 bytes hold more values than any reply within a one-byte length can carry, so this
    // scratch never refuses a reply that passes its frame check.
    std::array<std::uint8_t, kMaxLength> scratch{};
    return parseReply<std::uint8_t>(scratch, reply, numbers, out);
}

bool ParseSsiWideReply(std::span<const std::uint8_t> reply, std::span<const std::uint16_t> numbers,
                       std::span<std::uint8_t> out) {
    std::array<std::uint8_t, kMaxLength> scratch{};
    return parseReply<std::uint16_t>(scratch, reply, numbers, out);
}

bool ParseSsiReplyBuf(std::span<std::uint8_t> scratch, std::span<const std::uint8_t> reply,
                      std::span<const std::uint8_t> numbers, std::span<std::uint8_t> out) {
    return parseReply<std::uint8_t>(scratch, reply, numbers, out);
}

bool ParseSsiWideReplyBuf(std::span<std::uint8_t> scratch, std::span<const std::uint8_t> reply,
                          std::span<const std::uint16_t> numbers, std::span<std::uint8_t> out) {
    return parseReply<std::uint16_t>(scratch, reply, numbers, out);
}

bool IsSsiAcknowledgement(std::span<const std::uint8_t> reply) {
    // Neither the length nor the checksum is checked; any reply of two bytes or more with D0
    // second counts.
    return reply.size() >= 2 && reply[1] == kSsiAck;
}

std::size_t SsiPacketSize(std::span<const std::uint8_t> received) {
    // A first byte of 0x4B announces a 77-byte packet; once any byte is in, the size is at least
    // 2.
    return received.empty() ? 0 : std::size_t{received[0]} + 2;
}

}  // namespace brindle

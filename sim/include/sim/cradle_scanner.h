#pragma once
// The cradle of the Lumivo (model 17) and Zentro (19) imagers, and the
// Moltena (25), over RS-232 with the framing and fault plan of every
// simulated scanner (serial_scanner.h).
//
// Lumivo and Zentro: the cradle holds the imager's SSI parameters (a value
// per parameter number) and the model block (226 or 214 bytes).
//   ">#RP1", ">!DP1"  "OK"; pass-through on: SSI packets go to the imager
//   ">!DP0"           "OK"; pass-through off
//   ">#RP2"           "OK"; the next block-size + 1 bytes are the model
//                     block and its check byte (all of them summing to 0
//                     modulo 256): "OK" and kept, else "NG"; once it has
//                     answered, the scanner takes the block's line: flow
//                     control, baud index and frame code at 218, 220, 221
//                     (Lumivo) or 29, 31, 32 (Zentro)
//   ">!DP2"           "OK", CR, then the model block
// In pass-through every byte where a line would begin, except ">", starts
// an SSI packet of L + 2 bytes (L its first byte). A parameter send (C6) is
// kept and acknowledged (04 D0 00 00 + checksum), a parameter request (C7)
// answered with a parameter reply (C6, source 0, status 0, beep FF, the
// numbers in the order asked for with their values); a packet with a wrong
// checksum or another opcode is refused (04 D1 00 00 + checksum). A byte of
// F0 or above begins a 16-bit number. A number never set holds
// defaultValue(number).
//
// Moltena: it holds its 538-byte block.
//   ">#RP1"  "OK"; the next 538 bytes are its block: "OK1", then it takes
//            the block's line (bytes 29, 31, 32 as the Zentro's)
//   ">!VR"   its version text, naming "Moltena"
//   ">!DP"   "OK", CR, then its block
//   ">!DP0"  "OK"
//
// Frame codes 0-8 stand for 7E1, 7O1, 7N1, 7E2, 7O2, 7N2, 8E1, 8O1, 8N1;
// a value out of range keeps what the line had (serial_scanner.h).
//
// Fault codes: the line's code (the text after ">"); kBlockCode for a
// block; for an SSI packet "ssi send " or "ssi request " and its first
// number in upper-case hexadecimal (2 or 4 digits), so "ssi" matches every
// packet and "ssi request 2D" the request that begins with 2D. For SSI
// packets Refuse answers with the refusal packet and Garbled with the
// normal packet whose checksum is wrong.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/serial_scanner.h"

namespace sim {

class CradleScanner final : public SerialScanner {
public:
    static constexpr std::string_view kBlockCode = "block";
    static constexpr std::size_t kMoltenaBlockSize = 538;

    // A scanner of model 17, 19 or 25 holding `block` (its model block).
    CradleScanner(int model, std::vector<std::uint8_t> block, Options options = {});

    // The size of a model's block; 0 for a model without a cradle.
    static std::size_t blockSize(int model);
    // The models it can play (those with a block), in order.
    static std::vector<std::uint64_t> models();
    // The version text of the Moltena.
    static std::string versionText();
    // The value of an SSI parameter that was never set.
    static std::uint8_t defaultValue(std::uint16_t number);

    std::vector<std::uint8_t> block() const;
    // The value of an SSI parameter number.
    std::uint8_t parameter(std::uint16_t number) const;
    void setParameter(std::uint16_t number, std::uint8_t value);
    // The parameters set by the host or setParameter.
    std::map<std::uint16_t, std::uint8_t> parameters() const;
    bool passThrough() const;
    // Replaces the Moltena's version reply (to test identification).
    void setVersion(std::string version);

private:
    void handleLine(const std::string& text, Received& got, Line& line) override;
    void handleRaw(const std::string& bytes, Received& got, Line& line) override;
    std::size_t rawBlockSize(unsigned char first) const override;
    void handleSsi(const std::string& packet, Received& got, Line& line);
    void handleBlock(const std::string& bytes, Received& got, Line& line);

    int model_;
    std::vector<std::uint8_t> block_;
    std::map<std::uint16_t, std::uint8_t> parameters_;
    bool passThrough_ = false;
    bool blockExpected_ = false;
    std::string version_;
};

}  // namespace sim

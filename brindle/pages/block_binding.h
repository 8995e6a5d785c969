#pragma once
// Settings that the raw-block models (17, 19, 25) keep in their model block
// (or, on 17 and 19, in the block of SSI parameter values) instead of the
// general groups: which byte a page control reads and writes on which model,
// and how the byte holds the value.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brindle::pages {

enum class ByteCodec : std::uint8_t {
    Raw,            // the byte
    Bcd,            // two decimal digits, one per nibble
    HighNibble,     // the high nibble (written with a zero low nibble)
    Inverted,       // 1 - byte
    BeepDuration,   // (high nibble) - 1; written as (value + 1) x 16
    BeepDuration0,  // the same, but 0 stands for 0
    FrameParity,    // parts of the frame code (data bits, parity, stop bits)
    FrameData,
    FrameStop,
    One,        // no byte: the value is always 1 (a flag the block models keep set)
    UsbOrAuto,  // 1 when the interface byte chooses USB (3) or auto detection (4)
    Text12,     // a 12-byte string field, edited as escape text
    Text1,      // one byte, edited as escape text (0: an empty text)
    Signed,     // the byte as a signed value (128-255 read as negative)
    Scaled,     // byte / factor; written as value x factor
    Word,       // a 16-bit little-endian value
    WordPair,   // two 16-bit flags (offset, offset2) as one choice: 0 neither,
                // 1 the first, 2 the second, 3 both
};

// Which of the document's raw blocks a binding reads.
enum class BlockKind : std::uint8_t {
    Model,  // the model's own block (Lumivo, Zentro or Moltena)
    Ssi,    // the SSI parameter values of models 17 and 19
};

struct BlockBinding {
    int model = 0;
    int offset = -1;
    ByteCodec codec = ByteCodec::Raw;
    BlockKind block = BlockKind::Model;
    int factor = 1;    // Scaled
    int offset2 = -1;  // WordPair
};

// The value the byte at `offset` of `block` stands for (frame parts: -1 for
// a code outside 0-8).
std::int32_t readBlockValue(std::span<const std::uint8_t> block, const BlockBinding& binding);
// Writes `value` in the binding's form; frame parts are written with
// writeFrameCode.
void writeBlockValue(std::span<std::uint8_t> block, const BlockBinding& binding,
                     std::int32_t value);

// Whether the binding's bytes lie inside `block`.
bool fitsBlock(std::span<const std::uint8_t> block, const BlockBinding& binding);

// The frame code of data bits d (0 eight, 1 seven), parity p (0 none, 1 odd,
// 2 even) and stop bits s (0 one, 1 two): 8 - p for eight data bits (the
// stop bits are not looked at, so the code stays within 0-8), 2 - p + 3s for
// seven.
int frameCode(int dataBits, int parity, int stopBits);
struct FrameParts {
    int dataBits;
    int parity;
    int stopBits;
};
// The parts of a code; all -1 for a code outside 0-8.
FrameParts frameParts(int code);

// A string field of `size` bytes as escape text (ending at a zero byte), and
// back: the field is cleared, then filled with at most `size` bytes of the
// text.
inline constexpr int kBlockTextSize = 12;
std::string readBlockText(std::span<const std::uint8_t> block, int offset,
                          int size = kBlockTextSize);
void writeBlockText(std::span<std::uint8_t> block, int offset, std::string_view text,
                    int size = kBlockTextSize);

}  // namespace brindle::pages

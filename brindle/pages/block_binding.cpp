/*
 * Converts page-control values to and from the bytes of a raw model block, using a BlockBinding's
 * codec, offset, second offset and factor. Reads and writes first check with fitsBlock that the
 * binding's bytes lie inside the block: a read that does not fit yields 0, and a write that does
 * not fit changes nothing. Words are 16-bit little-endian. A frame code packs data bits, parity
 * and stop bits into one byte from 0 to 8. Text fields pass through the escape-text helpers.
 */
#include "pages/block_binding.h"

#include <algorithm>

#include "link/escape_text.h"

namespace brindle::pages {
namespace {

// Sums in size_t, so a large offset plus size cannot overflow int. Negative offsets are rejected
// first.
bool inBlock(std::span<const std::uint8_t> block, int offset, int size = 1) {
    return offset >= 0 &&
           static_cast<std::size_t>(offset) + static_cast<std::size_t>(size) <= block.size();
}

int readWord(std::span<const std::uint8_t> block, int offset) {
    if (!inBlock(block, offset, 2))
        return 0;
    const auto at = static_cast<std::size_t>(offset);
    // Low byte first: the bytes 0x34 then 0x12 read as 0x1234.
    return block[at] | (block[at + 1] << 8);
}

void writeWord(std::span<std::uint8_t> block, int offset, std::int32_t value) {
    if (!inBlock(block, offset, 2))
        return;
    const auto at = static_cast<std::size_t>(offset);
    block[at] = static_cast<std::uint8_t>(value & 0xFF);
    block[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

// One needs no byte, so it fits even an empty block. Text12 needs kBlockTextSize bytes, and
// WordPair needs both words. Every other codec, including Text1, needs one byte.
bool fitsBlock(std::span<const std::uint8_t> block, const BlockBinding& binding) {
    switch (binding.codec) {
        case ByteCodec::One:
            return true;
        case ByteCodec::Text12:
            return inBlock(block, binding.offset, kBlockTextSize);
        case ByteCodec::Word:
            return inBlock(block, binding.offset, 2);
        case ByteCodec::WordPair:
            return inBlock(block, binding.offset, 2) && inBlock(block, binding.offset2, 2);
        default:
            return inBlock(block, binding.offset);
    }
}

// Seven data bits (1), odd parity (1) and two stop bits (1) give 2 - 1 + 3 = 4. Eight data bits
// with even parity give 8 - 2 = 6.
int frameCode(int dataBits, int parity, int stopBits) {
    if (dataBits == 0)
        return 8 - parity;
    return 2 - parity + 3 * stopBits;
}

FrameParts frameParts(int code) {
    if (code < 0 || code > 8)
        return {-1, -1, -1};
    // A remainder of 2 gives parity 0, 1 gives 1, and 0 gives 2. Code 4 has remainder 1, so parity
    // is 1; it is below 6, so dataBits is 1; it lies in 3-5, so stopBits is 1. This inverts
    // frameCode(1, 1, 1).
    const int parity = code % 3 == 2 ? 0 : (code % 3 == 1 ? 1 : 2);
    return {code >= 6 ? 0 : 1, parity, code >= 3 && code <= 5 ? 1 : 0};
}

std::int32_t readBlockValue(std::span<const std::uint8_t> block, const BlockBinding& binding) {
    // Checked before fitsBlock, so One reads 1 whatever the block holds.
    if (binding.codec == ByteCodec::One)
        return 1;
    if (!fitsBlock(block, binding))
        return 0;
    if (binding.codec == ByteCodec::Word)
        return readWord(block, binding.offset);
    if (binding.codec == ByteCodec::WordPair) {
        return (readWord(block, binding.offset) != 0 ? 1 : 0) |
               (readWord(block, binding.offset2) != 0 ? 2 : 0);
    }
    // Text12 and Text1 also reach this switch and end at the final return 0; their contents are
    // read with readBlockText.
    const int byte = block[static_cast<std::size_t>(binding.offset)];
    switch (binding.codec) {
        case ByteCodec::Raw:
            return byte;
        case ByteCodec::Bcd:
            // The byte 0x42 reads as 42. Writing 42 gives 4 * 16 + 2 = 0x42.
            return (byte >> 4) * 10 + (byte & 0x0F);
        case ByteCodec::HighNibble:
            return byte >> 4;
        case ByteCodec::Inverted:
            return 1 - byte;
        case ByteCodec::BeepDuration:
            // The byte 0x30 reads as 2, and writing 2 stores (2 + 1) * 16 = 0x30.
            return (byte >> 4) - 1;
        case ByteCodec::BeepDuration0:
            return byte == 0 ? 0 : (byte >> 4) - 1;
        case ByteCodec::FrameParity:
            return frameParts(byte).parity;
        case ByteCodec::FrameData:
            return frameParts(byte).dataBits;
        case ByteCodec::FrameStop:
            return frameParts(byte).stopBits;
        case ByteCodec::UsbOrAuto:
            return byte == 3 || byte == 4 ? 1 : 0;
        case ByteCodec::Signed:
            // 0xFF reads as -1. On write, -1 is masked to 0xFF.
            return static_cast<std::int8_t>(byte);
        case ByteCodec::Scaled:
            // The factor is clamped to at least 1, so a factor of 0 cannot divide by zero. With
            // factor 10, byte 50 reads as 5.
            return byte / std::max(1, binding.factor);
        case ByteCodec::One:
        case ByteCodec::Text12:
        case ByteCodec::Text1:
        case ByteCodec::Word:
        case ByteCodec::WordPair:
            break;
    }
    return 0;
}

void writeBlockValue(std::span<std::uint8_t> block, const BlockBinding& binding,
                     std::int32_t value) {
    if (!fitsBlock(block, binding))
        return;
    if (binding.codec == ByteCodec::Word) {
        writeWord(block, binding.offset, value);
        return;
    }
    if (binding.codec == ByteCodec::WordPair) {
        // Bit 0 of value decides the first word and bit 1 the second, so 3 sets both words to 1.
        writeWord(block, binding.offset, (value & 1) != 0 ? 1 : 0);
        writeWord(block, binding.offset2, (value & 2) != 0 ? 1 : 0);
        return;
    }
    std::int32_t byte = value;
    switch (binding.codec) {
        case ByteCodec::Raw:
        case ByteCodec::Signed:
            break;
        case ByteCodec::Scaled:
            byte = value * std::max(1, binding.factor);
            break;
        case ByteCodec::Bcd:
            byte = (value / 10) * 16 + value % 10;
            break;
        case ByteCodec::HighNibble:
            byte = value * 16;
            break;
        case ByteCodec::Inverted:
            byte = 1 - value;
            break;
        case ByteCodec::BeepDuration:
            byte = (value + 1) * 16;
            break;
        case ByteCodec::BeepDuration0:
            byte = value == 0 ? 0 : (value + 1) * 16;
            break;
        // These codecs leave the block untouched here; frame codes are written whole through
        // frameCode.
        case ByteCodec::FrameParity:
        case ByteCodec::FrameData:
        case ByteCodec::FrameStop:
        case ByteCodec::UsbOrAuto:
        case ByteCodec::One:
        case ByteCodec::Text12:
        case ByteCodec::Text1:
        case ByteCodec::Word:
        case ByteCodec::WordPair:
            return;
    }
    // Only the low 8 bits are stored, so a result outside 0-255 wraps.
    block[static_cast<std::size_t>(binding.offset)] = static_cast<std::uint8_t>(byte & 0xFF);
}

std::string readBlockText(std::span<const std::uint8_t> block, int offset, int size) {
    std::string text;
    // A field that does not fit reads as an empty string.
    if (inBlock(block, offset, size))
        FormatEscapedText(
            block.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)), text);
    return text;
}

void writeBlockText(std::span<std::uint8_t> block, int offset, std::string_view text, int size) {
    // A field that does not fit leaves the block unchanged.
    if (inBlock(block, offset, size))
        UnescapeHexText(
            block.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)), text);
}

}  // namespace brindle::pages

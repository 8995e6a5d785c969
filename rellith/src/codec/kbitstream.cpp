/*
 * Writes and reads bits most significant first over a byte string held in string_. Writing and
 * reading share one cursor: position_ is the byte index, mask_ the next bit within it and
 * bitsUsed_ how many of its bits are taken, so Reset is needed between writing and reading back.
 * WriteBits grows the string as needed and keeps its length covering a partly written byte;
 * ReadBits sets end_ instead of reading past the length.
 */
#include "codec/kbitstream.h"

KBITSTREAM::KBITSTREAM(uint32_t capacity) : KBITSTREAM(capacity, false) {}

// Reset sets only the cursor; the string's starting length is whatever its constructor gives.
KBITSTREAM::KBITSTREAM(uint32_t capacity, bool autoResize) : string_(capacity, autoResize) {
    Reset();
}

KBITSTREAM::~KBITSTREAM() = default;

void KBITSTREAM::Reset() {
    position_ = 0;
    mask_ = 0x80;
    bitsUsed_ = 0;
    end_ = 0;
}

// Unlike Reset, this also empties the string, so later reads find no data.
void KBITSTREAM::Clear() {
    Reset();
    string_.SetLength(0);
}

// Writes the low count bits of value, highest first: 0b101 with count 3 into a new byte gives
// 0xA0. Fails when string_ reports isFixed, for counts above 32, or when the string cannot grow; a
// zero count always succeeds.
bool KBITSTREAM::WriteBits(uint32_t value, uint32_t count) {
    if (count == 0) {
        return true;
    }
    if (count > 32 || string_.isFixed()) {
        return false;
    }
    // Bytes needed up to the last one touched: position 2, bitsUsed 5 and count 4 touch (4 + 5 -
    // 1) / 8 + 1 = 2 bytes from index 2, so 4 in all.
    const uint64_t needed = uint64_t{position_} + (count + bitsUsed_ - 1) / 8 + 1;
    if (needed > 0xFFFFFFFFu) {
        return false;
    }
    const auto bytes = static_cast<uint32_t>(needed);
    if (string_.Capacity() < bytes && (!string_.GrowFor(bytes) || string_.Capacity() < bytes)) {
        return false;
    }
    unsigned char* buffer = string_.data();
    for (uint32_t bit = count; bit-- > 0;) {
        if (bitsUsed_ == 0) {
            buffer[position_] = 0;  // a new byte starts empty
        }
        if ((uint64_t{value} >> bit) & 1u) {
            buffer[position_] = static_cast<unsigned char>(buffer[position_] | mask_);
        }
        mask_ = static_cast<uint8_t>(mask_ >> 1);
        if (++bitsUsed_ == 8) {
            ++position_;
            mask_ = 0x80;
            bitsUsed_ = 0;
        }
    }
    // The length includes a partly filled byte so its written bits are kept.
    string_.SetLength(bitsUsed_ > 0 ? position_ + 1 : position_);
    return true;
}

// Reads count bits, highest first, into the low bits of the result. When too few bytes remain,
// end_ becomes 1, the cursor stays put and 0xFFFFFFFF is returned; a 32-bit read of all ones
// returns the same value, so only end_ tells them apart.
uint32_t KBITSTREAM::ReadBits(uint32_t count) {
    if (count == 0) {
        return 0;
    }
    if (count > 32 ||
        uint64_t{string_.length()} < uint64_t{position_} + (count + bitsUsed_ - 1) / 8 + 1) {
        end_ = 1;
        return 0xFFFFFFFFu;
    }
    const unsigned char* buffer = string_.data();
    uint64_t value = 0;
    for (uint32_t bit = 0; bit < count; ++bit) {
        value = (value << 1) | ((buffer[position_] & mask_) != 0 ? 1u : 0u);
        mask_ = static_cast<uint8_t>(mask_ >> 1);
        if (++bitsUsed_ == 8) {
            ++position_;
            mask_ = 0x80;
            bitsUsed_ = 0;
        }
    }
    return static_cast<uint32_t>(value);
}

// Closes a partly written byte. With fill the unwritten low bits are set: four bits used leaves
// mask_ at 0x08, and 2 * 8 - 1 = 0x0F fills the rest.
void KBITSTREAM::FlushBits(bool fill) {
    if (bitsUsed_ == 0 || string_.isFixed()) {
        return;
    }
    if (fill) {
        unsigned char* buffer = string_.data();
        buffer[position_] = static_cast<unsigned char>(buffer[position_] | (2 * mask_ - 1));
    }
    ++position_;
    mask_ = 0x80;
    bitsUsed_ = 0;
    string_.SetLength(position_);
}

// Skips the rest of a partly read byte so the next read starts on a byte boundary.
void KBITSTREAM::AlignRead() {
    if (bitsUsed_ != 0) {
        ++position_;
        mask_ = 0x80;
        bitsUsed_ = 0;
    }
}

// A partly read last byte still counts as not at the end.
bool KBITSTREAM::AtEnd() const {
    return position_ >= string_.length();
}

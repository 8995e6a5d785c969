#pragma once
// KBITSTREAM: bits written and read most significant first over a KSTRING.
// The image command objects keep their image bytes in one; the length of the
// string always counts a partly written last byte.
#include <cstdint>

#include "rellith/kstring.h"

class KBITSTREAM {
public:
    // A string of that capacity that cannot grow.
    explicit KBITSTREAM(uint32_t capacity);
    KBITSTREAM(uint32_t capacity, bool autoResize);
    ~KBITSTREAM();
    KBITSTREAM(const KBITSTREAM&) = delete;
    KBITSTREAM& operator=(const KBITSTREAM&) = delete;

    // Position 0, mask 0x80, no bits used, end flag clear; contents kept.
    void Reset();
    // Reset and empty the string.
    void Clear();
    // The low count bits of value (count 0..32), most significant first. The
    // string first grows to hold them; when it cannot, nothing is written
    // and the result is false.
    bool WriteBits(uint32_t value, uint32_t count);
    // The next count bits (0..32); 0xFFFFFFFF and the end flag, without
    // moving, when the data holds fewer.
    uint32_t ReadBits(uint32_t count);
    // Completes a partly written byte with 1 bits (fill) or 0 bits.
    void FlushBits(bool fill);
    // Moves a reader inside a byte to the start of the next one.
    void AlignRead();
    // The position has reached the length.
    bool AtEnd() const;

    KSTRING& string() { return string_; }
    const KSTRING& string() const { return string_; }
    uint32_t position() const { return position_; }
    bool endReached() const { return end_ != 0; }

private:
    KSTRING string_;
    uint32_t position_ = 0;
    uint8_t mask_ = 0x80;
    uint32_t bitsUsed_ = 0;
    uint8_t end_ = 0;
};

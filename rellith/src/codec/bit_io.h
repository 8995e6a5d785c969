#pragma once
// Most-significant-bit-first bit writer and reader over plain byte buffers,
// used by the entropy coders and the Group 4 encoder. They follow the rules
// of the string-backed bit stream: a write that would need more bytes than
// the room writes nothing and fails; a read that runs past the data returns
// all ones, does not move and sets the end flag.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec/bytes.h"

namespace rellith::codec {

class BitWriter {
public:
    // room: the most bytes the stream may hold (a partly written last byte counts).
    explicit BitWriter(std::size_t room) : room_(room) { buffer_.resize(room); }

    // Appends the low count bits of value (count 1..32), most significant first.
    bool put(std::uint32_t value, unsigned count) {
        if (bytes_ + (pending_ + count + 7) / 8 > room_) {
            return false;
        }
        acc_ = (acc_ << count) | (static_cast<std::uint64_t>(value) & ((1ull << count) - 1));
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            buffer_[bytes_++] = static_cast<std::uint8_t>(acc_ >> pending_);
        }
        return true;
    }

    // Completes a partly written byte with zero bits.
    void flush() {
        if (pending_ > 0) {
            buffer_[bytes_++] = static_cast<std::uint8_t>(acc_ << (8 - pending_));
            pending_ = 0;
        }
    }

    // Bytes written so far, counting a partly written last byte.
    std::size_t size() const { return bytes_ + (pending_ > 0 ? 1 : 0); }

    // The written bytes (after flush).
    ByteBuffer take() {
        flush();
        buffer_.resize(bytes_);
        return std::move(buffer_);
    }

    // Appends the written bytes (after flush) to out.
    void appendTo(ByteBuffer& out) {
        flush();
        out.insert(out.end(), buffer_.begin(),
                   buffer_.begin() + static_cast<std::ptrdiff_t>(bytes_));
    }

private:
    ByteBuffer buffer_;
    std::size_t room_;
    std::size_t bytes_ = 0;
    std::uint64_t acc_ = 0;
    unsigned pending_ = 0;
};

class BitReader {
public:
    explicit BitReader(ByteView data) : data_(data) {}

    // The next count bits (1..32), most significant first; 0xFFFFFFFF and
    // the end flag when fewer remain.
    std::uint32_t get(unsigned count) {
        if (bits_ < count) {
            refill();
            if (bits_ < count) {
                end_ = true;
                return 0xFFFFFFFFu;
            }
        }
        const auto value = static_cast<std::uint32_t>(acc_ >> (64 - count));
        acc_ <<= count;
        bits_ -= count;
        return value;
    }

    bool atEnd() const { return end_; }

private:
    void refill() {
        while (bits_ <= 56 && next_ < data_.size()) {
            acc_ |= static_cast<std::uint64_t>(data_[next_++]) << (56 - bits_);
            bits_ += 8;
        }
    }

    ByteView data_;
    std::size_t next_ = 0;
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
    bool end_ = false;
};

}  // namespace rellith::codec

namespace rellith::codec {

// Room of the bit stream that the LZSS and adaptive-Huffman compressors
// write into: 5/4 of the input plus a fixed allowance for the end token and
// for introducing each byte value once, so that short inputs compress too.
// A result that needs more room fails and the caller keeps its data.
inline constexpr std::size_t kEntropyStreamAllowance = 1024;

constexpr std::size_t entropyStreamRoom(std::size_t inputLength) {
    return inputLength + inputLength / 4 + kEntropyStreamAllowance;
}

}  // namespace rellith::codec

// CCITT T.6 (Group 4) encoder over bit rows.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "codec/tiff.h"

namespace rellith::codec {
namespace {

struct Code {
    std::uint16_t bits;
    std::uint8_t length;
};

constexpr Code code(std::string_view text) {
    std::uint16_t bits = 0;
    for (const char c : text) {
        bits = static_cast<std::uint16_t>((bits << 1) | (c == '1' ? 1 : 0));
    }
    return {bits, static_cast<std::uint8_t>(text.size())};
}

template <std::size_t N>
constexpr std::array<Code, N> codes(const std::array<std::string_view, N>& texts) {
    std::array<Code, N> result{};
    for (std::size_t i = 0; i < N; ++i) {
        result[i] = code(texts[i]);
    }
    return result;
}

// T.4 terminating codes (runs 0-63) and make-up codes (runs 64-1728 in
// steps of 64) of each colour, then the make-up codes shared by both
// colours (1792-2560).
constexpr auto kWhiteTerminating = codes<64>({
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
});

constexpr auto kBlackTerminating = codes<64>({
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
});

constexpr auto kWhiteMakeUp = codes<27>({
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
});

constexpr auto kBlackMakeUp = codes<27>({
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
});

constexpr auto kSharedMakeUp = codes<13>({
    "00000001000",
    "00000001100",
    "00000001101",
    "000000010010",
    "000000010011",
    "000000010100",
    "000000010101",
    "000000010110",
    "000000010111",
    "000000011100",
    "000000011101",
    "000000011110",
    "000000011111",
});

constexpr Code kPass = code("0001");
constexpr Code kHorizontal = code("001");
// Vertical codes by a1 - b1 + 3 (-3..+3).
constexpr std::array<Code, 7> kVertical = {code("0000010"), code("000010"), code("010"),
                                           code("1"),       code("011"),    code("000011"),
                                           code("0000011")};
constexpr Code kEol = code("000000000001");

// Writes codes most significant bit first straight into the output buffer,
// 32 bits at a time. Room for a row's codes is made before the row.
class BitSink {
public:
    explicit BitSink(ByteBuffer& out) : out_(out), used_(out.size()) {}

    // Makes room for at least count more bytes.
    void reserve(std::size_t count) {
        if (out_.size() - used_ < count + 8) {
            out_.resize(std::max(used_ + count + 8, out_.size() * 2));
        }
    }

    void put(Code c) {
        acc_ = (acc_ << c.length) | c.bits;
        pending_ += c.length;
        if (pending_ >= 32) {
            pending_ -= 32;
            const auto word = static_cast<std::uint32_t>(acc_ >> pending_);
            std::uint8_t* to = out_.data() + used_;
            to[0] = static_cast<std::uint8_t>(word >> 24);
            to[1] = static_cast<std::uint8_t>(word >> 16);
            to[2] = static_cast<std::uint8_t>(word >> 8);
            to[3] = static_cast<std::uint8_t>(word);
            used_ += 4;
        }
    }

    // Writes the pending bits, completing the last byte with 0 bits, and
    // trims the buffer to what was written.
    void finish() {
        reserve(8);
        while (pending_ >= 8) {
            pending_ -= 8;
            out_[used_++] = static_cast<std::uint8_t>(acc_ >> pending_);
        }
        if (pending_ > 0) {
            out_[used_++] = static_cast<std::uint8_t>(acc_ << (8 - pending_));
            pending_ = 0;
        }
        out_.resize(used_);
    }

    // A run of one colour: make-up codes of 2560 while a full 2560 remains,
    // the make-up code of the remaining multiple of 64, the terminating code.
    void putRun(int run, bool black) {
        while (run >= 2560) {
            put(kSharedMakeUp[12]);
            run -= 2560;
        }
        if (run >= 64) {
            const int index = run / 64 - 1;
            if (index < 27) {
                put(black ? kBlackMakeUp[static_cast<std::size_t>(index)]
                          : kWhiteMakeUp[static_cast<std::size_t>(index)]);
            } else {
                put(kSharedMakeUp[static_cast<std::size_t>(index - 27)]);
            }
            run %= 64;
        }
        put(black ? kBlackTerminating[static_cast<std::size_t>(run)]
                  : kWhiteTerminating[static_cast<std::size_t>(run)]);
    }

private:
    ByteBuffer& out_;
    std::size_t used_;
    std::uint64_t acc_ = 0;
    unsigned pending_ = 0;
};

// Most bytes of code one row can take: every mode moves a0 on by at least
// one pixel and writes at most the horizontal code and two runs of up to
// 2048 pixels (3 + 2 x (13 + 12) bits).
constexpr std::size_t maxRowCodeBytes(int width) {
    return (static_cast<std::size_t>(width) * 53 + 7) / 8;
}

std::uint64_t loadBigEndian64(const std::uint8_t* p) {
    std::uint64_t value;
    std::memcpy(&value, p, 8);
    if constexpr (std::endian::native == std::endian::little) {
        value = __builtin_bswap64(value);
    }
    return value;
}

// Writes the positions where the row's colour changes (starting from white
// before the row), closed by the width three times, and returns the count
// of changes. A word of 64 pixels is compared with itself moved on by one
// pixel: each set bit is a change, found by counting leading zeros.
std::size_t findChanges(const std::uint8_t* row, std::size_t rowBytes, int width, int* changes) {
    std::size_t count = 0;
    std::uint64_t before = 0;  // the last pixel of the previous word, as the top bit
    for (std::size_t i = 0; i < rowBytes; i += 8) {
        std::uint64_t word;
        std::uint64_t valid = ~std::uint64_t{0};
        if (i + 8 <= rowBytes) {
            word = loadBigEndian64(row + i);
        } else {
            std::uint8_t tail[8] = {};
            std::memcpy(tail, row + i, rowBytes - i);
            word = loadBigEndian64(tail);
            valid <<= 8 * (8 - (rowBytes - i));
        }
        std::uint64_t change = (word ^ ((word >> 1) | before)) & valid;
        before = word << 63;
        const int base = static_cast<int>(i * 8);
        while (change != 0) {
            const int at = std::countl_zero(change);
            changes[count++] = base + at;
            change &= ~(std::uint64_t{1} << (63 - at));
        }
    }
    changes[count] = width;
    changes[count + 1] = width;
    changes[count + 2] = width;
    return count;
}

}  // namespace

std::size_t encodeG4(const std::uint8_t* rows, int width, int height, ByteBuffer& out) {
    const std::size_t before = out.size();
    const std::size_t rowBytes = static_cast<std::size_t>(width) / 8;
    BitSink sink(out);
    // Changes of the reference and coding lines, each closed by the width
    // three times.
    std::vector<int> reference(static_cast<std::size_t>(width) + 3, width);  // white first line
    std::vector<int> coding(static_cast<std::size_t>(width) + 3);
    for (int y = 0; y < height; ++y) {
        findChanges(rows + static_cast<std::size_t>(y) * rowBytes, rowBytes, width, coding.data());
        sink.reserve(maxRowCodeBytes(width));
        int a0 = -1;
        bool black = false;  // colour of a0
        std::size_t ia = 0;  // first change on the coding line after a0
        std::size_t ib = 0;  // first change on the reference line after a0
        while (a0 < width) {
            while (coding[ia] <= a0) {
                ++ia;
            }
            while (reference[ib] <= a0) {
                ++ib;
            }
            // b1 is a change to the colour opposite a0's: even indexes change
            // to black, odd ones to white.
            const std::size_t b1Index = ib + (((ib & 1) != 0) != black ? 1 : 0);
            const int a1 = coding[ia];
            const int b1 = reference[b1Index];
            const int b2 = reference[b1Index + 1];
            if (b2 < a1) {
                sink.put(kPass);
                a0 = b2;
            } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
                sink.put(kVertical[static_cast<std::size_t>(a1 - b1 + 3)]);
                a0 = a1;
                black = !black;
            } else {
                const int a2 = coding[ia + 1];
                const int start = a0 < 0 ? 0 : a0;
                sink.put(kHorizontal);
                sink.putRun(a1 - start, black);
                sink.putRun(a2 - a1, !black);
                a0 = a2;
            }
        }
        std::swap(reference, coding);
    }
    sink.reserve(8);
    sink.put(kEol);
    sink.put(kEol);
    sink.finish();
    return out.size() - before;
}

}  // namespace rellith::codec

#include "codec/lzss.h"

#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "codec/bit_io.h"

namespace rellith::codec {
namespace {

constexpr int kWindow = 4096;      // window size, 12-bit positions
constexpr int kLookAhead = 17;     // longest match
constexpr int kMinMatch = 2;       // a match must be longer than 1 byte
constexpr int kRoot = kWindow;     // the tree's root node
constexpr int kNil = kWindow + 1;  // "no node"; position 0 is never in the tree

std::uint64_t loadBigEndian(const std::uint8_t* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return __builtin_bswap64(value);
}

// Compares two strings of kLookAhead bytes: returns how many leading bytes
// are equal, and in cmp the sign of the first difference (0 when equal).
// Eight bytes at a time, read so that the first byte is the most significant.
int compareStrings(const std::uint8_t* key, const std::uint8_t* other, int& cmp) {
    int i = 0;
    for (; i + 8 <= kLookAhead; i += 8) {
        const std::uint64_t a = loadBigEndian(key + i);
        const std::uint64_t b = loadBigEndian(other + i);
        if (a != b) {
            cmp = a < b ? -1 : 1;
            return i + __builtin_clzll(a ^ b) / 8;
        }
    }
    for (; i < kLookAhead; ++i) {
        if (key[i] != other[i]) {
            cmp = static_cast<int>(key[i]) - static_cast<int>(other[i]);
            return i;
        }
    }
    cmp = 0;
    return i;
}

// Encoder state: the window (its first kLookAhead - 1 bytes mirrored past
// the end so that strings never wrap) and a binary search tree of the
// window's strings.
class LzssEncoder {
public:
    LzssEncoder() {
        text_.fill(0);
        parent_.fill(kNil);
        smaller_.fill(kNil);
        larger_.fill(kNil);
    }

    bool run(ByteView in, BitWriter& bits);

private:
    void setByte(int position, std::uint8_t value) {
        text_[static_cast<std::size_t>(position)] = value;
        if (position < kLookAhead - 1) {
            text_[static_cast<std::size_t>(position + kWindow)] = value;
        }
    }
    void insertNode(int r);
    void deleteNode(int p);

    std::array<std::uint8_t, kWindow + kLookAhead - 1> text_;
    std::array<int, kWindow + 2> parent_;
    std::array<int, kWindow + 2> smaller_;
    std::array<int, kWindow + 2> larger_;
    int matchPosition_ = 0;
    int matchLength_ = 0;
};

// Adds the string at position r to the tree and finds the longest match
// for it. Going down, a node whose match is at least as long as the best so
// far becomes the best (a later node wins a tie); the walk takes the larger
// child when the new string compares greater or equal. A full-length match
// takes over that node's place.
void LzssEncoder::insertNode(int r) {
    const std::uint8_t* key = &text_[static_cast<std::size_t>(r)];
    int cmp = 1;
    int p = kRoot;
    smaller_[r] = kNil;
    larger_[r] = kNil;
    matchLength_ = 0;
    for (;;) {
        if (cmp >= 0) {
            if (larger_[p] == kNil) {
                larger_[p] = r;
                parent_[r] = p;
                return;
            }
            p = larger_[p];
        } else {
            if (smaller_[p] == kNil) {
                smaller_[p] = r;
                parent_[r] = p;
                return;
            }
            p = smaller_[p];
        }
        const int i = compareStrings(key, &text_[static_cast<std::size_t>(p)], cmp);
        if (i >= matchLength_) {
            matchPosition_ = p;
            matchLength_ = i;
            if (i >= kLookAhead) {
                break;
            }
        }
    }
    // r replaces p.
    parent_[r] = parent_[p];
    smaller_[r] = smaller_[p];
    larger_[r] = larger_[p];
    parent_[smaller_[p]] = r;
    parent_[larger_[p]] = r;
    if (larger_[parent_[p]] == p) {
        larger_[parent_[p]] = r;
    } else {
        smaller_[parent_[p]] = r;
    }
    parent_[p] = kNil;
}

// Removes the string at position p; a node with two children is replaced
// by its in-order predecessor.
void LzssEncoder::deleteNode(int p) {
    if (parent_[p] == kNil) {
        return;
    }
    int q;
    if (larger_[p] == kNil) {
        q = smaller_[p];
    } else if (smaller_[p] == kNil) {
        q = larger_[p];
    } else {
        q = smaller_[p];
        if (larger_[q] != kNil) {
            do {
                q = larger_[q];
            } while (larger_[q] != kNil);
            larger_[parent_[q]] = smaller_[q];
            parent_[smaller_[q]] = parent_[q];
            smaller_[q] = smaller_[p];
            parent_[smaller_[p]] = q;
        }
        larger_[q] = larger_[p];
        parent_[larger_[p]] = q;
    }
    parent_[q] = parent_[p];
    if (larger_[parent_[p]] == p) {
        larger_[parent_[p]] = q;
    } else {
        smaller_[parent_[p]] = q;
    }
    parent_[p] = kNil;
}

bool LzssEncoder::run(ByteView in, BitWriter& bits) {
    std::size_t next = 0;
    int r = 1;
    int len = 0;
    while (len < kLookAhead && next < in.size()) {
        setByte(r + len, in[next++]);
        ++len;
    }
    insertNode(r);
    while (len > 0) {
        if (matchLength_ > len) {
            matchLength_ = len;
        }
        if (matchLength_ < kMinMatch) {
            matchLength_ = 1;
            if (!bits.put(0x100u | text_[static_cast<std::size_t>(r)], 9)) {
                return false;
            }
        } else {
            const auto token = (static_cast<std::uint32_t>(matchPosition_) << 4) |
                               static_cast<std::uint32_t>(matchLength_ - kMinMatch);
            if (!bits.put(token, 17)) {
                return false;
            }
        }
        const int replaced = matchLength_;
        for (int i = 0; i < replaced; ++i) {
            const int s = (r + kLookAhead) & (kWindow - 1);
            deleteNode(s);
            if (next < in.size()) {
                setByte(s, in[next++]);
            } else {
                --len;
            }
            r = (r + 1) & (kWindow - 1);
            if (len > 0) {
                // Position 0 is the end token's: it never enters the tree, so no
                // match can point at it, and the byte there goes out as a literal.
                if (r != 0) {
                    insertNode(r);
                } else {
                    matchLength_ = 0;
                }
            }
        }
    }
    return bits.put(0, 13);
}

}  // namespace

bool lzssCompress(ByteView in, ByteBuffer& out) {
    out.clear();
    if (in.size() > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    BitWriter bits(entropyStreamRoom(in.size()));
    auto encoder = std::make_unique<LzssEncoder>();
    if (!encoder->run(in, bits)) {
        return false;
    }
    out.reserve(4 + bits.size());
    appendLe32(out, static_cast<std::uint32_t>(in.size()));
    bits.appendTo(out);
    return true;
}

bool lzssDecompress(ByteView in, ByteBuffer& out, std::size_t outputLimit) {
    out.clear();
    if (in.size() < 4) {
        return false;
    }
    // A token yields at most one byte per bit it takes, so the output never
    // exceeds the stream's bit count.
    const std::size_t limit =
        std::min<std::size_t>({readLe32(in.data()), outputLimit, (in.size() - 4) * 8});
    out.resize(limit);
    std::array<std::uint8_t, kWindow> window{};
    BitReader bits(in.subspan(4));
    std::size_t produced = 0;
    unsigned r = 1;
    for (;;) {
        const std::uint32_t flag = bits.get(1);
        if (bits.atEnd()) {
            break;
        }
        if (flag != 0) {
            const std::uint32_t c = bits.get(8);
            if (bits.atEnd()) {
                break;
            }
            if (produced >= limit) {
                out.clear();
                return false;
            }
            out[produced++] = static_cast<std::uint8_t>(c);
            window[r] = static_cast<std::uint8_t>(c);
            r = (r + 1) & (kWindow - 1);
            continue;
        }
        const std::uint32_t position = bits.get(12);
        if (bits.atEnd() || position == 0) {
            break;
        }
        const std::uint32_t length = bits.get(4);
        if (bits.atEnd()) {
            break;
        }
        const std::size_t count = length + kMinMatch;
        if (count > limit - produced) {
            out.clear();
            return false;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t c = window[(position + k) & (kWindow - 1)];
            out[produced++] = c;
            window[r] = c;
            r = (r + 1) & (kWindow - 1);
        }
    }
    out.resize(produced);
    return true;
}

}  // namespace rellith::codec

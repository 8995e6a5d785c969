#include "codec/huffman.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "codec/bit_io.h"

namespace rellith::codec {

void applyRowDelta(std::uint8_t* data, std::size_t length, std::uint32_t rowWidth) {
    if (rowWidth < 1 || rowWidth > length) {
        return;
    }
    // Bottom to top, so each byte sees the unchanged byte above.
    for (std::size_t i = length; i-- > rowWidth;) {
        data[i] = static_cast<std::uint8_t>(data[i] - data[i - rowWidth]);
    }
}

void undoRowDelta(std::uint8_t* data, std::size_t length, std::uint32_t rowWidth) {
    if (rowWidth < 1 || rowWidth > length) {
        return;
    }
    for (std::size_t i = rowWidth; i < length; ++i) {
        data[i] = static_cast<std::uint8_t>(data[i] + data[i - rowWidth]);
    }
}

namespace {

constexpr int kEndOfStream = 256;
constexpr int kEscape = 257;
constexpr int kSymbols = 258;
constexpr int kMaxNodes = 2 * kSymbols - 1;
constexpr int kRootNode = 0;
constexpr unsigned kMaxWeight = 32768;

struct Node {
    unsigned weight;
    int parent;
    bool isLeaf;
    int child;  // a leaf's symbol, else the first of two consecutive children
};

// The adaptive model: nodes kept in order of non-increasing weight (the
// sibling property), so that the children of every inner node sit at an
// odd index and the index after it.
//
// Ties: when a weight grows, the node moves up past nodes of smaller
// weight only and stops behind the first node of equal or greater weight;
// when the tree is rebuilt, an inner node goes in front of the nodes whose
// weight equals its own.
class HuffmanModel {
public:
    HuffmanModel() {
        nodes_[kRootNode] = {2, -1, false, 1};
        nodes_[1] = {1, kRootNode, true, kEndOfStream};
        nodes_[2] = {1, kRootNode, true, kEscape};
        leaf_.fill(-1);
        leaf_[kEndOfStream] = 1;
        leaf_[kEscape] = 2;
        nextFree_ = 3;
    }

    bool known(int symbol) const { return leaf_[static_cast<std::size_t>(symbol)] != -1; }

    // Writes the code of a symbol (the escape's code and the byte for an
    // absent one) and updates the model.
    bool encode(int symbol, BitWriter& bits) {
        const bool present = known(symbol);
        if (!putCode(present ? symbol : kEscape, bits)) {
            return false;
        }
        if (symbol == kEndOfStream) {
            return true;
        }
        if (!present) {
            if (!bits.put(static_cast<std::uint32_t>(symbol), 8)) {
                return false;
            }
            add(symbol);
        }
        update(symbol);
        return true;
    }

    // Reads one symbol and updates the model: a byte, kEndOfStream, or -1
    // at the end of the data or on an escaped byte that is already known.
    int decode(BitReader& bits) {
        int node = kRootNode;
        while (!nodes_[node].isLeaf) {
            const std::uint32_t bit = bits.get(1);
            if (bits.atEnd()) {
                return -1;
            }
            node = nodes_[node].child + static_cast<int>(bit);
        }
        int symbol = nodes_[node].child;
        if (symbol == kEndOfStream) {
            return symbol;
        }
        if (symbol == kEscape) {
            symbol = static_cast<int>(bits.get(8));
            if (bits.atEnd() || known(symbol)) {
                return -1;
            }
            add(symbol);
        }
        update(symbol);
        return symbol;
    }

private:
    // The bits of the path from the root to the symbol's leaf: each node on
    // the way gives 1 at an even index (a second child), 0 at an odd one.
    bool putCode(int symbol, BitWriter& bits) {
        std::uint64_t code = 0;
        unsigned length = 0;
        for (int node = leaf_[static_cast<std::size_t>(symbol)]; node != kRootNode;
             node = nodes_[node].parent) {
            if (length == 64) {
                return putLongCode(symbol, bits);  // not reached under the weight limit
            }
            code |= static_cast<std::uint64_t>((node & 1) == 0) << length;
            ++length;
        }
        if (length > 32) {
            if (!bits.put(static_cast<std::uint32_t>(code >> 32), length - 32)) {
                return false;
            }
            length = 32;
        }
        return bits.put(static_cast<std::uint32_t>(code), length);
    }

    bool putLongCode(int symbol, BitWriter& bits) {
        std::array<std::uint8_t, kMaxNodes> path{};
        std::size_t length = 0;
        for (int node = leaf_[static_cast<std::size_t>(symbol)]; node != kRootNode;
             node = nodes_[node].parent) {
            path[length++] = (node & 1) == 0 ? 1 : 0;
        }
        while (length > 0) {
            if (!bits.put(path[--length], 1)) {
                return false;
            }
        }
        return true;
    }

    // The lightest node (the last one) becomes an inner node whose first
    // child is a copy of it and whose second child is the new symbol's leaf
    // of weight 0.
    void add(int symbol) {
        const int lightest = nextFree_ - 1;
        const int copy = nextFree_;
        const int fresh = nextFree_ + 1;
        nodes_[copy] = {nodes_[lightest].weight, lightest, true, nodes_[lightest].child};
        leaf_[static_cast<std::size_t>(nodes_[copy].child)] = copy;
        nodes_[fresh] = {0, lightest, true, symbol};
        leaf_[static_cast<std::size_t>(symbol)] = fresh;
        nodes_[lightest].isLeaf = false;
        nodes_[lightest].child = copy;
        nextFree_ += 2;
    }

    void update(int symbol) {
        if (nodes_[kRootNode].weight >= kMaxWeight) {
            rebuild();
        }
        int node = leaf_[static_cast<std::size_t>(symbol)];
        while (node != -1) {
            const unsigned weight = ++nodes_[node].weight;
            // Move towards the root past the nodes of smaller weight. Those
            // before the node are in non-increasing order, so the first one
            // lighter than the new weight is found by halving.
            int low = kRootNode;
            int high = node;
            while (low < high) {
                const int middle = low + (high - low) / 2;
                if (nodes_[middle].weight < weight) {
                    high = middle;
                } else {
                    low = middle + 1;
                }
            }
            const int target = low;
            if (target != node) {
                swap(node, target);
                node = target;
            }
            node = nodes_[node].parent;
        }
    }

    // Exchanges the contents of two positions; the subtrees travel with
    // them while the parent links stay with the positions.
    void swap(int i, int j) {
        relink(i, j);
        relink(j, i);
        std::swap(nodes_[i].weight, nodes_[j].weight);
        std::swap(nodes_[i].isLeaf, nodes_[j].isLeaf);
        std::swap(nodes_[i].child, nodes_[j].child);
    }

    // Points whatever hangs below position from at position to.
    void relink(int from, int to) {
        if (nodes_[from].isLeaf) {
            leaf_[static_cast<std::size_t>(nodes_[from].child)] = to;
        } else {
            nodes_[nodes_[from].child].parent = to;
            nodes_[nodes_[from].child + 1].parent = to;
        }
    }

    // Halves every weight (rounding up) and rebuilds the inner nodes.
    void rebuild() {
        // The leaves go to the end of the table in their order.
        int j = nextFree_ - 1;
        for (int i = j; i >= kRootNode; --i) {
            if (nodes_[i].isLeaf) {
                nodes_[j] = nodes_[i];
                nodes_[j].weight = (nodes_[j].weight + 1) / 2;
                --j;
            }
        }
        // Inner nodes from the back, each the sum of the next consecutive pair,
        // moved forward to keep the weights non-increasing.
        for (int i = nextFree_ - 2; j >= kRootNode; i -= 2, --j) {
            const unsigned weight = nodes_[i].weight + nodes_[i + 1].weight;
            int k = j + 1;
            while (weight < nodes_[k].weight) {
                ++k;
            }
            --k;
            std::memmove(&nodes_[j], &nodes_[j + 1],
                         static_cast<std::size_t>(k - j) * sizeof(Node));
            nodes_[k] = {weight, -1, false, i};
        }
        for (int i = nextFree_ - 1; i >= kRootNode; --i) {
            if (nodes_[i].isLeaf) {
                leaf_[static_cast<std::size_t>(nodes_[i].child)] = i;
            } else {
                nodes_[nodes_[i].child].parent = i;
                nodes_[nodes_[i].child + 1].parent = i;
            }
        }
        nodes_[kRootNode].parent = -1;
    }

    std::array<Node, kMaxNodes> nodes_{};
    std::array<int, kSymbols> leaf_{};
    int nextFree_ = 0;
};

}  // namespace

bool huffmanCompress(ByteView in, std::uint32_t rowWidth, ByteBuffer& out) {
    out.clear();
    if (in.size() > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    ByteBuffer delta(in.begin(), in.end());
    applyRowDelta(delta.data(), delta.size(), rowWidth);
    BitWriter bits(entropyStreamRoom(in.size()));
    HuffmanModel model;
    for (const std::uint8_t byte : delta) {
        if (!model.encode(byte, bits)) {
            return false;
        }
    }
    if (!model.encode(kEndOfStream, bits)) {
        return false;
    }
    out.reserve(8 + bits.size());
    appendLe32(out, static_cast<std::uint32_t>(in.size()));
    appendLe32(out, rowWidth);
    bits.appendTo(out);
    return true;
}

bool huffmanDecompress(ByteView in, ByteBuffer& out, std::size_t outputLimit) {
    out.clear();
    if (in.size() < 8) {
        return false;
    }
    const std::uint32_t rowWidth = readLe32(in.data() + 4);
    // Every symbol takes at least one bit.
    const std::size_t limit =
        std::min<std::size_t>({readLe32(in.data()), outputLimit, (in.size() - 8) * 8});
    out.resize(limit);
    BitReader bits(in.subspan(8));
    HuffmanModel model;
    std::size_t produced = 0;
    for (;;) {
        const int symbol = model.decode(bits);
        if (symbol == kEndOfStream) {
            break;
        }
        if (symbol < 0) {
            if (bits.atEnd()) {
                break;  // the data ended without the end symbol: keep what it held
            }
            out.clear();
            return false;
        }
        if (produced >= limit) {
            out.clear();
            return false;
        }
        out[produced++] = static_cast<std::uint8_t>(symbol);
    }
    out.resize(produced);
    undoRowDelta(out.data(), out.size(), rowWidth);
    return true;
}

}  // namespace rellith::codec

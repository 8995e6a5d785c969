// Adaptive-Huffman decoder and row delta (compression mode 2) on any bytes.
#include "codec/huffman.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rellith::codec::ByteBuffer out;
    rellith::codec::huffmanDecompress({data, size}, out, 1u << 22);
    return 0;
}

#pragma once
// Compression mode 2: a row delta followed by an adaptive Huffman coder.
// Layout: uncompressed length (32-bit little-endian), row width (32-bit
// little-endian), then the Huffman bit stream ending with the end symbol.
#include <cstddef>
#include <cstdint>

#include "codec/bytes.h"

namespace rellith::codec {

// Replaces each byte from the second row on by its difference to the byte
// above (modulo 256). Nothing happens unless 1 <= rowWidth <= length.
void applyRowDelta(std::uint8_t* data, std::size_t length, std::uint32_t rowWidth);
void undoRowDelta(std::uint8_t* data, std::size_t length, std::uint32_t rowWidth);

// Fails, leaving out empty, when the bit stream needs more than
// entropyStreamRoom(in.size()) bytes or the input is 4 GiB or more.
bool huffmanCompress(ByteView in, std::uint32_t rowWidth, ByteBuffer& out);

// Decodes until the end symbol or the end of the data, then undoes the row
// delta. Fails on a missing header, on an escaped byte that is already
// known (a corrupt stream), or when more than the header's length or
// outputLimit bytes would result.
bool huffmanDecompress(ByteView in, ByteBuffer& out, std::size_t outputLimit);

}  // namespace rellith::codec

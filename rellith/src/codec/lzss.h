#pragma once
// LZSS coder of compression mode 1: a 4096-byte window, 17-byte look-ahead,
// matches of 2 to 17 bytes. Layout: uncompressed length (32-bit
// little-endian), then the bit stream of tokens (flag 1 and a literal byte;
// flag 0, a 12-bit window position and a 4-bit length - 2; the end token is
// flag 0 and position 0, 13 bits).
#include <cstddef>

#include "codec/bytes.h"

namespace rellith::codec {

// Compresses in into out (replaced). Fails, leaving out empty, when the bit
// stream needs more than entropyStreamRoom(in.size()) bytes or the input is
// 4 GiB or more.
bool lzssCompress(ByteView in, ByteBuffer& out);

// Decodes until the end token or the end of the data. Fails when the data
// has no length header or would produce more than the header's length or
// outputLimit bytes.
bool lzssDecompress(ByteView in, ByteBuffer& out, std::size_t outputLimit);

}  // namespace rellith::codec

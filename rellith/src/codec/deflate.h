#pragma once
// zlib streams of compression modes 6 and 7 and image format 9, and the
// LZO1X blocks of compression mode 8.
#include <cstddef>

#include "codec/bytes.h"

namespace rellith::codec {

enum class DeflateStrategy { Default, HuffmanOnly };

// Deflate at level 9 into room of 3/2 of the input in one call; fails when
// the stream does not finish in that room (so tiny inputs fail rather than
// yield a cut stream).
bool zlibCompress(ByteView in, DeflateStrategy strategy, ByteBuffer& out);

// Inflates one zlib stream. With expected > 0 the output may not exceed
// expected bytes; otherwise it starts at three times the input and grows by
// that step up to kMaxDecompressedSize. Fails on a damaged or cut stream.
bool zlibDecompress(ByteView in, std::size_t expected, ByteBuffer& out);

// LZO1X-999 (level 8) followed by the LZO1X optimizer, into the library's
// worst-case room.
bool lzoCompress(ByteView in, ByteBuffer& out);

// The safe LZO1X decompressor. With expected > 0 the output may not exceed
// expected bytes; otherwise it starts at 5/2 of the input and doubles up to
// kMaxDecompressedSize. Input left over after the block counts as success.
bool lzoDecompress(ByteView in, std::size_t expected, ByteBuffer& out);

}  // namespace rellith::codec

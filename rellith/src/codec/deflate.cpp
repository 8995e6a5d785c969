/*
 * Compresses and decompresses whole in-memory buffers with zlib and LZO1X. Compression sizes its
 * output once from the input and fails if the codec needs more. Decompression starts from a guess,
 * or from the caller's expected size, and grows within a limit until the stream ends. LZO needs
 * lzo_init once, which lzoReady runs before either LZO call.
 */
#include "codec/deflate.h"

#include <lzo/lzo1x.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace rellith::codec {
namespace {

// zlib counts bytes in uInt, so buffers beyond this cannot be handed over in one call; sizes are
// refused or capped against it.
constexpr std::size_t kMaxZlibChunk = std::numeric_limits<uInt>::max();

// The static local runs lzo_init on the first LZO call only and keeps its result for every later
// call.
bool lzoReady() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

}  // namespace

bool zlibCompress(ByteView in, DeflateStrategy strategy, ByteBuffer& out) {
    out.clear();
    // Example: 1000 input bytes give 1500 bytes of room; empty input gives 0, in which deflate
    // cannot finish.
    const std::size_t room = in.size() + in.size() / 2;
    if (in.size() > kMaxZlibChunk || room > kMaxZlibChunk) {
        return false;
    }
    ByteBuffer result(room);
    z_stream stream{};
    const int zstrategy =
        strategy == DeflateStrategy::HuffmanOnly ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, zstrategy) != Z_OK) {
        return false;
    }
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = result.data();
    stream.avail_out = static_cast<uInt>(room);
    // A single Z_FINISH call. If the room is too small, deflate stops short of Z_STREAM_END and
    // the function fails rather than growing the buffer.
    const int status = deflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    if (deflateEnd(&stream) != Z_OK || status != Z_STREAM_END) {
        return false;
    }
    result.resize(produced);
    out = std::move(result);
    return true;
}

bool zlibDecompress(ByteView in, std::size_t expected, ByteBuffer& out) {
    out.clear();
    if (in.empty() || in.size() > kMaxZlibChunk) {
        return false;
    }
    // Example with 100 input bytes: expected 0 starts with 300 bytes of room and grows to 600, 900
    // and so on up to kMaxDecompressedSize. Expected 500 gives a room of 500 at once, which is
    // also the limit.
    const std::size_t limit = expected > 0 ? expected : kMaxDecompressedSize;
    const std::size_t step = in.size() * 3;
    // One spare byte keeps next_out valid when the room is used up.
    ByteBuffer result(std::min(expected > 0 ? expected : step, limit) + 1);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    bool ended = false;
    bool failed = false;
    bool probed = false;  // the room reached the limit and one call without room was made
    while (!ended && !failed) {
        const std::size_t room = result.size() - 1;
        const std::size_t done = stream.total_out;
        stream.next_out = result.data() + done;
        stream.avail_out = static_cast<uInt>(std::min(room - done, kMaxZlibChunk));
        const int status = inflate(&stream, Z_SYNC_FLUSH);
        if (status == Z_STREAM_END) {
            ended = true;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            failed = true;
        } else if (stream.total_out == room) {
            if (room < limit) {
                result.resize(std::min(room + step, limit) + 1);
            } else if (probed) {
                failed = true;  // the stream needs more output than allowed
            } else {
                probed = true;  // it may still end without further output
            }
        } else if (stream.avail_in == 0) {
            failed = true;  // the stream is cut short
        }
    }
    const std::size_t produced = stream.total_out;
    if (inflateEnd(&stream) != Z_OK || !ended || failed) {
        return false;
    }
    result.resize(produced);
    out = std::move(result);
    return true;
}

bool lzoCompress(ByteView in, ByteBuffer& out) {
    out.clear();
    if (!lzoReady() || in.size() > std::numeric_limits<lzo_uint>::max() / 2) {
        return false;
    }
    // The worst-case LZO1X growth; for example, 1000 bytes give 1000 + 62 + 64 + 3 = 1129.
    const std::size_t room = in.size() + in.size() / 16 + 64 + 3;
    ByteBuffer result(room);
    auto work = std::make_unique<unsigned char[]>(LZO1X_999_MEM_COMPRESS);
    lzo_uint produced = room;
    if (lzo1x_999_compress_level(in.data(), in.size(), result.data(), &produced, work.get(),
                                 nullptr, 0, nullptr, 8) != LZO_E_OK) {
        return false;
    }
    // The optimizer decompresses the block as it goes and needs room for
    // the whole uncompressed data as scratch.
    ByteBuffer scratch(std::max<std::size_t>(in.size(), 1));
    lzo_uint scratchLength = in.size();
    // The block must decode back to exactly the input length, or it is rejected.
    if (lzo1x_optimize(result.data(), produced, scratch.data(), &scratchLength, nullptr) !=
            LZO_E_OK ||
        scratchLength != in.size()) {
        return false;
    }
    result.resize(produced);
    out = std::move(result);
    return true;
}

bool lzoDecompress(ByteView in, std::size_t expected, ByteBuffer& out) {
    out.clear();
    if (!lzoReady() || in.empty()) {
        return false;
    }
    const bool fixed = expected > 0;
    const std::size_t limit = fixed ? expected : kMaxDecompressedSize;
    // With expected > 0 there is one attempt of exactly expected bytes, since room already equals
    // the limit. Otherwise, for 40 input bytes the room goes 101, 202, 404 and so on, capped at
    // the limit, and each attempt decodes from the start.
    std::size_t room = fixed ? expected : std::min(in.size() * 5 / 2 + 1, limit);
    ByteBuffer result;
    for (;;) {
        result.resize(room);
        lzo_uint produced = room;
        const int status =
            lzo1x_decompress_safe(in.data(), in.size(), result.data(), &produced, nullptr);
        if (status == LZO_E_OK || status == LZO_E_INPUT_NOT_CONSUMED) {
            result.resize(produced);
            out = std::move(result);
            return true;
        }
        // Only an output overrun below the limit retries; any other error fails at once.
        if (status != LZO_E_OUTPUT_OVERRUN || room >= limit) {
            return false;
        }
        room = std::min(room * 2, limit);
    }
}

}  // namespace rellith::codec

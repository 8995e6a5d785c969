// zlib decompression (compression modes 6 and 7) with and without an
// expected size.
#include "codec/deflate.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input{data, size};
    const unsigned choice = input.take();
    const std::size_t expected = choice & 1 ? static_cast<std::size_t>(input.takeSize(1 << 20)) : 0;
    rellith::codec::ByteBuffer out;
    if (rellith::codec::zlibDecompress({input.data, input.size}, expected, out) && expected > 0 &&
        out.size() > expected) {
        __builtin_trap();
    }
    return 0;
}

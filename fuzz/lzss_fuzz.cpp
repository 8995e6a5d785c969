// LZSS decoder (compression mode 1) on any bytes.
#include "codec/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rellith::codec::ByteBuffer out;
    if (rellith::codec::lzssDecompress({data, size}, out, 1u << 22) && size >= 4) {
        // The output never exceeds the header's length.
        const std::uint32_t header =
            data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        if (out.size() > header) {
            __builtin_trap();
        }
    }
    return 0;
}

// TIFF reader, with Group 4 strips decoded by libtiff from memory.
#include "codec/tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rellith::codec::ByteBuffer pixels;
    rellith::codec::TiffInfo info;
    if (rellith::codec::parseTiff({data, size}, pixels, info) &&
        pixels.size() !=
            static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height)) {
        __builtin_trap();
    }
    return 0;
}

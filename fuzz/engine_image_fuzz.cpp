// The engine's headed format: header parsing, nibble delta and run lengths,
// also for bodies without a header sized by the caller.
#include "codec/engine_image.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input{data, size};
    rellith::codec::EngineImageInfo info;
    info.depth = input.take() & 1 ? 1 : 8;
    info.width = input.takeSize(64);
    info.height = input.takeSize(64);
    rellith::codec::ByteBuffer pixels;
    if (rellith::codec::parseEngineImage({input.data, input.size}, pixels, info) &&
        pixels.size() !=
            static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height)) {
        __builtin_trap();
    }
    return 0;
}

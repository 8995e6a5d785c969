// BMP reader on any bytes.
#include "codec/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rellith::codec::ByteBuffer pixels;
    int width = 0;
    int height = 0;
    int depth = 0;
    // A successful parse must give one byte per pixel; width and height are widened to size_t
    // before multiplying, so the product cannot overflow int.
    if (rellith::codec::parseBmp({data, size}, pixels, width, height, depth) &&
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        __builtin_trap();
    }
    return 0;
}

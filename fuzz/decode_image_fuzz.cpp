// DecodeImage over every image format (0-9) of an image object whose
// format, size and depth come from the front of the input.
#include "codec/image_formats.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input{data, size};
    rellith::ImageObject image;
    image.format = static_cast<int>(input.take() % 11);
    image.depth = input.take() & 1 ? 1 : 8;
    image.width = input.takeSize(80);
    image.height = input.takeSize(80);
    if (!image.data.string().Assign(input.data, static_cast<std::uint32_t>(input.size))) {
        return 0;
    }
    if (rellith::DecodeImage(image, true, true) &&
        image.data.string().length() < static_cast<std::uint32_t>(image.width * image.height)) {
        __builtin_trap();
    }
    return 0;
}

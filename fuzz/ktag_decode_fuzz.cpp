// The KTag decoder on any message an engine can send: the IMGSHP image
// object decodes it (tagged parameters, image headers and trailers) and,
// when that succeeds, the codecs decode the image it announces. Nothing
// may read or write out of bounds; the image never exceeds what its
// announced size allows.
#include <cstdint>

#include "codec/image_formats.h"
#include "ktag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    KTAG_IMAGE_SHIP image(nullptr, nullptr, nullptr);
    const int result = image.DecodeWithData(data, static_cast<uint32_t>(size), false);
    if (!KTAG::Succeeded(result))
        return 0;
    if (image.data.string().length() > size)
        __builtin_trap();
    if (rellith::DecodeImage(image, image.fastDct, image.blockSmoothing)) {
        if (image.width < 1 || image.height < 1)
            __builtin_trap();
    }
    KSTRING out;
    image.Encode(&out, nullptr, 0, true);
    // A reply decodes into the same table.
    image.DecodeReply(data, static_cast<uint32_t>(size));
    return 0;
}

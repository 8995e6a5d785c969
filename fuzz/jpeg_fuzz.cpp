// JPEG decompression from memory: the compression modes' decoder and
// CJpegInterface into a caller's buffer of a chosen size.
#include <vector>

#include "codec/jpeg_memory.h"
#include "fuzz_support.h"
#include "rellith/jpeg_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input{data, size};
    // Bit 0 chooses the road; on the codec road bit 1 picks the fast or the slow DCT, bit 2 is
    // passed as is, and bit 3 sets the next argument to 4096 or 0.
    const unsigned choice = input.take();
    const rellith::codec::ByteView jpeg(input.data, input.size);
    if (choice & 1) {
        rellith::codec::ByteBuffer out;
        int width = 0;
        int height = 0;
        rellith::codec::jpegDecompress(jpeg, choice & 2 ? JDCT_IFAST : JDCT_ISLOW, choice & 4,
                                       choice & 8 ? 4096 : 0, out, width, height);
    } else {
        // The JPEG is copied into a buffer with (choice >> 1) * 64 spare bytes, so choice 6 leaves
        // 192; a decode that reports more pixels than the whole buffer holds traps.
        std::vector<unsigned char> buffer(jpeg.size() + (choice >> 1) * 64);
        std::copy(jpeg.begin(), jpeg.end(), buffer.begin());
        std::uint32_t pixels = 0;
        JpegImageSize imageSize{};
        CJpegInterface codec;
        codec.JpegDecompressData(buffer.data(), static_cast<std::uint32_t>(jpeg.size()),
                                 static_cast<std::uint32_t>(buffer.size()), &pixels, &imageSize);
        if (pixels > buffer.size()) {
            __builtin_trap();
        }
    }
    return 0;
}

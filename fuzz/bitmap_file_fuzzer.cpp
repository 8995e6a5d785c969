// The start-up picture loader on arbitrary bytes: it either refuses the file
// or holds a picture whose size matches its header.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/bitmap_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brindle::CBitmapFile bmp;
    if (!bmp.loadFromBytes(std::vector<std::uint8_t>(data, data + size)))
        return 0;
    if (bmp.image().width() != bmp.width() || bmp.image().height() != bmp.height() ||
        bmp.bitsOffset() > bmp.dib().size())
        std::abort();
    return 0;
}

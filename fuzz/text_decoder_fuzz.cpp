// Fuzzes the streaming text decoders: whatever the bytes, every character
// that comes out is a Unicode scalar value, and cutting the input in two
// anywhere gives the same characters.
#include "platform/codepage.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

std::unique_ptr<platform::TextDecoder> make(int which) {
    switch (which) {
        case 0:
            return platform::makeByteDecoder();
        case 1:
            return platform::makeUtf8Decoder();
        case 2:
            return platform::makeCodePageDecoder(950);
        case 3:
            return platform::makeCodePageDecoder(936);
        case 4:
            return platform::makeCodePageDecoder(932);
        default:
            return platform::makeCodePageDecoder(874);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int which = data[0] % 6;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t cut = bytes.empty() ? 0 : data[1] % (bytes.size() + 1);

    auto whole = make(which);
    auto pieces = make(which);
    if (!whole || !pieces)
        std::abort();
    std::u32string a;
    std::u32string b;
    whole->decode(bytes, a);
    pieces->decode(bytes.substr(0, cut), b);
    pieces->decode(bytes.substr(cut), b);
    if (a != b)
        std::abort();
    for (const char32_t c : a) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            std::abort();
    }
    return 0;
}

// Escape texts come from settings files and scanner dumps: whatever they
// hold, the converters agree on the number of units and never overrun.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "link/command_codes.h"
#include "link/escape_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::size_t count = brindle::CountEscapedChars(text);
    const std::string bytes = brindle::UnescapeHexText(text);
    std::string hex;
    brindle::EscapeTextToHex(hex, text);
    if (bytes.size() != count || hex.size() != 2 * count)
        std::abort();

    std::uint8_t window[3];
    brindle::UnescapeHexText(window, text);
    const std::size_t head = std::min<std::size_t>(3, count);
    if (bytes.compare(0, head, reinterpret_cast<const char*>(window), head) != 0)
        std::abort();
    for (std::size_t i = head; i < 3; ++i) {
        if (window[i] != 0)
            std::abort();
    }

    std::string codeId;
    brindle::appendTextValue(codeId, brindle::ValueForm::CodeId, text);
    if (codeId.size() != 4)
        std::abort();

    // Bytes to escape text and back give the bytes up to the first zero, as
    // long as no backslash in them looks like the start of an escape.
    if (text.find('\\') == std::string_view::npos) {
        const std::string escaped = brindle::EscapeControlBytesCounted(
            std::span(reinterpret_cast<const std::uint8_t*>(data), size));
        if (brindle::UnescapeHexText(escaped) != text.substr(0, text.find('\0')))
            std::abort();
    }
    return 0;
}

#pragma once
// Windows-1252, the code page in which settings texts are stored and shown.
// Texts stay byte strings everywhere; these convert at the edges only.

#include <cstdint>
#include <string>
#include <string_view>

namespace brindle {

// The Unicode character of a Windows-1252 byte. The five unassigned bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value,
// so every byte round-trips.
char32_t cp1252ToUnicode(std::uint8_t byte);

// The Windows-1252 byte of a character, or -1 when it has none.
int unicodeToCp1252(char32_t ch);

std::u16string cp1252ToUtf16(std::string_view bytes);
// Characters with no byte become '?'. Surrogate pairs are decoded first.
std::string utf16ToCp1252(std::u16string_view text);

}  // namespace brindle

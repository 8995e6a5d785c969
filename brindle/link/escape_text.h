#pragma once
// Escape text: the form in which settings texts that are byte strings on the
// scanner (prefixes, suffixes, code identifiers, fixed strings) are kept and
// shown. A byte that cannot be shown is written as a backslash, a lower-case
// "x" and two hexadecimal digits of either case ("\x0D"). Such an escape is
// recognised only when all four characters are present; anything else, a
// capital "X" or a cut-short escape included, stands for its own bytes.
//
// Every reader here takes the text by value (a view) and never changes it:
// converting a document text for a scanner or a printout leaves the document
// as it was.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brindle {

// The value of a hexadecimal digit of either case; -1 for any other
// character.
int hexDigitValue(char c);

// One unit of an escape text: the byte it stands for and how many characters
// of the text it takes (4 for an escape, 1 otherwise).
struct EscapeUnit {
    std::uint8_t byte;
    std::size_t length;
};

// The unit that starts at position i (i < text.size()).
EscapeUnit readEscapeUnit(std::string_view text, std::size_t i);

// Fills out with the bytes the text stands for, one per unit, from the start;
// positions the text does not reach are zero. Never writes past out.
void UnescapeHexText(std::span<std::uint8_t> out, std::string_view text);

// Every byte the text stands for (one per unit).
std::string UnescapeHexText(std::string_view text);

// Bytes to escape text: 0x20-0x7F stand for themselves, every other byte is
// written as "\x" and two upper-case digits; a zero byte ends the text.
// EscapeControlBytes replaces out, FormatEscapedText appends to it and
// EscapeControlBytesCounted returns a new text.
void EscapeControlBytes(std::span<const std::uint8_t> bytes, std::string& out);
std::string EscapeControlBytesCounted(std::span<const std::uint8_t> bytes);
void FormatEscapedText(std::span<const std::uint8_t> bytes, std::string& out);

// Appends two upper-case hexadecimal digits per unit of the text to out.
void EscapeTextToHex(std::string& out, std::string_view text);

// The number of units of the text (an escape counts one).
std::size_t CountEscapedChars(std::string_view text);

}  // namespace brindle

/*
 * Converts between escape text and bytes. readEscapeUnit decides at each position whether a
 * four-character escape or a single character starts there, and every reader (both UnescapeHexText
 * forms, EscapeTextToHex, CountEscapedChars) steps through the text by the length it returns, so
 * all of them agree on where units begin. The writers go the other way, through FormatEscapedText
 * and appendHexByte.
 */
#include "link/escape_text.h"

namespace brindle {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, std::uint8_t byte) {
    // High nibble first, so 0x0D gives "0D".
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

EscapeUnit readEscapeUnit(std::string_view text, std::size_t i) {
    // The length is checked before text[i + 1] to text[i + 3] are read. A cut-short "\x4" at the
    // end, or "\x4G", falls through and yields only the backslash with length 1.
    if (text[i] == '\\' && i + 4 <= text.size() && text[i + 1] == 'x') {
        const int high = hexDigitValue(text[i + 2]);
        const int low = hexDigitValue(text[i + 3]);
        if (high >= 0 && low >= 0)
            return {static_cast<std::uint8_t>(high * 16 + low), 4};
    }
    return {static_cast<std::uint8_t>(text[i]), 1};
}

void UnescapeHexText(std::span<std::uint8_t> out, std::string_view text) {
    std::size_t written = 0;
    // Stops as soon as out is full and leaves the rest of the text unread. The loop below
    // zero-fills whatever the text did not reach: with 4 bytes of out, "A\x0D" gives 'A', 0x0D, 0,
    // 0.
    for (std::size_t i = 0; i < text.size() && written < out.size();) {
        const EscapeUnit unit = readEscapeUnit(text, i);
        out[written++] = unit.byte;
        i += unit.length;
    }
    for (; written < out.size(); ++written)
        out[written] = 0;
}

std::string UnescapeHexText(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const EscapeUnit unit = readEscapeUnit(text, i);
        bytes += static_cast<char>(unit.byte);
        i += unit.length;
    }
    return bytes;
}

void FormatEscapedText(std::span<const std::uint8_t> bytes, std::string& out) {
    for (const std::uint8_t byte : bytes) {
        // Bytes after the first zero are never written.
        if (byte == 0)
            break;
        if (byte >= 0x20 && byte <= 0x7F) {
            out += static_cast<char>(byte);
        } else {
            out += "\\x";
            appendHexByte(out, byte);
        }
    }
}

void EscapeControlBytes(std::span<const std::uint8_t> bytes, std::string& out) {
    out.clear();
    FormatEscapedText(bytes, out);
}

std::string EscapeControlBytesCounted(std::span<const std::uint8_t> bytes) {
    std::string out;
    FormatEscapedText(bytes, out);
    return out;
}

void EscapeTextToHex(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const EscapeUnit unit = readEscapeUnit(text, i);
        appendHexByte(out, unit.byte);
        i += unit.length;
    }
}

std::size_t CountEscapedChars(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += readEscapeUnit(text, i).length)
        ++count;
    return count;
}

}  // namespace brindle

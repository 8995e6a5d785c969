/*
 * Shortens the small text fields of the symbology pages by counting characters rather than bytes,
 * where a backslash, "x" and two hexadecimal digits count as one character and have their digits
 * upper-cased. The code-identifier rule uses the shared counting loop with a limit of 2, and the
 * one-character rule checks for the same escape form directly.
 */
#include "pages/text_normalize.h"

#include <cctype>

namespace brindle::pages {
namespace {

// The cast to unsigned char keeps std::isxdigit defined for bytes above 127, which a plain char
// may hold as negative values.
bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// A text of 3 bytes or fewer has no room for an escape followed by another character, so it is cut
// to 2 bytes without upper-casing; "\x4" becomes "\x".
std::string normalizeCodeIdText(std::string_view text) {
    if (text.size() < 4)
        return std::string(text.substr(0, 2));
    return normalizeEscapedText(text, 2);
}

std::string normalizeEscapedText(std::string_view text, int limit) {
    std::string t(text);
    const std::size_t length = t.size();
    std::size_t i = 0;
    // count counts characters and i counts bytes, and an escape is taken only when all 4 of its
    // bytes are present. For example, "\x1fAB" with limit 2 reads the escape (i becomes 4), then
    // "A" (i becomes 5), and returns "\x1FA".
    for (int count = 0; count < limit && i < length; ++count) {
        if (t[i] == '\\' && i + 4 <= length && t[i + 1] == 'x' && isHex(t[i + 2]) &&
            isHex(t[i + 3])) {
            t[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i + 2])));
            t[i + 3] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i + 3])));
            i += 4;
        } else {
            i += 1;
        }
    }
    return t.substr(0, i);
}

// Only the first four bytes are checked, so "\x41zz" is returned whole and its digits keep their
// case.
std::string normalizeOneCharText(std::string_view text) {
    if (text.size() >= 4 && text[0] == '\\' && text[1] == 'x' && isHex(text[2]) && isHex(text[3]))
        return std::string(text);
    return std::string(text.substr(0, 1));
}

}  // namespace brindle::pages

#pragma once
// The two shortening rules of the symbology pages' small text fields, run
// when the user leaves the field.

#include <string>
#include <string_view>

namespace brindle::pages {

// A code identifier keeps its first two characters, a "\xHH" escape counting
// as one character (its hexadecimal digits upper-cased); a text shorter
// than 4 keeps its first 2 bytes.
std::string normalizeCodeIdText(std::string_view text);

// A string keeps its first `limit` characters, a "\xHH" escape counting as
// one character (its hexadecimal digits upper-cased).
std::string normalizeEscapedText(std::string_view text, int limit);

// A text of at least 4 characters that begins with "\x" and two hexadecimal
// digits stays exactly as typed; any other text keeps its first character.
std::string normalizeOneCharText(std::string_view text);

}  // namespace brindle::pages

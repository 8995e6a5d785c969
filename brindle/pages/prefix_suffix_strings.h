#pragma once
// The Xandrel prefix and suffix strings ("PREBK2", "SUFBK2") and their
// editable form.
//
// Stored: the tag, the entries separated by "|", then "." ("PREBK2." with
// none). An entry is a symbology code identifier (2 hexadecimal digits) and
// the bytes of its prefix or suffix, each as 2 hexadecimal digits; the pair
// 5C 80 stands for the symbology's code identifier, 5C 81 for its AIM
// identifier.
//
// Edited (escape form): 0x21-0x7F stand for themselves except "[" and "\";
// "\" and the byte after it are "[5CHH]"; every other byte is "[HH]". When
// written back, "[HH]" and "[5CHH]" (upper-case digits) are their bytes, any
// other "[" is dropped and every other character is its own byte.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::xandrel {

inline constexpr std::string_view kPrefixTag = "PREBK2";
inline constexpr std::string_view kSuffixTag = "SUFBK2";

struct PrefixSuffixRow {
    std::uint8_t codeId = 0x99;
    std::string prefix;  // escape form
    std::string suffix;  // escape form
    bool operator==(const PrefixSuffixRow&) const = default;
};

struct PrefixSuffixParse {
    std::vector<PrefixSuffixRow> rows;
    // False when a field held something other than well-formed entries ended
    // by "."; the entries read before the damage are kept.
    bool complete = true;
};

// One row per prefix entry in stored order; each suffix goes to the first
// row of its symbology that has no suffix yet, or to a new row. Reads at
// most the 512 bytes of each field, up to its first zero.
PrefixSuffixParse parsePrefixSuffixStrings(std::string_view prefixField,
                                           std::string_view suffixField);

std::string escapeFormOf(std::string_view bytes);
std::string bytesOfEscapeForm(std::string_view text);

struct PrefixSuffixBuild {
    std::string prefix;
    std::string suffix;
    // A text needs more than the 511 bytes a field holds.
    bool prefixTooLong = false;
    bool suffixTooLong = false;
    bool ok() const { return !prefixTooLong && !suffixTooLong; }
};
// Rows in order; an empty text (or one that stands for no byte) writes no
// entry.
PrefixSuffixBuild buildPrefixSuffixStrings(std::span<const PrefixSuffixRow> rows);

enum class Affix { Prefix, Suffix };
// Add of the editor: the first row of the symbology takes the text;
// otherwise a row is appended. Returns the index of the row that changed.
std::size_t setAffix(std::vector<PrefixSuffixRow>& rows, std::uint8_t codeId, Affix which,
                     std::string text);

}  // namespace brindle::xandrel

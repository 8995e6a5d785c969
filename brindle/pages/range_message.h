#pragma once
// The refusal of a typed number, worded alike by every page and editor.

#include <cstdint>
#include <string>
#include <string_view>

namespace brindle::pages {

inline constexpr std::string_view kNotAnInteger = "Please enter an integer.";

// The refusal of a number outside lo-hi.
inline std::string rangeMessage(std::int32_t lo, std::int32_t hi) {
    return "Please enter an integer between " + std::to_string(lo) + " and " + std::to_string(hi) +
           ".";
}

// The refusal of a number outside lo-hi, or of one that is no number.
inline std::string rangeMessage(std::int32_t lo, std::int32_t hi, bool parsed) {
    return parsed ? rangeMessage(lo, hi) : std::string(kNotAnInteger);
}

}  // namespace brindle::pages

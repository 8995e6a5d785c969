/*
 * Parses bounded decimal arguments, and keeps a transcript within a byte limit by dropping its
 * oldest bytes.
 */
#include "sim/limits.h"

#include <algorithm>
#include <charconv>

namespace sim {

std::optional<std::uint64_t> parseNumberArgument(std::string_view text, std::uint64_t min,
                                                 std::uint64_t max) {
    // Only a leading digit is accepted, so a sign, a space or an empty text is refused before
    // from_chars runs.
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters, out-of-range values and numbers too big for 64 bits all give no value.
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

void appendBounded(std::string& transcript, std::string_view bytes, std::size_t limit) {
    // When the new bytes alone reach the limit, only their last limit bytes are kept: with limit
    // 4, "abcdef" leaves "cdef".
    if (bytes.size() >= limit) {
        transcript.assign(bytes.substr(bytes.size() - limit));
        return;
    }
    // Otherwise the oldest bytes go so the total is exactly limit: with 3 held, 3 new and limit 4,
    // 2 are erased.
    if (transcript.size() + bytes.size() > limit)
        transcript.erase(0, transcript.size() + bytes.size() - limit);
    transcript.append(bytes);
}

}  // namespace sim

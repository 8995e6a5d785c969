#pragma once
// What the simulator programs accept and keep: numbers on their command
// lines (program_options.h) are whole, in range and never wrap; transcripts
// of what a simulator received keep only the newest part, so one serving for
// days stays small.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Bounds the programs share.
inline constexpr std::uint64_t kMaxDelayMs = 3'600'000;  // an hour
inline constexpr std::uint64_t kMaxRate = 4'000'000;     // bits per second

// A decimal number given on a command line: digits only (no sign, blank or
// suffix) and within [min, max]; nullopt for anything else, a number too big
// for any integer included.
std::optional<std::uint64_t> parseNumberArgument(std::string_view text, std::uint64_t min,
                                                 std::uint64_t max);

// The most a transcript keeps: bytes of a byte transcript, entries of a list.
inline constexpr std::size_t kTranscriptBytes = 1 << 20;
inline constexpr std::size_t kTranscriptEntries = 10'000;

// Appends, then drops the oldest bytes beyond `limit`.
void appendBounded(std::string& transcript, std::string_view bytes,
                   std::size_t limit = kTranscriptBytes);

// Appends, then drops the oldest entries beyond `limit`.
template <class T>
void pushBounded(std::vector<T>& list, T entry, std::size_t limit = kTranscriptEntries) {
    if (list.size() >= limit && limit > 0)
        list.erase(list.begin(),
                   list.begin() + static_cast<std::ptrdiff_t>(list.size() - limit + 1));
    list.push_back(std::move(entry));
}

}  // namespace sim

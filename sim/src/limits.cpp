#include "sim/limits.h"

#include <algorithm>
#include <charconv>

namespace sim {

std::optional<std::uint64_t> parseNumberArgument(std::string_view text, std::uint64_t min,
                                                 std::uint64_t max) {
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

bool parseNumberOptions(int argc, char** argv, std::span<const NumberOption> options) {
    for (int i = 1; i < argc; i += 2) {
        const std::string_view name = argv[i];
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const NumberOption& o) { return o.name == name; });
        if (option == options.end() || i + 1 >= argc)
            return false;
        const auto value = parseNumberArgument(argv[i + 1], option->min, option->max);
        if (!value)
            return false;
        *option->value = *value;
    }
    return true;
}

void appendBounded(std::string& transcript, std::string_view bytes, std::size_t limit) {
    if (bytes.size() >= limit) {
        transcript.assign(bytes.substr(bytes.size() - limit));
        return;
    }
    if (transcript.size() + bytes.size() > limit)
        transcript.erase(0, transcript.size() + bytes.size() - limit);
    transcript.append(bytes);
}

}  // namespace sim

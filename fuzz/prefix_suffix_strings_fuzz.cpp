// The prefix and suffix strings come from settings files and from the
// imager's replies: whatever the two fields hold (the input is split at its
// first zero byte), reading them, writing the rows back and reading again
// must give the same rows, and every listed text must stand for the bytes
// it was read from.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pages/data_format_tables.h"
#include "pages/prefix_suffix_strings.h"

using namespace brindle::xandrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view prefix = input.substr(0, split);
    const std::string_view suffix =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    const PrefixSuffixParse first = parsePrefixSuffixStrings(prefix, suffix);
    for (const PrefixSuffixRow& row : first.rows) {
        for (const std::string& text : {row.prefix, row.suffix}) {
            if (escapeFormOf(bytesOfEscapeForm(text)) != text)
                std::abort();
        }
    }
    const PrefixSuffixBuild build = buildPrefixSuffixStrings(first.rows);
    if (!build.ok())
        return 0;  // refused at OK; the fields keep what they had
    const PrefixSuffixParse second = parsePrefixSuffixStrings(build.prefix, build.suffix);
    if (!second.complete || second.rows != first.rows)
        std::abort();
    return 0;
}

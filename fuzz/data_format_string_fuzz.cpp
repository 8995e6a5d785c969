// The data-format string comes from settings files and from the imager's
// replies: whatever a field holds, reading it, writing the entries back and
// reading again must give the same entries. The same bytes read as a typed
// command text: whatever translates is stored text that reads back into
// commands translating to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pages/data_format_string.h"
#include "pages/data_format_tables.h"

using namespace brindle::xandrel;

namespace {

void checkTypedCommands(std::string_view tokens) {
    const auto stored = translateCommandTokens(tokens);
    if (!stored)
        return;
    const std::string text = "DFMBK30099629999" + *stored + ".";
    if (text.size() > kTextMax)
        return;
    const DataFormatParse parse = parseDataFormatString(text);
    if (!parse.complete || parse.entries.size() != 1 ||
        translateCommandTokens(parse.entries[0].commands) != stored)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view field(reinterpret_cast<const char*>(data), size);
    checkTypedCommands(field);

    const DataFormatParse first = parseDataFormatString(field);
    const DataFormatBuild build = buildDataFormatString(first.entries);
    // Every entry read has commands that translate back.
    if (!build.badEntries.empty())
        std::abort();
    if (build.tooLong)
        return 0;  // refused at OK; the field keeps what it had
    if (build.text.size() > kTextMax)
        std::abort();
    const DataFormatParse second = parseDataFormatString(build.text);
    if (!second.complete || second.entries != first.entries)
        std::abort();
    return 0;
}

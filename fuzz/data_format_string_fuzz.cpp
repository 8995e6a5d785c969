// The data-format string comes from settings files and from the imager's
// replies: whatever a field holds, reading it, writing the entries back and
// reading again must give the same entries.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pages/data_format_string.h"
#include "pages/data_format_tables.h"

using namespace brindle::xandrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view field(reinterpret_cast<const char*>(data), size);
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

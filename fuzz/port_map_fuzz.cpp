// Fuzzes the user port map and the environment override of the port resolver.
#include "platform/ports.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

namespace {

// Each entry needs a distinct non-negative index, the name portName gives that index, a name that
// parses back to the same index, and a path starting with '/'.
void check(const platform::PortMap& map) {
    std::set<int> seen;
    for (const auto& entry : map.entries) {
        if (entry.index < 0 || !seen.insert(entry.index).second)
            std::abort();
        if (entry.name != platform::portName(entry.index))
            std::abort();
        if (entry.path.empty() || entry.path.front() != '/')
            std::abort();
        if (platform::parsePortName(entry.name) != entry.index)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The same bytes go to the map parser, the override parser and parsePortName; both parsed maps
    // must pass the same checks, and the name's result is dropped.
    check(platform::parsePortMap(text));
    check(platform::parsePortOverride(text));
    (void)platform::parsePortName(text);
    return 0;
}

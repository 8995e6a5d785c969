// Fuzzes the report-descriptor parser: any bytes give an answer or none,
// and an answer always names a vendor-defined usage page.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/hid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto found = platform::hid::firstVendorFeatureValue(std::span(data, size));
    if (found && (found->usagePage & 0xFF00) != 0xFF00)
        std::abort();
    return 0;
}

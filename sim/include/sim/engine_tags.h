#pragma once
// The menu settings the simulated imager engine knows: every tag the SDK
// reads or writes and every setting Brindle's Xandrel import asks, with its
// default, the range of values it accepts (a number's bounds, or a text's
// longest length) and whether it can be set.

#include <cstdint>
#include <span>

namespace sim {

struct EngineTag {
    enum Flags : unsigned {
        kText = 1,        // a text value; high is its longest length
        kReadOnly = 2,    // a set is refused (NAK)
        kAskedAlone = 4,  // the tag alone asks its value ("REV_BT", "HDWTOK", "ENGFSL")
        kEnable = 8,      // an enable switch: "ALLENA" sets it
        kQuoted = 16,     // a text set between double quotes, held without them
    };
    const char* tag;           // six characters
    const char* defaultValue;  // decimal, or the text
    long low;
    long high;
    unsigned flags;
};

std::span<const EngineTag> engineTags();

}  // namespace sim

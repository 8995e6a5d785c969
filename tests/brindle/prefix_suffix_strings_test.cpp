// The prefix and suffix strings: reading them into rows, the escape form
// and writing rows back.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pages/data_format_tables.h"
#include "pages/prefix_suffix_strings.h"

using namespace brindle::xandrel;

TEST(PrefixSuffixStrings, ReadsStoredEntries) {
    struct Case {
        std::string prefix;
        std::string suffix;
        std::vector<PrefixSuffixRow> rows;
        bool complete;
    };
    const Case cases[] = {
        {"PREBK2620D0A.", "SUFBK2.", {{0x62, "[0D][0A]", ""}}, true},
        {"PREBK2995C80.", "SUFBK2.", {{0x99, "[5C80]", ""}}, true},
        {"PREBK26241204220.", "", {{0x62, "A[20]B[20]", ""}}, true},
        // A prefix and a suffix of one symbology share a row; a suffix of
        // another gets its own.
        {"PREBK26241|6342.",
         "SUFBK2630D|640A.",
         {{0x62, "A", ""}, {0x63, "B", "[0D]"}, {0x64, "", "[0A]"}},
         true},
        {"PREBK2.", "SUFBK2990D.", {{0x99, "", "[0D]"}}, true},
        // "[" and "\" bytes, a "\" at the end, bytes above 0x7F.
        {"PREBK2995B5C415C.", "SUFBK2.", {{0x99, "[5B][5C41][5C]", ""}}, true},
        {"PREBK2997F80FF.", "SUFBK2.", {{0x99, "\x7F[80][FF]", ""}}, true},
        // An entry without bytes is not listed.
        {"PREBK262|6341.", "SUFBK2.", {{0x63, "A", ""}}, true},
        {std::string("PREBK26241.\0zz", 14), "SUFBK2.", {{0x62, "A", ""}}, true},
        // Damage: what comes before it stays.
        {"PREBK26241|6342", "SUFBK2.", {{0x62, "A", ""}}, false},
        {"PREBK26241|634.", "SUFBK2.", {{0x62, "A", ""}}, false},
        {"PREBK2620d.", "SUFBK2.", {}, false},
        {"SUFBK26241.", "SUFBK2.", {}, false},
        {"PREBK26241.", "SUFBK2", {{0x62, "A", ""}}, false},
    };
    for (const Case& c : cases) {
        const PrefixSuffixParse parse = parsePrefixSuffixStrings(c.prefix, c.suffix);
        EXPECT_EQ(parse.rows, c.rows) << c.prefix << " " << c.suffix;
        EXPECT_EQ(parse.complete, c.complete) << c.prefix << " " << c.suffix;
    }
}

TEST(PrefixSuffixStrings, EscapeFormToBytes) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"ab[0D]", "ab\r"},   {"[0d]", "0d]"},  // lower-case digits: the "[" is dropped
        {"[5C80]", "\\\x80"}, {"[5C81]", "\\\x81"}, {"[5C41]", "\\A"},  // any byte after a "\"
        {"[5C]", "\\"},       {"[5B]x", "[x"},      {"[", ""},
        {"a[b", "ab"},        {"\\]{}", "\\]{}"},   {"[00][FF]", std::string("\0\xFF", 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytesOfEscapeForm(c.text), c.bytes) << c.text;
}

TEST(PrefixSuffixStrings, BuildsBothFields) {
    EXPECT_EQ(buildPrefixSuffixStrings({}).prefix, "PREBK2.");
    EXPECT_EQ(buildPrefixSuffixStrings({}).suffix, "SUFBK2.");

    const std::vector<PrefixSuffixRow> rows{
        {0x62, "[0D][0A]", ""},
        {0x99, "", "[5C80]"},
        {0x63, "", ""},         // writes nothing
        {0x64, "ab[0D]", "["},  // a text that stands for no byte writes nothing
    };
    const PrefixSuffixBuild build = buildPrefixSuffixStrings(rows);
    EXPECT_TRUE(build.ok());
    EXPECT_EQ(build.prefix, "PREBK2620D0A|6461620D.");
    EXPECT_EQ(build.suffix, "SUFBK2995C80.");

    // Only suffixes: the prefix field is empty.
    const std::vector<PrefixSuffixRow> suffixes{{0x62, "", "!"}};
    EXPECT_EQ(buildPrefixSuffixStrings(suffixes).prefix, "PREBK2.");

    // 511 bytes fit, 512 do not: "PREBK2" + 2 + 2n + "." is 511 for n = 251.
    std::vector<PrefixSuffixRow> big{{0x62, std::string(251, 'x'), std::string(252, 'y')}};
    const PrefixSuffixBuild limit = buildPrefixSuffixStrings(big);
    EXPECT_EQ(limit.prefix.size(), 511u);
    EXPECT_FALSE(limit.prefixTooLong);
    EXPECT_TRUE(limit.suffixTooLong);
}

TEST(PrefixSuffixStrings, StoredStringsReadBackUnchanged) {
    const std::pair<std::string, std::string> texts[] = {
        {"PREBK2.", "SUFBK2."},
        {"PREBK2620D0A.", "SUFBK2."},
        {
            "PREBK2995C80|62415C5C42.",
            "SUFBK2990D0A|635B5D7B7D.",
        },
        {"PREBK2995C.", "SUFBK26200FF7F20."},
    };
    for (const auto& [prefix, suffix] : texts) {
        const PrefixSuffixParse parse = parsePrefixSuffixStrings(prefix, suffix);
        EXPECT_TRUE(parse.complete);
        const PrefixSuffixBuild build = buildPrefixSuffixStrings(parse.rows);
        EXPECT_EQ(build.prefix, prefix);
        EXPECT_EQ(build.suffix, suffix);
    }
}

TEST(PrefixSuffixStrings, GeneratedRowsSurviveWritingAndReading) {
    // Rows of one symbology each (as the editor makes them) whose texts run
    // through every byte value; rows with a prefix come first, as they are
    // read back in that order.
    std::mt19937 random(25);
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    bytes += "[]{}\\\\\\";
    std::shuffle(bytes.begin(), bytes.end(), random);

    std::size_t next = 0;
    while (next < 2 * bytes.size()) {
        std::vector<PrefixSuffixRow> rows;
        std::vector<std::uint8_t> ids;
        for (const SymbologyCodeId& s : kSymbologyCodeIds)
            ids.push_back(s.id);
        std::shuffle(ids.begin(), ids.end(), random);
        for (std::size_t r = 0; r < 6; ++r) {
            auto take = [&](std::size_t n) {
                std::string text;
                for (std::size_t i = 0; i < n; ++i)
                    text += bytes[next++ % bytes.size()];
                return escapeFormOf(text);
            };
            PrefixSuffixRow row{ids[r], r < 4 ? take(1 + random() % 12) : "",
                                r % 2 == 0 || r >= 4 ? take(1 + random() % 12) : ""};
            rows.push_back(row);
        }
        const PrefixSuffixBuild build = buildPrefixSuffixStrings(rows);
        ASSERT_TRUE(build.ok());
        const PrefixSuffixParse parse = parsePrefixSuffixStrings(build.prefix, build.suffix);
        EXPECT_TRUE(parse.complete);
        EXPECT_EQ(parse.rows, rows) << build.prefix << " " << build.suffix;
        for (const PrefixSuffixRow& row : rows) {
            EXPECT_EQ(escapeFormOf(bytesOfEscapeForm(row.prefix)), row.prefix);
            EXPECT_EQ(escapeFormOf(bytesOfEscapeForm(row.suffix)), row.suffix);
        }
    }
}

TEST(PrefixSuffixStrings, AddSetsOneColumnOfTheSymbologysRow) {
    std::vector<PrefixSuffixRow> rows{{0x62, "A", "B"}};
    EXPECT_EQ(setAffix(rows, 0x62, Affix::Suffix, "C"), 0u);
    EXPECT_EQ(rows[0], (PrefixSuffixRow{0x62, "A", "C"}));
    EXPECT_EQ(setAffix(rows, 0x63, Affix::Suffix, "D"), 1u);
    EXPECT_EQ(rows[1], (PrefixSuffixRow{0x63, "", "D"}));
    EXPECT_EQ(setAffix(rows, 0x63, Affix::Prefix, ""), 1u);
    EXPECT_EQ(rows.size(), 2u);
}

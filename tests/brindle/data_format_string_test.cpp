// The data-format string: reading stored texts into entries, translating
// command tokens and writing entries back.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pages/data_format_string.h"
#include "pages/data_format_tables.h"

using namespace brindle::xandrel;

namespace {

DataFormatEntry entry(int format, int terminal, std::uint8_t id, int length, std::string commands) {
    return {format, terminal, id, length, std::move(commands), {}};
}

}  // namespace

TEST(DataFormatString, ReadsStoredEntries) {
    struct Case {
        std::string field;
        std::vector<DataFormatEntry> entries;
        bool complete;
    };
    const Case cases[] = {
        {"DFMBK30099629999F10D.", {entry(0, 99, 0x62, 9999, "{F1}[0D]")}, true},
        // An entry without commands is not listed.
        {"DFMBK30099629999|1099639999F7.", {entry(1, 99, 0x63, 9999, "{F7}")}, true},
        {"DFMBK32124640010F8414F9[F5]02.", {}, false},
        {"DFMBK32124640010F841F502F121.", {entry(2, 124, 0x64, 10, "{F8}A{F5}02{F1}!")}, true},
        // Every operand form; "[", "{", "}" and control bytes show as escapes.
        {"DFMBK33130990000F2051BF35B7DF47B09E912F7EAFB035C7D20FCE4040041FF80E5FE7BECED.",
         {entry(3, 130, 0x99, 0,
                "{F2}05[1B]{F3}[5B][7D]{F4}[7B]09{E9}12{F7}{EA}{FB}03\\[7D] {FC}"
                "{E4}04[00]A\xFF\x80{E5}{FE}[7B]{EC}{ED}")},
         true},
        // Values outside the tables are kept as stored.
        {"DFMBK37555AB1234EC.", {entry(7, 555, 0xAB, 1234, "{EC}")}, true},
        {"", {}, true},
        {"DFMBK3.", {}, true},
        {std::string("DFMBK30099629999F7.\0junk", 25), {entry(0, 99, 0x62, 9999, "{F7}")}, true},
        // Damaged texts: what comes before the damage stays.
        {"DFMBK3", {}, false},
        {"XYZ", {}, false},
        {"DFMBK3.more", {}, false},
        {"DFMBK30099629999F7", {}, false},
        {"DFMBK30099629999F7|0099639999ZZ|0099649999F7.",
         {entry(0, 99, 0x62, 9999, "{F7}")},
         false},
        {"DFMBK30099629999F10d.", {}, false},    // lower-case digits are not hexadecimal
        {"DFMBK30099629999F5+1.", {}, false},    // a count is two decimal digits
        {"DFMBK30099629999FB0341.", {}, false},  // the list is shorter than its count
        {"DFMBK3A099629999F7.", {}, false},
    };
    for (const Case& c : cases) {
        const DataFormatParse parse = parseDataFormatString(c.field);
        EXPECT_EQ(parse.entries, c.entries) << c.field;
        EXPECT_EQ(parse.complete, c.complete) << c.field;
    }
}

TEST(DataFormatString, ReadsAtMostTheField) {
    // Entries beyond the 512 bytes of the field are not read, even without a
    // zero byte to end the text.
    std::string text(kDataFormatTag);
    while (text.size() < 600)
        text += "0099629999F7|";
    text += "0099629999F7.";
    const DataFormatParse parse = parseDataFormatString(text);
    EXPECT_FALSE(parse.complete);
    EXPECT_EQ(parse.entries.size(), (512 - 6) / 13);
}

TEST(DataFormatString, TranslatesCommandTokens) {
    struct Case {
        std::string tokens;
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"{F1}a", "F161"},
        {"{F1}[0D]", "F10D"},
        {"{F1}[0d]", std::nullopt},    // F1, F2 and the single-character searches
        {"{F2}05[0d]", std::nullopt},  // take upper-case escape digits only
        {"{F8}[0d]", std::nullopt},
        {"{F4}[0d]05", std::nullopt},
        {"{F3}[0d]a", "F30D61"},  // F3, FB and E4 take either case
        {"{FB}02[0d]x", "FB020D78"},
        {"{E4}02[0a][0B]", "E4020A0B"},
        {"{F3}[zz]a", std::nullopt},  // but every escape needs hex digits
        {"{FB}01[xy]", std::nullopt},
        {"{F8}[ZZ]", std::nullopt},
        // Outside F1 and F2, a "[" without "]" three places on is itself.
        {"{F8}[ab", "F85B"},
        {"{F4}[05", "F45B05"},
        {"{FB}02[x", "FB025B78"},
        {"{E6}[", "E65B"},
        {"{FE}[{F7}", "FE5BF7"},
        {"{F1}[ab", std::nullopt},
        {"{F2}05[ab", std::nullopt},
        {"{F3}A[0D]", "F3410D"},
        {"{F4}*05", "F42A05"},
        {"{F2}05a", "F20561"},
        {"{F2}5a", std::nullopt},
        {"{F7} {EA}", "F7EA"},  // text between tokens is dropped
        {"{FB}02ab{F1}c", "FB026162F163"},
        {"{FB}03ab", std::nullopt},
        {"{FB}00", "FB00"},
        {"{FB}02[09]b", "FB020962"},
        {"{E4}04aAbB", "E40461416242"},
        {"{E9}7", std::nullopt},
        {"{E9}07", "E907"},
        {"{F1}[", "F15B"},        // a "[" at the end stands for itself
        {"{F1}[{F7}", "F15BF7"},  // and before "{"
        {"{F1}[0{F7}", std::nullopt},
        {"{F1}\xE9", "F1E9"},
        {"{F1}", std::nullopt},
        {"", std::nullopt},
        {"{f1}a", std::nullopt},  // no command at all
        {"{ZZ}{F7}", "F7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translateCommandTokens(c.tokens), c.stored) << c.tokens;
}

TEST(DataFormatString, BuildsTheField) {
    EXPECT_EQ(buildDataFormatString({}).text, "DFMBK3.");

    const std::vector<DataFormatEntry> entries{entry(0, 99, 0x62, 10, "{F1}[0D]"),
                                               entry(3, 0, 0x9C, 0, "{F7}{EA}")};
    const DataFormatBuild build = buildDataFormatString(entries);
    EXPECT_TRUE(build.ok());
    EXPECT_EQ(build.text, "DFMBK30099620010F10D|30009C0000F7EA.");

    // Every entry that does not translate is named; empty commands too.
    const std::vector<DataFormatEntry> bad{entry(0, 99, 0x62, 10, ""),
                                           entry(0, 99, 0x62, 11, "{F7}"),
                                           entry(0, 99, 0x62, 12, "{E9}7")};
    const DataFormatBuild refused = buildDataFormatString(bad);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.badEntries, (std::vector<std::size_t>{0, 2}));

    // 511 bytes fit the field, 512 do not.
    auto repeated = [](int n) {
        std::string tokens;
        for (int i = 0; i < n; ++i)
            tokens += "{EC}";
        return tokens;
    };
    const DataFormatEntry fits[] = {entry(0, 99, 0x62, 1, repeated(247))};
    EXPECT_EQ(buildDataFormatString(fits).text.size(), 511u);
    EXPECT_TRUE(buildDataFormatString(fits).ok());
    const DataFormatEntry over[] = {entry(0, 99, 0x62, 1, "{F7}"),
                                    entry(0, 99, 0x62, 2, repeated(241))};
    EXPECT_EQ(buildDataFormatString(over).text.size(), 512u);
    EXPECT_TRUE(buildDataFormatString(over).tooLong);
}

// Text that no command takes would be dropped from the stored string: the
// first such run is found, with where it starts, for every kind of it.
TEST(DataFormatString, FindsTextThatNoCommandTakes) {
    struct Case {
        const char* tokens;
        std::optional<StrayText> stray;
    };
    const Case cases[] = {
        {"E9{F1}x", StrayText{0, "E9"}},            // an opcode without its braces
        {"{ZZ}{F1}x", StrayText{0, "{ZZ}"}},        // an unknown command
        {"{F1}xyz", StrayText{5, "yz"}},            // more than F1 takes
        {"{F7} {EA}", StrayText{4, " "}},           // between commands
        {"{F7}{f1}a{EA}q", StrayText{4, "{f1}a"}},  // the first run only
        {"{F7}{EA", StrayText{4, "{EA"}},           // an unfinished command
        {"{F2}05ab", StrayText{7, "b"}},
        {"{F1}[0D]{FB}02ab{E4}02[7B]x{F7}", std::nullopt},
        {"{F1} ", std::nullopt},   // a blank that F1 sends
        {"{E9}7x", std::nullopt},  // does not translate: refused as before
        {"only text", std::nullopt},
    };
    for (const Case& c : cases) {
        const DataFormatEntry one[] = {entry(0, 99, 0x62, 1, c.tokens)};
        const DataFormatBuild build = buildDataFormatString(one);
        EXPECT_EQ(build.strayEntry ? std::optional(build.stray) : std::nullopt, c.stray)
            << c.tokens;
    }

    // The build names the first entry that holds such text, and that text;
    // an entry that does not translate at all is reported as before.
    const std::vector<DataFormatEntry> entries{
        entry(0, 99, 0x62, 1, "{E9}7"), entry(0, 99, 0x62, 2, "{F7}"),
        entry(0, 99, 0x62, 3, "{F1}xyz"), entry(0, 99, 0x62, 4, "E9{F1}x")};
    const DataFormatBuild build = buildDataFormatString(entries);
    EXPECT_FALSE(build.ok());
    EXPECT_EQ(build.badEntries, std::vector<std::size_t>{0});
    EXPECT_EQ(build.strayEntry, std::optional<std::size_t>(2));
    EXPECT_EQ(build.stray, (StrayText{5, "yz"}));
    // Translation itself still drops the text, so stored strings read and
    // written back do not change.
    EXPECT_EQ(translateCommandTokens("{F1}xyz"), "F178");
}

TEST(DataFormatString, CanonicalStringsReadBackUnchanged) {
    const std::string texts[] = {
        "DFMBK3.",
        "DFMBK30099629999F10D.",
        "DFMBK31099639999F7.",
        "DFMBK30099620010F841F502F121|2124640005E404415A425B|3000999999FB035B7B7DFC.",
        "DFMBK37555AB1234EC.",
    };
    for (const std::string& text : texts) {
        const DataFormatParse parse = parseDataFormatString(text);
        EXPECT_TRUE(parse.complete) << text;
        EXPECT_EQ(buildDataFormatString(parse.entries).text, text);
    }
}

TEST(DataFormatString, GeneratedEntriesSurviveWritingAndReading) {
    // Entries whose operands run through every byte value, in batches that
    // fit the field.
    std::mt19937 random(25);
    std::vector<std::uint8_t> bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<std::uint8_t>(b));
    for (char c : std::string("[]{}\\"))
        bytes.push_back(static_cast<std::uint8_t>(c));
    std::shuffle(bytes.begin(), bytes.end(), random);

    std::size_t next = 0;
    auto character = [&](std::string& tokens) {
        appendCharToken(tokens, bytes[next++ % bytes.size()]);
    };
    auto count = [&](std::string& tokens, int value) {
        tokens += static_cast<char>('0' + value / 10);
        tokens += static_cast<char>('0' + value % 10);
    };
    int batches = 0;
    while (next < 2 * bytes.size()) {
        std::vector<DataFormatEntry> entries;
        for (int e = 0; e < 3; ++e) {
            DataFormatEntry d;
            d.formatNumber = static_cast<int>(random() % 4);
            d.terminalType = kTerminalTypes[random() % kTerminalTypes.size()].code;
            d.codeId = kSymbologyCodeIds[random() % kSymbologyCodeIds.size()].id;
            d.length = static_cast<int>(random() % 10000);
            for (const DataFormatCommand& c : kDataFormatCommands) {
                if (random() % 3 != 0)
                    continue;
                d.commands += "{" + std::string(c.opcode) + "}";
                switch (c.operands) {
                    case Operands::None:
                        break;
                    case Operands::Char:
                        character(d.commands);
                        break;
                    case Operands::CountChar:
                        count(d.commands, 42);
                        character(d.commands);
                        break;
                    case Operands::CharChar:
                        character(d.commands);
                        character(d.commands);
                        break;
                    case Operands::CharCount:
                        character(d.commands);
                        count(d.commands, 7);
                        break;
                    case Operands::Count:
                        count(d.commands, 99);
                        break;
                    case Operands::CharList:
                        count(d.commands, 4);
                        for (int k = 0; k < 4; ++k)
                            character(d.commands);
                        break;
                }
            }
            if (d.commands.empty())
                d.commands = "{F1}" + std::string(1, 'x');
            entries.push_back(std::move(d));
        }
        const DataFormatBuild build = buildDataFormatString(entries);
        ASSERT_TRUE(build.ok()) << build.text;
        const DataFormatParse parse = parseDataFormatString(build.text);
        EXPECT_TRUE(parse.complete);
        ASSERT_EQ(parse.entries, entries) << build.text;
        ++batches;
    }
    EXPECT_GT(batches, 10);
}

TEST(DataFormatString, ListCells) {
    EXPECT_EQ(formatCell(entry(2, 0, 0, 0, "")), "Alternate 2");
    EXPECT_EQ(formatCell(entry(7, 0, 0, 0, "")), "7");
    EXPECT_EQ(terminalCell(entry(0, 124, 0, 0, "")), "USB PC Keyboard");
    EXPECT_EQ(terminalCell(entry(0, 5, 0, 0, "")), "005");
    EXPECT_EQ(symbolCell(0x6A), "Code128");
    EXPECT_EQ(symbolCell(0x0B), "0B");
    EXPECT_EQ(lengthCell(entry(0, 0, 0, 10, "")), "10");
}

TEST(DataFormatString, AddReplacesTheCommandsOfTheSameSelection) {
    std::vector<DataFormatEntry> entries{entry(0, 99, 0x62, 10, "{F7}"),
                                         entry(0, 99, 0x62, 11, "{EA}")};
    EXPECT_EQ(addOrReplaceEntry(entries, entry(0, 99, 0x62, 11, "{EC}")), 1u);
    EXPECT_EQ(entries[1].commands, "{EC}");
    EXPECT_EQ(addOrReplaceEntry(entries, entry(1, 99, 0x62, 11, "{ED}")), 2u);
    EXPECT_EQ(entries.size(), 3u);
}

TEST(OutputSequence, StoredAndShownText) {
    EXPECT_EQ(sequenceTextOf(std::string(512, '\0')), "FFFF");
    EXPECT_EQ(sequenceTextOf(""), "FFFF");
    EXPECT_EQ(sequenceTextOf("SEQBLK."), "");
    EXPECT_EQ(sequenceTextOf("SEQBLK6200051234."), "6200051234");
    EXPECT_EQ(outputSequenceString("FFFF"), "SEQBLKFFFF.");
    EXPECT_EQ(outputSequenceString(""), "SEQBLK.");
}

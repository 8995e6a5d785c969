// The data-format command dialog's rules: fields by command, help texts,
// checks and result tokens.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pages/data_format_command.h"
#include "pages/data_format_string.h"
#include "pages/data_format_tables.h"

using namespace brindle::xandrel;

namespace {

// The enumerators count from 0 in this order, so each one is the command index passed to the
// dialog functions. HelpTextShape also uses it as the position in kDataFormatCommands, with F1 as
// 0 and ED as 19, so 20 is already outside the table.
enum Command { F1, F2, F3, F4, E9, F5, F6, F7, EA, F8, F9, E6, E7, FB, FC, E4, E5, FE, EC, ED };

}  // namespace

// Each case sends one command and its three fields to buildCommandToken and checks the token or
// the refusal. Counts must lie in 1..99 and are written as two digits, so F5 with "7" gives 07. F1
// takes exactly one character, and a bracketed two-digit hex escape counts as one. FB and E4 put a
// two-digit character count first, so "ab[09]" gives 03.
TEST(DataFormatCommand, ResultTokensAndMessages) {
    struct Case {
        int command;
        CommandInput input;
        std::string token;  // empty: refused with message
        std::string_view message = {};
        // A refusal names the field that should get focus; the FB and E4 refusals here leave it at
        // None, as every accepted case does.
        CommandField focus = CommandField::None;
    };
    // Uppercase-only escapes apply to F1, F8 and F4, while FB, E4 and F3 also take lowercase ones.
    // A lone "[" comes back as [5B]. E4 with 31 characters gives kTooManyPairs, not kReplacePairs,
    // so the limit of 30 is checked before pairing. ED ignores its fields.
    const Case cases[] = {
        {F5, {"7", "", ""}, "{F5}07"},
        {F5, {"0", "", ""}, "", kNumberRange, CommandField::Number},
        {F5, {"100", "", ""}, "", kNumberRange, CommandField::Number},
        {F5, {"x", "", ""}, "", kNotAnInteger, CommandField::Number},
        {F5, {"", "", ""}, "", kNotAnInteger, CommandField::Number},
        {E9, {"99", "", ""}, "{E9}99"},
        {F6, {"1", "", ""}, "{F6}01"},
        {F1, {"1", "", "a"}, "{F1}a"},
        {F1, {"1", "", "[0D]"}, "{F1}[0D]"},
        {F1, {"1", "", "ab"}, "", kTooManyCharacters, CommandField::Second},
        {F1, {"1", "", ""}, "", kNoCharacter, CommandField::Second},
        {F1, {"1", "", "[0d]"}, "", kBadEscape, CommandField::Second},
        {F1, {"1", "", "[XY]"}, "", kBadEscape, CommandField::Second},
        {F1, {"1", "", "["}, "{F1}[5B]"},
        {F1, {"1", "", "{"}, "{F1}{"},
        {F3, {"1", "A", "[0D]"}, "{F3}A[0D]"},
        {F3, {"1", "", "[0D]"}, "", kNoCharacter, CommandField::First},
        {F4, {"5", "*", ""}, "{F4}*05"},
        {F4, {"0", "", ""}, "", kNumberRange, CommandField::Number},  // the count is checked first
        {F2, {"12", "[09]", ""}, "{F2}12[09]"},
        {FB, {"1", "", "ab[09]"}, "{FB}03ab[09]"},
        {FB, {"1", "", ""}, "{FB}00"},
        {FB, {"1", "", "a[b"}, "{FB}03a[5B]b"},
        {FB, {"1", "", "123456789012345"}, "{FB}15123456789012345"},
        {FB, {"1", "", "1234567890123456"}, "", kTooManySuppress},
        {FB, {"1", "", "a[0d]"}, "{FB}02a[0d]"},  // FB, E4 and F3 take either case
        {E4, {"1", "", "[0a]b"}, "{E4}02[0a]b"},
        {F3, {"1", "[0d]", "a"}, "{F3}[0d]a"},
        {FB, {"1", "", "a[xy]"}, "", kBadEscape},
        {F3, {"1", "A", "[0G]"}, "", kBadEscape, CommandField::Second},
        {F8, {"1", "", "[0d]"}, "", kBadEscape, CommandField::Second},
        {F4, {"5", "[0d]", ""}, "", kBadEscape, CommandField::First},
        {E4, {"1", "", "aAbB"}, "{E4}04aAbB"},
        {E4, {"1", "", "aAb"}, "", kReplacePairs},
        {E4, {"1", "", std::string(30, 'x')}, "{E4}30" + std::string(30, 'x')},
        {E4, {"1", "", std::string(32, 'x')}, "", kTooManyPairs},
        {E4, {"1", "", std::string(31, 'x')}, "", kTooManyPairs},
        {F7, {"1", "", ""}, "{F7}"},
        {ED, {"junk", "junk", "junk"}, "{ED}"},
        {FE, {"1", "", "[1F]"}, "{FE}[1F]"},
    };
    for (const Case& c : cases) {
        const CommandOutcome outcome = buildCommandToken(c.command, c.input);
        // This label is printed with each failed expectation, giving the command index and the
        // three fields so the failing case can be found in the table.
        const std::string what = std::to_string(c.command) + " " + c.input.number + " " +
                                 c.input.first + " " + c.input.second;
        // ok must be true exactly when the case expects no message.
        EXPECT_EQ(outcome.ok, c.message.empty()) << what;
        EXPECT_EQ(outcome.token, c.token) << what;
        EXPECT_EQ(outcome.message, c.message) << what;
        EXPECT_EQ(outcome.focus, c.focus) << what;
        // Whatever the dialog hands back translates into stored commands.
        if (outcome.ok) {
            // Accepted tokens must also parse with translateCommandTokens, which ties the dialog's
            // output format to the reader of stored commands.
            EXPECT_TRUE(translateCommandTokens(outcome.token).has_value()) << outcome.token;
        }
    }
}

// Indices outside 0..19 are not errors. -1 builds an ok, empty token, 20 has no help text, and
// -1's fields show every caption with control characters enabled.
TEST(DataFormatCommand, OutsideTheTableGivesNothing) {
    const CommandOutcome outcome = buildCommandToken(-1, {});
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.token, "");
    EXPECT_EQ(commandHelpText(20), "");
    const CommandFields all = commandFields(-1);
    EXPECT_FALSE(all.numberCaption.empty());
    EXPECT_FALSE(all.firstCaption.empty());
    EXPECT_FALSE(all.secondCaption.empty());
    EXPECT_TRUE(all.controlCharacters);
}

// For each command, this checks the three captions, whether the control-character list applies and
// which field an inserted item goes to. Only F2, F3 and F4 insert into the first field; F3 does so
// even though it also has a second caption.
TEST(DataFormatCommand, FieldsByCommand) {
    struct Row {
        int command;
        std::string_view number, first, second;
        bool control;
        CommandField target;
    };
    // These short names keep each table row on one line.
    constexpr auto S = CommandField::Second;
    constexpr auto P = CommandField::First;
    const Row rows[] = {
        {F1, "", "", "Character to Send:", true, S},
        {F2, "Number of Characters to Send:", "Character to Send:", "", true, P},
        {F3, "", "Characters to Search For:", "Character to Send:", true, P},
        {F4, "Number of Times to Send:", "Character to Send:", "", true, P},
        {E9, "Number of End Characters to Cut Off:", "", "", false, S},
        {F5, "Number of Characters to Move Cursor Forward:", "", "", false, S},
        {F6, "Number of Characters to Move Cursor Back:", "", "", false, S},
        {F7, "", "", "", false, S},
        {EA, "", "", "", false, S},
        {F8, "", "", "Character to Search Forward For:", true, S},
        {F9, "", "", "Character to Search Backward For:", true, S},
        {E6, "", "", "Character to Search For:", true, S},
        {E7, "", "", "Character to Search For:", true, S},
        {FB, "", "", "Characters to Suppress:", true, S},
        {FC, "", "", "", false, S},
        {E4, "", "", "Character to Search/Replace:", true, S},
        {E5, "", "", "", false, S},
        {FE, "", "", "Character to Move The Cursor Forward:", true, S},
        {EC, "", "", "", false, S},
        {ED, "", "", "", false, S},
    };
    for (const Row& r : rows) {
        const CommandFields f = commandFields(r.command);
        EXPECT_EQ(f.numberCaption, r.number) << r.command;
        EXPECT_EQ(f.firstCaption, r.first) << r.command;
        EXPECT_EQ(f.secondCaption, r.second) << r.command;
        EXPECT_EQ(f.controlCharacters, r.control) << r.command;
        EXPECT_EQ(f.insertionTarget, r.target) << r.command;
    }
}

// Help for each of the 20 commands starts with its table title, CRLF, a rule of 107 dashes and a
// blank line. It ends in CRLF and runs more than 150 characters past the title.
TEST(DataFormatCommand, HelpTextShape) {
    for (int command = 0; command < 20; ++command) {
        const std::string help = commandHelpText(command);
        const std::string title(kDataFormatCommands[static_cast<std::size_t>(command)].title);
        EXPECT_TRUE(help.starts_with(title + "\r\n" + std::string(107, '-') + "\r\n\r\n")) << help;
        EXPECT_TRUE(help.ends_with("\r\n"));
        EXPECT_GT(help.size(), title.size() + 150) << command;
    }
    // These spot checks expect help texts to mention a worked example or a related command, such
    // as FB naming FC and E4 naming E5.
    EXPECT_NE(commandHelpText(E6).find("1234AA5678"), std::string::npos);
    EXPECT_NE(commandHelpText(FB).find("FC"), std::string::npos);
    EXPECT_NE(commandHelpText(E4).find("E5"), std::string::npos);
    EXPECT_NE(commandHelpText(F1).find("Insert"), std::string::npos);
    // F3's help must begin with this exact title line.
    EXPECT_TRUE(commandHelpText(F3).starts_with(
        "F3 - Send data up to, but don't include, a search character. Follow with an "
        "additional characters.\r\n"));
}

// Symbology identifiers and names can be looked up either way; unknown values give an empty name
// or nullopt.
TEST(DataFormatTables, LookUpsBothWays) {
    EXPECT_EQ(SymbologyIdName(0x62), "Code 39");
    EXPECT_EQ(SymbologyIdName(0x00), "");
    EXPECT_EQ(SymbologyIdFromName("All Symbologies"), 0x99);
    EXPECT_EQ(SymbologyIdFromName("EAN-UCC Composite"), std::nullopt);
    // Every name of the Symbol list has an identifier, and every identifier
    // is listed once.
    for (std::string_view name : kSymbolListOrder)
        EXPECT_TRUE(SymbologyIdFromName(name).has_value()) << name;
    // Each identifier's name must appear exactly once in kSymbolListOrder, just as each listed
    // name must map to an identifier.
    for (const SymbologyCodeId& s : kSymbologyCodeIds)
        EXPECT_EQ(std::count(kSymbolListOrder.begin(), kSymbolListOrder.end(), s.name), 1)
            << s.name;
    // Terminal and format lookups by name return nullopt for a name that is not listed, such as a
    // bare "USB".
    EXPECT_EQ(TerminalCodeFromName("RS-232"), 0);
    EXPECT_EQ(TerminalCodeFromName("USB COM Emulation"), 130);
    EXPECT_EQ(TerminalCodeFromName("USB"), std::nullopt);
    EXPECT_EQ(FormatNumberFromName("Alternate 3"), 3);
    // Control-character items are indexed by byte value, so item 13 is CR with the escape [0D].
    EXPECT_EQ(kControlCharacterItems[13], "CR    [0D]");
    EXPECT_EQ(kControlCharacterItems[31], "US    [1F]");
    // Each item must end with escapeByte of its index, so the list text matches the escapes typed
    // into the fields, e.g. 31 gives [1F].
    for (std::size_t i = 0; i < kControlCharacterItems.size(); ++i)
        EXPECT_TRUE(kControlCharacterItems[i].ends_with(escapeByte(static_cast<std::uint8_t>(i))));
}

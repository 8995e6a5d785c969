/*
 * Turns a command index and the operand texts the user typed into the dialog's field layout, its
 * help text and a command token. kCommandHelp supplies each command's captions and help
 * paragraphs, matched by index to kDataFormatCommands. kDataFormatCommands supplies the title,
 * opcode, operand kind and bracket rule. buildCommandToken checks the count, then the first
 * character field, then the second, through the anonymous helpers. Each helper returns a
 * CommandOutcome holding either a token piece or a message with the field to focus, and the pieces
 * are joined behind the braced opcode. An index outside the command list gets every field, no help
 * and a successful empty token.
 */
#include "pages/data_format_command.h"

#include <array>
#include <charconv>

#include "pages/data_format_tables.h"

namespace brindle::xandrel {

namespace {

// The closing paragraph for every command that shows the Control Characters group. The [HH] form
// it describes is the one charOperand and charListOperand accept.
constexpr std::string_view kControlHelp =
    "To enter a control character, choose it in the Control Characters list and press Insert, "
    "or type its escape: \"[\", two hexadecimal digits and \"]\", such as [0D] for CR.";

// Holds, per command, the captions and Insert target the dialog uses, plus up to four help
// paragraphs. Unused trailing lines stay empty and commandHelpText skips them.
struct CommandHelp {
    CommandFields fields;
    std::array<std::string_view, 4> lines;  // the explanation, one paragraph a line
};

// Short aliases for the insertionTarget column of the table below.
constexpr CommandField kFirst = CommandField::First;
constexpr CommandField kSecond = CommandField::Second;

// By command index, the order of kDataFormatCommands.
constexpr std::array<CommandHelp, 20> kCommandHelp{{
    // F1
    {{{}, {}, "Character to Send:", true, kSecond},
     {"Sends every character from the cursor to the end of the data, then one additional "
      "character.",
      "Enter the additional character in \"Character to Send\".", kControlHelp}},
    // F2
    {{"Number of Characters to Send:", "Character to Send:", {}, true, kFirst},
     {"Sends the given number of characters (1 to 99) from the cursor on, then one additional "
      "character.",
      "Enter the number of characters, and the additional character in \"Character to Send\".",
      kControlHelp}},
    // F3
    {{{}, "Characters to Search For:", "Character to Send:", true, kFirst},
     {"Sends the data from the cursor up to, but not including, the search character, then "
      "one additional character. The cursor is left on the search character.",
      "Enter the search character in \"Characters to Search For\" and the additional character "
      "in \"Character to Send\".",
      kControlHelp}},
    // F4
    {{"Number of Times to Send:", "Character to Send:", {}, true, kFirst},
     {"Sends one character the given number of times (1 to 99). The cursor does not move.",
      "Enter the character in \"Character to Send\" and how often to send it.", kControlHelp}},
    // E9
    {{"Number of End Characters to Cut Off:", {}, {}, false, kSecond},
     {"Sends the data from the cursor on, except the given number of characters (1 to 99) at "
      "the end of the data.",
      "Enter how many characters at the end are not sent."}},
    // F5
    {{"Number of Characters to Move Cursor Forward:", {}, {}, false, kSecond},
     {"Moves the cursor forward by the given number of characters (1 to 99).",
      "Enter how many characters to move."}},
    // F6
    {{"Number of Characters to Move Cursor Back:", {}, {}, false, kSecond},
     {"Moves the cursor back by the given number of characters (1 to 99).",
      "Enter how many characters to move."}},
    // F7
    {{{}, {}, {}, false, kSecond},
     {"Moves the cursor to the first character of the data.", "The command has no operands."}},
    // EA
    {{{}, {}, {}, false, kSecond},
     {"Moves the cursor to the end of the data.", "The command has no operands."}},
    // F8
    {{{}, {}, "Character to Search Forward For:", true, kSecond},
     {"Searches forward from the cursor for a character and leaves the cursor on it.",
      "Enter the character to search for.", kControlHelp}},
    // F9
    {{{}, {}, "Character to Search Backward For:", true, kSecond},
     {"Searches backward from the cursor for a character and leaves the cursor on it.",
      "Enter the character to search for.", kControlHelp}},
    // E6
    {{{}, {}, "Character to Search For:", true, kSecond},
     {"Searches forward from the cursor for the last instance of a character and moves the "
      "cursor past it.",
      "Example: on the data \"1234AA5678\" with the cursor on \"1\", searching for \"A\" leaves "
      "the cursor on \"5\".",
      "Enter the character to search for.", kControlHelp}},
    // E7
    {{{}, {}, "Character to Search For:", true, kSecond},
     {"Searches backward from the cursor for the last instance of a character and leaves the "
      "cursor on the character before it.",
      "Example: on the data \"1234AA5678\" with the cursor on \"8\", searching for \"A\" leaves "
      "the cursor on \"4\".",
      "Enter the character to search for.", kControlHelp}},
    // FB
    {{{}, {}, "Characters to Suppress:", true, kSecond},
     {"From the cursor on, every occurrence of the listed characters is left out while the "
      "following commands send data. The cursor does not move.",
      "The suppression stays in force until an FC command.",
      "Enter up to 15 characters, one after the other.", kControlHelp}},
    // FC
    {{{}, {}, {}, false, kSecond},
     {"Ends an FB suppression and clears all suppressed characters.",
      "The command has no operands."}},
    // E4
    {{{}, {}, "Character to Search/Replace:", true, kSecond},
     {"Replaces characters with other characters while the following commands send data.",
      "The replacement stays in force until an E5 command.",
      "Enter up to 15 pairs, each the character to search for followed by its replacement.",
      kControlHelp}},
    // E5
    {{{}, {}, {}, false, kSecond}, {"Ends an E4 replacement.", "The command has no operands."}},
    // FE
    {{{}, {}, "Character to Move The Cursor Forward:", true, kSecond},
     {"When the character at the cursor is the given character, moves the cursor forward by "
      "one.",
      "Enter the character to compare with.", kControlHelp}},
    // EC
    {{{}, {}, {}, false, kSecond},
     {"Checks that the character at the cursor is a digit.", "The command has no operands."}},
    // ED
    {{{}, {}, {}, false, kSecond},
     {"Checks that the character at the cursor is not a digit.", "The command has no operands."}},
}};

// There is no bounds check here, because every caller first confirms the index with
// isCommandIndex, which bounds it by kDataFormatCommands. That table and kCommandHelp must
// therefore keep the same length and order.
const CommandHelp& helpOf(int command) {
    return kCommandHelp[static_cast<std::size_t>(command)];
}

// ok stays false through its default initializer. focus names the field the dialog should move to,
// or None for no field.
CommandOutcome failure(std::string_view message, CommandField focus) {
    CommandOutcome outcome;
    outcome.message = message;
    outcome.focus = focus;
    return outcome;
}

// One character operand: a single character or "[HH]". A lone "[" is written
// as its escape so that whatever follows it in a command text cannot be read
// as part of it.
CommandOutcome charOperand(std::string_view text, CommandField field, BracketRule rule) {
    // An empty field is rejected before anything else, so a missing character never becomes an
    // empty token.
    if (text.empty())
        return failure(kNoCharacter, field);
    CommandOutcome outcome;
    outcome.ok = true;
    // A single byte is taken as it is, except "[", which becomes its escape: "A" gives "A", and
    // "[" gives escapeByte('['), so a following "0D]" in the command string cannot complete it
    // into an escape.
    if (text.size() == 1) {
        outcome.token = text == "[" ? escapeByte('[') : std::string(text);
        return outcome;
    }
    // Exactly four bytes in the [HH] shape are kept as typed, once escapeByteAt accepts them under
    // the command's bracket rule. Any other length, such as "AB" or "[0D]x", falls through to
    // kTooManyCharacters.
    if (text.size() == 4 && escapeShapeAt(text, 0)) {
        if (!escapeByteAt(text, 0, rule))
            return failure(kBadEscape, field);
        outcome.token = text;
        return outcome;
    }
    return failure(kTooManyCharacters, field);
}

// A character list with its count in front.
CommandOutcome charListOperand(std::string_view text, bool pairs, BracketRule rule) {
    // count grows once per unit, not once per byte. An escape is one unit of four bytes, a lone
    // "[" is one unit written as its escape, and anything else is one byte, so "AB[0D]" is three
    // units.
    std::string units;
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        if (escapeShapeAt(text, i)) {
            if (!escapeByteAt(text, i, rule))
                return failure(kBadEscape, CommandField::None);
            units += text.substr(i, 4);
            i += 4;
        } else if (text[i] == '[') {
            units += escapeByte('[');
            ++i;
        } else {
            units += text[i++];
        }
    }
    // The limits count units. With pairs (E4) at most 30 are allowed, and this is checked before
    // oddness, so 31 units report too many pairs rather than unpaired. Without pairs at most 15
    // are allowed. These failures focus no field.
    if (pairs && count > 30)
        return failure(kTooManyPairs, CommandField::None);
    if (pairs && count % 2 != 0)
        return failure(kReplacePairs, CommandField::None);
    if (!pairs && count > 15)
        return failure(kTooManySuppress, CommandField::None);
    CommandOutcome outcome;
    outcome.ok = true;
    // The token is the two-digit count followed by the units, so "AB[0D]" gives "03AB[0D]". An
    // empty list passes every check and gives "00".
    outcome.token = std::string(1, static_cast<char>('0' + count / 10)) +
                    static_cast<char>('0' + count % 10) + units;
    return outcome;
}

CommandOutcome countOperand(std::string_view text) {
    int value = 0;
    // from_chars skips no leading spaces, rejects a plus sign and stops at the first non-digit, so
    // " 5", "+5" and "5a" all fail the check below. A value too large for int sets an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return failure(kNotAnInteger, CommandField::Number);
    // The range 1-99 keeps the value to two decimal digits: 7 becomes "07" and 42 stays "42".
    if (value < 1 || value > 99)
        return failure(kNumberRange, CommandField::Number);
    CommandOutcome outcome;
    outcome.ok = true;
    outcome.token = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    return outcome;
}

}  // namespace

// The bound is kDataFormatCommands, the list the editor's command combo is filled from, so a combo
// index of -1 (nothing chosen) is out of range.
bool isCommandIndex(int command) {
    return command >= 0 && command < static_cast<int>(kDataFormatCommands.size());
}

CommandFields commandFields(int command) {
    // Out of range, every field and the control group are shown, and Insert targets Second.
    if (!isCommandIndex(command))
        return {"Number:", "Character:", "Character:", true, CommandField::Second};
    return helpOf(command).fields;
}

std::string commandHelpText(int command) {
    if (!isCommandIndex(command))
        return {};
    // The text is the title, CR LF, 107 dashes, an empty line, then each non-empty help paragraph
    // ending in CR LF.
    std::string text(kDataFormatCommands[static_cast<std::size_t>(command)].title);
    text += "\r\n";
    text += std::string(107, '-');
    text += "\r\n\r\n";
    for (std::string_view line : helpOf(command).lines) {
        if (line.empty())
            continue;
        text += line;
        text += "\r\n";
    }
    return text;
}

CommandOutcome buildCommandToken(int command, const CommandInput& input) {
    // Out of range counts as success with an empty token, which the editor treats as nothing to
    // insert.
    if (!isCommandIndex(command)) {
        CommandOutcome outcome;
        outcome.ok = true;
        return outcome;
    }
    const DataFormatCommand& c = kDataFormatCommands[static_cast<std::size_t>(command)];
    const Operands kind = c.operands;

    // The checks in the dialog's order: the count, the first character field,
    // then the second.
    CommandOutcome count;
    // The operand kind decides which of the three fields are read. Fields the kind does not use
    // are never checked, so a hidden Number field still holding "1" is ignored.
    if (kind == Operands::CountChar || kind == Operands::CharCount || kind == Operands::Count) {
        count = countOperand(input.number);
        if (!count.ok)
            return count;
    }
    CommandOutcome first;
    if (kind == Operands::CountChar || kind == Operands::CharChar || kind == Operands::CharCount) {
        first = charOperand(input.first, CommandField::First, c.brackets);
        if (!first.ok)
            return first;
    }
    CommandOutcome second;
    if (kind == Operands::Char || kind == Operands::CharChar) {
        second = charOperand(input.second, CommandField::Second, c.brackets);
        if (!second.ok)
            return second;
    } else if (kind == Operands::CharList) {
        // The Search/Replace command is recognised by its opcode "E4", which switches the list to
        // pairs.
        second = charListOperand(input.second, c.opcode == "E4", c.brackets);
        if (!second.ok)
            return second;
    }

    // The pieces follow the braced opcode in the kind's own order: CountChar puts the count first
    // and CharCount puts it last. For example, count "5" and first "A" give {op}05A for CountChar
    // and {op}A05 for CharCount.
    CommandOutcome outcome;
    outcome.ok = true;
    outcome.token = "{" + std::string(c.opcode) + "}";
    switch (kind) {
        case Operands::None:
            break;
        case Operands::Char:
        case Operands::CharList:
            outcome.token += second.token;
            break;
        case Operands::CountChar:
            outcome.token += count.token + first.token;
            break;
        case Operands::CharChar:
            outcome.token += first.token + second.token;
            break;
        case Operands::CharCount:
            outcome.token += first.token + count.token;
            break;
        case Operands::Count:
            outcome.token += count.token;
            break;
    }
    return outcome;
}

}  // namespace brindle::xandrel

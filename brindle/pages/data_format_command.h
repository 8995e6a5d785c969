#pragma once
// What the "Data Format Command" dialog does, as plain code: which fields a
// command asks for, its help text, the checks of the operands and the token
// the dialog hands back (see data_format_string.h for the token form).

#include <string>
#include <string_view>

#include "pages/range_message.h"

namespace brindle::xandrel {

enum class CommandField { None, Number, First, Second };

struct CommandFields {
    // Empty caption: the field and its caption are hidden.
    std::string_view numberCaption;
    std::string_view firstCaption;
    std::string_view secondCaption;
    bool controlCharacters = false;  // the "Control Characters" group
    // Where "Insert" puts a control character before a field lost the focus.
    CommandField insertionTarget = CommandField::Second;
};

bool isCommandIndex(int command);

// For an index outside 0-19 every field is shown.
CommandFields commandFields(int command);

// Title, a line of 107 "-", an empty line, then what the command does and
// how to fill its fields; lines end in CR LF. Empty outside 0-19.
std::string commandHelpText(int command);

// The texts of the fields as the user left them (Windows-1252 bytes).
struct CommandInput {
    std::string number = "1";
    std::string first;
    std::string second;
};

struct CommandOutcome {
    bool ok = false;
    std::string token;                        // on success; empty for an index outside 0-19
    std::string message;                      // on failure
    CommandField focus = CommandField::None;  // where the failure puts the focus
};

CommandOutcome buildCommandToken(int command, const CommandInput& input);

// The messages of the checks.
using pages::kNotAnInteger;
inline constexpr std::string_view kNumberRange = "Please enter a number between 1~99";
inline constexpr std::string_view kNoCharacter = "Please enter a character in the edit box";
inline constexpr std::string_view kTooManyCharacters =
    "Too many characters entered, please enter a maxinum of 1";
inline constexpr std::string_view kTooManySuppress =
    "Too many characters entered, please enter a maxinum of 15";
inline constexpr std::string_view kReplacePairs =
    "Make sure the Search/Replace characters are in pairs";
inline constexpr std::string_view kTooManyPairs =
    "Too many characters entered, please enter a maxinum of 15 pairs";
inline constexpr std::string_view kBadEscape =
    "Please enter a control character as [HH], HH being two hexadecimal digits 0-9 or A-F";

}  // namespace brindle::xandrel

#pragma once
// Tables of the Xandrel imager's output formatting, shared by the data-format
// string, the prefix/suffix strings, their editors and the command dialog:
// data format numbers, terminal types, symbology code identifiers, the 20
// data-format commands and the 32 control characters.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brindle::xandrel {

// Data format numbers 0-3.
inline constexpr std::array<std::string_view, 4> kFormatNames{"Primary", "Alternate 1",
                                                              "Alternate 2", "Alternate 3"};

struct TerminalType {
    int code;  // written as three decimal digits
    std::string_view name;
};
// In the order the editor offers them.
inline constexpr std::array<TerminalType, 5> kTerminalTypes{{
    {99, "All Terminals"},
    {0, "RS-232"},
    {124, "USB PC Keyboard"},
    {125, "USB Mac Keyboard"},
    {130, "USB COM Emulation"},
}};

struct SymbologyCodeId {
    std::uint8_t id;  // the imager's one-byte symbology identifier
    std::string_view name;
};
// Ordered by identifier.
extern const std::array<SymbologyCodeId, 42> kSymbologyCodeIds;
// The names in the order the Symbol lists offer them.
extern const std::array<std::string_view, 42> kSymbolListOrder;
inline constexpr std::uint8_t kAllSymbologies = 0x99;

// The name of a code identifier; empty when the table has none.
std::string_view SymbologyIdName(int id);
// The identifier of a name; nullopt for a name outside the table.
std::optional<std::uint8_t> SymbologyIdFromName(std::string_view name);
// The name of a format number 0-3, the name of a terminal type code; empty
// otherwise.
std::string_view FormatNumberName(int number);
std::string_view TerminalTypeName(int code);
// Reverse look-ups; nullopt for a text outside the tables.
std::optional<int> FormatNumberFromName(std::string_view name);
std::optional<int> TerminalCodeFromName(std::string_view name);

// What a data-format command stores after its opcode.
enum class Operands {
    None,       // F7 EA FC E5 EC ED
    Char,       // c: F1 F8 F9 E6 E7 FE
    CountChar,  // NN c: F2
    CharChar,   // c1 c2: F3
    CharCount,  // c NN: F4
    Count,      // NN: E9 F5 F6
    CharList,   // NN, then NN characters: FB E4
};

// How a "[" in a character operand of a command's token text is read.
enum class BracketRule {
    // F1 F2: a "[" begins an escape "[HH]" with upper-case digits unless "{"
    // or the end of the text follows it; then it is the character "[".
    OpensEscape,
    // F4 F8 F9 E6 E7 FE: a "[" with "]" three places on begins an escape
    // with upper-case digits; any other "[" is the character "[".
    ClosedEscape,
    // F3 FB E4: as ClosedEscape, with digits of either case.
    ClosedEscapeEitherCase,
};

struct DataFormatCommand {
    std::string_view opcode;  // two upper-case hexadecimal digits
    Operands operands;
    std::string_view listText;  // the editor's command list
    std::string_view title;     // first line of the command dialog's help
    BracketRule brackets = BracketRule::OpensEscape;
};
// By command index 0-19, the order of the editor's command list.
extern const std::array<DataFormatCommand, 20> kDataFormatCommands;
// The command of a stored or typed opcode (upper-case only).
const DataFormatCommand* findDataFormatCommand(std::string_view opcode);

// The 32 control characters as the insertion lists show them, "NUL [00]"
// to "US    [1F]".
extern const std::array<std::string_view, 32> kControlCharacterItems;

// "[" + two upper-case hexadecimal digits + "]".
std::string escapeByte(std::uint8_t byte);
// Two upper-case hexadecimal digits.
void appendHexByte(std::string& out, std::uint8_t byte);
// The value of an upper-case hexadecimal digit; -1 for any other character
// (lower-case digits are not hexadecimal digits here).
int hexDigitValue(char c);
// The byte of two upper-case hexadecimal digits at text[i], if they are;
// with eitherCase set, lower-case digits count too.
std::optional<std::uint8_t> hexByteAt(std::string_view text, std::size_t i,
                                      bool eitherCase = false);
// "[" and "]" three places on, at text[i].
bool escapeShapeAt(std::string_view text, std::size_t i);
// The byte of the escape "[HH]" at text[i] whose digits pass the command's
// rule; nullopt when there is none.
std::optional<std::uint8_t> escapeByteAt(std::string_view text, std::size_t i, BracketRule rule);
bool isDecimalDigit(char c);

// The stored strings live in 512-byte zero-terminated fields.
inline constexpr std::size_t kFieldSize = 512;
inline constexpr std::size_t kTextMax = kFieldSize - 1;
// The part of a field the codecs read: at most 512 bytes, up to the first zero.
std::string_view fieldText(std::string_view field);

}  // namespace brindle::xandrel

/*
 * Holds the lookup tables for the data-format code, with linear lookups both ways, and the hex and
 * escape helpers that the string code uses. The tables are symbology code identifiers with their
 * names, the command table, and the labels for control characters. Each command entry gives an
 * opcode, an operand kind, texts and a bracket rule. Lookups return an empty view or nullopt when
 * nothing matches, and the cell helpers then show digits instead. The hex readers take uppercase
 * digits, and lowercase too when asked, so escapes in token text and hex in stored text share the
 * same code.
 */
#include "pages/data_format_tables.h"

#include <algorithm>

namespace brindle::xandrel {

// Pairs a code identifier with its display name; SymbologyIdName and SymbologyIdFromName scan it
// in order and take the first match.
const std::array<SymbologyCodeId, 42> kSymbologyCodeIds{{
    {0x3C, "Code 32 (PARAF)"},
    {0x3D, "Trioptic Code"},
    {0x3F, "Korea Post"},
    {0x41, "Australian Post"},
    {0x42, "British Post"},
    {0x43, "Canadian Post"},
    {0x44, "EAN-8"},
    {0x45, "UPC-E"},
    {0x49, "UCC/EAN-128"},
    {0x4A, "Japanese Post"},
    {0x4B, "KIX Post"},
    {0x4C, "Planet Code"},
    {0x4F, "OCR"},
    {0x50, "Postnet"},
    {0x51, "China Post"},
    {0x52, "MicroPDF"},
    {0x54, "TLC39"},
    {0x57, "PosiCode"},
    {0x61, "Codabar"},
    {0x62, "Code 39"},
    {0x63, "UPC-A"},
    {0x64, "EAN-13"},
    {0x65, "Interleaved 2 of 5"},
    {0x66, "Straight 2 of 5 IATA"},
    {0x67, "MSI"},
    {0x68, "Code11"},
    {0x69, "Code 93"},
    {0x6A, "Code128"},
    {0x6C, "Code 49"},
    {0x6D, "Matrix 2 of 5"},
    {0x6E, "Plessey Code"},
    {0x6F, "Code16K"},
    {0x71, "Codablock F"},
    {0x72, "PDF417"},
    {0x73, "QR Code"},
    {0x74, "Telepen"},
    {0x77, "Data Matrix"},
    {0x78, "MaxiCode"},
    {0x79, "GS-1 DataBar"},
    {0x7A, "Aztec Code"},
    {0x99, "All Symbologies"},
    {0x9C, "No Read"},
}};

// The same 42 names as kSymbologyCodeIds, in another order. It holds no ids, so a name taken from
// it finds its id through SymbologyIdFromName.
const std::array<std::string_view, 42> kSymbolListOrder{
    "All Symbologies",
    "Australian Post",
    "Aztec Code",
    "British Post",
    "Canadian Post",
    "China Post",
    "Codabar",
    "Codablock F",
    "Code11",
    "Code128",
    "Code16K",
    "Code 32 (PARAF)",
    "Code 39",
    "Code 49",
    "Code 93",
    "Data Matrix",
    "EAN-13",
    "EAN-8",
    "Interleaved 2 of 5",
    "Japanese Post",
    "KIX Post",
    "Korea Post",
    "Matrix 2 of 5",
    "MaxiCode",
    "MicroPDF",
    "MSI",
    "No Read",
    "OCR",
    "PDF417",
    "Planet Code",
    "Plessey Code",
    "PosiCode",
    "Postnet",
    "QR Code",
    "GS-1 DataBar",
    "Straight 2 of 5 IATA",
    "TLC39",
    "Telepen",
    "Trioptic Code",
    "UCC/EAN-128",
    "UPC-A",
    "UPC-E",
};

// Each command holds its two-character opcode, the operand kind that readStoredCommand and
// translateOperands follow, and two description texts. Some also hold the bracket rule that
// readTokenChar applies to their character operands; entries without one take the struct's
// default. findDataFormatCommand returns the first match.
const std::array<DataFormatCommand, 20> kDataFormatCommands{{
    {"F1", Operands::Char, "F1 - Send all characters followed by an additional character",
     "F1 - Send all characters followed by an additional character"},
    {"F2", Operands::CountChar, "F2 - Send up to 99 characters,followed by an additional character",
     "F2 - Send up to 99 characters followed by an additional character"},
    {"F3", Operands::CharChar,
     "F3 - Send data up to, but don't include, a search characters. Follow with an additional "
     "character",
     "F3 - Send data up to, but don't include, a search character. Follow with an additional "
     "characters.",
     BracketRule::ClosedEscapeEitherCase},
    {"F4", Operands::CharCount, "F4 - Send a character up to 99 times",
     "F4 - Send a character up to 99 times", BracketRule::ClosedEscape},
    {"E9", Operands::Count,
     "E9 - Send all data up to, but do not include, a number of characters at the end of the "
     "data string",
     "E9 - Send all data up to, but don't include, a number of character at the end of the data "
     "string"},
    {"F5", Operands::Count, "F5 - Move cursor forward form 1 to 99 characters",
     "F5 - Move cursor forward from 1 to 99 characters"},
    {"F6", Operands::Count, "F6 - Move cursor back form 1 to 99 characters",
     "F6 - Move cursor back from 1 to 99 characters"},
    {"F7", Operands::None, "F7 - Move cursor to the beginning of a data string",
     "F7 - Move cursor to the beginning of a data string"},
    {"EA", Operands::None, "EA - Move cursor to the end of a data string",
     "EA - Move cursor to the end of a data string"},
    {"F8", Operands::Char, "F8 - Search forward for a character",
     "F8 - Search forward for a character", BracketRule::ClosedEscape},
    {"F9", Operands::Char, "F9 - Search back for a character", "F9 - Search back for a character",
     BracketRule::ClosedEscape},
    {"E6", Operands::Char,
     "E6 - Search forward for the last instance of a user-specified character",
     "E6 - Search forward for the last instance of a user-specified character",
     BracketRule::ClosedEscape},
    {"E7", Operands::Char,
     "E7 - Search backward for the last instance of a user-specified character",
     "E7 - Search backward for the last instance of a user-specified character",
     BracketRule::ClosedEscape},
    {"FB", Operands::CharList, "FB - Suppress up to 15 different characters",
     "FB - Suppress up to 15 different characters", BracketRule::ClosedEscapeEitherCase},
    {"FC", Operands::None, "FC - Terminate suppress command and clear all suppressed characters",
     "FC - Terminate suppress command and clear all suppressed characters"},
    {"E4", Operands::CharList, "E4 - Replace up to 15 characters with other characters",
     "E4 - Replace up to 15 characters with other characters", BracketRule::ClosedEscapeEitherCase},
    {"E5", Operands::None, "E5 - Terminate character replacement",
     "E5 - Terminate character replacement"},
    {"FE", Operands::Char,
     "FE - Increment cursor if character in data string matches user-specified character",
     "FE - Increment cursor if character in data string matches user-specified character",
     BracketRule::ClosedEscape},
    {"EC", Operands::None, "EC - Check for a numeric character at current position",
     "EC - Check for a numeric character at current position"},
    {"ED", Operands::None, "ED - Check for a non-numeric character at current position",
     "ED - Check for a non-numeric character at current position"},
}};

// Thirty-two labels for the bytes 00 to 1F in order, each ending with the "[HH]" escape that token
// text uses for that byte.
const std::array<std::string_view, 32> kControlCharacterItems{
    "NUL [00]",   "SOH [01]",   "STX [02]",   "ETX [03]",   "EOT [04]",   "ENQ [05]",
    "ACK [06]",   "BEL [07]",   "BS    [08]", "HT    [09]", "LF    [0A]", "VT    [0B]",
    "FF    [0C]", "CR    [0D]", "SO    [0E]", "SI    [0F]", "DLE [10]",   "DC1 [11]",
    "DC2 [12]",   "DC3 [13]",   "DC4 [14]",   "NAK [15]",   "SYN [16]",   "ETB [17]",
    "CAN [18]",   "EM    [19]", "SUB [1A]",   "ESC [1B]",   "FS    [1C]", "GS    [1D]",
    "RS    [1E]", "US    [1F]",
};

std::string_view SymbologyIdName(int id) {
    // A linear scan; an empty view means the identifier is unknown, which symbolCell shows as hex
    // digits.
    for (const SymbologyCodeId& s : kSymbologyCodeIds) {
        if (s.id == id)
            return s.name;
    }
    return {};
}

std::optional<std::uint8_t> SymbologyIdFromName(std::string_view name) {
    for (const SymbologyCodeId& s : kSymbologyCodeIds) {
        if (s.name == name)
            return s.id;
    }
    return std::nullopt;
}

std::string_view FormatNumberName(int number) {
    // Any number out of range, negative ones included, gives an empty view.
    if (number < 0 || number >= static_cast<int>(kFormatNames.size()))
        return {};
    return kFormatNames[static_cast<std::size_t>(number)];
}

std::optional<int> FormatNumberFromName(std::string_view name) {
    const auto it = std::find(kFormatNames.begin(), kFormatNames.end(), name);
    if (it == kFormatNames.end())
        return std::nullopt;
    // The position of the name in kFormatNames is the format number.
    return static_cast<int>(it - kFormatNames.begin());
}

std::string_view TerminalTypeName(int code) {
    for (const TerminalType& t : kTerminalTypes) {
        // The first entry with the code wins; an empty view means the code is unknown.
        if (t.code == code)
            return t.name;
    }
    return {};
}

std::optional<int> TerminalCodeFromName(std::string_view name) {
    for (const TerminalType& t : kTerminalTypes) {
        if (t.name == name)
            return t.code;
    }
    return std::nullopt;
}

const DataFormatCommand* findDataFormatCommand(std::string_view opcode) {
    // The match is exact and case-sensitive, so "f1" is no command, and a view of any other length
    // never matches.
    for (const DataFormatCommand& c : kDataFormatCommands) {
        if (c.opcode == opcode)
            return &c;
    }
    return nullptr;
}

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

void appendHexByte(std::string& out, std::uint8_t byte) {
    // Uppercase digits: 0x0D gives "0D" and 200 gives "C8".
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

std::string escapeByte(std::uint8_t byte) {
    // Example: 0x7B gives "[7B]".
    std::string out = "[";
    appendHexByte(out, byte);
    out += ']';
    return out;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Lowercase letters give -1 here; hexByteAt folds them to uppercase first when asked.
    return -1;
}

std::optional<std::uint8_t> hexByteAt(std::string_view text, std::size_t i, bool eitherCase) {
    // Needs two characters at i. With eitherCase, "0d" reads as 13; without it, "0d" fails.
    if (i + 2 > text.size())
        return std::nullopt;
    const auto digit = [eitherCase](char c) {
        if (eitherCase && c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
        return hexDigitValue(c);
    };
    const int hi = digit(text[i]);
    const int lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(hi * 16 + lo);
}

bool escapeShapeAt(std::string_view text, std::size_t i) {
    // Checks only the brackets of the four characters "[..]"; hexByteAt reads what lies between
    // them.
    return i + 3 < text.size() && text[i] == '[' && text[i + 3] == ']';
}

std::optional<std::uint8_t> escapeByteAt(std::string_view text, std::size_t i, BracketRule rule) {
    if (!escapeShapeAt(text, i))
        return std::nullopt;
    // Only ClosedEscapeEitherCase accepts lowercase digits.
    return hexByteAt(text, i + 1, rule == BracketRule::ClosedEscapeEitherCase);
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view fieldText(std::string_view field) {
    // The field is clamped to kFieldSize and then cut at the first zero byte; with no zero byte,
    // find returns npos and the whole clamped text stays.
    field = field.substr(0, std::min(field.size(), kFieldSize));
    return field.substr(0, field.find('\0'));
}

}  // namespace brindle::xandrel

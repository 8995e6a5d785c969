#pragma once
// The Xandrel data-format string ("DFMBK3") and its editable form.
//
// Stored: "DFMBK3", the entries separated by "|", then "." ("DFMBK3." with
// none). An entry is a data format number (1 digit), a terminal type (3
// digits), a symbology code identifier (2 hexadecimal digits), a length (4
// digits) and its commands: a two-digit opcode and its operands, a character
// operand as two hexadecimal digits, a count as two decimal digits.
//
// Edited: the commands as tokens, "{" + opcode + "}" + operands, where a
// character operand is the character itself or "[HH]" (always "[HH]" for a
// control byte and for "[", "{" and "}"), a count its two digits; for
// example "{F8}[0D]{F5}02{F1}!". Texts are Windows-1252 bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::xandrel {

inline constexpr std::string_view kDataFormatTag = "DFMBK3";
// The largest length an entry holds.
inline constexpr int kLongestLength = 9999;

struct DataFormatEntry {
    int formatNumber = 0;   // 0-9 as stored; 0-3 have names
    int terminalType = 99;  // 0-999 as stored
    std::uint8_t codeId = 0x99;
    int length = kLongestLength;
    std::string commands;  // token text
    // The length as the user typed it into the editor ("0025"), shown in
    // its row as typed; empty for an entry read from the string, whose
    // length is shown as its number. The string stores `length`.
    std::string lengthText;
    bool operator==(const DataFormatEntry&) const = default;
};

struct DataFormatParse {
    std::vector<DataFormatEntry> entries;
    // False when the field held something other than well-formed entries
    // ended by "."; the entries read before the damage are kept.
    bool complete = true;
};

// Reads at most the 512 bytes of a field, up to its first zero. An entry
// without commands is dropped (the imager ignores it); reading stops at the
// first malformed header, unknown opcode or operand, dropping that entry.
DataFormatParse parseDataFormatString(std::string_view field);

// Token text of one character operand as the editor shows it.
void appendCharToken(std::string& out, std::uint8_t byte);

// The stored commands of a token text; nullopt when it holds no command, a
// malformed escape, a count that is not two decimal digits, or a character
// list shorter than its count. Text outside the tokens is skipped.
std::optional<std::string> translateCommandTokens(std::string_view tokens);

// A run of token text that no command takes: text before or between the
// tokens, an unknown token ("{ZZ}"), or what follows a command's operands.
struct StrayText {
    std::size_t offset = 0;  // in the token text
    std::string text;
    bool operator==(const StrayText&) const = default;
};

struct DataFormatBuild {
    std::string text;
    // Entries whose commands did not translate, in list order.
    std::vector<std::size_t> badEntries;
    // The first entry whose commands translate but hold text that no
    // command takes (which the translation would drop), and that text.
    std::optional<std::size_t> strayEntry;
    StrayText stray;
    // The text needs more than the 511 bytes a field holds.
    bool tooLong = false;
    bool ok() const { return badEntries.empty() && !strayEntry && !tooLong; }
};
DataFormatBuild buildDataFormatString(std::span<const DataFormatEntry> entries);

// The list cells of an entry: the name of a value the tables know, the
// stored digits otherwise; the length as typed, or as its number.
std::string formatCell(const DataFormatEntry& entry);
std::string terminalCell(const DataFormatEntry& entry);
std::string symbolCell(std::uint8_t codeId);
std::string lengthCell(const DataFormatEntry& entry);

// Add of the editor: the first entry with the same format number, terminal
// type, code identifier and length (as a number: "0025" is 25) takes the
// commands; otherwise the entry is appended. Returns the index of the entry
// that changed.
std::size_t addOrReplaceEntry(std::vector<DataFormatEntry>& entries, DataFormatEntry entry);

// ---- Output sequence ("SEQBLK" + sequence text + ".") ----

inline constexpr std::string_view kSequenceTag = "SEQBLK";
inline constexpr std::size_t kSequenceTextMax = 119;
// The imager's form of a sequence without entries.
inline constexpr std::string_view kEmptySequence = "FFFF";

// The sequence text of a stored field; "FFFF" for a field never stored.
std::string sequenceTextOf(std::string_view field);
std::string outputSequenceString(std::string_view sequenceText);

}  // namespace brindle::xandrel

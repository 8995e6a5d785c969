/*
 * Converts between the stored "DFMBK3" data-format field and the editor's entries with token
 * command text, and between the stored "SEQBLK" field and the sequence text. parseDataFormatString
 * walks the stored headers and hex-coded commands, and readStoredCommand turns each command into
 * tokens. buildDataFormatString goes the other way: it checks each entry's ranges and translates
 * its tokens with scanCommandTokens, which also finds the first stray text. Both directions follow
 * the operand kinds of the command table and use the table helpers to read and write hex bytes and
 * escapes.
 */
#include "pages/data_format_string.h"

#include <cstdio>

#include "pages/data_format_tables.h"

namespace brindle::xandrel {

namespace {

bool allDigits(std::string_view text, std::size_t at, std::size_t count) {
    // Fails when fewer than count characters remain, so callers test with it before reading with
    // decimalAt.
    if (at + count > text.size())
        return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDecimalDigit(text[i]))
            return false;
    }
    return true;
}

int decimalAt(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    // Makes no digit check, so callers call allDigits first; "07" gives 7.
    for (std::size_t i = at; i < at + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Reads one command at p into its token form; false when the text holds no
// complete command of the table there.
bool readStoredCommand(std::string_view text, std::size_t& p, std::string& tokens) {
    // Example: stored "F10D" becomes the token text "{F1}[0D]", and "FB022C2E" becomes "{FB}02,."
    // because the comma and period need no escape.
    if (p + 2 > text.size())
        return false;
    const DataFormatCommand* command = findDataFormatCommand(text.substr(p, 2));
    if (command == nullptr)
        return false;
    std::size_t q = p + 2;
    std::string token = "{";
    token += command->opcode;
    token += '}';
    // Reads two hexadecimal digits at q and appends the byte as a character token, advancing q
    // only on success.
    auto character = [&]() {
        const auto byte = hexByteAt(text, q);
        if (!byte)
            return false;
        appendCharToken(token, *byte);
        q += 2;
        return true;
    };
    // A count is copied into the token as its two digits, so "05" stays "05"; its value is
    // returned for CharList.
    auto count = [&]() -> std::optional<int> {
        if (!allDigits(text, q, 2))
            return std::nullopt;
        token += text.substr(q, 2);
        q += 2;
        return decimalAt(text, q - 2, 2);
    };
    bool ok = true;
    switch (command->operands) {
        case Operands::None:
            break;
        case Operands::Char:
            ok = character();
            break;
        case Operands::CountChar:
            ok = count() && character();
            break;
        case Operands::CharChar:
            ok = character() && character();
            break;
        case Operands::CharCount:
            ok = character() && count();
            break;
        case Operands::Count:
            ok = count().has_value();
            break;
        case Operands::CharList: {
            const auto n = count();
            ok = n.has_value();
            // CharList reads exactly as many characters as its count says; a count of 00 reads
            // none.
            for (int i = 0; ok && i < *n; ++i)
                ok = character();
            break;
        }
    }
    // On any failure neither tokens nor p changes, so the caller can see where reading stopped.
    if (!ok)
        return false;
    tokens += token;
    p = q;
    return true;
}

// One character operand of a token text at i: an escape "[HH]" or any single
// character. Which "[" begins an escape, and which digits it takes, is the
// command's rule; a "[" that begins one must be well formed.
std::optional<std::uint8_t> readTokenChar(std::string_view text, std::size_t& i, BracketRule rule) {
    if (i >= text.size())
        return std::nullopt;
    // With OpensEscape, every "[" not followed by "{" starts an escape, so "[x" fails, while a "["
    // at the very end is a plain character. The other rules treat "[" as an escape only when "]"
    // stands three places on, so "[ab" is read as plain characters.
    const bool opensEscape = text[i] == '[' && (rule == BracketRule::OpensEscape
                                                    ? i + 1 < text.size() && text[i + 1] != '{'
                                                    : escapeShapeAt(text, i));
    if (!opensEscape)
        return static_cast<std::uint8_t>(text[i++]);
    // A malformed escape returns nullopt without moving i, which fails the operand.
    const auto byte = escapeByteAt(text, i, rule);
    if (byte)
        i += 4;
    return byte;
}

bool copyTokenCount(std::string_view text, std::size_t& i, std::string& out, int* value) {
    if (!allDigits(text, i, 2))
        return false;
    out += text.substr(i, 2);
    if (value != nullptr)
        *value = decimalAt(text, i, 2);
    i += 2;
    return true;
}

// Writes a command's operands after its opcode, turning token form into stored form: characters as
// two hexadecimal digits, counts copied as typed.
bool translateOperands(const DataFormatCommand& command, std::string_view text, std::size_t& i,
                       std::string& out) {
    auto character = [&]() {
        const auto byte = readTokenChar(text, i, command.brackets);
        if (byte)
            appendHexByte(out, *byte);
        return byte.has_value();
    };
    switch (command.operands) {
        case Operands::None:
            return true;
        case Operands::Char:
            return character();
        case Operands::CountChar:
            return copyTokenCount(text, i, out, nullptr) && character();
        case Operands::CharChar:
            return character() && character();
        case Operands::CharCount:
            return character() && copyTokenCount(text, i, out, nullptr);
        case Operands::Count:
            return copyTokenCount(text, i, out, nullptr);
        case Operands::CharList: {
            int n = 0;
            if (!copyTokenCount(text, i, out, &n))
                return false;
            for (int k = 0; k < n; ++k) {
                if (!character())
                    return false;
            }
            return true;
        }
    }
    // Reached only for an operand kind the switch does not list.
    return false;
}

void appendDecimal(std::string& out, int value, int width) {
    char buffer[16];
    // Pads with zeros to width, so 7 with width 3 gives "007". A value with more digits than width
    // is printed whole; buildDataFormatString checks ranges first.
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    out += buffer;
}

}  // namespace

void appendCharToken(std::string& out, std::uint8_t byte) {
    // Example: 0x0D becomes "[0D]", "{" becomes "[7B]", and "A" stays "A".
    if (byte < 0x20 || byte == '[' || byte == '{' || byte == '}')
        out += escapeByte(byte);
    else
        out += static_cast<char>(byte);
}

DataFormatParse parseDataFormatString(std::string_view field) {
    DataFormatParse result;
    const std::string_view text = fieldText(field);
    // An empty field, or one starting with a zero byte, gives no entries and still counts as
    // complete.
    if (text.empty())
        return result;
    // The tag alone, or any other start, marks the result incomplete.
    if (!text.starts_with(kDataFormatTag) || text.size() == kDataFormatTag.size()) {
        result.complete = false;
        return result;
    }
    std::size_t p = kDataFormatTag.size();
    // "DFMBK3." holds no entries and is complete; any text after the "." makes it incomplete.
    if (text[p] == '.') {
        result.complete = text.size() == p + 1;
        return result;
    }
    for (;;) {
        // Header: format number, terminal type, code identifier, length.
        if (!allDigits(text, p, 4) || !hexByteAt(text, p + 4) || !allDigits(text, p + 6, 4))
            break;
        DataFormatEntry entry;
        // Example: the header "1003620010" gives format 1, terminal type 3, code identifier 0x62
        // and length 10.
        entry.formatNumber = text[p] - '0';
        entry.terminalType = decimalAt(text, p + 1, 3);
        entry.codeId = *hexByteAt(text, p + 4);
        entry.length = decimalAt(text, p + 6, 4);
        p += 10;
        bool readable = true;
        // Commands run up to the next "|" or "."; operands are consumed whole, so a "2E" character
        // operand is never taken for the end.
        while (readable && p < text.size() && text[p] != '|' && text[p] != '.')
            readable = readStoredCommand(text, p, entry.commands);
        // Running off the end without a "|" or "." counts as damage, and the entry being read is
        // dropped.
        if (!readable || p >= text.size())
            break;
        if (!entry.commands.empty())
            result.entries.push_back(std::move(entry));
        // "|" leads to the next header; "." must be the last character for the result to be
        // complete.
        if (text[p++] == '.') {
            result.complete = p == text.size();
            return result;
        }
    }
    result.complete = false;
    return result;
}

namespace {

struct TokenScan {
    std::optional<std::string> commands;  // nullopt: no command, or a malformed one
    std::optional<StrayText> stray;       // the first run no command takes
};

TokenScan scanCommandTokens(std::string_view tokens) {
    TokenScan scan;
    std::string out;
    // Records whether at least one known command was read; without one the result has no commands,
    // even when the text is not empty.
    bool any = false;
    // The first stray run: [start, end), closed by the next command.
    std::optional<std::size_t> strayStart;
    std::size_t strayEnd = 0;
    bool strayClosed = false;
    std::size_t i = 0;
    while (i < tokens.size()) {
        // A token is the four characters "{XX}"; an unknown opcode such as "{ZZ}" falls through
        // and counts as stray text.
        if (tokens[i] == '{' && i + 3 < tokens.size() && tokens[i + 3] == '}') {
            if (const DataFormatCommand* command = findDataFormatCommand(tokens.substr(i + 1, 2))) {
                // Once a stray run has begun, the next command closes it, and later stray text no
                // longer extends it.
                strayClosed = strayStart.has_value();
                i += 4;
                out += command->opcode;
                // A bad operand discards the whole scan, stray text included.
                if (!translateOperands(*command, tokens, i, out))
                    return {};
                any = true;
                continue;
            }
        }
        // Text that no command takes is not part of the program; the first
        // run of it is kept so that the editor can name it.
        if (!strayStart)
            strayStart = i;
        // Example: "ab{F7}cd" gives the stray "ab" at offset 0; "{F5}023" gives the stray "3" at
        // offset 6.
        if (!strayClosed)
            strayEnd = i + 1;
        ++i;
    }
    if (strayStart)
        scan.stray =
            StrayText{*strayStart, std::string(tokens.substr(*strayStart, strayEnd - *strayStart))};
    if (any)
        scan.commands = std::move(out);
    return scan;
}

}  // namespace

std::optional<std::string> translateCommandTokens(std::string_view tokens) {
    return scanCommandTokens(tokens).commands;
}

DataFormatBuild buildDataFormatString(std::span<const DataFormatEntry> entries) {
    DataFormatBuild result;
    result.text = kDataFormatTag;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DataFormatEntry& e = entries[i];
        // codeId needs no check, since any byte prints as two hexadecimal digits.
        const bool inRange = e.formatNumber >= 0 && e.formatNumber <= 9 && e.terminalType >= 0 &&
                             e.terminalType <= 999 && e.length >= 0 && e.length <= kLongestLength;
        TokenScan scan = scanCommandTokens(e.commands);
        const auto& commands = scan.commands;
        // An entry with empty command text also fails here, because scanning finds no command.
        // Skipped entries add nothing to the text.
        if (!inRange || !commands) {
            result.badEntries.push_back(i);
            continue;
        }
        // Only the first entry with stray text is recorded; its commands are still built into the
        // text.
        if (scan.stray && !result.strayEntry) {
            result.strayEntry = i;
            result.stray = std::move(*scan.stray);
        }
        appendDecimal(result.text, e.formatNumber, 1);
        appendDecimal(result.text, e.terminalType, 3);
        appendHexByte(result.text, e.codeId);
        appendDecimal(result.text, e.length, 4);
        result.text += *commands;
        result.text += '|';
    }
    // Example: one entry {1, 3, 0x62, 10, "{F7}"} gives "DFMBK31003620010F7."; with no usable
    // entry the text is "DFMBK3" and "." is appended.
    if (result.text.back() == '|')
        result.text.back() = '.';
    else
        result.text += '.';
    result.tooLong = result.text.size() > kTextMax;
    return result;
}

std::string formatCell(const DataFormatEntry& entry) {
    const std::string_view name = FormatNumberName(entry.formatNumber);
    // A number without a name shows as its digits; 7 shows as "7".
    return name.empty() ? std::to_string(entry.formatNumber) : std::string(name);
}

std::string terminalCell(const DataFormatEntry& entry) {
    const std::string_view name = TerminalTypeName(entry.terminalType);
    if (!name.empty())
        return std::string(name);
    std::string digits;
    // A terminal type without a name shows as three digits; 7 shows as "007".
    appendDecimal(digits, entry.terminalType, 3);
    return digits;
}

std::string symbolCell(std::uint8_t codeId) {
    const std::string_view name = SymbologyIdName(codeId);
    if (!name.empty())
        return std::string(name);
    std::string digits;
    // An unknown identifier shows as two hexadecimal digits; 0x3E shows as "3E".
    appendHexByte(digits, codeId);
    return digits;
}

std::string lengthCell(const DataFormatEntry& entry) {
    return entry.lengthText.empty() ? std::to_string(entry.length) : entry.lengthText;
}

std::size_t addOrReplaceEntry(std::vector<DataFormatEntry>& entries, DataFormatEntry entry) {
    // Matching compares numbers, so a typed "0025" matches a stored 25. Only the commands are
    // replaced, and the existing lengthText stays.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        DataFormatEntry& e = entries[i];
        if (e.formatNumber == entry.formatNumber && e.terminalType == entry.terminalType &&
            e.codeId == entry.codeId && e.length == entry.length) {
            e.commands = std::move(entry.commands);
            return i;
        }
    }
    entries.push_back(std::move(entry));
    return entries.size() - 1;
}

std::string sequenceTextOf(std::string_view field) {
    std::string_view text = fieldText(field);
    // An empty field gives "FFFF".
    if (text.empty())
        return std::string(kEmptySequence);
    // A field without the tag keeps its text, and only one trailing "." is removed, so
    // "SEQBLK123." gives "123".
    if (text.starts_with(kSequenceTag))
        text.remove_prefix(kSequenceTag.size());
    if (text.ends_with('.'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string outputSequenceString(std::string_view sequenceText) {
    // The inverse of sequenceTextOf: "123" becomes "SEQBLK123.".
    std::string text(kSequenceTag);
    text += sequenceText;
    text += '.';
    return text;
}

}  // namespace brindle::xandrel

/*
 * Converts between the stored prefix and suffix strings and the editor's rows. A stored string is
 * a tag followed by entries, separated by '|' and ended by '.'; each entry is a code id written as
 * two hex characters, then the hex of each byte. Parsing pairs the prefix and suffix entries of
 * one code id into a row, and building writes each non-empty column back in the same form. Row
 * texts are in escape form, and escapeFormOf and bytesOfEscapeForm convert between raw bytes and
 * bracketed hex escapes.
 */
#include "pages/prefix_suffix_strings.h"

#include "pages/data_format_tables.h"

namespace brindle::xandrel {

namespace {

// The backslash byte. In escape form, a backslash and the byte after it are written together as
// one escape beginning "[5C".
constexpr std::uint8_t kBackslash = 0x5C;

// One parsed entry: the code id and its raw bytes.
struct Entry {
    std::uint8_t codeId;
    std::string bytes;
};

// The entries of one field; false in `complete` when it is damaged.
std::vector<Entry> parseEntries(std::string_view field, std::string_view tag, bool& complete) {
    std::vector<Entry> entries;
    const std::string_view text = fieldText(field);
    // An empty field has no entries and is not damage, so complete is left as it was.
    if (text.empty())
        return entries;
    // A field without the tag, or with nothing after it, is damaged.
    if (!text.starts_with(tag) || text.size() == tag.size()) {
        complete = false;
        return entries;
    }
    std::size_t p = tag.size();
    // Tag then '.' is the empty list, as appendEntries writes it; anything after that '.' marks
    // the field as damaged.
    if (text[p] == '.') {
        complete = complete && text.size() == p + 1;
        return entries;
    }
    for (;;) {
        // Each entry is a code id followed by byte pairs of two characters each, read up to the
        // first position that does not hold a hex byte.
        const auto codeId = hexByteAt(text, p);
        if (!codeId)
            break;
        p += 2;
        Entry entry{*codeId, {}};
        while (const auto byte = hexByteAt(text, p)) {
            entry.bytes += static_cast<char>(*byte);
            p += 2;
        }
        // The bytes must end at '|' or '.'. For example, tag + "0A41|0B." gives code id 0x0A with
        // byte 0x41, and code id 0x0B has no bytes and is skipped.
        if (p >= text.size() || (text[p] != '|' && text[p] != '.'))
            break;
        if (!entry.bytes.empty())
            entries.push_back(std::move(entry));
        if (text[p++] == '.') {
            complete = complete && p == text.size();
            return entries;
        }
    }
    // Reached when a code id is missing or an entry runs off the end; the entries read before that
    // point are kept.
    complete = false;
    return entries;
}

// text holds the tag on entry, so back() has a character to read. A column with no non-empty
// entries ends as tag + ".".
void appendEntries(std::string& text, std::span<const PrefixSuffixRow> rows, Affix which) {
    for (const PrefixSuffixRow& row : rows) {
        const std::string bytes =
            bytesOfEscapeForm(which == Affix::Prefix ? row.prefix : row.suffix);
        if (bytes.empty())
            continue;
        appendHexByte(text, row.codeId);
        for (char c : bytes)
            appendHexByte(text, static_cast<std::uint8_t>(c));
        text += '|';
    }
    // The last '|' becomes the terminating '.'.
    if (text.back() == '|')
        text.back() = '.';
    else
        text += '.';
}

}  // namespace

PrefixSuffixParse parsePrefixSuffixStrings(std::string_view prefixField,
                                           std::string_view suffixField) {
    PrefixSuffixParse result;
    // Each prefix entry starts a row, in stored order, with no suffix yet.
    for (Entry& e : parseEntries(prefixField, kPrefixTag, result.complete))
        result.rows.push_back({e.codeId, escapeFormOf(e.bytes), {}});
    for (Entry& e : parseEntries(suffixField, kSuffixTag, result.complete)) {
        // A suffix joins the first row of its code id whose suffix is still empty, so duplicate
        // code ids pair up in order. A suffix with no matching row gets a new row with no prefix.
        PrefixSuffixRow* target = nullptr;
        for (PrefixSuffixRow& row : result.rows) {
            if (row.codeId == e.codeId && row.suffix.empty()) {
                target = &row;
                break;
            }
        }
        if (target == nullptr)
            target = &result.rows.emplace_back(PrefixSuffixRow{e.codeId, {}, {}});
        target->suffix = escapeFormOf(e.bytes);
    }
    return result;
}

std::string escapeFormOf(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        // A backslash with a byte after it becomes one escape for the pair; a lone backslash at
        // the end falls to escapeByte.
        if (b == kBackslash && i + 1 < bytes.size()) {
            out += "[5C";
            appendHexByte(out, static_cast<std::uint8_t>(bytes[++i]));
            out += ']';
        } else if (b >= 0x21 && b <= 0x7F && b != '[' && b != kBackslash) {
            out += static_cast<char>(b);
        } else {
            out += escapeByte(b);
        }
    }
    return out;
}

std::string bytesOfEscapeForm(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '[') {
            out += text[i++];
            continue;
        }
        // The four-character form [HH] gives one byte. It is checked first, and "[5C80]" fails it
        // because its fourth character is not ']'.
        if (i + 3 < text.size() && text[i + 3] == ']') {
            if (const auto byte = hexByteAt(text, i + 1)) {
                out += static_cast<char>(*byte);
                i += 4;
                continue;
            }
        }
        // The six-character form [5CHH] gives a backslash and then the byte.
        if (text.substr(i, 3) == "[5C" && i + 5 < text.size() && text[i + 5] == ']') {
            if (const auto byte = hexByteAt(text, i + 3)) {
                out += static_cast<char>(kBackslash);
                out += static_cast<char>(*byte);
                i += 6;
                continue;
            }
        }
        ++i;  // a "[" that begins no escape is dropped
    }
    return out;
}

PrefixSuffixBuild buildPrefixSuffixStrings(std::span<const PrefixSuffixRow> rows) {
    PrefixSuffixBuild result;
    result.prefix = kPrefixTag;
    result.suffix = kSuffixTag;
    appendEntries(result.prefix, rows, Affix::Prefix);
    appendEntries(result.suffix, rows, Affix::Suffix);
    // Each string is checked against kTextMax on its own; the editor's accept refuses to store
    // either one while either flag is set.
    result.prefixTooLong = result.prefix.size() > kTextMax;
    result.suffixTooLong = result.suffix.size() > kTextMax;
    return result;
}

std::size_t setAffix(std::vector<PrefixSuffixRow>& rows, std::uint8_t codeId, Affix which,
                     std::string text) {
    // The first row with the code id takes the text. An empty text still replaces the column, and
    // building then leaves that entry out.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].codeId == codeId) {
            (which == Affix::Prefix ? rows[i].prefix : rows[i].suffix) = std::move(text);
            return i;
        }
    }
    PrefixSuffixRow row{codeId, {}, {}};
    (which == Affix::Prefix ? row.prefix : row.suffix) = std::move(text);
    rows.push_back(std::move(row));
    // A new row goes last, so its index equals the old size.
    return rows.size() - 1;
}

}  // namespace brindle::xandrel

/*
 * Simulates a scanner configured by text command lines. Each group, a digit 1-9 or a letter A-Z,
 * holds a fixed-length string of hexadecimal pairs, and strings A-K under group 8 hold raw bytes.
 * handleLine takes a line beginning with '>' and first tries it as a query (model, version, a
 * group or a string), which is answered from memory and changes nothing. Any other code is passed
 * to decide and, when decide says to apply it, written through apply; a code apply rejects becomes
 * a refusal. A change to the RS-232 row moves the scanner's own line only after the OK has gone
 * out, and dump writes memory in the same text form that loadMemory and the built-in default
 * settings use.
 */
#include "sim/command_line_scanner.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace sim {

namespace {

// General groups: how many two-character items the memory holds and how
// many of them a row fills (0: the group has no row).
struct GeneralLayout {
    char key;
    int items;
    // A row command must carry exactly this many pairs and overwrites only the leading part of the
    // memory: for group 4 that is 7 pairs (14 characters) of its 16, so items H-P keep their
    // values.
    int rowItems;
};
constexpr std::array<GeneralLayout, 8> kGeneralGroups = {{
    {'1', 9, 9},    // interface
    {'2', 9, 9},    // keyboard wedge
    {'3', 8, 8},    // RS-232
    {'4', 16, 7},   // wand emulation; J-P the EAN/UPC supplement items
    {'5', 11, 11},  // indication
    {'6', 16, 11},  // transmission; L-P the IBM items no command sets
    {'7', 15, 15},  // scan
    {'9', 16, 0},   // K, M-P: GTIN and the two character conversions
}};

// Symbology groups A-Z: the number of two-character items after the
// insert-group digits (item J onwards).
constexpr std::string_view kSymbologyItemsAfterI = "04042340400012401002221122";
// Each letter's digit sets that group's length: A has 0 extra items, so 20 characters; B has 4, so
// 28. One digit per letter lets the lookup index by key - 'A'.
static_assert(kSymbologyItemsAfterI.size() == 26);

constexpr int kSymbologyFixedChars = 20;  // items A-G, the code identifier, the insert digits
// Strings are addressed as 8A followed by a letter A through K; apply and loadMemory refuse any
// later letter, and queryReply does not answer one as a query.
constexpr char kLastStringLetter = 'K';

constexpr std::string_view kOkReply = "OK\r";

// Linear search over the eight general groups; any other key gives nullptr, including the letters
// and '8', whose strings have no group memory.
const GeneralLayout* generalLayout(char key) {
    for (const GeneralLayout& g : kGeneralGroups) {
        if (g.key == key)
            return &g;
    }
    return nullptr;
}

bool isSymbology(char key) {
    return key >= 'A' && key <= 'Z';
}

// Length of a group's memory in characters, two per item; 0 marks a key with no group, which
// itemPlace and loadMemory treat as unknown.
std::size_t groupLength(char key) {
    if (const GeneralLayout* g = generalLayout(key))
        return 2 * static_cast<std::size_t>(g->items);
    if (isSymbology(key)) {
        const int extra = kSymbologyItemsAfterI[static_cast<std::size_t>(key - 'A')] - '0';
        return kSymbologyFixedChars + 2 * static_cast<std::size_t>(extra);
    }
    return 0;
}

// Position and width of an item in its group's memory; nullopt when the
// group has no such item.
std::optional<std::pair<std::size_t, std::size_t>> itemPlace(char key, char letter) {
    const std::size_t length = groupLength(key);
    if (length == 0 || letter < 'A' || letter > 'Z')
        return std::nullopt;
    const auto index = static_cast<std::size_t>(letter - 'A');
    std::pair<std::size_t, std::size_t> place{2 * index, 2};
    if (isSymbology(key) && letter == 'H')
        place = {14, 4};
    if (isSymbology(key) && letter == 'I')
        place = {18, 2};
    if (isSymbology(key) && letter > 'I')
        place = {20 + 2 * (index - 9), 2};
    if (place.first + place.second > length)
        return std::nullopt;
    return place;
}

bool allHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Expects a digit that allHex has already checked; either case of A-F gives 10-15.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

// Hexadecimal pairs to bytes, ending at the first zero byte.
std::string pairsToBytes(std::string_view pairs) {
    std::string bytes;
    // Reads whole pairs only, so an odd last character is dropped; because it stops at the first
    // zero byte, '414200' and '41420043' both give the same two bytes.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const char byte = static_cast<char>(hexValue(pairs[i]) * 16 + hexValue(pairs[i + 1]));
        if (byte == '\0')
            break;
        bytes += byte;
    }
    return bytes;
}

std::string bytesToPairs(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string pairs;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        pairs += kDigits[b >> 4];
        pairs += kDigits[b & 15];
    }
    // An empty string is written as '00', which pairsToBytes reads back as empty, so an unset
    // string survives queries, dump and loadMemory.
    return pairs.empty() ? "00" : pairs;
}

// Reads the first two characters as decimal, not hexadecimal: '12' gives 12, while '0A' or a
// one-character text gives nullopt.
std::optional<int> twoDigits(std::string_view text) {
    if (text.size() < 2 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        !std::isdigit(static_cast<unsigned char>(text[1]))) {
        return std::nullopt;
    }
    return (text[0] - '0') * 10 + (text[1] - '0');
}

// A new Ozzandel scanner: every group and string as its model's defaults
// set them.
constexpr std::string_view kOzzandelSettings = R"(1#040200020000000000
2#000001010001000210
3#0000002005000000
4#00000000000000000000000000000000
5#0101010726100000000000
6#00000000000000000000000000000000
7#011050002004990000000000000000
8AA=00
8AB=0D
8AC=505245414D424C45
8AD=504F5354414D424C45
8AE=47524F555031
8AF=47524F555032
8AG=47524F555033
8AH=47524F555034
8AI=00
8AJ=00
8AK=00
9#00000000000000000000000000000000
A#000100000000004F0000
B#010000000100002A000000000000
C#00010000000000260000
D#010100000100002300000000231D
E#010000000000002500000000
F#01010100000000464600000000
G#0101010000000046000000000049
H#00000000000000690000
I#0100000000000069000000000000
J#00000000000000690000
K#00000000000000400000
L#00010000000000400000
M#0000000000000053000000
N#010101000000004100000001
O#0101010000000045000000000000
P#00000000000000420000
Q#0100000000000050000000
R#00000000000000000000
S#00000011060000740000
T#000001000000005234000000
U#00000100000000524C000000
V#000000990100005258000000
W#0000001209000070000000
X#0000000000000055000002
Y#000000990100005243000000
Z#000000000000000000000000)";

}  // namespace

CommandLineScanner::CommandLineScanner() : CommandLineScanner(Options{}) {}

// Every group key and string letter gets an entry here, either '0' characters of the group's
// length or an empty string. apply and loadMemory only write known keys, so the maps never grow
// and the at calls in item and dump always find their key.
CommandLineScanner::CommandLineScanner(Options options) : SerialScanner(options) {
    for (const GeneralLayout& g : kGeneralGroups)
        groups_[g.key] = std::string(groupLength(g.key), '0');
    for (char key = 'A'; key <= 'Z'; ++key)
        groups_[key] = std::string(groupLength(key), '0');
    for (char letter = 'A'; letter <= kLastStringLetter; ++letter)
        texts_[letter] = "";
}

void CommandLineScanner::setIdentity(std::string identity) {
    std::lock_guard lock(mutex_);
    identity_ = std::move(identity);
}

// Returns the full reply for a query and an empty string for anything else, which handleLine reads
// as not a query. With identity_ empty, '!OM' and '!VR' stop being queries and fall through to
// apply, which rejects them. Example: '8AC?' gives '8AC', the string's pairs, a '00' terminator,
// then '\rOK\r'.
std::string CommandLineScanner::queryReply(std::string_view code) const {
    if (code == "!OM" || code == "!VR") {
        if (identity_.empty())
            return {};
        return std::string("OK\r") + (code == "!OM" ? "OM /" : "FW 1.00 /") + identity_ + "\r";
    }
    if (code.size() == 4 && code.substr(0, 2) == "8A" && code[3] == '?') {
        const auto it = texts_.find(code[2]);
        if (it == texts_.end())
            return {};
        return std::string(code.substr(0, 3)) + bytesToPairs(it->second) + "00\rOK\r";
    }
    if (code.size() == 2 && code[1] == '?') {
        const auto it = groups_.find(code[0]);
        if (it == groups_.end())
            return {};
        return std::string{code[0]} + it->second + "\rOK\r";
    }
    return {};
}

void CommandLineScanner::handleLine(const std::string& text, Received& got, Line& line) {
    // Starts as a refusal, so a line without the leading '>' is never decided or applied but still
    // reaches sendAnswer, with Answer::Refuse.
    Decision decision{false, Answer::Refuse, options_.replyDelay, 0};
    std::string_view code;
    if (text.front() == '>') {
        code = std::string_view(text).substr(1);
        const std::string reply = queryReply(code);
        if (!reply.empty()) {
            // A query: answered from the memory, which it leaves as it is.
            decision = decide(code);
            got.answer = decision.answer;
            sendAnswer(decision, reply, line);
            return;
        }
        // Not a query, so the code is decided as a setting and reaches apply only if decide says
        // to apply it.
        decision = decide(code);
    }
    // A code that decide would apply but apply rejects, such as '1#' with the wrong number of
    // pairs, becomes a refusal that sets nothing.
    if (decision.apply && !apply(code)) {
        decision.apply = false;
        decision.answer = Answer::Refuse;
    }
    got.applied = decision.apply;
    got.answer = decision.answer;
    sendAnswer(decision, kOkReply, line);
    // The answer went out at the old settings; the scanner changes now.
    if (decision.apply && code.substr(0, 2) == "3#")
        followRs232Row();
}

// Accepts two forms: 'K#pairs' sets a general group's row or a symbology group's whole memory, and
// 'KAxpairs' sets item x of group K, or string x when K is 8. Any other shape, non-hex text or an
// odd digit count returns false before anything is written.
bool CommandLineScanner::apply(std::string_view code) {
    if (code.size() < 2)
        return false;
    const char key = code[0];
    if (code[1] == '#') {
        const std::string_view value = code.substr(2);
        if (!allHex(value))
            return false;
        if (const GeneralLayout* g = generalLayout(key)) {
            if (g->rowItems == 0 || value.size() != 2 * static_cast<std::size_t>(g->rowItems)) {
                return false;
            }
            groups_[key].replace(0, value.size(), value);
            return true;
        }
        // A symbology row must carry the group's full length and replaces all of it, unlike a
        // general row, which overwrites only its leading part.
        if (!isSymbology(key) || value.size() != groupLength(key))
            return false;
        groups_[key] = std::string(value);
        return true;
    }
    if (code[1] != 'A' || code.size() < 3)
        return false;
    const char letter = code[2];
    const std::string_view value = code.substr(3);
    if (value.empty() || value.size() % 2 != 0 || !allHex(value))
        return false;
    if (key == '8') {
        if (letter < 'A' || letter > kLastStringLetter)
            return false;
        texts_[letter] = pairsToBytes(value);
        return true;
    }
    // The value must cover at least the item's width but may run on into later items: '1AA0102'
    // writes items A and B of group 1, provided it ends within the group's memory.
    const auto place = itemPlace(key, letter);
    if (!place || value.size() < place->second)
        return false;
    std::string& memory = groups_[key];
    if (place->first + value.size() > memory.size())
        return false;
    memory.replace(place->first, value.size(), value);
    return true;
}

void CommandLineScanner::followRs232Row() {
    // Items A, E, F, G and H of the RS-232 row, at characters 0, 8, 10, 12 and 14, go to
    // followLineCodes as two-digit decimals; a field that is not two decimal digits is passed as
    // nullopt.
    const std::string& row = groups_['3'];
    const auto field = [&](std::size_t position) {
        return twoDigits(std::string_view(row).substr(position, 2));
    };
    followLineCodes(field(0), field(8), field(10), field(12), field(14));
}

std::optional<std::string> CommandLineScanner::item(char group, char letter) const {
    std::lock_guard lock(mutex_);
    const auto place = itemPlace(group, letter);
    if (!place)
        return std::nullopt;
    // The item's raw characters: four for a symbology H, two for every other item.
    return groups_.at(group).substr(place->first, place->second);
}

// Only a two-character item written in decimal gives a number, so a symbology H or a hexadecimal
// value such as '2A' gives nullopt.
std::optional<int> CommandLineScanner::number(char group, char letter) const {
    const auto stored = item(group, letter);
    if (!stored || stored->size() != 2)
        return std::nullopt;
    return twoDigits(*stored);
}

std::optional<std::string> CommandLineScanner::text(char letter) const {
    std::lock_guard lock(mutex_);
    const auto it = texts_.find(letter);
    if (it == texts_.end())
        return std::nullopt;
    return it->second;
}

// An unknown key yields an empty string; every known group holds at least 16 characters, so an
// empty result can only mean an unknown key.
std::string CommandLineScanner::groupText(char group) const {
    std::lock_guard lock(mutex_);
    const auto it = groups_.find(group);
    return it == groups_.end() ? std::string() : it->second;
}

bool CommandLineScanner::loadMemory(std::string_view lines) {
    // Parses into local maps and copies them in only after every line has passed, so one bad line
    // returns false and leaves memory untouched; groups and strings the text leaves out keep their
    // current values.
    std::map<char, std::string> groups;
    std::map<char, std::string> texts;
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(end + 1, lines.size()));
        // Blank lines and the 'line ...' header that dump writes are skipped, so dump's output
        // loads back as it is.
        if (line.empty() || line.starts_with("line "))
            continue;
        // A string line is '8A', its letter, '=', then pairs; '8AA=00' loads an empty string
        // because pairsToBytes stops at the zero byte.
        if (line.size() >= 4 && line.substr(0, 2) == "8A" && line[3] == '=') {
            const char letter = line[2];
            const std::string_view pairs = line.substr(4);
            if (letter < 'A' || letter > kLastStringLetter || pairs.empty() ||
                pairs.size() % 2 != 0 || !allHex(pairs))
                return false;
            texts[letter] = pairsToBytes(pairs);
            continue;
        }
        if (line.size() < 2 || line[1] != '#')
            return false;
        const char key = line[0];
        const std::string_view memory = line.substr(2);
        // A group line must fill the group exactly: 'A#' needs 20 characters and '4#' all 32, not
        // the 14 that a row command takes.
        if (groupLength(key) == 0 || memory.size() != groupLength(key) || !allHex(memory))
            return false;
        groups[key] = std::string(memory);
    }
    std::lock_guard lock(mutex_);
    for (auto& [key, memory] : groups)
        groups_[key] = std::move(memory);
    for (auto& [letter, bytes] : texts)
        texts_[letter] = std::move(bytes);
    return true;
}

std::string_view CommandLineScanner::ozzandelSettings() {
    return kOzzandelSettings;
}

std::string CommandLineScanner::dump() const {
    std::lock_guard lock(mutex_);
    std::string out = "line " + platform::describe(options_.line) + "\n";
    const auto group = [&](char key) { out += std::string{key, '#'} + groups_.at(key) + "\n"; };
    for (char key = '1'; key <= '7'; ++key)
        group(key);
    // Strings come out in letter order A-K, since texts_ is a map, and sit between group 7 and
    // group 9 as in the default settings text.
    for (const auto& [letter, bytes] : texts_) {
        out += std::string{'8', 'A', letter, '='} + bytesToPairs(bytes) + "\n";
    }
    group('9');
    for (char key = 'A'; key <= 'Z'; ++key)
        group(key);
    return out;
}

}  // namespace sim

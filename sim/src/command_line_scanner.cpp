#include "sim/command_line_scanner.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "sim/limits.h"

namespace sim {

namespace {

using platform::Clock;

constexpr std::size_t kMaxLine = 16384;  // far beyond any command line

// General groups: how many two-character items the memory holds and how
// many of them a row fills (0: the group has no row).
struct GeneralLayout {
    char key;
    int items;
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
static_assert(kSymbologyItemsAfterI.size() == 26);

constexpr int kSymbologyFixedChars = 20;  // items A-G, the code identifier, the insert digits
constexpr char kLastStringLetter = 'K';

constexpr std::string_view kOkReply = "OK\r";
constexpr std::string_view kRefuseReply = "NG\r";
// "OK\r" with the top bit set on every byte, as a wrong framing would turn it.
constexpr std::string_view kGarbledReply = "\xCF\xCB\x8D";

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

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

// Hexadecimal pairs to bytes, ending at the first zero byte.
std::string pairsToBytes(std::string_view pairs) {
    std::string bytes;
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
    return pairs.empty() ? "00" : pairs;
}

std::optional<int> twoDigits(std::string_view text) {
    if (text.size() < 2 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        !std::isdigit(static_cast<unsigned char>(text[1]))) {
        return std::nullopt;
    }
    return (text[0] - '0') * 10 + (text[1] - '0');
}

}  // namespace

std::optional<std::uint32_t> CommandLineScanner::rateOfBaudIndex(int index) {
    static constexpr std::array<std::uint32_t, 10> kRates = {300,  600,   1200,  2400,  4800,
                                                             9600, 19200, 38400, 57600, 115200};
    if (index < 0 || index >= static_cast<int>(kRates.size()))
        return std::nullopt;
    return kRates[static_cast<std::size_t>(index)];
}

CommandLineScanner::CommandLineScanner() : CommandLineScanner(Options{}) {}

CommandLineScanner::CommandLineScanner(Options options) : options_(options) {
    for (const GeneralLayout& g : kGeneralGroups)
        groups_[g.key] = std::string(groupLength(g.key), '0');
    for (char key = 'A'; key <= 'Z'; ++key)
        groups_[key] = std::string(groupLength(key), '0');
    for (char letter = 'A'; letter <= kLastStringLetter; ++letter)
        texts_[letter] = "";
}

void CommandLineScanner::addFault(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

bool CommandLineScanner::hostMatches(const platform::SerialSettings& host) const {
    if (host.baudRate != options_.line.baudRate)
        return false;
    if (options_.checkFraming &&
        (host.dataBits != options_.line.dataBits || host.parity != options_.line.parity)) {
        return false;
    }
    return true;
}

void CommandLineScanner::receive(std::string_view bytes, Line& line) {
    std::lock_guard lock(mutex_);
    const platform::SerialSettings host = line.hostSettings();
    if (!hostMatches(host)) {
        Received noise;
        noise.line = std::string(bytes);
        noise.host = host;
        noise.noise = true;
        if (options_.clock)
            noise.at = options_.clock->now();
        pushBounded(history_, std::move(noise));
        pending_.clear();
        return;
    }
    for (const char c : bytes) {
        if (c == '\r') {
            const std::string text = std::move(pending_);
            pending_.clear();
            if (!text.empty())
                handleLine(text, host, line);
        } else if (c != '\n') {
            // A line longer than any command is noise: drop it.
            if (pending_.size() < kMaxLine)
                pending_ += c;
            else
                pending_.clear();
        }
    }
}

CommandLineScanner::Decision CommandLineScanner::decide(std::string_view code) {
    for (Fault& fault : faults_) {
        if (fault.times == 0 || code.substr(0, fault.code.size()) != fault.code)
            continue;
        if (fault.times > 0)
            --fault.times;
        return {fault.answer == Answer::Ok, fault.answer,
                fault.delay.value_or(options_.replyDelay)};
    }
    return {true, Answer::Ok, options_.replyDelay};
}

void CommandLineScanner::handleLine(const std::string& text, const platform::SerialSettings& host,
                                    Line& line) {
    Received got;
    got.line = text;
    got.host = host;
    if (options_.clock)
        got.at = options_.clock->now();

    Decision decision{false, Answer::Refuse, options_.replyDelay};
    std::string_view code;
    if (text.front() == '>') {
        code = std::string_view(text).substr(1);
        decision = decide(code);
    }
    if (decision.apply && !apply(code)) {
        decision.apply = false;
        decision.answer = Answer::Refuse;
    }
    got.applied = decision.apply;
    got.answer = decision.answer;
    pushBounded(history_, std::move(got));

    switch (decision.answer) {
        case Answer::Ok:
            line.send(kOkReply, decision.delay);
            break;
        case Answer::Refuse:
            line.send(kRefuseReply, decision.delay);
            break;
        case Answer::Garbled:
            line.send(kGarbledReply, decision.delay);
            break;
        case Answer::Silent:
            break;
    }
    // The answer went out at the old settings; the scanner changes now.
    if (decision.apply && code.substr(0, 2) == "3#")
        followRs232Row();
}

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
    const std::string& row = groups_['3'];
    const auto field = [&](std::size_t position) {
        return twoDigits(std::string_view(row).substr(position, 2));
    };
    platform::SerialSettings next = options_.line;
    if (const auto index = field(8)) {
        if (const auto rate = rateOfBaudIndex(*index))
            next.baudRate = *rate;
    }
    if (const auto parity = field(10)) {
        if (*parity == 0)
            next.parity = platform::Parity::None;
        if (*parity == 1)
            next.parity = platform::Parity::Odd;
        if (*parity == 2)
            next.parity = platform::Parity::Even;
    }
    if (const auto dataBits = field(12)) {
        if (*dataBits == 0)
            next.dataBits = 8;
        if (*dataBits == 1)
            next.dataBits = 7;
    }
    if (const auto stopBits = field(14)) {
        if (*stopBits == 0)
            next.stopBits = platform::StopBits::One;
        if (*stopBits == 1)
            next.stopBits = platform::StopBits::Two;
    }
    if (const auto flow = field(0)) {
        if (*flow == 0)
            next.flowControl = platform::FlowControl::None;
        if (*flow == 1)
            next.flowControl = platform::FlowControl::RtsCts;
        if (*flow == 2)
            next.flowControl = platform::FlowControl::XonXoff;
    }
    options_.line = next;
}

std::optional<std::string> CommandLineScanner::item(char group, char letter) const {
    std::lock_guard lock(mutex_);
    const auto place = itemPlace(group, letter);
    if (!place)
        return std::nullopt;
    return groups_.at(group).substr(place->first, place->second);
}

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

std::string CommandLineScanner::groupText(char group) const {
    std::lock_guard lock(mutex_);
    const auto it = groups_.find(group);
    return it == groups_.end() ? std::string() : it->second;
}

platform::SerialSettings CommandLineScanner::lineSettings() const {
    std::lock_guard lock(mutex_);
    return options_.line;
}

std::vector<CommandLineScanner::Received> CommandLineScanner::history() const {
    std::lock_guard lock(mutex_);
    return history_;
}

std::vector<std::string> CommandLineScanner::appliedLines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const Received& r : history_) {
        if (r.applied)
            lines.push_back(r.line);
    }
    return lines;
}

std::string CommandLineScanner::dump() const {
    std::lock_guard lock(mutex_);
    std::string out = "line " + platform::describe(options_.line) + "\n";
    const auto group = [&](char key) { out += std::string{key, '#'} + groups_.at(key) + "\n"; };
    for (char key = '1'; key <= '7'; ++key)
        group(key);
    for (const auto& [letter, bytes] : texts_) {
        out += std::string{'8', 'A', letter, '='} + bytesToPairs(bytes) + "\n";
    }
    group('9');
    for (char key = 'A'; key <= 'Z'; ++key)
        group(key);
    return out;
}

}  // namespace sim

#include "sim/hostile_answers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace sim {

namespace {

constexpr char kAck = 0x06, kNak = 0x15, kEnq = 0x05;

bool isStatus(char c) {
    return c == kAck || c == kNak || c == kEnq;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// An answer's entries: each its text (tag and value) and status byte; the
// separators between them are ";" again, the group prefixes written out.
struct Entry {
    std::string text;
    char status = 0;
};
std::vector<Entry> entriesOf(const std::string& answer) {
    std::vector<Entry> entries;
    std::string prefix;
    bool comma = false;
    std::size_t i = 0;
    while (i < answer.size()) {
        Entry e;
        if (comma)
            e.text = prefix;
        while (i < answer.size() && !isStatus(answer[i]) &&
               !(answer[i] == '.' && i + 1 == answer.size()))
            e.text += answer[i++];
        if (i < answer.size() && isStatus(answer[i]))
            e.status = answer[i++];
        comma = i < answer.size() && answer[i] == ',';
        if (i < answer.size())
            ++i;  // the separator, or the closing "."
        if (e.text.size() >= 3)
            prefix = e.text.substr(0, 3);
        if (!e.text.empty() || e.status)
            entries.push_back(std::move(e));
    }
    return entries;
}

std::string join(const std::vector<Entry>& entries) {
    std::string out;
    for (const Entry& e : entries) {
        if (!out.empty())
            out += ';';
        out += e.text;
        if (e.status)
            out += e.status;
    }
    return out + '.';
}

// Whether the body asks about a tag: by itself or by its group ("BEP?").
bool asks(std::string_view body, std::string_view tag) {
    const std::string b = upper(body);
    std::size_t start = 0;
    while (start <= b.size()) {
        const std::size_t end = std::min(b.find(';', start), b.size());
        const std::string entry = b.substr(start, end - start);
        start = end + 1;
        if (entry.size() >= 6 && entry.compare(0, 6, tag) == 0)
            return true;
        if (entry.size() == 4 && tag.starts_with(entry.substr(0, 3)))
            return true;
        if (entry == "?" || entry == "^" || entry == "$")
            return true;
    }
    return false;
}

std::string otherValue(const std::string& value) {
    if (value.empty())
        return "1";
    if (std::all_of(value.begin(), value.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
        value.size() < 9)
        return std::to_string(std::stol(value) + 1);
    return value + "x";
}

}  // namespace

EngineDevice::Answer mutateAnswer(const AnswerMutation& m, std::string_view body,
                                  const std::string& answer) {
    using Kind = AnswerMutation::Kind;
    EngineDevice::Answer out{answer, {}};
    switch (m.kind) {
        case Kind::None:
        case Kind::Count:
            break;
        case Kind::Cut:
            out.bytes = answer.substr(0, answer.size() * m.arg / 256);
            break;
        case Kind::OtherTags: {
            static constexpr std::string_view kOthers[] = {
                "TRGSTO1000", "SNPEXP12", "IMGSUB4", "IMGWNL600", "BEPLVL7",
                "232BAD4",    "C39MAX5",  "DECMOD9", "IMGVGA0",   "232CTS1"};
            std::vector<Entry> entries;
            for (const std::string_view other : kOthers)
                if (!asks(body, other.substr(0, 6)) && entries.size() < 4)
                    entries.push_back({std::string(other), kAck});
            out.bytes = join(entries);
            break;
        }
        case Kind::OtherValue:
        case Kind::OtherValueAck: {
            std::vector<Entry> entries = entriesOf(answer);
            for (Entry& e : entries) {
                if (e.text.size() >= 6)
                    e.text = e.text.substr(0, 6) + otherValue(e.text.substr(6));
                if (m.kind == Kind::OtherValueAck)
                    e.status = kAck;
            }
            out.bytes = join(entries);
            break;
        }
        case Kind::StatusByte:
            for (char& c : out.bytes)
                if (isStatus(c))
                    c = static_cast<char>(m.arg);
            break;
        case Kind::Silent:
            out.bytes.clear();
            break;
        case Kind::Late:
            out.delay = std::chrono::milliseconds(m.arg * 9);
            break;
        case Kind::Repeated: {
            std::vector<Entry> entries;
            for (const Entry& e : entriesOf(answer)) {
                entries.push_back(e);
                entries.push_back({e.text, kNak});
            }
            out.bytes = join(entries);
            break;
        }
        case Kind::SmallLetters: {
            std::vector<Entry> entries = entriesOf(answer);
            for (Entry& e : entries)
                for (std::size_t i = 0; i < std::min<std::size_t>(6, e.text.size()); ++i)
                    e.text[i] =
                        static_cast<char>(std::tolower(static_cast<unsigned char>(e.text[i])));
            out.bytes = join(entries);
            break;
        }
        case Kind::NoStatus: {
            std::vector<Entry> entries = entriesOf(answer);
            for (Entry& e : entries)
                e.status = 0;
            out.bytes = join(entries);
            break;
        }
        case Kind::Garbage:
            out.bytes = "#garbled#";
            break;
    }
    return out;
}

std::string describe(const AnswerMutation& m) {
    using Kind = AnswerMutation::Kind;
    char text[48];
    switch (m.kind) {
        case Kind::None:
            return "as it is";
        case Kind::Cut:
            std::snprintf(text, sizeof text, "cut to %u/256", m.arg);
            return text;
        case Kind::OtherTags:
            return "other tags";
        case Kind::OtherValue:
            return "another value";
        case Kind::StatusByte:
            std::snprintf(text, sizeof text, "status byte 0x%02x", m.arg);
            return text;
        case Kind::Silent:
            return "silent";
        case Kind::Late:
            std::snprintf(text, sizeof text, "%u ms late", m.arg * 9u);
            return text;
        case Kind::Repeated:
            return "repeated, refused";
        case Kind::SmallLetters:
            return "small letters";
        case Kind::NoStatus:
            return "no status bytes";
        case Kind::Garbage:
            return "garbled";
        case Kind::OtherValueAck:
            return "another value, accepted";
        case Kind::Count:
            break;
    }
    return "?";
}

}  // namespace sim

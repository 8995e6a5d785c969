/*
 * Produces altered device answers for the simulated engine device. mutateAnswer rewrites one
 * answer's bytes or delay according to an AnswerMutation, using entries parsed by entriesOf and
 * rebuilt by join. streamAnswer instead cuts an answer into timed pieces and surrounds it with
 * other frames, noise or a repeat, according to a StreamMutation. The describe overloads give a
 * short label for each mutation, and cutFrameSource and noiseBytes supply filler bytes. In an
 * answer each entry ends in an ACK, NAK or ENQ status byte, entries are separated by ';' or ',',
 * and a '.' closes the answer.
 */
#include "sim/hostile_answers.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <vector>

namespace sim {

namespace {

// These are the status bytes that end each entry of an answer.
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
// A ',' after an entry means the next entry omits its group, and the previous entry's first three
// characters are put back in front. For example, "ABCDEF1<ACK>,GHI2<ACK>." yields "ABCDEF1" and
// "ABCGHI2", both with ACK. Any character after a status byte is consumed as the separator, and a
// '.' ends the text only as the last character.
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
        // Empty pieces, such as a lone closing ".", add no entry.
        if (!e.text.empty() || e.status)
            entries.push_back(std::move(e));
    }
    return entries;
}

// join always separates with ';' and ends in '.', so the example above becomes
// "ABCDEF1<ACK>;ABCGHI2<ACK>.". An empty list gives just ".".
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
    // The <= also checks the piece after the last ';'; an empty body checks one empty entry and
    // asks for nothing.
    while (start <= b.size()) {
        const std::size_t end = std::min(b.find(';', start), b.size());
        const std::string entry = b.substr(start, end - start);
        start = end + 1;
        // The tag is an entry's first six characters, compared without case because the body was
        // uppercased and the tags passed in are uppercase.
        if (entry.size() >= 6 && entry.compare(0, 6, tag) == 0)
            return true;
        // A four-character entry is a group query whose first three characters name the tag's
        // group, so "BEP?" asks about "BEPLVL".
        if (entry.size() == 4 && tag.starts_with(entry.substr(0, 3)))
            return true;
        // These bodies ask for every tag, so no tag counts as unasked.
        if (entry == "?" || entry == "^" || entry == "$")
            return true;
    }
    return false;
}

// Returns a value different from the input. Digit strings under nine characters, which fit in a
// long, go up by one ("0099" becomes "100"); an empty value becomes "1"; anything else gets an "x"
// appended.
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
    // Unless a case says otherwise, the answer goes out unchanged with no extra delay.
    EngineDevice::Answer out{answer, {}};
    switch (m.kind) {
        case Kind::None:
        case Kind::Count:
            break;
        case Kind::Cut:
            // Keeps arg/256 of the bytes, rounded down, so a 20-byte answer cut with arg 64 keeps
            // 5 bytes.
            out.bytes = answer.substr(0, answer.size() * m.arg / 256);
            break;
        case Kind::OtherTags: {
            // Answers with up to four of these fixed entries, each accepted with ACK, skipping the
            // tags the body asked for. A body of "?" asks for all of them and leaves only ".".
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
                // The first six characters are the tag and stay unchanged; the rest is the value.
                // Shorter entries keep their text.
                if (e.text.size() >= 6)
                    e.text = e.text.substr(0, 6) + otherValue(e.text.substr(6));
                if (m.kind == Kind::OtherValueAck)
                    e.status = kAck;
            }
            out.bytes = join(entries);
            break;
        }
        case Kind::StatusByte:
            // Every status byte in the raw answer becomes arg, wherever it stands.
            for (char& c : out.bytes)
                if (isStatus(c))
                    c = static_cast<char>(m.arg);
            break;
        case Kind::Silent:
            out.bytes.clear();
            break;
        case Kind::Late:
            // arg counts steps of 9 ms, so arg 10 delays by 90 ms; describe reports the same
            // product.
            out.delay = std::chrono::milliseconds(m.arg * 9);
            break;
        case Kind::Repeated: {
            std::vector<Entry> entries;
            // Each entry is sent twice, and the second copy is refused with NAK.
            for (const Entry& e : entriesOf(answer)) {
                entries.push_back(e);
                entries.push_back({e.text, kNak});
            }
            out.bytes = join(entries);
            break;
        }
        case Kind::SmallLetters: {
            std::vector<Entry> entries = entriesOf(answer);
            // Only the tag part, the first six characters, is lowercased.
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
    // The formatted labels fit in 48 bytes. Count and any unlisted kind fall through to "?".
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

EngineDevice::Answer streamAnswer(const StreamMutation& m, EngineDevice::Answer answer,
                                  const std::function<std::string()>& scan) {
    using Piece = EngineDevice::Answer::Piece;
    // The answer's parts: a pause ended in pauseAt is one split more.
    const std::string bytes = answer.bytes;
    // Each cut pairs a byte position with the pause carried by the piece that starts there.
    std::vector<std::pair<std::size_t, platform::Clock::Duration>> cuts;
    if (answer.pauseAt < bytes.size())
        cuts.emplace_back(answer.pauseAt, answer.pause);
    for (const StreamMutation::Split& split : m.splits)
        cuts.emplace_back(bytes.size() * split.at / 256, split.pause);
    // stable_sort keeps equal positions in insertion order, with the answer's own pause first.
    // Equal positions leave an empty piece between them.
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    EngineDevice::Answer out;
    out.delay = answer.delay + m.late;
    std::size_t from = 0;
    // The first piece opens with the extras that go before the answer: a scanned frame, the front
    // of a packet cut after cutFrameBefore bytes, then noise.
    std::string first = m.frameBefore ? scan() : std::string();
    if (m.cutFrameBefore)
        first += cutFrameSource().substr(0, m.cutFrameBefore);
    first += m.noiseBefore;
    std::vector<Piece> parts{{std::move(first), {}}};
    for (const auto& [at, pause] : cuts) {
        parts.back().bytes += bytes.substr(from, at - from);
        // With cuts, the between frame follows the first piece's answer bytes; without cuts, it
        // follows the whole answer.
        if (m.frameBetween && parts.size() == 1)
            parts.back().bytes += scan();
        parts.push_back({{}, pause});
        from = at;
    }
    parts.back().bytes += bytes.substr(from);
    if (m.frameBetween && cuts.empty())
        parts.back().bytes += scan();
    parts.back().bytes += m.noiseAfter;
    if (m.cutFrameAfter)
        parts.back().bytes += cutFrameSource().substr(0, m.cutFrameAfter);
    if (m.frameAfter)
        parts.back().bytes += scan();
    // The repeat carries only the original answer bytes, without the added frames or noise, and
    // follows after againAfter.
    if (m.twice && !bytes.empty())
        parts.push_back({bytes, m.againAfter});
    // The first piece goes out after the answer's delay plus late. The other pieces, followed by
    // the answer's own queued pieces, go into out.then.
    out.bytes = std::move(parts.front().bytes);
    out.then.assign(parts.begin() + 1, parts.end());
    for (auto& piece : answer.then)
        out.then.push_back(std::move(piece));
    return out;
}

std::string describe(const StreamMutation& m) {
    std::string text;
    auto add = [&](const std::string& part) {
        if (!text.empty())
            text += ", ";
        text += part;
    };
    auto ms = [](platform::Clock::Duration d) {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) +
               " ms";
    };
    for (const StreamMutation::Split& split : m.splits)
        add("split after " + std::to_string(split.at) + "/256 for " + ms(split.pause));
    if (m.frameBefore)
        add("a frame before");
    if (m.frameBetween)
        add("a frame after the first part");
    if (m.frameAfter)
        add("a frame after");
    if (m.late > platform::Clock::Duration::zero())
        add(ms(m.late) + " late");
    if (m.twice)
        add("sent again " + ms(m.againAfter) + " later");
    if (!m.noiseBefore.empty())
        add(std::to_string(m.noiseBefore.size()) + " noise bytes before");
    if (!m.noiseAfter.empty())
        add(std::to_string(m.noiseAfter.size()) + " noise bytes after");
    if (m.cutFrameBefore)
        add("a frame cut after " + std::to_string(m.cutFrameBefore) + " bytes before");
    if (m.cutFrameAfter)
        add("a frame cut after " + std::to_string(m.cutFrameAfter) + " bytes after");
    return text.empty() ? "as it comes" : text;
}

// This complete packet serves as a source for cut-short frames. Asking for more bytes than it
// holds yields the whole packet.
std::string cutFrameSource() {
    return EngineDevice::packet("MSGGET", std::string("0004Cj0\x1D") + "CUT!");
}

// Walks the eight-entry table in steps of three from seed. Since 3 and 8 share no factor, any
// eight bytes in a row use each entry once. Seed 0 with count 3 takes entries 0, 3 and 6.
std::string noiseBytes(std::uint8_t seed, std::size_t count) {
    static constexpr unsigned char kNoise[] = {0x00, 0xFF, 0x7F, 0xAA, 0x80, 0x01, 0x1F, 0xC3};
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += static_cast<char>(kNoise[(seed + i * 3) % sizeof kNoise]);
    return out;
}

}  // namespace sim

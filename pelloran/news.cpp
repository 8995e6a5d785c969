/*
 * Builds the news items the wedge tells the user, and keeps the queue they wait in. Items are
 * posted under a mutex from any thread and taken all at once, which leaves the queue empty. Each
 * builder gives a topic made of the port and a kind ("COM1 line"), so a later item of that topic
 * replaces the earlier one where the window shows them. UntypedCharacters gathers a scan's refused
 * characters, and untypedNews turns them into one item.
 */
#include "news.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/codepage.h"
#include "reader.h"

namespace pelloran {

namespace {

std::string portName(int portNumber) {
    return "COM" + std::to_string(portNumber);
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Puts a comma between items and " and " before the last: with three items, i=1 adds ", "
        // and i=2 adds " and ". An empty list gives an empty string.
        if (i > 0)
            out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

}  // namespace

void News::post(NewsItem item) {
    const std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
}

std::vector<NewsItem> News::take() {
    const std::lock_guard lock(mutex_);
    // Swaps in an empty vector under the lock, so each item is returned by exactly one take, in
    // posting order.
    return std::exchange(items_, {});
}

void UntypedCharacters::note(char32_t c, const std::string& reason, bool roadLost) {
    // Once any character comes with roadLost false, the flag stays true for the rest of the scan.
    otherThanRoadLost = otherThanRoadLost || !roadLost;
    // Skips a character already named. After kNamed distinct characters, each new one is counted
    // once in others, and unnamed recognises repeats: a ninth distinct 'x' arriving twice gives
    // others 1.
    if (named.find(c) == std::u32string::npos) {
        if (named.size() < kNamed) {
            named += c;
        } else if (unnamed.find(c) == std::u32string::npos) {
            unnamed += c;
            ++others;
        }
    }
    // Keeps the first three distinct non-empty reasons; later ones are dropped.
    if (!reason.empty() && reasons.size() < 3 &&
        std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
        reasons.push_back(reason);
}

std::string characterName(char32_t c) {
    // Keys without a character to show: by their names, never as the raw
    // control bytes.
    switch (c) {
        case U'\r':
        case U'\n':
            return "Enter";
        case U'\t':
            return "Tab";
        case U'\x1B':
            return "Escape";
        case U'\b':
            return "BackSpace";
        default:
            break;
    }
    // Other characters are shown as UTF-8 plus a code point of at least four hex digits, so U+E9
    // gives "é (U+00E9)".
    std::string name;
    platform::appendUtf8(name, c);
    char code[16];
    std::snprintf(code, sizeof code, " (U+%04X)", static_cast<unsigned int>(c));
    return name + code;
}

NewsItem untypedNews(int portNumber, const UntypedCharacters& untyped) {
    std::vector<std::string> names;
    for (const char32_t c : untyped.named)
        names.push_back(characterName(c));
    if (untyped.others > 0)
        names.push_back(std::to_string(untyped.others) + " more");
    // Uses "was" only when exactly one character is named and none are counted beyond it.
    const bool one = untyped.named.size() == 1 && untyped.others == 0;
    // After the time, as the window tells it: "...: reason; reason. The rest ..."
    std::string detail;
    for (const std::string& reason : untyped.reasons)
        detail += (detail.empty() ? "" : "; ") + reason;
    if (!detail.empty())
        detail += ". ";
    // Reasons {"a","b"} with typed 2 give "a; b. The rest of the scan was typed."
    detail +=
        untyped.typed > 0 ? "The rest of the scan was typed." : "Nothing of the scan was typed.";
    return {portName(portNumber) + " keys",
            portName(portNumber) + ": " + listed(names) + " of a scan " + (one ? "was" : "were") +
                " not typed",
            detail};
}

NewsItem portLostNews(int portNumber, const std::string& reason) {
    // An empty reason adds nothing; any other reason ends with ". " before the fixed sentences.
    std::string detail = reason.empty() ? reason : reason + ". ";
    detail +=
        "What it sent before was typed. Pelloran opens it again as soon as it is back; "
        "until then its scans are not read.";
    return {portName(portNumber) + " line", portName(portNumber) + " was lost", detail};
}

NewsItem portBackNews(int portNumber, bool paused) {
    // Passes paused as whilePaused, so the window drops the item once the port is resumed.
    return {portName(portNumber) + " line", portName(portNumber) + " is back",
            paused ? "it stays paused: its scans are dropped until you resume it."
                   : "its scans are typed again.",
            paused};
}

NewsItem droppingNews(int portNumber) {
    return {portName(portNumber) + " hold", portName(portNumber) + " sends faster than it is typed",
            "what it sent and is not typed yet has reached " + std::to_string(kHeldLimit / 1024) +
                " KiB: what it sends until that is typed is dropped."};
}

NewsItem droppedNews(int portNumber, std::uint64_t bytes, DropsEnded how) {
    std::string detail = "the port sent " + std::string(bytes == 1 ? "it" : "them") + " while " +
                         std::to_string(kHeldLimit / 1024) +
                         " KiB of what it sent before waited to be typed.";
    switch (how) {
        case DropsEnded::RoomAgain:
            detail += " What it sends now is typed again.";
            break;
        case DropsEnded::Paused:
            detail += " The port is paused: what it sends is dropped until you resume it.";
            break;
        case DropsEnded::QuietOrLost:
            break;
    }
    // whilePaused is set only for Paused; QuietOrLost adds no sentence to the detail.
    return {portName(portNumber) + " hold",
            portName(portNumber) + ": " + std::to_string(bytes) +
                (bytes == 1 ? " byte was dropped" : " bytes were dropped"),
            detail, how == DropsEnded::Paused};
}

}  // namespace pelloran

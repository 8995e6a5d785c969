#pragma once
// What the wedge has to tell the user: characters of a scan that could not
// be typed, a port lost and back, bytes dropped because a port sent faster
// than its keys are typed. Posted from any thread (the readers, the UI);
// the main dialog takes it on its timer and tells each item in the window,
// as a tray message and on standard error.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pelloran {

struct NewsItem {
    // Items of one topic replace one another where the window shows them
    // ("COM1 keys", "COM1 line", ...).
    std::string topic;
    // What happened ("COM1 was lost"); the time it is told comes after it.
    std::string headline;
    // Why, and what follows from it, as whole sentences.
    std::string detail;
    // It holds only while its port stays paused ("... stays paused"): the
    // window drops it once the user resumes or disconnects the port.
    bool whilePaused = false;
    bool operator==(const NewsItem&) const = default;
};

class News {
public:
    void post(NewsItem item);
    // Everything posted since the last take, in order.
    std::vector<NewsItem> take();

private:
    std::mutex mutex_;
    std::vector<NewsItem> items_;
};

// Characters of a scan that no key could type, told once the scan ends.
struct UntypedCharacters {
    // Up to kNamed distinct characters, in the order they came (Return as
    // '\r'), and how many other distinct ones there were.
    static constexpr std::size_t kNamed = 8;
    std::u32string named;
    std::size_t others = 0;
    std::u32string unnamed;  // the other distinct ones, to count each once
    // Why, each reason once, in order (at most three).
    std::vector<std::string> reasons;
    // Keys of the scan that were typed.
    std::size_t typed = 0;
    // Whether a character was left out for another reason than the
    // keyboard's road being lost (an X display gone): that loss is told
    // once, with the scans it cost, rather than with each scan.
    bool otherThanRoadLost = false;

    // `roadLost`: the keyboard's road was lost as it refused it.
    void note(char32_t c, const std::string& reason, bool roadLost = false);
    bool empty() const { return named.empty(); }
    // Characters were left out, each only because the road was lost.
    bool onlyRoadLost() const { return !empty() && !otherThanRoadLost; }
};

// The news of a scan of port `portNumber` (COMn) with characters not typed.
NewsItem untypedNews(int portNumber, const UntypedCharacters& untyped);
// A port that was lost (the reason: its device's error, or the carrier
// dropped), and the same port back.
NewsItem portLostNews(int portNumber, const std::string& reason);
NewsItem portBackNews(int portNumber, bool paused);
// Bytes a port sent while the reader's hold was full: being dropped, and,
// once the drops end, how many were, and what comes of what it sends next.
NewsItem droppingNews(int portNumber);
enum class DropsEnded {
    RoomAgain,    // the hold has room again: what it sends is typed again
    Paused,       // the user paused the port: what it sends is dropped
    QuietOrLost,  // the port went quiet, or was lost (told apart)
};
NewsItem droppedNews(int portNumber, std::uint64_t bytes, DropsEnded how);

// A character as the news names it: itself and its code point, "é
// (U+00E9)"; the control keys by their names: Return as "Enter", and "Tab",
// "Escape", "BackSpace".
std::string characterName(char32_t c);

}  // namespace pelloran

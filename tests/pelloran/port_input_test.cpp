// What the reader types for the bytes of each read: both read paths, the end
// character, messages typed in parts and their end, the 1023-byte cut, Send
// Enter, the port-name prefix, the encodings and the pauses, on virtual time;
// the turns of the typing queue; a stop in the middle of a message.
#include "news.h"
#include "reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using pelloran::Encoding;
using pelloran::Options;
using pelloran::PortInput;
using pelloran::ReadPath;
using pelloran::TypingQueue;

namespace pelloran {
void PrintTo(const NewsItem& item, std::ostream* out) {
    *out << "{" << item.topic << " | " << item.headline << " | " << item.detail << "}";
}
}  // namespace pelloran

namespace {

struct Fixture {
    Options options;
    platform::RecordingKeySink keys;
    platform::VirtualClock clock;
    PortInput input{options, 3, keys, clock};

    std::u32string typed() const { return keys.text(); }
};

struct Read {
    std::string bytes;  // empty: the port went quiet
    ReadPath path;
};

struct Case {
    const char* label;
    bool sendEnter;
    bool prefix;
    Encoding encoding;
    std::vector<Read> reads;
    std::u32string typed;  // Enter from Send Enter shows as "\n"
    std::string left;      // still gathered afterwards
};

constexpr ReadPath kAtOnce = ReadPath::AtOnce;
constexpr ReadPath kPending = ReadPath::Pending;
const Read kQuiet{"", kPending};

TEST(PortInput, Table) {
    const Case cases[] = {
        {"at once: held until the end character",
         false,
         false,
         Encoding::Ascii,
         {{"12", kAtOnce}, {"34", kAtOnce}},
         U"",
         "1234"},
        {"at once: typed with the end character",
         false,
         false,
         Encoding::Ascii,
         {{"12", kAtOnce}, {"3\r", kAtOnce}},
         U"123\r",
         ""},
        {"at once: without the end character, a message of its own once the port is quiet",
         false,
         true,
         Encoding::Ascii,
         {{"12", kAtOnce}, kQuiet, {"3\r", kAtOnce}},
         U"COM3:12COM3:3\r",
         ""},
        {"at once: ended by LF where CR ends, typed once the port is quiet",
         false,
         true,
         Encoding::Ascii,
         {{"AB\n", kAtOnce}, kQuiet, {"C\r", kAtOnce}},
         U"COM3:AB\nCOM3:C\r",
         ""},
        {"at once: Send Enter ends what the port's going quiet types",
         true,
         false,
         Encoding::Ascii,
         {{"1\r2", kAtOnce}, kQuiet},
         U"1\r2\n",
         ""},
        {"at once: the end character counts only as the last byte of a read",
         false,
         false,
         Encoding::Ascii,
         {{"1\r2", kAtOnce}},
         U"",
         "1\r2"},
        {"at once: Send Enter types Enter for the end character",
         true,
         false,
         Encoding::Ascii,
         {{"12", kAtOnce}, {"3\r", kAtOnce}},
         U"123\n",
         ""},
        {"pending: typed at once, without an end character",
         false,
         false,
         Encoding::Ascii,
         {{"AB", kPending}},
         U"AB",
         ""},
        {"pending: takes what at-once reads gathered",
         false,
         false,
         Encoding::Ascii,
         {{"12", kAtOnce}, {"34", kPending}},
         U"1234",
         ""},
        {"pending: Send Enter keeps every data byte",
         true,
         false,
         Encoding::Ascii,
         {{"AB\r", kPending}},
         U"AB\r\n",
         ""},
        {"a message typed in parts: its bytes read at once are typed at once",
         false,
         false,
         Encoding::Ascii,
         {{"AB", kPending}, {"CD", kAtOnce}},
         U"ABCD",
         ""},
        {"a message typed in parts has one prefix",
         false,
         true,
         Encoding::Ascii,
         {{"AB", kPending}, {"C", kPending}, {"D\r", kAtOnce}},
         U"COM3:ABCD\r",
         ""},
        {"prefix before each message: after the end character and after quiet",
         false,
         true,
         Encoding::Ascii,
         {{"A\r", kPending}, {"B", kPending}, kQuiet, {"C\r", kAtOnce}},
         U"COM3:A\rCOM3:BCOM3:C\r",
         ""},
        {"Send Enter: one Enter at the end of a message typed in parts",
         true,
         false,
         Encoding::Ascii,
         {{"AB", kPending}, {"C", kPending}, kQuiet, {"D", kPending}, {"E\r", kAtOnce}},
         U"ABC\nDE\n",
         ""},
        {"a message typed in parts ends at 1023 bytes",
         false,
         true,
         Encoding::Ascii,
         {{std::string(1000, 'a'), kPending}, {std::string(18, 'b'), kPending}, {"c", kPending}},
         U"COM3:" + std::u32string(1000, U'a') + std::u32string(18, U'b') + U"COM3:c",
         ""},
        {"lines of one read are messages of their own, each with the prefix",
         false,
         true,
         Encoding::Ascii,
         {{"A\rB\r", kAtOnce}},
         U"COM3:A\rCOM3:B\r",
         ""},
        {"lines of one read: Send Enter types Enter in place of the last end character",
         true,
         false,
         Encoding::Ascii,
         {{"A\rB\r", kAtOnce}},
         U"A\rB\n",
         ""},
        {"pending: a message that ends at 1023 bytes with its end character has one Enter",
         true,
         true,
         Encoding::Ascii,
         {{std::string(1017, 'a') + "\r", kPending}, {"b", kPending}},
         U"COM3:" + std::u32string(1017, U'a') + U"\r\nCOM3:b",
         ""},
        {"prefix once per gathered message",
         false,
         true,
         Encoding::Ascii,
         {{"A", kAtOnce}, {"B\r", kAtOnce}},
         U"COM3:AB\r",
         ""},
        {"ascii: bytes above 0x7F are their own characters",
         false,
         false,
         Encoding::Ascii,
         {{"\xE9\x07!", kPending}},
         U"\u00E9!",
         ""},
        {"utf-8: four-byte character",
         false,
         false,
         Encoding::Utf8,
         {{"\xF0\x9F\x98\x80", kPending}},
         U"\U0001F600",
         ""},
        {"utf-8: a surrogate types nothing",
         false,
         false,
         Encoding::Utf8,
         {{"\xED\xA0\x80", kPending}},
         U"",
         ""},
        {"utf-8: split over two pending reads",
         false,
         true,
         Encoding::Utf8,
         {{"\xE4\xB8", kPending}, {"\xAD!", kPending}},
         U"COM3:\u4E2D!",
         ""},
        {"big5: example bytes",
         false,
         false,
         Encoding::Big5,
         {{"\xA4\xA4", kPending}},
         U"\u4E2D",
         ""},
        {"big5: lead byte at the end of a read waits for its trail",
         false,
         false,
         Encoding::Big5,
         {{"A\xA4", kPending}, {"\xA4\r", kPending}},
         U"A\u4E2D\r",
         ""},
        {"big5: at-once path decodes too",
         false,
         false,
         Encoding::Big5,
         {{"\xA4\xA4\r", kAtOnce}},
         U"\u4E2D\r",
         ""},
        {"gbk", false, false, Encoding::Gbk, {{"\xD6\xD0", kPending}}, U"\u4E2D", ""},
        {"shift-jis: katakana and kanji",
         false,
         false,
         Encoding::ShiftJis,
         {{"\xB1\x92\x86", kPending}},
         U"\uFF71\u4E2D",
         ""},
        {"thai", false, false, Encoding::Thai, {{"\xA1", kPending}}, U"\u0E01", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        f.options.sendEnter = c.sendEnter;
        f.options.portPrefix = c.prefix;
        f.options.encoding = static_cast<int>(c.encoding);
        for (const auto& read : c.reads) {
            if (read.bytes.empty())
                f.input.portWentQuiet();
            else
                f.input.receive(read.bytes, read.path);
        }
        EXPECT_EQ(f.typed(), c.typed);
        EXPECT_EQ(f.input.pending(), c.left);
    }
}

TEST(PortInput, CutsAt1023Bytes) {
    for (const bool sendEnter : {false, true}) {
        SCOPED_TRACE(sendEnter ? "Send Enter" : "plain");
        Fixture f;
        f.options.sendEnter = sendEnter;
        const std::string data(1100, 'x');
        std::size_t offset = 0;
        // Reads take no more than the room left.
        while (f.keys.count() == 0) {
            const std::size_t n = std::min(f.input.room(), data.size() - offset);
            ASSERT_GT(n, 0u);
            f.input.receive(std::string_view(data).substr(offset, n), ReadPath::AtOnce);
            offset += n;
        }
        EXPECT_EQ(offset, 1023u);
        // Every one of the 1023 bytes is typed, Send Enter or not.
        std::u32string expected(1023, U'x');
        if (sendEnter)
            expected += U'\n';
        EXPECT_EQ(f.typed(), expected);
        EXPECT_TRUE(f.input.pending().empty());
    }
}

TEST(PortInput, RoomLeavesSpaceForThePrefix) {
    Fixture f;
    EXPECT_EQ(f.input.room(), 1023u);
    f.options.portPrefix = true;
    EXPECT_EQ(f.input.room(), 1023u - 5);  // "COM3:"
    f.input.receive(std::string(1000, 'y'), ReadPath::AtOnce);
    EXPECT_EQ(f.input.room(), 1023u - 1005);
}

TEST(PortInput, PausesBetweenKeys) {
    struct PauseCase {
        const char* label;
        Encoding encoding;
        bool sendEnter;
        ReadPath path;
        std::string bytes;
        std::chrono::milliseconds elapsed;
    };
    const PauseCase cases[] = {
        // 10 ms after each key typed.
        {"at once", Encoding::Ascii, false, ReadPath::AtOnce, "ab\r", 30ms},
        {"at once, Send Enter", Encoding::Ascii, true, ReadPath::AtOnce, "ab\r", 30ms},
        // 5 ms before a pending read is typed.
        {"pending", Encoding::Ascii, false, ReadPath::Pending, "ab", 25ms},
        // And 100 ms after a UTF-8 batch.
        {"pending utf-8", Encoding::Utf8, false, ReadPath::Pending, "ab", 125ms},
        // Nothing typed for a dropped byte, so no pause for it.
        {"dropped byte", Encoding::Utf8, false, ReadPath::Pending, "\xFF", 105ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        f.options.encoding = static_cast<int>(c.encoding);
        f.options.sendEnter = c.sendEnter;
        f.input.receive(c.bytes, c.path);
        EXPECT_EQ(f.clock.elapsed(), c.elapsed);
    }
}

TEST(PortInput, AChangedEncodingTakesEffectAtTheNextRead) {
    Fixture f;
    f.input.receive("\xA4\xA4", ReadPath::Pending);
    f.options.encoding = static_cast<int>(Encoding::Big5);
    f.input.receive("\xA4\xA4", ReadPath::Pending);
    EXPECT_EQ(f.typed(), U"\u00A4\u00A4\u4E2D");
}

// Whether the turn is free: taken and given back at once if it is.
bool turnIsFree(TypingQueue& queue) {
    const int probe = 0;
    if (!queue.take(&probe, [] { return true; }))
        return false;
    queue.give(&probe);
    return true;
}

// A reader that stops waiting for its turn (its port paused or closed)
// leaves the queue: the one that asked after it is served when the turn
// comes back.
TEST(TypingQueue, AReaderThatGivesUpWaitingKeepsNoOneWaiting) {
    TypingQueue queue;
    const int a = 0;
    ASSERT_TRUE(queue.take(&a, [] { return false; }));
    // A reader on a thread of its own that waits for the turn until it
    // gives up; `queued` is ready once it is in the queue (its `abandon` is
    // first asked then), `served` tells whether it got the turn.
    struct Waiter {
        const int owner = 0;
        std::atomic<bool> givesUp{false};
        std::promise<void> inQueue;
        std::future<void> queued = inQueue.get_future();
        std::promise<bool> turn;
        std::future<bool> served = turn.get_future();
        std::thread thread;
        void start(TypingQueue& q) {
            thread = std::thread([this, &q] {
                bool told = false;
                turn.set_value(q.take(&owner, [this, &told] {
                    if (!std::exchange(told, true))
                        inQueue.set_value();
                    return givesUp.load();
                }));
            });
        }
        // Ends the wait however the test went.
        void end(TypingQueue& q) {
            givesUp = true;
            q.wake();
            thread.join();
        }
    } b, c;
    b.start(queue);
    ASSERT_EQ(b.queued.wait_for(10s), std::future_status::ready) << "b never asked for the turn";
    c.start(queue);
    const bool cQueued = c.queued.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(cQueued) << "c never asked for the turn";
    b.givesUp = true;
    queue.wake();
    if (b.served.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "b did not give up";
    } else {
        EXPECT_FALSE(b.served.get());
    }
    if (cQueued) {
        EXPECT_NE(c.served.wait_for(0s), std::future_status::ready)
            << "served while another held the turn";
    }
    queue.give(&a);
    if (c.served.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "the reader that gave up kept the next one waiting";
    } else {
        EXPECT_TRUE(c.served.get());
    }
    b.end(queue);
    c.end(queue);
}

// A message typed in parts holds the turn from its first key to its end:
// the end character, the port going quiet, or a drop.
TEST(PortInput, AMessageTypedInPartsHoldsTheTurnUntilItEnds) {
    Options options;
    platform::RecordingKeySink keys;
    platform::VirtualClock clock;
    TypingQueue queue;
    PortInput input(options, 1, keys, clock, &queue);
    input.receive("12", ReadPath::AtOnce);
    EXPECT_TRUE(turnIsFree(queue)) << "nothing typed yet";
    const struct {
        const char* label;
        std::function<void()> end;
    } endings[] = {
        {"end character", [&] { input.receive("3\r", ReadPath::AtOnce); }},
        {"quiet", [&] { input.portWentQuiet(); }},
        {"dropped", [&] { input.drop(); }},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.label);
        input.receive("A", ReadPath::Pending);
        input.receive("B", ReadPath::Pending);
        EXPECT_TRUE(input.messageOpen());
        EXPECT_FALSE(turnIsFree(queue));
        e.end();
        EXPECT_FALSE(input.messageOpen());
        EXPECT_TRUE(turnIsFree(queue));
    }
    EXPECT_EQ(keys.text(), U"12AB3\rABAB");
}

// Typing stops before the first key after its port may no longer type
// (paused, closed, its reader stopping): the rest of the message is dropped,
// without the Enter, and the turn is given back.
TEST(PortInput, NoKeyAfterTypingIsStopped) {
    Options options;
    options.sendEnter = true;
    platform::RecordingKeySink keys;
    platform::VirtualClock clock;
    TypingQueue queue;
    // Stopped once three keys are through.
    PortInput input(options, 1, keys, clock, &queue, [&] { return keys.count() < 3; });
    input.receive("abcdefgh\r", ReadPath::Pending);
    EXPECT_EQ(keys.text(), U"abc");
    EXPECT_FALSE(input.messageOpen());
    EXPECT_TRUE(input.pending().empty());
    EXPECT_TRUE(turnIsFree(queue));
}

// Characters the keyboard cannot type are left out and the rest of the
// scan is typed; once the scan ends, they are told once, with the port,
// each character and the keyboard's reason. Control characters, which are
// never typed, are not told.
TEST(PortInput, CharactersThatCannotBeTypedAreToldOncePerScan) {
    const std::string why = "the X server refused to lend it a spare keycode: BadValue";
    const struct {
        const char* label;
        bool sendEnter;
        std::vector<Read> reads;
        std::u32string refused;
        std::u32string typed;
        std::vector<pelloran::NewsItem> told;
    } cases[] = {
        {"two characters of one scan, in Latin-1",
         false,
         {{"caf\xE9 na\xEFve\r", kAtOnce}},
         U"\u00E9\u00EF",
         U"caf nave\r",
         {{"COM3 keys", "COM3: \u00E9 (U+00E9) and \u00EF (U+00EF) of a scan were not typed",
           why + ". The rest of the scan was typed."}}},
        {"the same character twice, and a scan without any",
         false,
         {{"\xE9t\xE9\r", kAtOnce}, {"ok\r", kAtOnce}},
         U"\u00E9",
         U"t\rok\r",
         {{"COM3 keys", "COM3: \u00E9 (U+00E9) of a scan was not typed",
           why + ". The rest of the scan was typed."}}},
        {"one news per scan",
         false,
         {{"\xE9\r\xEF\r", kAtOnce}},
         U"\u00E9\u00EF",
         U"\r\r",
         {{"COM3 keys", "COM3: \u00E9 (U+00E9) of a scan was not typed",
           why + ". The rest of the scan was typed."},
          {"COM3 keys", "COM3: \u00EF (U+00EF) of a scan was not typed",
           why + ". The rest of the scan was typed."}}},
        {"a scan of which nothing was typed, ended by the port going quiet",
         false,
         {{"\xE9\xEF", kPending}, kQuiet},
         U"\u00E9\u00EF",
         U"",
         {{"COM3 keys", "COM3: \u00E9 (U+00E9) and \u00EF (U+00EF) of a scan were not typed",
           why + ". Nothing of the scan was typed."}}},
        {"control characters are never typed, and not told",
         false,
         {{"\x02"
           "A\x03\r",
           kAtOnce}},
         U"\u00E9",
         U"A\r",
         {}},
        {"Send Enter's Enter refused",
         true,
         {{"AB\r", kAtOnce}},
         U"\n",
         U"AB",
         {{"COM3 keys", "COM3: Enter of a scan was not typed",
           why + ". The rest of the scan was typed."}}},
        {"Tab and Escape are named, not written as the control bytes",
         false,
         {{"\t\x1B!\r", kAtOnce}},
         U"\t\x1B",
         U"!\r",
         {{"COM3 keys", "COM3: Tab and Escape of a scan were not typed",
           why + ". The rest of the scan was typed."}}},
        {"nine characters: eight named and one more, counted once however often it came",
         false,
         {{"\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC8\xC0\xC8!\r", kAtOnce}},
         U"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6\u00C7\u00C8",
         U"!\r",
         {{"COM3 keys",
           "COM3: \u00C0 (U+00C0), \u00C1 (U+00C1), \u00C2 (U+00C2), \u00C3 (U+00C3), "
           "\u00C4 (U+00C4), \u00C5 (U+00C5), \u00C6 (U+00C6), \u00C7 (U+00C7) and 1 more of a "
           "scan were not typed",
           why + ". The rest of the scan was typed."}}},
        {"more than eight characters: eight are named",
         false,
         {{"\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA!\r", kAtOnce}},
         U"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6\u00C7\u00C8\u00C9\u00CA",
         U"!\r",
         {{"COM3 keys",
           "COM3: \u00C0 (U+00C0), \u00C1 (U+00C1), \u00C2 (U+00C2), \u00C3 (U+00C3), "
           "\u00C4 (U+00C4), \u00C5 (U+00C5), \u00C6 (U+00C6), \u00C7 (U+00C7) and 3 more of a "
           "scan were not typed",
           why + ". The rest of the scan was typed."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Options options;
        options.sendEnter = c.sendEnter;
        platform::RecordingKeySink keys;
        keys.refuse(c.refused, why);
        platform::VirtualClock clock;
        pelloran::News news;
        PortInput input(options, 3, keys, clock, nullptr, {}, &news);
        for (const auto& read : c.reads) {
            if (read.bytes.empty())
                input.portWentQuiet();
            else
                input.receive(read.bytes, read.path);
        }
        EXPECT_EQ(keys.text(), c.typed);
        EXPECT_EQ(news.take(), c.told);
    }
}

// A keyboard that refuses the characters of `reasons`, each with its own
// reason, and whose road can be lost (an X display gone): from the key
// `lostFrom` on it refuses every key, saying so, as its road's state tells.
// A key of `waitsFor` waits as a key waits for a spare keycode: until the
// caller may no longer go on (`whileWaiting` makes that so), then it types
// nothing and gives no reason.
class RefusingKeySink final : public platform::KeySink {
public:
    static constexpr const char* kLost = "the connection to the X display :1 was lost";

    bool typeCharacter(char32_t c, const platform::MayGoOn& goOn, std::string* refusal) override {
        return key(c, goOn, refusal);
    }
    bool typeEnter(const platform::MayGoOn& goOn, std::string* refusal) override {
        return key(U'\n', goOn, refusal);
    }
    platform::RoadState roadState() const override {
        platform::RoadState road;
        road.losses = lost_ ? 1 : 0;
        road.road = "the X display :1";
        road.lost = kLost;
        return road;
    }

    std::map<char32_t, std::string> reasons;
    std::size_t lostFrom = std::numeric_limits<std::size_t>::max();
    char32_t waitsFor = 0;
    std::function<void()> whileWaiting;
    platform::RecordingKeySink typed;

private:
    bool key(char32_t c, const platform::MayGoOn& goOn, std::string* refusal) {
        if (keys_++ >= lostFrom) {
            lost_ = true;
            *refusal = kLost;
            return false;
        }
        if (const auto it = reasons.find(c); it != reasons.end()) {
            *refusal = it->second;
            return false;
        }
        if (c == waitsFor) {
            whileWaiting();
            if (!goOn())
                return false;
        }
        return c == U'\n' ? typed.typeEnter(goOn) : typed.typeCharacter(c, goOn);
    }
    std::size_t keys_ = 0;
    std::atomic<bool> lost_{false};
};

// The reasons a scan gives are named, each once, up to three.
TEST(PortInput, AtMostThreeReasonsAreNamed) {
    Options options;
    RefusingKeySink keys;
    keys.reasons = {{U'a', "no key types a"},
                    {U'b', "no key types b"},
                    {U'c', "no key types c"},
                    {U'd', "no key types d"}};
    platform::VirtualClock clock;
    pelloran::News news;
    PortInput input(options, 1, keys, clock, nullptr, {}, &news);
    input.receive("abacdx\r", ReadPath::AtOnce);
    EXPECT_EQ(keys.typed.text(), U"x\r");
    EXPECT_EQ(news.take(),
              (std::vector<pelloran::NewsItem>{
                  {"COM1 keys",
                   "COM1: a (U+0061), b (U+0062), c (U+0063) and d (U+0064) of a scan were not "
                   "typed",
                   "no key types a; no key types b; no key types c. The rest of the scan was "
                   "typed."}}));
}

// A key that waits (for a spare keycode) while the user pauses the port is
// not typed, and is no character the keyboard could not type: nothing is
// told of it.
TEST(PortInput, AKeyThatAPauseStoppedIsNotToldAsUntypeable) {
    Options options;
    RefusingKeySink keys;
    std::atomic<bool> paused{false};
    keys.waitsFor = U'\u00E9';
    keys.whileWaiting = [&] { paused = true; };
    platform::VirtualClock clock;
    pelloran::News news;
    PortInput input(
        options, 1, keys, clock, nullptr, [&] { return !paused; }, &news);
    input.receive(
        "ab\xE9"
        "cd\r",
        ReadPath::Pending);
    EXPECT_EQ(keys.typed.text(), U"ab");
    EXPECT_EQ(news.take(), std::vector<pelloran::NewsItem>{});
}

// While the keyboard's road is lost (an X display gone), every key is
// refused for it: that is told once, with the scans it cost (the main
// dialog tells the road's state), not with each scan. A scan that also
// left characters out for another reason is told, with both reasons.
TEST(PortInput, ScansRefusedWhileTheRoadIsLostAreToldWithTheLossNotEachOnItsOwn) {
    const struct {
        const char* label;
        std::size_t lostFrom;  // keys before the road is lost
        std::vector<std::string> told;
    } cases[] = {
        {"lost before the first scan", 0, {}},
        {"lost in the middle of a scan", 2, {}},
        {"lost after a character of no key",
         3,
         {"COM1: \u00E9 (U+00E9), c (U+0063) and Enter of a scan were not typed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Options options;
        RefusingKeySink keys;
        keys.reasons = {{U'\u00E9', "no key types it"}};
        keys.lostFrom = c.lostFrom;
        platform::VirtualClock clock;
        pelloran::News news;
        PortInput input(options, 1, keys, clock, nullptr, {}, &news);
        input.receive(
            "ab\xE9"
            "c\r",
            ReadPath::AtOnce);
        input.receive("de\r", ReadPath::AtOnce);
        std::vector<std::string> told;
        for (const auto& item : news.take())
            told.push_back(item.headline);
        EXPECT_EQ(told, c.told);
    }
}

// A scan that the user stops (Pause, Disconnect) after a character that
// could not be typed: that character is told all the same.
TEST(PortInput, ACharacterNotTypedBeforeAStopIsTold) {
    Options options;
    platform::RecordingKeySink keys;
    keys.refuse(U"\u00E9", "no key");
    platform::VirtualClock clock;
    pelloran::News news;
    // Stopped once two keys are through.
    PortInput input(
        options, 1, keys, clock, nullptr, [&] { return keys.count() < 2; }, &news);
    input.receive(
        "a\xE9"
        "bcd\r",
        ReadPath::Pending);
    EXPECT_EQ(keys.text(), U"ab");
    const auto told = news.take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].headline, "COM1: \u00E9 (U+00E9) of a scan was not typed");
}

// A stop (Pause, Disconnect, Exit: the caller's flag, then settle()) returns
// only once no key can follow it: a key whose check of the flag passed before
// the stop is typed before the stop returns, never after. The reader is held
// in its k-th look at the flag after the first key (between two keys: the
// pause after a key and the check before the next), having seen that it may
// type, while the stop comes.
TEST(PortInput, AStopReturnsOnlyOnceNoKeyCanFollowIt) {
    // Three looks: two in the pause after the first key, one before the next.
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE("held in look " + std::to_string(k) + " after the first key");
        Options options;
        platform::RecordingKeySink keys;
        platform::VirtualClock clock;
        std::atomic<bool> stopped{false};
        int looks = 0;  // the reader's thread only
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool letGo = false;
        const pelloran::MayType mayType = [&] {
            const bool mayGoOn = !stopped;
            if (keys.count() == 1 && ++looks == k) {
                std::unique_lock lock(mutex);
                held = true;
                changed.notify_all();
                changed.wait(lock, [&] { return letGo; });
            }
            return mayGoOn;
        };
        PortInput input(options, 1, keys, clock, nullptr, mayType);
        std::thread reader([&] { input.receive("abcd", ReadPath::Pending); });
        bool reached = false;
        {
            std::unique_lock lock(mutex);
            reached = changed.wait_for(lock, 10s, [&] { return held; });
        }
        stopped = true;
        auto stop = std::async(std::launch::async, [&] {
            input.settle();
            return keys.count();
        });
        // A stop that waits for a key being typed waits until it is let go.
        const bool returnedAtOnce = stop.wait_for(200ms) == std::future_status::ready;
        {
            const std::lock_guard lock(mutex);
            letGo = true;
        }
        changed.notify_all();
        const std::size_t atStop = stop.get();
        reader.join();
        ASSERT_TRUE(reached) << "the reader never looked that often";
        EXPECT_EQ(keys.count(), atStop) << "a key came after the stop returned"
                                        << (returnedAtOnce ? " (it returned at once)" : "");
    }
}

}  // namespace

// What the reader types for the bytes of each read: both read paths, the end
// character, the 1023-byte cut, Send Enter, the port-name prefix, the
// encodings and the pauses, on virtual time.
#include "reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using pelloran::Encoding;
using pelloran::Options;
using pelloran::PortInput;
using pelloran::ReadPath;

namespace {

struct Fixture {
    Options options;
    platform::RecordingKeySink keys;
    platform::VirtualClock clock;
    PortInput input{options, 3, keys, clock};

    std::u32string typed() const { return keys.text(); }
};

struct Read {
    std::string bytes;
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
        {"prefix before each message",
         false,
         true,
         Encoding::Ascii,
         {{"AB", kPending}, {"C\r", kAtOnce}},
         U"COM3:ABCOM3:C\r",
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
        for (const auto& read : c.reads)
            f.input.receive(read.bytes, read.path);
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

}  // namespace

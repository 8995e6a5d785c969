// The engine's stream as the driver's readers take it, by the line's state
// and never by the shape of the bytes: an answer a reader gave up on is
// owed until its end or its bounds, and the next command waits for it;
// bytes outside every frame and answer are decoded data by the engine's
// decode-header setting; a frame cut short is never handed on, and what
// follows the cut is read as what it is. On virtual time.

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine_fixture.h"

using namespace rellith;
using namespace rellith_test;
using namespace std::chrono_literals;
using Answer = sim::EngineDevice::Answer;

namespace {

const std::string kSyn = "\x16", kGs = "\x1D", kAck = "\x06";

std::string message(const std::string& data) {
    char length[8];
    std::snprintf(length, sizeof length, "%04u", static_cast<unsigned>(data.size()));
    return length + std::string("Cj0") + kGs + data;
}
std::string frame(const std::string& data) {
    return sim::EngineDevice::packet("MSGGET", message(data));
}

struct Handed {
    DataType_t type;
    std::string data;
    bool operator==(const Handed&) const = default;
};
void PrintTo(const Handed& h, std::ostream* out) {
    *out << "{type " << h.type << ", " << ::testing::PrintToString(h.data) << "}";
}

class StreamLink : public EngineLink {
protected:
    // What DataPending hands on now, and once a pause has ended a block of
    // other data: each piece as its type and bytes.
    std::vector<Handed> handedOn() {
        std::vector<Handed> all;
        for (int round = 0; round < 2; ++round) {
            for (;;) {
                std::vector<unsigned char> buffer(4097);
                uint32_t length = 0;
                DataType_t type = DATA_TYPE_OTHER;
                if (!driver->DataPending(buffer.data(), 4096, &length, &type))
                    break;
                all.push_back({type, std::string(buffer.begin(), buffer.begin() + length)});
            }
            clock.advance(60ms);
        }
        return all;
    }
    // A menu command whose answer the engine gives as `answer` makes it.
    std::string exchangeAnswered(const std::string& body, Answer answer) {
        engine.setAnswerRule([answer](std::string_view, const std::string&) { return answer; });
        const std::string got = exchange(body);
        engine.setAnswerRule(nullptr);
        return got;
    }
};

// An answer a reader gave up on may still come: the next command that reads
// an answer is written once that answer has ended, once the line stayed
// quiet for its bound after it, or once the line changed; never before, so
// that it does not read the earlier answer as its own.
TEST_F(StreamLink, TheNextCommandWaitsForAnAnswerGivenUp) {
    const std::string trigger = "TRGMOD0" + kAck + ".";
    const struct {
        const char* name;
        Answer first;
        std::string got;  // what the first command's reader took of it
        int64_t sentAt;   // ms after the first command, when the next is written
    } rows[] = {
        {"held up 5.5 s, in order", {"BEPLVL2" + kAck + ".", 5500ms}, "error", 5500},
        {"its end 3 s after its start",
         {"BEPLVL2", {}, std::string::npos, {}, {{kAck + ".", 3000ms}}},
         "BEPLVL2",
         3000},
        {"not come at all", {""}, "error", 2500 + CComImager::kOwedQuietMs},
        {"its rest 5 s after its start, then never its end",
         {"BEPLVL", {}, std::string::npos, {}, {{"2", 5000ms}}},
         "BEPLVL",
         5000 + CComImager::kOwedQuietMs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        open();
        driver->SetSendWakeupChar(0);
        driver->SetDecodeHeaders(0);  // what it is not the answer's would be handed on
        const int64_t start = elapsedMs();
        EXPECT_EQ(exchangeAnswered("BEPLVL?", row.first), row.got) << "its waits are 2.5 s";
        EXPECT_EQ(driver->AnswerOwed(), 1);
        mark();
        EXPECT_EQ(exchange("TRGMOD?"), trigger) << "its own answer";
        EXPECT_EQ(wire(), kSyn + "M\rTRGMOD?.");
        EXPECT_EQ(elapsedMs() - start, row.sentAt) << "when the next command was written";
        EXPECT_EQ(driver->AnswerOwed(), 0);
        EXPECT_EQ(handedOn(), std::vector<Handed>{}) << "none of it is data the engine sent";
        driver->CloseDriver();
    }

    // The port's line changes: a frame whose rest was still to come is cut
    // short; the answer given up is still awaited (its rest comes at the
    // line it was sent at).
    open();
    engine.setMode(sim::EngineDevice::Mode::Silent);
    EXPECT_EQ(exchange("BEPLVL?"), "error");
    EXPECT_EQ(driver->AnswerOwed(), 1);
    engine.sendRaw(frame("HALF").substr(0, 2));
    EXPECT_EQ(driver->readQueueFill(), 2u);
    _tagRS232_PORT_CONFIG line{57600, 0, 0, 8, 0, 1};
    ASSERT_EQ(driver->SetCommPortConfig(&line), 1);
    EXPECT_EQ(driver->readQueueFill(), 0u);
    EXPECT_EQ(driver->AnswerOwed(), 1);
}

// An answer that never ends: its reader takes no more than its bound of
// bytes, and the wait of the next command for its rest ends at the owed
// answer's bound, although the engine goes on sending.
TEST_F(StreamLink, AnAnswerThatNeverEndsIsReadAndAwaitedWithinItsBounds) {
    open();
    driver->SetSendWakeupChar(0);
    // Fast at first, past what its reader takes; then slower, past the
    // bound of the wait for its rest.
    Answer endless{"BEPLVL"};
    for (int i = 0; i < 70; ++i)
        endless.then.push_back({std::string(4096, 'x'), 10ms});
    for (int i = 0; i < 300; ++i)
        endless.then.push_back({std::string(512, 'x'), 50ms});
    const int64_t start = elapsedMs();
    const std::string got = exchangeAnswered("BEPLVL?", endless);
    EXPECT_EQ(got.size(), 256u) << "the reply buffer's worth";
    const int64_t gaveUp = elapsedMs();
    EXPECT_LE(gaveUp - start, 4000) << "4 x 64 KiB read, and no more";
    EXPECT_EQ(driver->AnswerOwed(), 1);
    mark();
    ASSERT_EQ(driver->WriteBulkData("TRGMOD?", 7, 0, 0), 1);
    EXPECT_EQ(wire(), kSyn + "M\rTRGMOD?.");
    EXPECT_EQ(elapsedMs() - gaveUp, CComImager::kOwedLimitMs)
        << "written at the owed answer's bound, the engine still sending";
}

// A message frame split by a pause is awaited within the reply's wait from
// when it began: a second one as long as the first.
TEST_F(StreamLink, EachSplitFrameIsAwaitedItsOwnWait) {
    open();
    const std::string first = frame("FIRST"), second = frame("SECOND");
    engine.sendRaw(first.substr(0, 10));
    engine.sendRaw(first.substr(10), 1500ms);
    engine.sendRaw(second.substr(0, 10), 3000ms);
    engine.sendRaw(second.substr(10), 4500ms);
    EXPECT_EQ(handedOn(), std::vector<Handed>{});
    clock.advance(1500ms);
    EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_MESSAGE, "MSGGET" + message("FIRST")}}));
    clock.advance(1400ms);
    EXPECT_EQ(handedOn(), std::vector<Handed>{}) << "the second one's start";
    clock.advance(1400ms);
    EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_MESSAGE, "MSGGET" + message("SECOND")}}));
    // One that comes slowly, each pause within the wait, longer in all.
    const std::string slow = frame("SLOWLY");
    for (int i = 0; i < 4; ++i)
        engine.sendRaw(slow.substr(i * 7, 7), std::chrono::milliseconds(1500 * i));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(handedOn(), std::vector<Handed>{}) << "its first " << i + 1 << " parts";
        clock.advance(1500ms - 120ms);
    }
    EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_MESSAGE, "MSGGET" + message("SLOWLY")}}));
}

// What one connection set aside (a frame), owed (an answer) or was taking
// in (half a frame) is not the next one's.
TEST_F(StreamLink, NothingOfAConnectionsStreamOutlivesItsEnd) {
    open();
    driver->SetSendWakeupChar(0);
    const std::string reply = "BEPLVL2" + kAck + ".";
    EXPECT_EQ(exchangeAnswered("BEPLVL?", {reply + frame("ASIDE")}), reply);
    engine.setMode(sim::EngineDevice::Mode::Silent);
    EXPECT_EQ(exchange("BEPLVL?"), "error");
    EXPECT_EQ(driver->AnswerOwed(), 1);
    engine.sendRaw(frame("HALF").substr(0, 12));
    EXPECT_EQ(driver->readQueueFill(), 12u);
    ASSERT_EQ(driver->CloseDriver(), 1);

    engine.setMode(sim::EngineDevice::Mode::Normal);
    open();
    driver->SetSendWakeupChar(0);
    EXPECT_EQ(driver->AnswerOwed(), 0);
    engine.sendRaw(frame("HALF").substr(12));
    EXPECT_EQ(driver->readQueueFill(), 13u);
    const int64_t start = elapsedMs();
    EXPECT_EQ(exchange("BEPLVL?"), reply);
    EXPECT_EQ(elapsedMs() - start, 0) << "no answer of the last connection awaited";
    EXPECT_EQ(handedOn(), std::vector<Handed>{}) << "no frame of the last connection";
}

// Bytes outside every frame and answer, sent by the engine while no
// command waits and no answer is owed: without decode headers each block
// is handed on once, whole, whatever its shape; with them only a block
// that carries the message markers is, and the others are dropped.
TEST_F(StreamLink, BlocksOutsideFramesAreDataByTheDecodeHeaderSetting) {
    open();
    const std::string shapes[] = {"APP,4711",
                                  "BOOT,42",
                                  "...",
                                  "LOT" + kAck + ";7",
                                  "AB" + kAck + ".",
                                  std::string(1, '\0'),
                                  "\xFF",
                                  "BEPLVL2" + kAck + ".",
                                  "0123456789\r\n"};
    for (const std::string& block : shapes) {
        SCOPED_TRACE(block);
        driver->SetDecodeHeaders(0);
        engine.sendRaw(block);
        EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_OTHER, block}}));
        driver->SetDecodeHeaders(1);
        engine.sendRaw(block);
        EXPECT_EQ(handedOn(), std::vector<Handed>{});
    }
    const std::string marked = message("AB") + "MSGGET" + kAck;
    engine.sendRaw(marked);
    EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_OTHER, marked}}));

    driver->SetDecodeHeaders(0);
    // A block that comes in parts within the pause that ends it is one; a
    // pause of 100 ms makes two; a frame after a block ends it.
    engine.sendRaw("RAW");
    engine.sendRaw("SCAN", 20ms);
    engine.sendRaw("NEXT", 120ms);
    engine.sendRaw(frame("F"), 130ms);
    clock.advance(20ms);
    EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_OTHER, "RAWSCAN"}}));
    clock.advance(100ms);
    EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_OTHER, "NEXT"},
                                               {DATA_TYPE_MESSAGE, "MSGGET" + message("F")}}));
    // A block queued before a command is not its answer, nor dropped with
    // what the command flushes: it is handed on after it.
    engine.sendRaw("BEFORE");
    EXPECT_EQ(driver->readQueueFill(), 6u);
    EXPECT_EQ(exchange("BEPLVL?"), "BEPLVL2" + kAck + ".");
    EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_OTHER, "BEFORE"}}));
    // While an answer is owed, what comes is its rest; once it is no longer
    // awaited, a block is the engine's own.
    engine.setAnswerRule([](std::string_view, const std::string&) { return Answer{"BEPLVL2"}; });
    EXPECT_EQ(exchange("BEPLVL?"), "BEPLVL2");
    engine.setAnswerRule(nullptr);
    engine.sendRaw(kAck + ".");
    EXPECT_EQ(handedOn(), std::vector<Handed>{}) << "the end of the answer owed";
    EXPECT_EQ(driver->AnswerOwed(), 0);
    engine.sendRaw("AFTER");
    EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_OTHER, "AFTER"}}));
}

// A message frame cut short is never handed on, and what follows the cut
// is read as what it is: a reply after it answers its command.
TEST_F(StreamLink, AFrameCutShortIsNeverHandedOn) {
    open();
    driver->SetSendWakeupChar(0);
    const std::string cut = frame("SCAN");  // 25 bytes
    const std::string reply = "BEPLVL2" + kAck + ".";
    const struct {
        const char* name;
        Answer stream;
    } rows[] = {
        {"its first 16 bytes, the reply, its rest",
         {cut.substr(0, 16) + reply, {}, std::string::npos, {}, {{cut.substr(16), 100ms}}}},
        {"its last 5 bytes lost, then the reply", {cut.substr(0, 20) + reply}},
        {"its header, then the reply", {cut.substr(0, 7) + reply}},
        {"its first 20 bytes, then the reply 2 s later",
         {cut.substr(0, 20), {}, std::string::npos, {}, {{reply, 2000ms}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exchangeAnswered("BEPLVL?", row.stream), reply);
        clock.advance(3s);
        EXPECT_EQ(handedOn(), std::vector<Handed>{});
    }
    // Its start, then after a pause bytes that do not continue it: the cut
    // is at the pause, and they are what they are.
    driver->SetDecodeHeaders(0);
    engine.sendRaw(cut.substr(0, 2));
    EXPECT_EQ(handedOn(), std::vector<Handed>{});
    engine.sendRaw("RAW0002");
    EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_OTHER, "RAW0002"}}));
    // Bytes that came before a command, behind a frame still coming then,
    // are not its answer, whenever the cut is found.
    engine.sendRaw(cut.substr(0, 17));
    EXPECT_EQ(handedOn(), std::vector<Handed>{});
    engine.sendRaw("RA");
    EXPECT_EQ(driver->readQueueFill(), 19u);
    clock.advance(1ms);
    EXPECT_EQ(exchange("BEPLVL?"), reply);
    EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_OTHER, "RA"}}));
    // A frame's start just before a command, and an answer after it that
    // begins with digits: the cut is where the command was written.
    engine.sendRaw(cut.substr(0, 14));
    EXPECT_EQ(driver->readQueueFill(), 14u);
    clock.advance(1ms);
    const std::string digits = "232BAD9" + kAck + ".";
    EXPECT_EQ(exchangeAnswered("232BAD?", {digits}), digits);
    EXPECT_EQ(handedOn(), std::vector<Handed>{});
    driver->SetDecodeHeaders(1);
    // Cut while no command waits: dropped once its rest did not come within
    // the reply's wait; the frame after it is handed on whole.
    engine.sendRaw(cut.substr(0, 22));
    engine.sendRaw(frame("WHOLE"), 2600ms);
    EXPECT_EQ(handedOn(), std::vector<Handed>{});
    clock.advance(2600ms);
    EXPECT_EQ(handedOn(), (std::vector<Handed>{{DATA_TYPE_MESSAGE, "MSGGET" + message("WHOLE")}}));
}

}  // namespace

// Engine commands, status bytes, replies and unsolicited packets, against
// the engine simulator on virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "platform/event.h"

using namespace rellith;
using namespace rellith_test;
using namespace std::chrono_literals;
using Mode = sim::EngineDevice::Mode;

namespace {

// kSyn opens each framed command and packet, and kGs separates a decode message's header from its
// data.
const std::string kSyn = "\x16", kGs = "\x1D";
// The acknowledge and refusal status bytes that follow an answer.
const char kAck = 0x06, kNak = 0x15;

// ------------------------------------------------------------ command bytes

TEST_F(EngineLink, CommandsPutTheirExactBytesOnTheWire) {
    // Framed writes wrap the body as kSyn, "M", CR, the body and ".". For example, "imgfmt?" goes
    // out as 11 bytes. A set wake-up flag sends one NUL byte first, and raw data goes out as
    // given.
    open();
    struct Row {
        const char* name;
        std::string data;
        int raw;
        int wake;
        std::string wire;
    };
    const std::vector<Row> rows = {
        {"framed", "imgfmt?", 0, 0, kSyn + "M\rimgfmt?."},
        {"framed after the wake byte", "imgfmt?", 0, 1,
         std::string(1, '\0') + kSyn + "M\rimgfmt?."},
        {"empty body", "", 0, 0, kSyn + "M\r."},
        {"raw", kSyn + "T\r.", 1, 0, kSyn + "T\r."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The wake-up setting is set again on every row, so rows do not depend on each other's
        // order.
        driver->SetSendWakeupChar(row.wake);
        mark();
        // The third argument stays 0 in every row; only the raw flag changes.
        EXPECT_EQ(driver->WriteBulkData(row.data.data(), static_cast<uint32_t>(row.data.size()), 0,
                                        row.raw),
                  1);
        EXPECT_EQ(wire(), row.wire);
    }
}

// The write buffer holds 8192 bytes. Framing adds 4, so the largest framed body is 8188, while a
// raw command may fill all 8192.
TEST_F(EngineLink, CommandsThatDoNotFitTheWriteBufferAreRefused) {
    open();
    driver->SetSendWakeupChar(0);
    struct Row {
        uint32_t length;
        int raw;
        int result;
    };
    // One byte longer than the largest row, so every row reads within the string.
    const std::string data(8193, 'A');
    for (const Row& row : {Row{8188, 0, 1}, Row{8189, 0, 0}, Row{8192, 1, 1}, Row{8193, 1, 0}}) {
        SCOPED_TRACE(row.length);
        mark();
        EXPECT_EQ(driver->WriteBulkData(data.data(), row.length, 0, row.raw), row.result);
        if (row.result) {
            // The wake-up byte is off, so a framed write is exactly its length plus the 4 framing
            // bytes.
            EXPECT_EQ(wire().size(), row.raw ? row.length : row.length + 4);
        } else {
            // A refused command fails with kErrorWriteFailed before any byte leaves.
            EXPECT_EQ(driver->GetLastError(), kErrorWriteFailed);
            EXPECT_EQ(wire(), "") << "nothing sent";
        }
    }
}

// ------------------------------------------------------------ status bytes

TEST_F(EngineLink, StatusBytesDecideTheResultOfAWrite) {
    // Each row sets how the simulator answers. The answer's status bytes then decide the result
    // and the last error, and in every row the whole answer is taken from the read queue.
    open();
    struct Row {
        const char* name;
        Mode mode;
        std::string body;
        int result;
        uint32_t error;
        uint32_t leftInQueue;
    };
    // In the three-entry command, one refused entry fails the whole write even though the others
    // are acknowledged. An unknown tag fails as ENQ.
    const std::vector<Row> rows = {
        {"ACK and its '.' are taken", Mode::Normal, "IMGFMT?", 1, kErrorNone, 0},
        {"NAK", Mode::Nak, "IMGFMT?", 0, kErrorEngineNak, 0},
        {"ENQ", Mode::Enq, "IMGFMT?", 0, kErrorEngineEnq, 0},
        {"a later ACK does not undo a NAK", Mode::Normal, "IMGFMT?;BEPLVL9;TRGMOD?", 0,
         kErrorEngineNak, 0},
        {"an unknown tag", Mode::Normal, "XXXXXX1", 0, kErrorEngineEnq, 0},
        {"no status byte: no acknowledgement, the answer consumed", Mode::Garbage, "IMGFMT?", 0,
         kErrorWriteFailed, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The mode is set per row, so the mode of one row does not carry into the next.
        engine.setMode(row.mode);
        EXPECT_EQ(driver->WriteBulkData(row.body.data(), static_cast<uint32_t>(row.body.size())),
                  row.result);
        EXPECT_EQ(driver->GetLastError(), row.error);
        EXPECT_EQ(driver->readQueueFill(), row.leftInQueue);
        // Clears the read queue, so that a row's leftovers cannot answer the next row's command.
        driver->FlushReadBuffer();
    }
}

TEST_F(EngineLink, ASilentEngineCostsTheStatusWaitAndTheQuietWait) {
    open();
    engine.setMode(Mode::Silent);
    // On virtual time the driver's waits add up exactly, so the elapsed time can be compared with
    // ==.
    const int64_t start = elapsedMs();
    EXPECT_EQ(driver->WriteBulkData("IMGFMT?", 7), 0);
    EXPECT_EQ(driver->GetLastError(), kErrorWriteFailed);
    // 3000 ms for a status byte, then one I/O time-out (500 ms) of quiet.
    EXPECT_EQ(elapsedMs() - start, 3500 + 1) << "and the wake-up's 1 ms";
}

TEST_F(EngineLink, ALateReplyIsDrainedAndDoesNotAnswerTheNextCommand) {
    open();
    // The reply comes 3200 ms after the command, after the 3000 ms wait for a status byte but
    // within the following 500 ms quiet wait that drains it.
    engine.setReplyDelay(3200ms);
    EXPECT_EQ(driver->WriteBulkData("IMGFMT?", 7), 0);
    EXPECT_EQ(driver->GetLastError(), kErrorWriteFailed);
    engine.setReplyDelay(0ms);
    // The drained late answer is gone, so this command gets its own answer.
    EXPECT_EQ(exchange("BEPLVL?"), "BEPLVL2" + std::string(1, kAck) + ".");
}

// The driver normally drains a silent engine's input until 500 ms of quiet. Here 400 blocks of 64
// bytes come every 50 ms, from 3100 ms to 23050 ms, so quiet never comes and the draining ends
// after 5000 ms.
TEST_F(EngineLink, DrainingAnEngineThatNeverStopsTalkingIsBounded) {
    open();
    engine.setMode(Mode::Silent);
    for (int i = 0; i < 400; ++i)
        engine.sendRaw(std::string(64, 'x'), std::chrono::milliseconds(3100 + 50 * i));
    const int64_t start = elapsedMs();
    EXPECT_EQ(driver->WriteBulkData("IMGFMT?", 7), 0);
    // The bounds are 3001 ms for the wake-up and status wait, 5000 ms of draining, and at most one
    // more I/O time-out.
    EXPECT_LE(elapsedMs() - start, 3001 + 5000 + 500) << "5 s of draining at most";
    EXPECT_GE(elapsedMs() - start, 3001 + 5000);
}

// GetReaderAck decides on the first queued byte alone and takes only that byte, and only when it
// is a status byte.
TEST_F(EngineLink, GetReaderAckLooksAtTheFirstByteOnly) {
    open();
    struct Row {
        std::string queued;
        int result;
        uint32_t error;
        uint32_t left;
    };
    // An "x" first gives 0 with no error and leaves both bytes. An ACK first gives 1 and leaves
    // the "x". A NAK first gives 0 with kErrorEngineNak and leaves the "x".
    const std::vector<Row> rows = {
        {"x" + std::string(1, kAck), 0, kErrorNone, 2},
        {std::string(1, kAck) + "x", 1, kErrorNone, 1},
        {std::string(1, kNak) + "x", 0, kErrorEngineNak, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.queued);
        engine.sendRaw(row.queued);
        EXPECT_EQ(driver->GetReaderAck(), row.result);
        EXPECT_EQ(driver->GetLastError(), row.error);
        EXPECT_EQ(driver->readQueueFill(), row.left);
        driver->FlushReadBuffer();
    }
    const int64_t start = elapsedMs();
    // With nothing queued it waits the full 3000 ms and returns 0.
    EXPECT_EQ(driver->GetReaderAck(), 0);
    EXPECT_EQ(elapsedMs() - start, 3000) << "nothing queued: waits 3000 ms";
}

// ------------------------------------------------------------ replies

TEST_F(EngineLink, CommandsWithReplies) {
    // Each row gives the reply exchange() returns and the time spent. "error" is what exchange()
    // returns when no reply was read.
    open();
    const std::string ack(1, kAck);
    struct Row {
        const char* name;
        std::function<void()> setUp;
        std::string command;
        int raw;
        std::string reply;
        uint32_t error;
        int64_t elapsedMs;
    };
    // The time is 1 ms for the wake-up, plus 150 ms for a silent probe or 2500 ms for a silent
    // menu command. With 40 ms between bytes, the 9-byte answer adds 8 gaps, 320 ms. A 3000 ms gap
    // is longer than the 2500 ms wait, so only "B" arrives.
    const std::vector<Row> rows = {
        // An answer ends at its own end (a menu answer's last status byte
        // and ".", the probe's fourth byte), not after a pause.
        {"menu command", [] {}, "BEPLVL?", 0, "BEPLVL2" + ack + ".", kErrorNone, 1},
        {"two entries", [] {}, "BEPLVL?;IMGFMT3", 0, "BEPLVL2" + ack + ";IMGFMT3" + ack + ".",
         kErrorNone, 1},
        {"probe", [] {}, kSyn + "C\r", 1, bytes({0x06, 0x15, 0xCE, 0x01}), kErrorNone, 1},
        {"silent engine, probe", [&] { engine.setMode(Mode::Silent); }, kSyn + "C\r", 1, "error",
         kErrorCommandNoReply, 1 + 150},
        {"silent engine, menu command", [&] { engine.setMode(Mode::Silent); }, "BEPLVL?", 0,
         "error", kErrorCommandNoReply, 1 + 2500},
        {"slow engine, 40 ms between bytes", [&] { engine.setByteGap(40ms); }, "BEPLVL?", 0,
         "BEPLVL2" + ack + ".", kErrorNone, 1 + 8 * 40},
        {"slow engine, 2 s between bytes: each pause within the reply's wait",
         [&] { engine.setByteGap(2000ms); }, "BEPLVL?", 0, "BEPLVL2" + ack + ".", kErrorNone,
         1 + 8 * 2000},
        {"an answer that stops before its end: the reply's wait after its last byte",
         [&] { engine.setByteGap(3000ms); }, "BEPLVL?", 0, "B", kErrorNone, 1 + 2500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Resets the simulator before each row's own setup, so every row starts from a normal
        // engine with no gap between bytes.
        engine.setMode(Mode::Normal);
        engine.setByteGap(0ms);
        row.setUp();
        const int64_t start = elapsedMs();
        EXPECT_EQ(exchange(row.command, row.raw), row.reply);
        EXPECT_EQ(driver->GetLastError(), row.error);
        // Timed before the 30 s advance below, so that the wait for a slow reply's end is not
        // counted.
        EXPECT_EQ(elapsedMs() - start, row.elapsedMs);
        // Let a slow reply finish, so that it does not reach the next row.
        clock.advance(30s);
        // Leaves the queue and the port empty for the next row.
        settleAndFlush();
    }
}

// For each size, the same size is used for a probe, for a menu query and for a plain read of 12
// queued bytes.
TEST_F(EngineLink, RepliesAndReadsFillUpToTheirSizeAndAddTheNul) {
    open();
    const std::string ack(1, kAck);
    const std::string probe = bytes({0x06, 0x15, 0xCE, 0x01});
    // "BEPLVL2" ACK "." is 9 bytes; a reply cut after its ACK loses the ACK
    // (StripReadBuffer): an exchange reads its answer whole and drops what
    // does not fit. The plain read takes what fits and leaves the rest.
    struct Row {
        uint32_t size;
        std::string probe;
        std::string query;
        std::string read;
    };
    // At size 8, the 9-byte answer "BEPLVL2" ACK "." would keep "BEPLVL2" and its ACK, but the cut
    // ACK is stripped, leaving "BEPLVL2". Only at 9 does the answer come whole.
    const std::vector<Row> rows = {
        {1, probe.substr(0, 1), "B", "A"},
        {4, probe, "BEPL", "ABCD"},
        {8, probe, "BEPLVL2", "ABCDEFGH"},
        {9, probe, "BEPLVL2" + ack + ".", "ABCDEFGHI"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        // A probe answer is 4 bytes, so from size 4 on it comes whole.
        EXPECT_EQ(exchange(kSyn + "C\r", 1, row.size), row.probe);
        settleAndFlush();
        EXPECT_EQ(exchange("BEPLVL?", 0, row.size), row.query);
        settleAndFlush();

        // Twelve queued bytes with no command, for the plain read to take.
        engine.sendRaw("ABCDEFGHIJKL");
        driver->readQueueFill();
        // Two bytes beyond the size, filled with 0xEE. One holds the NUL when the read fills the
        // whole size, and the other must stay untouched.
        std::vector<unsigned char> buffer(row.size + 2, 0xEE);
        uint32_t length = 0;
        EXPECT_EQ(driver->ReadBulkData(buffer.data(), row.size, &length), 1);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), row.read);
        EXPECT_EQ(buffer[length], 0) << "the NUL after the bytes";
        EXPECT_EQ(buffer[row.size + 1], 0xEE) << "nothing past the buffer";
        // The read takes at most size bytes and leaves the rest queued. For example, size 4 leaves
        // 8.
        EXPECT_EQ(driver->readQueueFill(), 12 - row.size) << "the rest stays for the next read";
        settleAndFlush();
    }
    // A size of 0 leaves no room even for the NUL, so no reply is read and the error is
    // kErrorCommandNoReply.
    EXPECT_EQ(exchange("BEPLVL?", 0, 0), "error") << "no room at all";
    EXPECT_EQ(driver->GetLastError(), kErrorCommandNoReply);
}

TEST_F(EngineLink, InputQueuedBeforeACommandIsNotItsReply) {
    open();
    engine.sendRaw("stale");
    // Five queued bytes from before the command are not given as its answer.
    EXPECT_EQ(driver->readQueueFill(), 5u);
    EXPECT_EQ(exchange("IMGFMT?"), "IMGFMT6\x06.");
}

TEST_F(EngineLink, TimedCommandsMeasureTheWrite) {
    open();
    exchange("_mIMGSNP");
    // Only commands starting with "_m" are timed. The measured 1 ms is the wake-up sleep.
    EXPECT_EQ(driver->GetCommandTime(), 1u) << "from before the wake-up's 1 ms sleep";
    exchange("IMGFMT?");
    EXPECT_EQ(driver->GetCommandTime(), 0u) << "only \"_m\" commands are timed";
}

TEST_F(EngineLink, ReadBulkDataTakesWhatIsQueued) {
    open();
    engine.sendRaw("ABCD");
    unsigned char buffer[16];
    uint32_t length = 0;
    // A read returns what is already queued, up to the size asked for, and does not wait for more.
    EXPECT_EQ(driver->ReadBulkData(buffer, 10, &length), 1);
    EXPECT_EQ(length, 4u) << "asked for 10, 4 were queued";
    EXPECT_EQ(driver->readQueueFill(), 0u);

    const int64_t start = elapsedMs();
    length = 99;
    // An empty queue costs one I/O time-out and returns 0 with kErrorReadNothing.
    EXPECT_EQ(driver->ReadBulkData(buffer, 10, &length), 0);
    EXPECT_EQ(driver->GetLastError(), kErrorReadNothing);
    // A failed read leaves *length as the caller set it.
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(elapsedMs() - start, 500) << "one I/O time-out";
}

// ------------------------------------------------------ unsolicited packets

struct Pending {
    // The result, data type and bytes of one DataPending call.
    int result = 0;
    DataType_t type = DATA_TYPE_OTHER;
    std::string data;
};

// The buffer has one more byte than the size given to DataPending. That byte is set to 0xEE and
// must stay so.
Pending takePending(CComImager& driver, uint32_t size = 4096) {
    std::vector<unsigned char> buffer(size + 1, 0xEE);
    Pending p;
    uint32_t length = 0;
    p.result = driver.DataPending(buffer.data(), size, &length, &p.type);
    // DataPending may write up to size bytes, its NUL included, and no further.
    EXPECT_EQ(buffer[size], 0xEE) << "nothing past the buffer";
    p.data.assign(buffer.begin(), buffer.begin() + length);
    return p;
}

// A decode message as the engine frames it: the data's length in four
// digits, its three header bytes, GS, the data.
std::string message(const std::string& data) {
    char length[8];
    std::snprintf(length, sizeof length, "%04u", static_cast<unsigned>(data.size()));
    // The four digits count the data only, without the header bytes or GS.
    return length + std::string("Cj0") + kGs + data;
}

// Each row sends one block and expects what one DataPending call, or a second one after a pause,
// hands on, plus how many bytes stay queued.
TEST_F(EngineLink, UnsolicitedPacketsOfEachType) {
    open();
    const std::string image(1000, '\x7F');
    struct Row {
        const char* name;
        bool headers;  // the engine sends decode headers
        std::string sent;
        int result;
        DataType_t type;
        std::string data;
        uint32_t leftInQueue;
    };
    // The image row returns its two form bytes, its count of 1000 as four little-endian bytes and
    // two NUL bytes. Its 1000 image bytes stay queued for the plain read. A plain block sent with
    // decode headers on is dropped even after the pause.
    const std::vector<Row> rows = {
        {"message", true, sim::EngineDevice::packet("MSGGET", message("0123456789")), 1,
         DATA_TYPE_MESSAGE, "MSGGET" + message("0123456789"), 0},
        {"trigger event", true, sim::EngineDevice::packet("TRGEVT", "001"), 1, DATA_TYPE_TRIGGER,
         "TRGEVT001", 0},
        {"image: form and the length still to come", true,
         sim::EngineDevice::packet("IMGSHP", "01" + image), 1, DATA_TYPE_IMAGE,
         "01" + bytes({0xE8, 0x03, 0, 0}) + std::string(2, '\0'), 1000},
        {"other data, without decode headers", false, "hello", 1, DATA_TYPE_OTHER, "hello", 0},
        {"other data of seven bytes and more, without decode headers", false, "0123456789AB", 1,
         DATA_TYPE_OTHER, "0123456789AB", 0},
        {"other data with the message markers, with decode headers", true,
         message("AB") + "MSGGET\x06", 1, DATA_TYPE_OTHER, message("AB") + "MSGGET\x06", 0},
        {"other data, with decode headers: dropped", true, "hello", 0, DATA_TYPE_OTHER, "", 0},
        {"unknown type word: its header dropped, what follows read as it is", false,
         sim::EngineDevice::packet("XXXXXX", "body"), 1, DATA_TYPE_OTHER, "XXXXXXbody", 0},
        {"length shorter than the type word: dropped", true,
         sim::EngineDevice::packet("MSGGET", "abc").replace(2, 1, 1, '\x03'), 0, DATA_TYPE_OTHER,
         "", 0},
        {"image length shorter than its form: dropped", true,
         sim::EngineDevice::packet("IMGSHP", "0").replace(2, 1, 1, '\x07'), 0, DATA_TYPE_OTHER, "",
         0},
        {"a header cut short: queued while its rest may come", true, kSyn + "\xFE\x05", 0,
         DATA_TYPE_OTHER, "", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Decode headers are set per row, since they decide how a block without a packet header is
        // treated.
        driver->SetDecodeHeaders(row.headers);
        engine.sendRaw(row.sent);
        Pending p = takePending(*driver);
        // Only a first call that returns nothing gets the pause and a second call. Packets come
        // whole on the first call.
        if (p.result == 0) {
            // A block of other data ends at a pause.
            clock.advance(60ms);
            p = takePending(*driver);
        }
        EXPECT_EQ(p.result, row.result);
        EXPECT_EQ(p.type, row.type);
        EXPECT_EQ(p.data, row.data);
        // After a cut header, its three bytes stay queued, waiting for the rest.
        EXPECT_EQ(driver->readQueueFill(), row.leftInQueue);
        driver->FlushReadBuffer();
        // What was handed on is not handed on again.
        EXPECT_EQ(takePending(*driver).result, 0) << "nothing more";
    }
    // The rest never came: once the reply's wait has passed, it is dropped.
    clock.advance(2600ms);
    // 2600 ms is longer than the 2500 ms reply wait, so the cut header queued by the last row has
    // been dropped.
    EXPECT_EQ(takePending(*driver).result, 0);
    EXPECT_EQ(driver->readQueueFill(), 0u);
}

// With decode headers on, the trigger's decode result arrives as one MSGGET message. Without them,
// it arrives as other data, but only after a pause shows that it has ended.
TEST_F(EngineLink, TheTriggerBringsTheDecodeResultAsOneMessage) {
    open();
    // The engine setting and the driver's decode-header setting are changed together.
    engine.setValue("DECHDR", "1");
    engine.setDecodeData("ABC-123");
    engine.setDecodeHeader('C', 'j', '0');
    const std::string trigger = kSyn + "T\r.";
    // A raw 4-byte trigger command; the message arrives without a further command.
    ASSERT_EQ(driver->WriteBulkData(trigger.data(), 4, 0, 1), 1);
    const Pending p = takePending(*driver);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.type, DATA_TYPE_MESSAGE);
    // The type word, the data's length in four digits, the AIM identifier,
    // the code identifier and the modifier, GS, then the data: the body
    // comes as the engine sent it.
    EXPECT_EQ(p.data, "MSGGET0007Cj0" + kGs + "ABC-123");
    // Exactly one message per trigger.
    EXPECT_EQ(takePending(*driver).result, 0) << "nothing more";

    const std::string off = kSyn + "U\r.";
    ASSERT_EQ(driver->WriteBulkData(off.data(), 4, 0, 1), 1);
    EXPECT_EQ(takePending(*driver).result, 0) << "releasing the trigger sends nothing";

    // An engine without decode headers sends the data alone: other data,
    // once it has all come.
    engine.setValue("DECHDR", "0");
    driver->SetDecodeHeaders(0);
    ASSERT_EQ(driver->WriteBulkData(trigger.data(), 4, 0, 1), 1);
    // Raw data with no header is not complete until a pause, so the first call returns 0.
    EXPECT_EQ(takePending(*driver).result, 0) << "more of it may come";
    // A 50 ms pause marks the end of the block.
    clock.advance(50ms);
    const Pending raw = takePending(*driver);
    EXPECT_EQ(raw.type, DATA_TYPE_OTHER);
    EXPECT_EQ(raw.data, "ABC-123");
}

// DataPending cuts a packet to fit the buffer, leaving room for its NUL, and still reports
// success.
TEST_F(EngineLink, APacketLongerThanTheBufferIsCut) {
    open();
    engine.sendPacket("MSGGET", message("0123456789"));
    // A buffer of 10 holds "MSGGET001", 9 bytes, and the NUL.
    const Pending p = takePending(*driver, 10);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.data, "MSGGET001") << "size - 1 bytes and the NUL";
}

// While another thread's command holds the port, DataPending touches nothing and a second command
// gives up on the port mutex. Once the first command ends, both frames are handed on in the order
// they arrived.
TEST_F(EngineLink, PendingDataGivesWayToACommandInProgress) {
    open();
    std::promise<void> writing;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> first{true};
    // Only the first write blocks, until the test releases it. Later writes go straight through.
    lines->onWrite = [&] {
        if (first.exchange(false)) {
            writing.set_value();
            released.wait();
        }
    };
    // The trigger command, without a status wait; the engine answers it
    // with the decode result.
    engine.setValue("DECHDR", "1");
    engine.setDecodeData("12345");
    const std::string on = kSyn + "T\r.";
    // The trigger command runs on its own thread and is held inside its first write.
    std::thread command([&] { EXPECT_EQ(driver->WriteBulkData(on.data(), 4, 0, 1), 1); });
    // Continues only once the command thread holds the port.
    writing.get_future().wait();

    engine.sendPacket("MSGGET", message("queued meanwhile"));
    // The 37 queued bytes are the whole packet; none of it has been taken.
    EXPECT_EQ(driver->readQueueFill(), 37u);
    EXPECT_EQ(takePending(*driver).result, 0) << "a command holds the port";
    EXPECT_EQ(driver->readQueueFill(), 37u) << "the queue untouched";
    const int64_t start = elapsedMs();
    // Waits one I/O time-out, 500 ms, for the mutex the trigger command holds.
    EXPECT_EQ(driver->WriteBulkData("BEPLVL?", 7), 0) << "the port mutex is taken";
    EXPECT_EQ(driver->GetLastError(), kErrorWriteMutexTimeout);
    EXPECT_EQ(elapsedMs() - start, 500);

    // Lets the trigger command finish. Its decode result is queued after the earlier packet.
    release.set_value();
    command.join();
    lines->onWrite = nullptr;  // it refers to this test's locals
    // The packet queued during the command comes first, then the trigger's result, whose "0005"
    // counts "12345".
    EXPECT_EQ(takePending(*driver).data, "MSGGET" + message("queued meanwhile"));
    EXPECT_EQ(takePending(*driver).data, "MSGGET0005Cj0" + kGs + "12345");
}

// ------------------------------------------------- answers and decode frames

// The engine sends its decode frames whenever it has them: before the
// answer to a command, inside the wait for it, between its parts, after it.
// Each reader of answers takes the answer whole and only the answer; each
// frame goes aside and DataPending hands it on once, in the order sent.
TEST_F(EngineLink, DecodeFramesAroundAnAnswerGoAsideWhole) {
    // For every row, the answer returned is exactly the answer, and each frame around it is handed
    // on once by DataPending.
    open();
    // A frame always has four bytes of data, matching its "0004".
    auto frame = [](const std::string& data) {
        return sim::EngineDevice::packet("MSGGET", "0004Cj0" + kGs + data);
    };
    // The 9-byte answer every row must get back from exchange().
    const std::string answer = "BEPLVL2" + std::string(1, kAck) + ".";
    using Answer = sim::EngineDevice::Answer;
    // In rows with pauses, the first string is sent at once and the later parts follow after their
    // given delays.
    const struct {
        const char* name;
        Answer stream;
        std::vector<std::string> frames;
    } rows[] = {
        {"before", {frame("AAAA") + answer}, {"AAAA"}},
        {"after, in the same read", {answer + frame("BBBB")}, {"BBBB"}},
        {"inside, each part 300 ms apart",
         {"BEP" + frame("CCCC"), {}, std::string::npos, {}, {{"LVL2", 300ms}, {"\x06.", 300ms}}},
         {"CCCC"}},
        {"a frame split 1 s, then the answer",
         {frame("DDDD").substr(0, 9),
          {},
          std::string::npos,
          {},
          {{frame("DDDD").substr(9) + answer, 1000ms}}},
         {"DDDD"}},
        {"the answer twice, a frame between", {answer + frame("EEEE") + answer}, {"EEEE"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rule returns the row's stream for any command. It captures the row by reference, so
        // it is cleared before the loop moves on.
        engine.setAnswerRule([&](std::string_view, const std::string&) { return row.stream; });
        EXPECT_EQ(exchange("BEPLVL?"), answer);
        engine.setAnswerRule(nullptr);
        // Five seconds let every delayed part arrive before the queue is inspected.
        clock.advance(5s);
        driver->FlushInputBuffer();  // the copy of an answer is dropped, a frame kept
        for (const std::string& data : row.frames) {
            const Pending p = takePending(*driver);
            EXPECT_EQ(p.type, DATA_TYPE_MESSAGE);
            EXPECT_EQ(p.data, "MSGGET0004Cj0" + kGs + data);
        }
        EXPECT_EQ(takePending(*driver).result, 0) << "nothing more";
    }
}

// The stream's rules: the kind of a command's answer, where an answer ends,
// and where a message frame is whole, still coming or cut short.
TEST(EngineStream, WhereAnAnswerEndsAndWhereAFrameIsWhole) {
    using rellith::AnswerEnd;
    using rellith::AnswerKind;
    // The kind of answer expected from each command. Commands the driver frames are menu commands,
    // and raw commands are recognised by the letter after kSyn.
    const struct {
        std::string command;
        bool framedByDriver;
        AnswerKind kind;
    } kinds[] = {
        {"BEPLVL?", true, AnswerKind::Menu},
        {kSyn + "M\rBEPLVL?!", false, AnswerKind::Menu},
        {kSyn + "Y\rP_NAME?.", false, AnswerKind::Menu},  // the identification query
        {kSyn + "C\r", false, AnswerKind::Probe},
        {kSyn + "N,DEVICETYPE\r", false, AnswerKind::Special},
        {kSyn + "T\r.", false, AnswerKind::Other},
        {"\x1B\x1B\x1B", false, AnswerKind::Other},
    };
    // A mismatch prints the command.
    for (const auto& k : kinds)
        EXPECT_EQ(rellith::answerKindOf(k.command, k.framedByDriver), k.kind) << k.command;
    // A menu answer ends at a status byte followed by '.'. A status byte followed by ';' means
    // more entries follow. A '.' without a status byte before it ends the answer only after quiet.
    // A probe ends at its fourth byte. A special answer ends at CR or at a lone status byte. Any
    // other answer ends only after quiet.
    const struct {
        AnswerKind kind;
        std::string answer;
        AnswerEnd end;
    } ends[] = {
        {AnswerKind::Menu, "BEPLVL2\x06.", AnswerEnd::Ended},
        {AnswerKind::Menu, "BEPLVL2\x06;", AnswerEnd::Open},  // more entries to come
        {AnswerKind::Menu, "REVFWR1.64", AnswerEnd::Open},
        {AnswerKind::Menu, "REVFWR1.", AnswerEnd::EndedIfQuiet},  // no status byte at all
        {AnswerKind::Menu, "BEPBEP1\x06;REVFWR1.", AnswerEnd::Open},
        {AnswerKind::Menu, "\x15.", AnswerEnd::Ended},
        {AnswerKind::Probe, "\x06\x15\xCE", AnswerEnd::Open},
        {AnswerKind::Probe, "\x06\x15\xCE\x01", AnswerEnd::Ended},
        {AnswerKind::Special, "APP,7", AnswerEnd::Open},
        {AnswerKind::Special, "APP,7\r", AnswerEnd::Ended},
        {AnswerKind::Special, "\x06", AnswerEnd::Ended},
        {AnswerKind::Other, "anything", AnswerEnd::EndedIfQuiet},
    };
    for (const auto& e : ends)
        EXPECT_EQ(rellith::answerEnd(e.kind, e.answer), e.end) << e.answer;
    // What follows an answer's end is not part of it.
    EXPECT_EQ(rellith::answerPart(AnswerKind::Menu, "BEPLVL2", "\x06.BEPLVL2\x06."), 2u);
    // The answer already ends with its ACK, so only the '.' belongs to it.
    EXPECT_EQ(rellith::answerPart(AnswerKind::Menu, "BEPLVL2\x06", ".rest"), 1u);
    // A probe has two bytes so far, so only the next two belong to it.
    EXPECT_EQ(rellith::answerPart(AnswerKind::Probe, "\x06\x15", "\xCE\x01\x06"), 2u);

    // A message frame at the front: whole where its parts agree, still
    // coming, or cut short where the bytes after its start do not continue
    // it (what follows the cut begins at `length`).
    using State = rellith::MessageFrameAt;
    // The whole packet of message("SCAN") is 25 bytes.
    const std::string scan = sim::EngineDevice::packet("MSGGET", message("SCAN"));  // 25 bytes
    const std::string reply = "BEPLVL2\x06.";
    // Overwrites byte 2 of the frame with the given value, leaving the rest as it was.
    auto lengthSays = [](std::string frame, unsigned length) {
        frame[2] = static_cast<char>(length);
        return frame;
    };
    // The length is the whole frame for Whole and Partial. For Cut, it is where what follows the
    // cut begins.
    const struct {
        const char* name;
        std::string front;
        State::State state;
        uint32_t length;
    } frames[] = {
        {"whole", scan, State::Whole, 25},
        {"whole, a reply after it", scan + reply, State::Whole, 25},
        {"its first 20 bytes", scan.substr(0, 20), State::Partial, 25},
        {"a SYN alone", kSyn, State::Partial, 0},
        {"a SYN that no 0xFE follows", kSyn + "M\r", State::None, 0},
        {"an image's header", sim::EngineDevice::packet("IMGSHP", "2P"), State::None, 0},
        {"without GS", sim::EngineDevice::packet("MSGGET", "0004Cj0SCAN"), State::Whole, 24},
        {"a no-read", sim::EngineDevice::packet("MSGGET", "0004NR\r\n"), State::Whole, 21},
        {"a trigger event", sim::EngineDevice::packet("TRGEVT", "001"), State::Whole, 16},
        {"its first 16 bytes, then a reply", scan.substr(0, 16) + reply, State::Cut, 16},
        {"its last 5 bytes lost, then a reply", scan.substr(0, 20) + reply, State::Cut, 20},
        {"length digits that are not the message's", lengthSays(scan, 6 + 13), State::Cut, 13},
        {"no CR after the length", scan.substr(0, 6) + reply, State::Cut, 6},
        {"its type word cut, then a reply", scan.substr(0, 10) + reply, State::Cut, 10},
        {"an unknown type word", sim::EngineDevice::packet("XXXXXX", "body"), State::Cut, 7},
        {"shorter than its type word", lengthSays(scan, 3), State::Cut, 13},
        {"no-read digits with another body", sim::EngineDevice::packet("MSGGET", "0004NR\r\x06"),
         State::Cut, 20},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        // messageFrameAt sees at most kFrameLook bytes of the front, but it is told how many bytes
        // are queued.
        const State at =
            rellith::messageFrameAt(std::string_view(f.front).substr(0, rellith::kFrameLook),
                                    static_cast<uint32_t>(f.front.size()));
        EXPECT_EQ(at.state, f.state);
        EXPECT_EQ(at.length, f.length);
    }

    // A decode message's own parts, and the markers of a block.
    EXPECT_EQ(rellith::decodeMessageDisagreesAt(message("AB"), 10), std::string_view::npos);
    EXPECT_EQ(rellith::decodeMessageDisagreesAt("0002Cj0AB", 9), std::string_view::npos);
    // Taken as 10 bytes, the tenth must be a GS at offset 7, after the header.
    EXPECT_EQ(rellith::decodeMessageDisagreesAt("0002Cj0AB", 10), 7u) << "no GS where one must be";
    EXPECT_EQ(rellith::decodeMessageDisagreesAt("00X2Cj0AB", 9), 2u);
    // The digits claim 9 data bytes, but the 9-byte message has room for only 2.
    EXPECT_EQ(rellith::decodeMessageDisagreesAt("0009Cj0AB", 9), 0u) << "its digits say 9";
    // Three bytes cannot even hold the four length digits.
    EXPECT_EQ(rellith::decodeMessageDisagreesAt("0001", 3), 0u) << "shorter than its own parts";
    // A full message followed by "MSGGET" and a status byte carries the markers; "MSGGET" alone,
    // or with '.', does not.
    EXPECT_TRUE(rellith::carriesMessageMarkers(message("AB") + "MSGGET\x06"));
    EXPECT_FALSE(rellith::carriesMessageMarkers("MSGGET"));
    EXPECT_FALSE(rellith::carriesMessageMarkers("MSGGET."));
}

// A decode frame split with a pause by the line: DataPending leaves its
// first part queued until the rest comes (within the reply's wait), and
// hands it on whole.
TEST_F(EngineLink, ADecodeFrameSplitWithAPauseIsHandedOnWhole) {
    // The first 10 bytes come at once, and the rest follows 1500 ms later, within the 2500 ms
    // reply wait.
    open();
    const std::string packet = sim::EngineDevice::packet("MSGGET", "0004Cj0" + kGs + "SCAN");
    engine.sendRaw(packet.substr(0, 10));
    engine.sendRaw(packet.substr(10), 1500ms);
    // DataPending leaves the first part queued instead of handing it on or dropping it.
    EXPECT_EQ(takePending(*driver).result, 0) << "its rest is still to come";
    EXPECT_EQ(driver->readQueueFill(), 10u);
    // Once the rest has come, the whole packet is queued and handed on as one message.
    clock.advance(1500ms);
    EXPECT_EQ(driver->readQueueFill(), packet.size());
    const Pending p = takePending(*driver);
    EXPECT_EQ(p.type, DATA_TYPE_MESSAGE);
    EXPECT_EQ(p.data, "MSGGET0004Cj0" + kGs + "SCAN");
}

// An image the engine announced (DataPending gives its form and the count
// still to come) read with the plain read in pieces larger than the read
// queue: every byte arrives once, in order, whatever it is: an answer's end,
// a decode frame and a frame's start among the image's bytes are image.
TEST_F(EngineLink, ARawImageReadInPiecesArrivesWholeAndExact) {
    // The image is deliberately longer than the read queue and larger than one 64 KiB read.
    open();
    std::string image(360987, '\0');
    // A linear congruential generator fills the image with varied bytes; only the top byte of each
    // step is kept.
    uint32_t seed = 12345;
    for (char& c : image) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    const std::string answerEnd = "BEPLVL2\x06.";
    const std::string frame = sim::EngineDevice::packet("MSGGET", "0004Cj0" + kGs + "SCAN");
    // Bytes that look like an answer's end, a whole decode frame, and the start of a frame header
    // at the very end. All of them must come back as plain image bytes.
    image.replace(100, answerEnd.size(), answerEnd);
    image.replace(70000, frame.size(), frame);
    image.replace(image.size() - 3, 3, kSyn + "\xFE\x05");
    // The packet carries the form "2P" and the image.
    engine.sendRaw(sim::EngineDevice::packet("IMGSHP", "2P" + image));
    const Pending announced = takePending(*driver);
    ASSERT_EQ(announced.type, DATA_TYPE_IMAGE);
    // The 8 bytes are the 2 form bytes, a four-byte count and 2 more bytes.
    ASSERT_EQ(announced.data.size(), 8u);
    uint32_t count = 0;
    // The count is read in host byte order and must equal the image length.
    std::memcpy(&count, announced.data.data() + 2, sizeof count);
    ASSERT_EQ(count, image.size());

    std::string got;
    // One byte more than each read asks for.
    std::vector<unsigned char> piece(64 * 1024 + 1);
    // Reads until the announced count is reached. A failed read ends the test and prints how far
    // it got.
    while (got.size() < count) {
        uint32_t length = 0;
        ASSERT_EQ(driver->ReadBulkData(piece.data(), 64 * 1024, &length), 1)
            << "nothing more after " << got.size() << " bytes";
        ASSERT_LE(length, 64u * 1024);
        got.append(piece.begin(), piece.begin() + length);
    }
    ASSERT_EQ(got.size(), image.size());
    // Reports the first byte that differs, if any.
    const auto differ = std::mismatch(got.begin(), got.end(), image.begin());
    EXPECT_EQ(differ.first, got.end())
        << "the bytes differ from byte " << differ.first - got.begin();
    EXPECT_EQ(driver->readQueueFill(), 0u);
}

// -------------------------------------------------------------- read queue

TEST_F(EngineLink, TheReaderPausesWhileTheQueueIsMoreThanHalfFull) {
    // The read queue holds 25600 bytes. Its reader keeps reading at half full, 12800, and pauses
    // above that, leaving further input in the port.
    open();
    std::string sent;
    // Each block continues the alphabet from where the last one stopped, so that a lost or
    // reordered byte changes the result.
    auto send = [&](size_t count) {
        std::string block;
        for (size_t i = 0; i < count; ++i)
            block += static_cast<char>('A' + (sent.size() + i) % 26);
        sent += block;
        engine.sendRaw(block);
    };
    send(12800);
    EXPECT_EQ(driver->readQueueFill(), 12800u) << "half full";
    send(100);
    // 12900 is above half full, so the reader pauses after this block.
    EXPECT_EQ(driver->readQueueFill(), 12900u) << "at half full the reader still reads";
    send(5000);
    // The next 5000 bytes stay in the port.
    EXPECT_EQ(driver->readQueueFill(), 12900u) << "over half full it pauses";
    EXPECT_EQ(current->bytesAvailable(), 5000u) << "the input waits in the port";

    std::string got(60000, '\0');
    uint32_t length = 0;
    // Taking 200 bytes brings the queue down to 12700, below half, so the reader takes the 5000
    // waiting bytes: 17700.
    ASSERT_EQ(driver->ReadStream(reinterpret_cast<unsigned char*>(got.data()), 200, &length, 500),
              1);
    EXPECT_EQ(length, 200u);
    EXPECT_EQ(driver->readQueueFill(), 12700u + 5000u) << "room again: the reader reads on";

    // Far more than the queue holds arrives whole and in order.
    send(40000);
    // The 200 bytes already read start the count.
    uint32_t total = length;
    while (total < sent.size()) {
        // However much is sent, the queue never holds more than 25600 bytes.
        ASSERT_LE(driver->readQueueFill(), 25600u);
        ASSERT_EQ(driver->ReadStream(reinterpret_cast<unsigned char*>(got.data()) + total, 3000,
                                     &length, 500),
                  1);
        total += length;
    }
    got.resize(total);
    EXPECT_EQ(got, sent);
}

// Suspending the reader drops the queue and everything that arrives while it is suspended. After
// it resumes, input is read again.
TEST_F(EngineLink, SuspendedReaderDiscardsAndThenResumes) {
    open();
    engine.sendRaw("before");
    EXPECT_EQ(driver->readQueueFill(), 6u);
    // Queued input is discarded at suspension.
    EXPECT_EQ(driver->SuspendReadThread(1), 1);
    EXPECT_EQ(driver->readQueueFill(), 0u) << "queued input is discarded";
    engine.sendRaw("during");
    EXPECT_EQ(driver->readQueueFill(), 0u) << "nothing is read while suspended";
    // Arrives 20 ms into the suspension and is dropped too.
    engine.sendRaw("and more", 20ms);
    clock.advance(20ms);
    EXPECT_EQ(driver->SuspendReadThread(0), 1);
    // Resuming does not bring back what arrived meanwhile.
    EXPECT_EQ(driver->readQueueFill(), 0u) << "what came during the suspension is gone";
    engine.sendRaw("after");
    EXPECT_EQ(driver->readQueueFill(), 5u) << "what comes after it is read";
    EXPECT_EQ(exchange("BEPLVL?"), "BEPLVL2\x06.");

    // A driver that was never opened refuses to suspend its reader.
    CComImager unnamed;
    EXPECT_EQ(unnamed.SuspendReadThread(1), 0) << "device number -1";
}

// FlushReadBuffer empties the queue. FlushInputBuffer, done while the reader is suspended, also
// purges the port, so nothing is read after resuming.
TEST_F(EngineLink, FlushesEmptyTheQueueAndThePort) {
    open();
    engine.sendRaw("queued");
    EXPECT_EQ(driver->readQueueFill(), 6u);
    EXPECT_TRUE(driver->FlushReadBuffer());
    EXPECT_EQ(driver->readQueueFill(), 0u);
    ASSERT_EQ(driver->SuspendReadThread(1), 1);
    engine.sendRaw("in the port");
    // The bytes are in the port, not the queue, since the reader is suspended.
    driver->FlushInputBuffer();
    ASSERT_EQ(driver->SuspendReadThread(0), 1);
    // The purged input never reaches the queue.
    EXPECT_EQ(driver->readQueueFill(), 0u) << "the port's input was purged too";
    EXPECT_TRUE(driver->FlushWriteBuffer());
}

// ---------------------------------------------------------------- the link

TEST_F(EngineLink, LinkWritesWakeTheEngineOnceAndReadsWaitOnTheClock) {
    // Only the first link write sends the wake-up NUL. Reads take what is queued up to the size
    // asked for, or wait the given time.
    open();
    EXPECT_TRUE(driver->Write("AB", 2));
    EXPECT_TRUE(driver->Write("CD", 2));
    // Two writes of 2 bytes give 5 bytes on the wire, the NUL included.
    EXPECT_EQ(wire(), std::string(1, '\0') + "ABCD") << "the first link write wakes the engine";

    engine.sendRaw("xyz");
    char buffer[8] = {};
    uint32_t got = 0;
    // Asking for 2 of 3 queued bytes leaves "z" for the next read.
    EXPECT_TRUE(driver->Read(buffer, &got, 2, 100));
    EXPECT_EQ(std::string(buffer, got), "xy");
    EXPECT_TRUE(driver->Read(buffer, &got, 8, 100));
    EXPECT_EQ(std::string(buffer, got), "z");
    const int64_t start = elapsedMs();
    // With nothing queued, the read waits its own 100 ms, not the 500 ms I/O time-out, and reports
    // 0 bytes.
    EXPECT_FALSE(driver->Read(buffer, &got, 8, 100));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(elapsedMs() - start, 100);
    // The read's own time-out applies to that read only.
    EXPECT_EQ(driver->GetIoTimeOut(), 500u) << "the I/O time-out is restored";
}

// ---------------------------------------------------------- open and close

TEST_F(EngineLink, CloseSendsTheResetFrameAndStopsTheReader) {
    // Closing sends the reset frame after the wake-up byte, closes the port, empties the queue,
    // and may be repeated.
    open();
    EXPECT_EQ(driver->CloseDriver(), 1);
    // Exactly the wake-up NUL and the reset frame reach the engine.
    EXPECT_EQ(wire(), std::string(1, '\0') + kSyn + "N,RESET\r");
    EXPECT_EQ(driver->IsPortOpen(), 0);
    EXPECT_EQ(engine.commands().back(), kSyn + "N,RESET\r");
    EXPECT_EQ(driver->readQueueFill(), 0u);
    // A second close also returns 1.
    EXPECT_EQ(driver->CloseDriver(), 1) << "closed already";
}

// CloseDriver leaves the cancel request set, and opening the driver again clears it.
TEST_F(EngineLink, ANewConnectionForgetsAnEarlierCancel) {
    open();
    // Closing sets the cancel request.
    driver->CloseDriver();  // cancels whatever runs
    EXPECT_TRUE(driver->cancelRequested());
    open();
    EXPECT_FALSE(driver->cancelRequested());
    // MayContinue is true again, so the open cleared the cancel.
    EXPECT_TRUE(driver->MayContinue(1, 2)) << "the cancel event was reset at open";
}

// A second driver cannot open while the first is open. It fails with kErrorOpenFailed and system
// error EBUSY. Once the first driver closes, the second can open.
TEST_F(EngineLink, OneOpenDriverPerProcess) {
    open();
    CComImager second;
    second.setClock(&clock);
    // The second driver's ports are fake ports on the same simulated engine and lines.
    second.setPortOpener([&](const std::string& name) {
        return std::make_unique<FakePort>(clock, engine, lines, name);
    });
    // The second open fails.
    EXPECT_EQ(second.OpenDriver("COM4:"), 0);
    uint32_t system = 0;
    EXPECT_EQ(second.GetLastError(&system), kErrorOpenFailed);
    EXPECT_EQ(system, static_cast<uint32_t>(EBUSY));
    EXPECT_EQ(second.IsPortOpen(), 0);
    EXPECT_EQ(exchange("IMGFMT?"), "IMGFMT6\x06.") << "the first keeps working";

    // After the first driver closes, the same port name opens for the second.
    driver->CloseDriver();
    EXPECT_EQ(second.OpenDriver("COM4:"), 1) << "free after the first closed";
}

// An opener that throws SerialError gives kErrorOpenFailed, with the thrown errno as the system
// error, and leaves the port closed.
TEST_F(EngineLink, OpenFailuresLeaveThePortClosed) {
    // Every open attempt throws with ENOENT.
    driver->setPortOpener([](const std::string& name) -> std::unique_ptr<platform::SerialPort> {
        throw platform::SerialError(ENOENT, "open " + name + ": no such port");
    });
    // The exception does not escape OpenDriver; it returns 0.
    EXPECT_EQ(driver->OpenDriver("COM9:"), 0);
    uint32_t system = 0;
    EXPECT_EQ(driver->GetLastError(&system), kErrorOpenFailed);
    EXPECT_EQ(system, static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(driver->IsPortOpen(), 0);
}

// ---------------------------------------------------------- lost and found

TEST_F(EngineLink, ALostPortIsReportedOnceAndRecycled) {
    // A lost port is reported to the power sink once. RecycleConnection opens a new port after 250
    // ms and the reader moves to it. A loss of the new port is reported again.
    driver->SetPowerHwnd(&power);
    open();
    current->unplug();
    ASSERT_TRUE(power.waitFor(1));
    // The first message is kMessagePortLost, with the values 3, 0 and true.
    EXPECT_EQ(power.log()[0], (RecordingSink::Message{kMessagePortLost, 3, 0, true}));
    // No second message arrives within 50 ms of the same loss.
    EXPECT_FALSE(power.waitFor(2, 50ms)) << "reported once";

    // Recycling opens a second port through the opener.
    ASSERT_EQ(driver->RecycleConnection(), 1);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(exchange("IMGFMT?"), "IMGFMT6\x06.") << "the reader reads the new port";
    // The 250 ms shows on the virtual clock.
    EXPECT_EQ(elapsedMs() >= 250, true) << "the recycle waits 250 ms";

    // Unplugging the new port gives a second report.
    current->unplug();
    ASSERT_TRUE(power.waitFor(2)) << "a new loss is reported again";
}

// Without a power window, a lost port sets the power event instead. The test waits for it on the
// real steady clock, for up to 5 s.
TEST_F(EngineLink, ALostPortSetsThePowerEventWithoutAPowerWindow) {
    driver->SetPowerEvent(&powerEvent);
    open();
    current->unplug();
    platform::SteadyClock real;
    // Waits in real time, for up to 5 s, for the event to be set.
    EXPECT_TRUE(powerEvent.wait(real, 5s));
}

// -------------------------------------------------------- progress, cancel

TEST_F(EngineLink, CancelStopsTheNextProgressReport) {
    // MayContinue counts its steps and reports progress as a percentage and as a window message. A
    // cancel makes the next report return false once, and that report still counts.
    uint32_t percent = 0;
    driver->SetMessageHwnd(&window);
    // The percentage is written through this pointer on each report.
    driver->SetPercentCompletePointer(&percent);
    open();
    // The first report is step 100 of 400.
    EXPECT_TRUE(driver->MayContinue(100, 400));
    driver->CancelCurrentIo();
    EXPECT_FALSE(driver->MayContinue(100, 400)) << "cancelled";
    // The second, cancelled report is step 200 of 400: 50 percent.
    EXPECT_EQ(percent, 50u) << "the report itself still counts";
    EXPECT_TRUE(driver->MayContinue(100, 400)) << "the cancel event was reset";
    // Three reports, the cancelled one included. The third message carries 300 of 400.
    ASSERT_EQ(window.log().size(), 3u);
    EXPECT_EQ(window.log()[2], (RecordingSink::Message{kMessageTransferProgress, 300, 400, false}));
}

}  // namespace

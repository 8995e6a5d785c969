// The KModem block transfer: its byte layouts, and a transmitter and a
// receiver against each other over an in-memory link on virtual time, with
// lost, corrupted and repeated blocks, lost acknowledgements, cancels from
// either side and the end handshake.

#include "kmodem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link_pair.h"
#include "platform/clock.h"

using test_support::LinkPair;

namespace {

// CRC-16/XMODEM bit by bit, as an oracle for the driver's table routine.
uint16_t crcBitwise(const std::string& bytes) {
    // MSB-first CRC-16 with polynomial 0x1021, initial value 0 and no final XOR. Each byte is
    // XORed into the high byte and then shifted out over eight steps; the standard check string
    // gives 0x31C3.
    uint16_t crc = 0;
    for (const unsigned char c : bytes) {
        crc ^= static_cast<uint16_t>(c << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Appends the CRC high byte first, the order the block and header tests expect.
std::string withCrc(std::string bytes) {
    const uint16_t crc = crcBitwise(bytes);
    bytes += static_cast<char>(crc >> 8);
    bytes += static_cast<char>(crc & 0xFF);
    return bytes;
}

TEST(KModemBytes, TheOracleIsCrc16Xmodem) {
    EXPECT_EQ(crcBitwise("123456789"), 0x31C3);
}

// A 128-byte block is start byte 0x01, the block number, its complement, the data padded with
// zeros to 128, and the CRC: 3 + 128 + 2 = 133. A 1024-byte block uses 0x02: block 255 gives 0xFF
// and 0x00, and 3 + 1024 + 2 = 1029.
TEST(KModemBytes, ADataBlock) {
    unsigned char out[1029];
    const std::string data = "123456789";
    EXPECT_EQ(
        KMODEM::BuildBlock(1, reinterpret_cast<const unsigned char*>(data.data()), 9, 128, out),
        133u);
    const std::string expected = "\x01\x01\xFE" + withCrc(data + std::string(119, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 133), expected);

    const std::string big(1024, 'x');
    EXPECT_EQ(KMODEM::BuildBlock(0x100 - 1, reinterpret_cast<const unsigned char*>(big.data()),
                                 1024, 1024, out),
              1029u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 1029),
              std::string("\x02\xFF\x00", 3) + withCrc(big));
}

// The header has no start byte or block number; it is 128 bytes of entries plus the CRC, 130
// bytes. Each 8-byte entry is a little-endian 16-bit id, a 16-bit size of 4, and a little-endian
// 32-bit value, so 1000 appears as E8 03. The rest is zero padding.
TEST(KModemBytes, TheHeaderBlockFor1000BytesInMode0) {
    unsigned char out[130];
    KMODEM::BuildHeader(1024, 1000, 0, 1, out);
    std::string entries = std::string("\x64\x00\x04\x00\x00\x04\x00\x00", 8) +  // 100: 1024
                          std::string("\x65\x00\x04\x00\xE8\x03\x00\x00", 8) +  // 101: 1000
                          std::string("\xC8\x00\x04\x00\x00\x00\x00\x00", 8) +  // 200: mode 0
                          std::string("\x2C\x01\x04\x00\x01\x00\x00\x00", 8);   // 300: flags 1
    entries.resize(128, '\0');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 130), withCrc(entries));
}

// Up to 128 bytes pad to one short block. Beyond that, lengths round up to 1024 unless they pass a
// multiple of 1024 by at most 128, which adds a short block: 1025 to 1152 give 1152, 1153 gives
// 2048. With short blocks allowed, 129 gives 256 while 1000 still gives 1024.
TEST(KModemBytes, PaddedLengths) {
    struct Row {
        uint32_t length;
        bool shortBlocks;
        uint32_t padded;
    };
    for (const Row& row : {Row{1, false, 128}, Row{127, false, 128}, Row{128, false, 128},
                           Row{129, false, 1024}, Row{1000, false, 1024}, Row{1024, false, 1024},
                           Row{1025, false, 1152}, Row{1030, false, 1152}, Row{1152, false, 1152},
                           Row{1153, false, 2048}, Row{2048, false, 2048}, Row{1000, true, 1024},
                           Row{129, true, 256}, Row{1030, true, 1152}}) {
        SCOPED_TRACE(testing::Message() << row.length << (row.shortBlocks ? " short" : ""));
        EXPECT_EQ(KMODEM::PaddedLength(row.length, row.shortBlocks), row.padded);
    }
}

// ------------------------------------------------------------ two sides

// Progress and cancel of one side; the cancel comes once `cancelAfter`
// bytes are reported done.
class Status final : public KTRANSFER_STATUS {
public:
    using KTRANSFER_STATUS::MayContinue;
    // Adds each reported delta. With `cancelAfter` 0 the transfer never cancels; otherwise it
    // cancels once `done` reaches `cancelAfter`. The using-declaration keeps the base class's
    // other MayContinue overloads visible beside this override.
    bool MayContinue(uint32_t delta, uint32_t) override {
        done += delta;
        return cancelAfter == 0 || done < cancelAfter;
    }
    // The recovery test looks for a warning by its opening words in this list.
    void RetryWarning(KSTRING* text) override { warnings.emplace_back(text->text()); }
    uint32_t cancelAfter = 0;
    uint32_t done = 0;
    std::vector<std::string> warnings;
};

// The fixed seed makes every call give the same bytes. The plain pattern takes bits 16 to 23 of a
// linear congruential sequence and is hard to compress. The compressible one cycles a, b, c, d in
// runs of 64.
std::string pattern(size_t n, bool compressible = false) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        s[i] = compressible ? static_cast<char>('a' + (i / 64) % 4) : static_cast<char>(x >> 16);
    }
    return s;
}

// The -1 defaults mark a side that never returned, as `received` stays when the receiver is
// silent.
struct Outcome {
    int sent = -1;
    int received = -1;
    std::string data;
    std::string senderWrote;
    std::string receiverWrote;
    std::vector<std::string> receiverWarnings;
    int64_t elapsedMs = 0;
};

// By default a transfer sends a header, uses mode 0 and lets the receiver take up to 4 MiB.
struct Transfer {
    std::string data;
    bool header = true;
    int mode = 0;
    uint32_t maximum = 4 << 20;
    LinkPair::Filter senderFilter;    // what the transmitter writes
    LinkPair::Filter receiverFilter;  // what the receiver writes
    uint32_t senderCancelAfter = 0;
    uint32_t receiverCancelAfter = 0;
    bool receiverSilent = false;
};

// The transmitter runs on its own thread on side a, and the receiver on the calling thread on side
// b. Both share one virtual clock, so timeouts cost no real time.
Outcome run(const Transfer& t) {
    platform::VirtualClock clock;
    LinkPair pair(clock);
    pair.setFilter(pair.a(), t.senderFilter);
    pair.setFilter(pair.b(), t.receiverFilter);
    Status senderStatus, receiverStatus;
    senderStatus.cancelAfter = t.senderCancelAfter;
    receiverStatus.cancelAfter = t.receiverCancelAfter;
    KCOMMAND_HANDLER handler;
    KMODEM sender(&pair.a(), &senderStatus, &handler);
    KMODEM receiver(&pair.b(), &receiverStatus, &handler);

    Outcome out;
    std::thread transmitter([&] {
        const std::string command = "\x16N,NEWAPP\r";
        out.sent = sender.Send(reinterpret_cast<const unsigned char*>(t.data.data()),
                               static_cast<uint32_t>(t.data.size()),
                               reinterpret_cast<const unsigned char*>(command.data()),
                               static_cast<uint32_t>(command.size()), false, t.header, t.mode);
        pair.a().leave();
    });
    if (!t.receiverSilent) {
        // The receiver starts once the start command is there.
        char command[16];
        uint32_t got = 0;
        // The receiver consumes the start command before calling Receive, so Receive sees only
        // protocol bytes.
        pair.b().Read(command, &got, 10, 1000);
        std::vector<unsigned char> buffer(t.maximum);
        uint32_t length = 0;
        out.received = receiver.Receive(buffer.data(), t.maximum, &length);
        out.data.assign(reinterpret_cast<char*>(buffer.data()), length);
    }
    pair.b().leave();
    // Joining before reading `written()` makes each side's record of its writes complete.
    transmitter.join();
    out.senderWrote = pair.a().written();
    out.receiverWrote = pair.b().written();
    out.receiverWarnings = receiverStatus.warnings;
    out.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count();
    return out;
}

// Filters: act on the index-th write of a side that has a given size.
LinkPair::Filter onWriteOfSize(size_t size, int nth, std::function<void(std::string&)> change) {
    // The counter sits behind a shared_ptr so every copy of the returned function shares it. Only
    // writes of exactly `size` bytes are counted, and only the one at zero-based index `nth` is
    // changed. Sizes used here are 1029 for a long block, 133 for a short one and 130 for the
    // header.
    auto count = std::make_shared<int>(0);
    return [=](std::string& bytes, int) {
        if (bytes.size() == size && (*count)++ == nth)
            change(bytes);
    };
}
LinkPair::Filter onByte(char byte, int nth, std::function<void(std::string&)> change) {
    // Same as onWriteOfSize, counting only one-byte writes of `byte`.
    auto count = std::make_shared<int>(0);
    return [=](std::string& bytes, int) {
        if (bytes.size() == 1 && bytes[0] == byte && (*count)++ == nth)
            change(bytes);
    };
}
void drop(std::string& bytes) {
    // An emptied write reaches the other side as nothing, a lost block or byte.
    bytes.clear();
}
void corrupt(std::string& bytes) {
    // Flipping bits in the middle byte leaves the framing intact but breaks the CRC.
    bytes[bytes.size() / 2] ^= 0x55;
}

TEST(KModemTransfer, DataArrivesWholeInEveryShape) {
    struct Row {
        const char* name;
        size_t size;
        bool header;
        int mode;
    };
    const std::vector<Row> rows = {
        {"one byte", 1, true, 0},
        {"one short block", 128, true, 0},
        {"1000 bytes: one long block", 1000, true, 0},
        {"1030 bytes: a long and a short block", 1030, true, 0},
        {"300 KB", 300 * 1024 + 7, true, 0},
        {"compressed with LZSS", 20000, true, 1},
        {"compressed with zlib", 20000, true, 6},
        {"no header: the blocks with their padding", 1000, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Transfer t;
        t.data = pattern(row.size, row.mode != 0);
        t.header = row.header;
        t.mode = row.mode;
        const Outcome o = run(t);
        EXPECT_EQ(o.sent, KMODEM::kSuccess);
        EXPECT_EQ(o.received, KMODEM::kSuccess);
        // Without a header the receiver cannot know the true length and keeps the padding: 1000
        // bytes pad to 1024, so 24 zero bytes follow.
        const std::string padding = row.header ? "" : std::string(24, '\0');
        EXPECT_TRUE(o.data == t.data + padding) << o.data.size() << " bytes";
        if (row.mode != 0) {
            EXPECT_LT(o.senderWrote.size(), t.data.size() / 2) << "sent compressed";
        }
    }
}

TEST(KModemTransfer, TheEndIsConfirmedWhenTheHeaderAsksForIt) {
    Transfer t;
    t.data = pattern(1000);
    Outcome o = run(t);
    // With a header the transmitter sends EOT twice, and the receiver NAKs the first and ACKs the
    // second.
    EXPECT_EQ(o.senderWrote.substr(o.senderWrote.size() - 2), "\x04\x04") << "EOT twice";
    EXPECT_EQ(o.receiverWrote.substr(o.receiverWrote.size() - 3), "\x06\x15\x06")
        << "the block's ACK, NAK to the first EOT, ACK to the second";

    t.header = false;
    o = run(t);
    EXPECT_EQ(o.sent, KMODEM::kSuccess);
    EXPECT_EQ(o.receiverWrote.substr(o.receiverWrote.size() - 2), "\x06\x06")
        << "without a header one EOT and its ACK";
}

TEST(KModemTransfer, RecoversFromLossCorruptionAndRepeats) {
    struct Row {
        const char* name;
        LinkPair::Filter senderFilter;
        LinkPair::Filter receiverFilter;
        const char* warning;  // the start of a receiver warning it gives
        bool plain;           // the header was lost: the data comes with its padding
        size_t size = 10 * 1024 + 300;
    };
    // 10,540 bytes unless a row says otherwise: ten long blocks and an
    // eleventh padded one.
    const std::vector<Row> rows = {
        {"a lost block", onWriteOfSize(1029, 2, drop), {}, "Received recovery byte", false},
        {"a corrupted block", onWriteOfSize(1029, 3, corrupt), {}, "CRC mismatch", false},
        {"a cut last block",
         onWriteOfSize(1029, 10, [](std::string& b) { b.resize(500); }),
         {},
         "Failed to read data packet",
         false},
        {"a lost acknowledgement: the block comes again",
         {},
         onByte('\x06', 4, drop),
         "Lower block number",
         false},
        {"a lost acknowledgement of the last block",
         {},
         onByte('\x06', 12, drop),
         "Lower block number",
         false},
        {"a corrupted header", onWriteOfSize(130, 0, corrupt), {}, "CRC mismatch", true},
        // 10,340 bytes: ten long blocks and a short one (128 bytes).
        {"a corrupted short block",
         onWriteOfSize(133, 0, corrupt),
         {},
         "CRC mismatch",
         false,
         10 * 1024 + 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Transfer t;
        t.data = pattern(row.size);
        t.senderFilter = row.senderFilter;
        t.receiverFilter = row.receiverFilter;
        const Outcome o = run(t);
        EXPECT_EQ(o.sent, KMODEM::kSuccess);
        EXPECT_EQ(o.received, KMODEM::kSuccess);
        // 10,540 pads to 11 * 1024 = 11,264. When the header is lost the receiver keeps the
        // padding, 724 zero bytes.
        const std::string padding(row.plain ? 11264 - t.data.size() : 0, '\0');
        EXPECT_TRUE(o.data == t.data + padding) << o.data.size() << " bytes";
        bool warned = false;
        for (const std::string& w : o.receiverWarnings)
            warned = warned || w.starts_with(row.warning);
        EXPECT_TRUE(warned) << row.warning;
    }
}

// Marks rows where the receiver's exact code varies, so only failure is required.
constexpr int kAnyFailure = -2;

// Each row sends 10,240 bytes. A receive limit of 5000 is below that, so the receiver reports
// kTooLarge and the transmitter sees the other side cancel.
TEST(KModemTransfer, CancelsAndFailuresEndBothSides) {
    struct Row {
        const char* name;
        std::function<void(Transfer&)> setUp;
        int sent;
        int received;
    };
    const std::vector<Row> rows = {
        // The receiver times out while the transmitter empties its input
        // before its ESC, ESC: it fails either way.
        {"the transmitter cancels", [](Transfer& t) { t.senderCancelAfter = 3000; },
         KMODEM::kWeCancelled, kAnyFailure},
        {"the receiver cancels", [](Transfer& t) { t.receiverCancelAfter = 3000; },
         KMODEM::kOtherCancelled, KMODEM::kWeCancelled},
        {"more than the receiver takes", [](Transfer& t) { t.maximum = 5000; },
         KMODEM::kOtherCancelled, KMODEM::kTooLarge},
        {"every block corrupted",
         [](Transfer& t) {
             t.senderFilter = [](std::string& b, int) {
                 if (b.size() == 1029)
                     corrupt(b);
             };
         },
         // Each recovery resets the receiver's count; the transmitter gives
         // up after three retries and cancels.
         KMODEM::kUnresponsive, KMODEM::kOtherCancelled},
        {"the acknowledgement of the end is lost",
         // The header's two ACKs, eleven blocks' (the last data block is the
         // eleventh), NAK, and then the ACK of the second EOT.
         [](Transfer& t) { t.receiverFilter = onByte('\x06', 12, drop); }, KMODEM::kUnresponsive,
         KMODEM::kSuccess},
        {"a receiver that never asks", [](Transfer& t) { t.receiverSilent = true; },
         KMODEM::kNoStart, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Transfer t;
        t.data = pattern(10 * 1024);
        row.setUp(t);
        const Outcome o = run(t);
        EXPECT_EQ(o.sent, row.sent);
        if (row.received == kAnyFailure) {
            EXPECT_NE(o.received, KMODEM::kSuccess);
        } else {
            EXPECT_EQ(o.received, row.received);
        }
    }
}

// A silent receiver makes the transmitter wait at least 10,000 ms of virtual time, and under
// 10,400 ms, before it gives kNoStart.
TEST(KModemTransfer, AReceiverThatNeverAsksCostsTheStartWait) {
    Transfer t;
    t.data = pattern(100);
    t.receiverSilent = true;
    const Outcome o = run(t);
    EXPECT_EQ(o.sent, KMODEM::kNoStart);
    EXPECT_GE(o.elapsedMs, 10000);
    EXPECT_LT(o.elapsedMs, 10400);
}

TEST(KModemTransfer, AHeaderWithAnUnknownModeFallsBackToPlainData) {
    Transfer t;
    t.data = pattern(20000, true);
    t.mode = 1;
    // The header says mode 9 (with a matching CRC): the receiver refuses it
    // and the transmitter sends the data uncompressed.
    t.senderFilter = onWriteOfSize(130, 0, [](std::string& b) {
        // The third entry, the mode, starts at byte 16 and its value's low byte sits at byte 20.
        // The CRC is recomputed so only the unknown mode makes the receiver refuse the header.
        b[20] = 9;
        b = withCrc(b.substr(0, 128));
    });
    const Outcome o = run(t);
    EXPECT_EQ(o.sent, KMODEM::kSuccess);
    EXPECT_EQ(o.received, KMODEM::kSuccess);
    EXPECT_EQ(o.data, t.data);
    EXPECT_GT(o.senderWrote.size(), t.data.size()) << "sent plain";
}

TEST(KModemTransfer, ModesAboveEightAreRefusedBeforeAnythingIsSent) {
    platform::VirtualClock clock;
    LinkPair pair(clock);
    Status status;
    KMODEM sender(&pair.a(), &status, nullptr);
    const unsigned char data[4] = {1, 2, 3, 4};
    // The unknown mode is refused before any write, so the link records nothing. A null command
    // handler is accepted here, and zero bytes of data give kNothing.
    EXPECT_EQ(sender.Send(data, 4, nullptr, 0, false, true, 9), KMODEM::kModeUnknown);
    EXPECT_STREQ(sender.StatusText().text(), "Unrecognized KModem compression mode");
    EXPECT_EQ(pair.a().written(), "");
    EXPECT_EQ(sender.Send(data, 0, nullptr, 0, false, true, 0), KMODEM::kNothing);
}

}  // namespace

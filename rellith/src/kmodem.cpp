/*
 * KMODEM moves one block of bytes over a KCOMM link with a block protocol. Send waits for the
 * receiver's 'C' and may first agree on a 130-byte tagged header (NUL, ACK, header, ACK) that
 * carries the padded length, the plain length, the compression mode and flags. It then sends
 * numbered 128- or 1024-byte blocks, each with a CRC16, keeping at most one block ahead of the
 * acknowledgements; after a NAK or silence it resynchronises and resends, and it ends with EOT.
 * Receive does the other side: it answers 'C', takes the header, checks each block's number,
 * inverse number and CRC, NAKs failures, replaces blocks that were sent again, and decompresses at
 * the end. Every byte read is reported to KTRANSFER_STATUS, whose MayContinue is polled throughout
 * to allow a cancel, and statusText_ keeps the latest status message.
 */
#include "kmodem.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <vector>

#include "codec/compression.h"

namespace {

// kReady ('C') is what the receiver sends, over and over, to ask the transmitter to start; NUL in
// that slot is how the transmitter offers a header.
constexpr unsigned char kNul = 0x00, kSoh = 0x01, kStx = 0x02, kEtx = 0x03, kEot = 0x04,
                        kAck = 0x06, kNak = 0x15, kEsc = 0x1B, kReady = 'C';
// The header's tag area; the two bytes after it hold its CRC, which makes 130 bytes on the wire.
constexpr uint32_t kHeaderSize = 128;
// Compression modes 0 to 8 are accepted; mode 0 means the data is sent as it is.
constexpr uint32_t kMaxMode = 8;
// Bounds of the reads that empty the input: a peer that never stops talking
// does not keep a side here for ever.
constexpr int kMaxDrainReads = 2048;
// The most a growable target grows to.
constexpr uint32_t kMaxGrowth = 64u << 20;

// Little-endian, using at most four bytes: {0x34, 0x12} with size 2 gives 0x1234, size 0 gives 0,
// and any bytes past the fourth are ignored.
uint32_t readLe(const unsigned char* p, uint32_t size) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < size && i < 4; ++i)
        v |= uint32_t{p[i]} << (8 * i);
    return v;
}

}  // namespace

KMODEM::KMODEM(KCOMM* link, KTRANSFER_STATUS* status, KCOMMAND_HANDLER* handler)
    : link_(link), transferStatus_(status), handler_(handler) {}

// Worked numbers: 115200 baud gives 23040000 / 115200 = 200 ms; 9600 baud gives 2400, clamped to
// 2000; baud 0 takes 2000 directly, so nothing is divided by zero.
void KMODEM::SetCharacterTimeoutForBaudRate(uint32_t baud) {
    const uint32_t ms = baud ? 23040000u / baud : 2000;
    characterTimeout_ = std::clamp<uint32_t>(ms, 200, 2000);
}

// Matches how send picks its block sizes (1024 while more than 128 bytes are left, else 128). 1100
// bytes: rest 76, rounded to 1152 = 1024 + 128. 1500: rest 476, rounded to 2048 = two 1024 blocks.
// 1152: rest 128, kept as it is. With shortBlocks set, 300 becomes 384. The rounding is done in 64
// bits, so lengths near the 32-bit limit do not wrap.
uint32_t KMODEM::PaddedLength(uint32_t length, bool shortBlocks) {
    auto roundUp = [](uint64_t n, uint64_t to) {
        return static_cast<uint32_t>((n + to - 1) / to * to);
    };
    if (shortBlocks)
        return roundUp(length, 128);
    const uint32_t rest = length % 1024;
    if (rest == 0 || rest == 128)
        return length;
    return rest > 128 ? roundUp(length, 1024) : roundUp(length, 128);
}

// Each of the four entries takes 8 bytes: the tag and the size 4 as little-endian 16-bit values,
// then the 32-bit value, also little-endian. The entries fill bytes 0 to 31 and the rest stays
// zero, which is the layout receive's tag walk parses.
void KMODEM::BuildHeader(uint32_t paddedLength, uint32_t length, int mode, uint32_t flags,
                         unsigned char out[130]) {
    std::fill(out, out + 130, 0);
    const uint32_t entries[4][2] = {{kTagPaddedLength, paddedLength},
                                    {kTagLength, length},
                                    {kTagMode, static_cast<uint32_t>(mode)},
                                    {kTagFlags, flags}};
    unsigned char* p = out;
    for (const auto& [tag, value] : entries) {
        const uint32_t fields[3] = {tag, 4, 0};
        for (int i = 0; i < 2; ++i) {
            *p++ = static_cast<unsigned char>(fields[i]);
            *p++ = static_cast<unsigned char>(fields[i] >> 8);
        }
        for (int i = 0; i < 4; ++i)
            *p++ = static_cast<unsigned char>(value >> (8 * i));
    }
    // The CRC covers all 128 tag bytes and is stored high byte first, as receive rebuilds it from
    // h[128] << 8 | h[129].
    const uint16_t crc = rellith::Crc16(out, kHeaderSize);
    out[128] = static_cast<unsigned char>(crc >> 8);
    out[129] = static_cast<unsigned char>(crc);
}

// out must hold size + 5 bytes. A count smaller than size is padded with zeros, and the CRC covers
// only the padded payload, not the three framing bytes. A 128-byte block returns 133.
uint32_t KMODEM::BuildBlock(uint8_t number, const unsigned char* data, uint32_t count,
                            uint32_t size, unsigned char* out) {
    out[0] = size == 1024 ? kStx : kSoh;
    out[1] = number;
    out[2] = static_cast<unsigned char>(255 - number);
    std::copy(data, data + std::min(count, size), out + 3);
    std::fill(out + 3 + std::min(count, size), out + 3 + size, 0);
    const uint16_t crc = rellith::Crc16(out + 3, size);
    out[3 + size] = static_cast<unsigned char>(crc >> 8);
    out[4 + size] = static_cast<unsigned char>(crc);
    return size + 5;
}

// ------------------------------------------------------------- link helpers

int KMODEM::readByte(uint32_t ms) {
    // Returns the byte as 0 to 255, or -1 when nothing came within ms; each byte received is
    // passed to ReceivedProtocolCharacters.
    char byte = 0;
    uint32_t got = 0;
    link_->Read(&byte, &got, 1, ms);
    if (got == 0)
        return -1;
    KSTRING seen(static_cast<const void*>(&byte), 1u, false, true);
    transferStatus_->ReceivedProtocolCharacters(&seen);
    return static_cast<unsigned char>(byte);
}

// Reads until count bytes are there or a read brings nothing.
uint32_t KMODEM::readBytes(unsigned char* out, uint32_t count, uint32_t ms) {
    // Can return fewer than count when a read times out; the bytes that did arrive have already
    // been reported to the status object.
    uint32_t have = 0;
    while (have < count) {
        uint32_t got = 0;
        link_->Read(reinterpret_cast<char*>(out + have), &got, count - have, ms);
        if (got == 0)
            break;
        KSTRING seen(static_cast<const void*>(out + have), got, false, true);
        transferStatus_->ReceivedProtocolCharacters(&seen);
        have += got;
    }
    return have;
}

void KMODEM::drainInput(uint32_t ms, uint32_t chunk) {
    // The bytes read here are thrown away without being reported. The loop stops at the first
    // empty read or after kMaxDrainReads reads.
    std::vector<char> sink(chunk);
    for (int i = 0; i < kMaxDrainReads; ++i) {
        uint32_t got = 0;
        link_->Read(sink.data(), &got, chunk, ms);
        if (got == 0)
            return;
    }
}

void KMODEM::write(const unsigned char* bytes, uint32_t count) {
    // Write's result is not checked here; a write that does not get through shows up later as a
    // missing answer in waitForAnswer.
    link_->Write(reinterpret_cast<const char*>(bytes), static_cast<int>(count));
}

void KMODEM::writeByte(unsigned char byte) {
    write(&byte, 1);
}

void KMODEM::status(const char* text) {
    // Only the latest message is kept; Send and receive clear it at the start of each call.
    statusText_.Assign(text);
}

void KMODEM::retryWarning(const char* format, ...) {
    // vsnprintf truncates the text to 159 characters plus the terminator.
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    KSTRING warning(text, true, false);
    transferStatus_->RetryWarning(&warning);
}

// --------------------------------------------------------------- transmitter

// The receiver's answer within `seconds`: ACK, NAK, ESC (10), a cancel here
// (11) or a time-out.
int KMODEM::waitForAnswer(uint32_t seconds, uint32_t total) {
    // Each pass reads one byte within characterTimeout_ and ignores any byte that is not ACK, NAK
    // or ESC. The wait ends once the link's ElapsedTime reaches seconds, and MayContinue(0, total)
    // is polled on every pass.
    link_->ZeroElapsedTime();
    for (;;) {
        const int b = readByte(characterTimeout_);
        if (b == kAck)
            return kAnswerAck;
        if (b == kNak) {
            link_->FlushWriteBuffer();
            return kAnswerNak;
        }
        if (b == kEsc) {
            link_->FlushWriteBuffer();
            return kOtherCancelled;
        }
        if (link_->BytesInWriteBuffer() > 0)
            link_->ZeroElapsedTime();  // still sending: the wait has not begun
        if (!transferStatus_->MayContinue(0, total)) {
            abortSend();
            return kWeCancelled;
        }
        if (link_->ElapsedTime() >= seconds)
            return kAnswerTimeout;
    }
}

// A cancel from either side ends a send: its result, else 0.
int KMODEM::cancelled(int answer) {
    // ACK, NAK and time-out all map to 0, so callers write if (const int ended = cancelled(x)) and
    // carry on for everything but a cancel.
    if (answer == kOtherCancelled) {
        status("Receiver terminated KMODEM");
        return kOtherCancelled;
    }
    return answer == kWeCancelled ? kWeCancelled : 0;
}

// The transmitter's cancel: ESC, a read, ESC, after the input fell quiet.
void KMODEM::abortSend() {
    // Stale input and output are flushed, then bytes are read until 400 ms pass in silence,
    // bounded by kMaxDrainReads, so the ESCs that follow are not mixed into a block the receiver
    // is still taking in.
    link_->FlushReadBuffer();
    link_->FlushWriteBuffer();
    for (int i = 0; i < kMaxDrainReads && readByte(400) >= 0; ++i) {
    }
    readByte(400);
    writeByte(kEsc);
    readByte(characterTimeout_);
    writeByte(kEsc);
    status("We (transmitter) terminated KMODEM");
}

int KMODEM::Send(const unsigned char* data, uint32_t length, const unsigned char* command,
                 uint32_t commandLength, bool waitForSecondAck, bool header, int mode) {
    statusText_.SetLength(0);
    // Empty or null data returns kNothing before anything is written. The bytes are copied into an
    // owned KSTRING, so compression does not change the caller's buffer; a null command is sent as
    // length 0.
    if (!data || length == 0)
        return kNothing;
    KSTRING copy(data, length, true, false);
    return send(copy, command, command ? commandLength : 0, waitForSecondAck, header, mode);
}

int KMODEM::Send(KSTRING* data, KSTRING* command, bool waitForSecondAck, bool header, int mode) {
    statusText_.SetLength(0);
    if (!data || data->length() == 0)
        return kNothing;
    // The caller's KSTRING is copied for the same reason: send may replace the bytes it works on.
    KSTRING copy(*data);
    return send(copy, command ? command->data() : nullptr, command ? command->length() : 0,
                waitForSecondAck, header, mode);
}

int KMODEM::send(KSTRING& plain, const unsigned char* command, uint32_t commandLength,
                 bool waitForSecondAck, bool header, int mode) {
    // The mode is checked before any byte goes out, so an unknown mode leaves the link untouched.
    if (mode < 0 || static_cast<uint32_t>(mode) > kMaxMode) {
        status("Unrecognized KModem compression mode");
        return kModeUnknown;
    }
    // The data on the wire: compressed when that makes it shorter.
    KSTRING packed(plain);
    int sentMode = 0;
    // Compression is tried only when a header will announce the mode. The result is kept only when
    // it is strictly shorter: 4000 bytes that compress to 4100 go out plain, with sentMode 0.
    if (header && mode != 0) {
        if (rellith::CompressImageData(&packed, mode) && packed.length() < plain.length())
            sentMode = mode;
        else
            packed.Assign(&plain);
    }
    const KSTRING* wire = &packed;
    // total is the padded wire length; it is the total passed to every MayContinue call and the
    // final progress level.
    uint32_t total = PaddedLength(wire->length(), shortBlocks_);

    // Old input is flushed before the command is written, so only bytes that come after the
    // command are read as the receiver's start.
    if (handler_)
        handler_->WakeupDevice();
    link_->FlushReadBuffer();
    if (commandLength)
        write(command, commandLength);

    // The receiver's "C".
    link_->ZeroElapsedTime();
    // Any byte other than 'C' or ESC is ignored. The wait is bounded by startWait_ as measured by
    // the link's ElapsedTime.
    for (;;) {
        const int b = readByte(characterTimeout_);
        if (b == kReady)
            break;
        if (b == kEsc) {
            status("Receiver terminated KMODEM");
            link_->FlushWriteBuffer();
            return kOtherCancelled;
        }
        if (!transferStatus_->MayContinue(0, total)) {
            abortSend();
            return kWeCancelled;
        }
        if (link_->ElapsedTime() >= startWait_) {
            status("KModem receiver is unresponsive");
            link_->FlushWriteBuffer();
            return kNoStart;
        }
    }
    transferStatus_->DeviceDetected();

    int result = kSuccess;
    // A local copy, so turning streaming off after an error or a refused header affects only this
    // transfer.
    bool streaming = streaming_;
    bool plainResync = false;
    // Header handshake: NUL offers a header; an ACK asks for the 130-byte block, and a second ACK
    // accepts it.
    if (header) {
        link_->FlushReadBuffer();
        writeByte(kNul);
        int answer = waitForAnswer(ackWait_, total);
        bool refused = false;
        if (answer == kAnswerAck) {
            unsigned char block[130];
            // kFlagConfirmEot tells the receiver to NAK the first EOT and wait for a second one,
            // which the end of this method supplies by resending EOT after a NAK.
            BuildHeader(total, plain.length(), sentMode, kFlagConfirmEot, block);
            link_->FlushReadBuffer();
            write(block, sizeof block);
            answer = waitForAnswer(ackWait_, total);
            refused = answer != kAnswerAck;
        } else if (answer != kOtherCancelled && answer != kWeCancelled) {
            // No header at all: what the receiver said is dropped.
            for (int i = 0; i < kMaxDrainReads && readByte(characterTimeout_) >= 0; ++i) {
            }
        }
        // A cancel from either side during the handshake ends the send with that code.
        if (const int ended = cancelled(answer))
            return ended;
        if (answer != kAnswerAck) {
            // The receiver cannot use the header: plain data, and the plain
            // resynchronisation on errors.
            wire = &plain;
            // Without a header the data goes out uncompressed, so the total is recomputed from the
            // plain length.
            total = PaddedLength(plain.length(), shortBlocks_);
            link_->FlushWriteBuffer();
            // refused is set only when the NUL was ACKed but the header itself was not.
            if (refused) {
                result = kHeaderRefused;
                status("KMODEM header not acknowledged by receiver");
            }
            streaming = false;
            plainResync = true;
        }
    }

    // The blocks, at most one ahead of the acknowledgements.
    struct Sent {
        // One record per block in flight: its size, so an ACK advances ackPos by the right amount,
        // and its number, so a rewind resends it under the same number.
        uint32_t size;
        uint8_t number;
    };
    const unsigned char* bytes = wire->data();
    const uint32_t size = wire->length();
    // Holds at most two blocks: a streamed block is sent only while one is outstanding, and every
    // other pass waits for an answer.
    std::deque<Sent> unacknowledged;
    uint32_t sendPos = 0;  // the next block's start
    uint32_t ackPos = 0;   // the first unacknowledged block's start
    // Block numbers are 8-bit and wrap from 255 to 0, as the receiver's expected counter does.
    uint8_t sendNumber = 1;
    uint32_t retry = 0;
    bool retryPending = false;
    bool shortBlocks = shortBlocks_;
    // Room for the largest block, 1024 data bytes, plus 5 bytes of framing and CRC.
    std::vector<unsigned char> block(1024 + 5);
    // ackPos moves by whole block sizes, so the final padded block carries it past size and ends
    // the loop.
    while (ackPos < size) {
        if (sendPos < size) {
            const uint32_t left = size - sendPos;
            // With 200 bytes left and long blocks allowed, a 1024 block goes out carrying 824
            // bytes of zero padding, as PaddedLength predicts.
            const uint32_t blockSize = left > 128 && !shortBlocks ? 1024 : 128;
            write(block.data(),
                  BuildBlock(sendNumber, bytes + sendPos, left, blockSize, block.data()));
            unacknowledged.push_back({blockSize, sendNumber});
            sendPos += blockSize;
            ++sendNumber;
        }
        if (!transferStatus_->MayContinue(0, total)) {
            abortSend();
            return kWeCancelled;
        }
        // Streaming skips the wait only with exactly one block outstanding, no rewind pending and
        // more data to send, so block n + 1 goes out before the ACK for n is read.
        if (streaming && !retryPending && unacknowledged.size() == 1 && sendPos < size)
            continue;

        const int answer = waitForAnswer(ackWait_, total);
        if (answer == kAnswerAck) {
            // An ACK always applies to the oldest block in flight. Resetting result means an
            // earlier time-out or refusal does not decide how the send ends.
            const uint32_t done = unacknowledged.empty() ? 0 : unacknowledged.front().size;
            if (!unacknowledged.empty())
                unacknowledged.pop_front();
            ackPos += done;
            result = kSuccess;
            retry = 0;
            retryPending = false;
            if (!transferStatus_->MayContinue(done, total)) {
                abortSend();
                return kWeCancelled;
            }
            continue;
        }
        if (const int ended = cancelled(answer))
            return ended;

        // NAK or silence: back to the first unacknowledged block.
        if (answer == kAnswerTimeout) {
            // Silence flushes the pending output; a NAK does not need to, since waitForAnswer
            // already flushed on NAK.
            result = kUnresponsive;
            link_->FlushWriteBuffer();
            status("KModem receiver is unresponsive");
            retryWarning("Receiver is unresponsive; retry #%d\r\n", static_cast<int>(retry + 1));
        } else {
            status("Receiver NAKed");
            retryWarning("Receiver NAKed; retry #%d\r\n", static_cast<int>(retry + 1));
        }
        if (stopStreamingAfterError_)
            streaming = false;
        // Rewind: the sender goes back to the oldest unacknowledged block. If blocks 5 and 6 are
        // in flight and a NAK comes, the next block sent is 5 again, taken from ackPos.
        if (!unacknowledged.empty())
            sendNumber = unacknowledged.front().number;
        unacknowledged.clear();
        sendPos = ackPos;
        retryPending = true;
        bool resumed = false;
        // Up to retries_ rounds of resynchronisation; on the last round, if fallBackToShortBlocks_
        // is set, the rest of the data goes out in 128-byte blocks.
        if (retry < retries_) {
            if (retry + 1 == retries_ && fallBackToShortBlocks_)
                shortBlocks = true;
            ++retry;
            // Resynchronise: after a refused header by waiting for ACK or
            // NAK; otherwise ETX until the receiver answers ACK (a NAK asks
            // for the ETX again).
            int last = kAnswerTimeout;
            // In ETX mode a NAK sends ETX again and silence ends the loop. After a refused header
            // no ETX is sent, a NAK ends the loop, and silence keeps waiting. Either way there are
            // at most retries_ + 1 attempts.
            for (uint32_t attempt = 0; attempt <= retries_; ++attempt) {
                if (!plainResync) {
                    link_->FlushReadBuffer();
                    writeByte(kEtx);
                }
                last = waitForAnswer(ackWait_, total);
                if (last == kAnswerAck || last == kOtherCancelled || last == kWeCancelled)
                    break;
                if (last == kAnswerNak ? plainResync : !plainResync)
                    break;
            }
            if (const int ended = cancelled(last))
                return ended;
            // An ACK, or a NAK still standing when the attempts run out, counts as the receiver
            // being back; sending resumes from the rewound block.
            resumed = last == kAnswerAck || last == kAnswerNak;
        }
        // Giving up ends the transfer with ESC, a read, and ESC. A success or refusal code still
        // held in result is reported as kUnresponsive.
        if (!resumed) {
            writeByte(kEsc);
            readByte(characterTimeout_);
            writeByte(kEsc);
            return result == kSuccess || result == kHeaderRefused ? kUnresponsive : result;
        }
    }

    // The end.
    writeByte(kEot);
    // Progress is set to the full padded total once every block has been acknowledged.
    transferStatus_->SetProgressLevel(static_cast<int>(total));
    // With waitForSecondAck, both the EOT answer and the extra ACK are given finalAckWait_ instead
    // of ackWait_.
    const uint32_t endWait = waitForSecondAck ? finalAckWait_ : ackWait_;
    int answer = waitForAnswer(endWait, total);
    // One NAK to the first EOT is answered by a second EOT; this is the confirmed end that
    // kFlagConfirmEot asks for.
    if (answer == kAnswerNak) {
        writeByte(kEot);
        answer = waitForAnswer(endWait, total);
    }
    transferStatus_->FinishedWaitingForResponse();
    if (const int ended = cancelled(answer))
        return ended;
    if (answer != kAnswerAck) {
        status("Receiver is unresponsive to finish request");
        link_->FlushWriteBuffer();
        return kUnresponsive;
    }
    // The second ACK is a separate answer that must also arrive within finalAckWait_ after the
    // first one.
    if (waitForSecondAck && waitForAnswer(finalAckWait_, total) != kAnswerAck) {
        status("Receiver not responding after download completion");
        link_->FlushWriteBuffer();
        return kUnresponsive;
    }
    return kSuccess;
}

// ------------------------------------------------------------------ receiver

struct KMODEM::Received {
    // wire collects payloads in order, padding included. blockSizes lets the last one or two
    // blocks be removed when they are sent again. length and hasLength come from the header's
    // length tag, and growable lets maximum rise to what the header announces.
    std::vector<unsigned char> wire;  // the blocks as received
    std::vector<uint32_t> blockSizes;
    bool growable = false;
    uint32_t length = 0;  // unpadded length from the header
    bool hasLength = false;
    int mode = 0;
};

// The receiver's cancel: ESC, a pause, the input emptied.
void KMODEM::cancelReceive() {
    // No block is ACKed after this ESC; the pause lets the transmitter react before the input is
    // flushed.
    writeByte(kEsc);
    link_->KCommSleep(400);
    link_->FlushReadBuffer();
    status("We (receiver) terminated KMODEM");
}

int KMODEM::Receive(unsigned char* buffer, uint32_t maximum, uint32_t* length,
                    const BlockCallback& perBlock) {
    // *length is zeroed before any check. buffer gets bytes only on kSuccess, and then at most
    // maximum of them, because growable stays false here and receive refuses anything longer.
    if (length)
        *length = 0;
    if (!buffer || !length)
        return kNothing;
    Received into;
    const int result = receive(into, maximum, perBlock);
    if (result != kSuccess)
        return result;
    std::copy(into.wire.begin(), into.wire.end(), buffer);
    *length = static_cast<uint32_t>(into.wire.size());
    return result;
}

int KMODEM::Receive(KSTRING* target, uint32_t maximum, const BlockCallback& perBlock) {
    if (!target)
        return kNothing;
    target->SetLength(0);
    Received into;
    // Only a target that may resize and owns its storage lets the header raise the limit; maximum
    // is also capped at the target's current capacity.
    into.growable = target->isAutoResize() && !target->isFixed() && !target->isBorrowed();
    const int result = receive(into, std::min(maximum, target->Capacity()), perBlock);
    if (result != kSuccess)
        return result;
    if (!target->Assign(into.wire.data(), static_cast<uint32_t>(into.wire.size()))) {
        status("Receiver refusing data from transmitter (too large)");
        return kTooLarge;
    }
    return result;
}

int KMODEM::receive(Received& into, uint32_t maximum, const BlockCallback& perBlock) {
    statusText_.SetLength(0);
    // Without a header announcedTotal_ stays 0, so MayContinue sees a total of 0 for the whole
    // transfer.
    announcedTotal_ = 0;
    uint32_t flags = 0;
    // With a header, the blocks may pass the maximum by the last block's
    // padding, which the announced length cuts off again.
    bool header = false;
    // With a header the wire may hold a padded last block: a maximum of 1500 allows 2048 wire
    // bytes, and the length from the header cuts the data back afterwards.
    auto wireLimit = [&] {
        return header ? (static_cast<uint64_t>(maximum) + 1023) / 1024 * 1024 : maximum;
    };

    // Start: "C" until the first block, the header or the end.
    int pending = -1;
    // pending holds the first block byte once it has been read, so the block loop does not read it
    // again. Each pass sends 'C' and waits one character time. EOT first gives an empty success;
    // three passes without a start byte (time-outs or other bytes) send ESC and return
    // kTypeIllegal.
    for (int failures = 0;;) {
        writeByte(kReady);
        const int b = readByte(characterTimeout_);
        if (b == kEot) {
            writeByte(kAck);
            return kSuccess;
        }
        if (b == kEsc) {
            status("Transmitter terminated KMODEM");
            return kOtherCancelled;
        }
        if (b == kSoh || b == kStx || b == kNul) {
            pending = b;
            break;
        }
        if (++failures >= 3) {
            writeByte(kEsc);
            status("Illegal KModem block size received for first block");
            return kTypeIllegal;
        }
    }

    int result = kSuccess;
    if (pending == kNul) {
        pending = -1;
        writeByte(kAck);
        unsigned char h[130];
        uint32_t have = 0;
        bool cancelled = false;
        // The header is read in pieces until all 130 bytes are there or a read brings nothing, and
        // MayContinue is checked between pieces.
        while (have < sizeof h) {
            if (!transferStatus_->MayContinue(0, announcedTotal_)) {
                cancelled = true;
                break;
            }
            const uint32_t got = readBytes(h + have, sizeof h - have, characterTimeout_);
            if (got == 0)
                break;
            have += got;
        }
        // sent is only compared when all 130 bytes arrived.
        const uint16_t sent = static_cast<uint16_t>(h[128] << 8 | h[129]);
        if (cancelled) {
            drainInput(characterTimeout_, 1024);
            cancelReceive();
            return kWeCancelled;
        }
        // A short or corrupt header is NAKed and the block loop still runs. The transmitter reads
        // that NAK as a refused header and sends plain data, so into.mode stays 0.
        if (have < sizeof h) {
            result = kDataTimeout;
            status("Receiver timeout while waiting for first block to be transmitted");
            retryWarning("Failed to read full header : bytes read = %d\r\n",
                         static_cast<int>(have));
            drainInput(characterTimeout_, 1024);
            writeByte(kNak);
        } else if (const uint16_t crc = rellith::Crc16(h, kHeaderSize); crc != sent) {
            result = kCrcWrong;
            status("Receiver CRC mismatch on first block transmitted");
            retryWarning("CRC mismatch (%X sent vs. %X) on header block\r\n", sent, crc);
            writeByte(kNak);
        } else {
            uint32_t mode = 0;
            // Each entry is a tag and a size (two bytes each) followed by size value bytes.
            // Unknown tags are skipped by their size, and the walk stops when an entry would run
            // past byte 128. The zero-filled tail parses as tag 0, size 0 entries that advance
            // four bytes each.
            for (uint32_t pos = 0; pos + 4 <= kHeaderSize;) {
                const uint32_t tag = readLe(h + pos, 2);
                const uint32_t size = readLe(h + pos + 2, 2);
                if (pos + 4 + size > kHeaderSize)
                    break;
                const uint32_t value = readLe(h + pos + 4, size);
                if (tag == kTagPaddedLength)
                    announcedTotal_ = value;
                else if (tag == kTagLength) {
                    into.length = value;
                    into.hasLength = true;
                } else if (tag == kTagMode)
                    mode = value;
                else if (tag == kTagFlags)
                    flags = value;
                pos += 4 + size;
            }
            // Only a header that carries the length tag widens wireLimit to whole 1024-byte
            // blocks.
            header = into.hasLength;
            // For a growable target, 5000000 announced against a maximum of 1000000 raises maximum
            // to 5001024; announcements above kMaxGrowth are refused with ESC whatever the target.
            if (into.length > maximum || (!into.hasLength && announcedTotal_ > maximum)) {
                if (!into.growable) {
                    status("Receiver refusing data from transmitter (too large)");
                    retryWarning("%d bytes of decompressed data too large for %d byte buffer\r\n",
                                 static_cast<int>(std::max(announcedTotal_, into.length)),
                                 static_cast<int>(maximum));
                    writeByte(kEsc);
                    return kTooLarge;
                }
                // A growable target grows to what the header announces,
                // within a bound that no engine image comes near.
                if (std::max(announcedTotal_, into.length) > kMaxGrowth) {
                    status("Receiver refusing data from transmitter (too large)");
                    writeByte(kEsc);
                    return kTooLarge;
                }
                maximum = std::max(announcedTotal_, into.length) + 1024;
            }
            // An unknown mode is NAKed, which makes the transmitter send plain data; into.mode
            // stays 0, so nothing is decompressed later.
            if (mode <= kMaxMode) {
                into.mode = static_cast<int>(mode);
                writeByte(kAck);
            } else {
                announcedTotal_ = std::max(announcedTotal_, into.length);
                status("Receiver doesn't recognize compression mode of data sent by transmitter");
                retryWarning("Compression mode %d not recognized by receiver\r\n",
                             static_cast<int>(mode));
                result = kModeUnknown;
                writeByte(kNak);
            }
        }
    }

    // The blocks.
    uint8_t expected = 1;
    // failures counts failed blocks in a row; any good block or an ETX resynchronisation resets
    // it.
    uint32_t failures = 0;
    std::vector<unsigned char> data(1024);
    for (;;) {
        if (!transferStatus_->MayContinue(0, announcedTotal_)) {
            cancelReceive();
            return kWeCancelled;
        }
        int failure = 0;
        const int b = pending >= 0 ? pending : readByte(characterTimeout_);
        pending = -1;
        if (b == kEot) {
            // Without kFlagConfirmEot the first EOT ends the transfer. With it, the EOT is NAKed
            // and a second EOT within twice the character time is required.
            if (!(flags & kFlagConfirmEot)) {
                writeByte(kAck);
                break;
            }
            // A confirmed end: the transmitter says EOT twice.
            drainInput(1, 1);
            // One-byte reads with a 1 ms timeout take in whatever arrived after the control byte
            // before the NAK is answered.
            writeByte(kNak);
            const int again = readByte(2 * characterTimeout_);
            if (again == kEot) {
                writeByte(kAck);
                break;
            }
            failure = again < 0 ? kTypeTimeout : kTypeIllegal;
        } else if (b == kEsc) {
            // A cancel is ESC, NAK, ESC (or silence): one ESC is not enough.
            drainInput(1, 1);
            // An ESC followed by ESC or by silence is a cancel; any other byte counts as a failed
            // block instead.
            writeByte(kNak);
            const int again = readByte(2 * characterTimeout_);
            if (again == kEsc || again < 0) {
                status("Transmitter terminated KMODEM");
                return kOtherCancelled;
            }
            failure = kTypeIllegal;
        } else if (b == kEtx) {
            // Recovery: ETX, NAK, ETX, ACK, and the transmitter resends.
            retryWarning("Received recovery byte; retry #%d : block #%d\r\n",
                         static_cast<int>(failures), expected);
            // An ETX followed by ETX is answered with ACK and the loop goes on with expected
            // unchanged, since the transmitter resends from its oldest unacknowledged block.
            failures = 0;
            drainInput(1, 1);
            writeByte(kNak);
            const int again = readByte(2 * characterTimeout_);
            if (again == kEtx) {
                writeByte(kAck);
                continue;
            }
            failure = again < 0 ? kTypeTimeout : kTypeIllegal;
        } else if (b < 0) {
            failure = kTypeTimeout;
            status("Receiver timed out while waiting for KModem block size");
            retryWarning("Failed to read block size (%d bytes); retry #%d : block #%d\r\n", 0,
                         static_cast<int>(failures + 1), expected);
        } else if (b != kSoh && b != kStx) {
            failure = kTypeIllegal;
            status("Illegal KModem block size received");
            retryWarning("Bad block size; retry #%d : block #%d\r\n",
                         static_cast<int>(failures + 1), expected);
        } else {
            const uint32_t blockSize = b == kStx ? 1024 : 128;
            // The limit is checked as soon as the block size is known, before the block's bytes
            // are read.
            if (into.wire.size() + blockSize > wireLimit()) {
                status("Exceeded maximum data to be received");
                writeByte(kEsc);
                return kTooLarge;
            }
            const int number = readByte(characterTimeout_);
            if (number < 0) {
                failure = kNumberTimeout;
                status("Receiver timed out while waiting for KModem block number");
                retryWarning("Failed to read block number; retry #%d : block #%d\r\n",
                             static_cast<int>(failures + 1), expected);
            } else {
                // The last block or the last two sent again (their ACK was
                // lost): the new copies replace them.
                const auto back = static_cast<uint8_t>(expected - number);
                // back is computed modulo 256: expecting 7, block 6 gives back 1 and block 5 gives
                // back 2; expecting 1, block 255 gives back 2. A resend removes that many stored
                // blocks and takes them again, but only if at least that many are stored. back 0
                // is the normal case, and any other value is kNumberWrong.
                if ((back == 1 || back == 2) && into.blockSizes.size() >= back) {
                    retryWarning("Lower block number %d; retry #%d : expecting block #%d\r\n",
                                 number, static_cast<int>(failures + 1), expected);
                    for (int i = 0; i < back; ++i) {
                        into.wire.resize(into.wire.size() - into.blockSizes.back());
                        into.blockSizes.pop_back();
                    }
                    expected = static_cast<uint8_t>(number);
                    transferStatus_->SetProgressLevel(static_cast<int>(into.wire.size()));
                } else if (back != 0) {
                    failure = kNumberWrong;
                    status("Mismatched KModem block number received");
                    retryWarning("Bad block number %d; retry #%d : expecting block #%d\r\n", number,
                                 static_cast<int>(failures + 1), expected);
                }
            }
            if (!failure) {
                const int inverse = readByte(characterTimeout_);
                if (inverse < 0) {
                    failure = kInverseTimeout;
                    status("Receiver timed out while waiting for KModem inverse block number");
                    retryWarning("Failed to read inverse block number; retry #%d : block #%d\r\n",
                                 static_cast<int>(failures + 1), expected);
                } else if (inverse != 255 - expected) {
                    failure = kInverseWrong;
                    status("Mismatched KModem inverse block number received");
                    retryWarning("Bad inverse block number; retry #%d : block #%d\r\n",
                                 static_cast<int>(failures + 1), expected);
                }
            }
            if (!failure && readBytes(data.data(), blockSize, characterTimeout_) < blockSize) {
                failure = kDataTimeout;
                status("Receiver timed out while waiting for KModem block data");
                retryWarning("Failed to read data packet; retry #%d : block #%d\r\n",
                             static_cast<int>(failures + 1), expected);
            }
            unsigned char crcBytes[2];
            if (!failure && readBytes(crcBytes, 2, characterTimeout_) < 2) {
                failure = kCrcTimeout;
                status("Receiver timed out while waiting for KModem block CRC");
                retryWarning("Failed to read CRC; retry #%d : block #%d\r\n",
                             static_cast<int>(failures + 1), expected);
            }
            if (!failure) {
                // High byte first, as BuildBlock writes it; the CRC covers only the payload.
                const uint16_t sent = static_cast<uint16_t>(crcBytes[0] << 8 | crcBytes[1]);
                const uint16_t crc = rellith::Crc16(data.data(), blockSize);
                if (crc != sent) {
                    failure = kCrcWrong;
                    status("Mismatched KModem block CRC received");
                    retryWarning("CRC mismatch (%X sent vs. %X); retry #%d : block # %d\r\n", sent,
                                 crc, static_cast<int>(failures + 1), expected);
                }
            }
            if (!failure) {
                // MayContinue is checked before the ACK, so a cancel here leaves the block
                // unacknowledged and unstored.
                if (!transferStatus_->MayContinue(blockSize, announcedTotal_)) {
                    cancelReceive();
                    return kWeCancelled;
                }
                failures = 0;
                writeByte(kAck);
                // The block is ACKed and stored before perBlock sees it; perBlock returning false
                // ends the receive with kWeCancelled.
                into.wire.insert(into.wire.end(), data.begin(), data.begin() + blockSize);
                into.blockSizes.push_back(blockSize);
                ++expected;
                if (perBlock && !perBlock(data.data(), blockSize))
                    return kWeCancelled;
                continue;
            }
        }
        // A failed block: the input emptied, then NAK, or ESC when the
        // failures in a row are too many.
        result = failure;
        // Input left over from the failed block is drained first, so the NAK or ESC is not read
        // alongside it. With retries_ 3, failures 1 to 3 get a NAK and the fourth in a row gets
        // ESC, returning that block's failure code.
        drainInput(characterTimeout_, 1024);
        if (++failures <= retries_) {
            writeByte(kNak);
        } else {
            writeByte(kEsc);
            return result;
        }
    }

    // The data: decompressed within the length the header announced (else
    // the most the target takes); plain data cut to that length.
    if (into.mode != 0) {
        // Decompression is bounded by the header's length when it is nonzero, else by maximum.
        KSTRING packed(into.wire.data(), static_cast<uint32_t>(into.wire.size()), true, false);
        const uint32_t limit = into.hasLength && into.length ? into.length : maximum;
        if (!rellith::DecompressImageData(&packed, into.mode, false, limit)) {
            status("Receiver doesn't recognize compression mode of data sent by transmitter");
            return kModeUnknown;
        }
        into.wire.assign(packed.data(), packed.data() + packed.length());
    } else if (into.hasLength && into.length < into.wire.size()) {
        // Plain data is cut to the announced length: a length of 1000 received as one 1024-byte
        // block keeps 1000 bytes.
        into.wire.resize(into.length);
    }
    // The final check covers both decompressed data and data received without a length tag.
    if (into.wire.size() > maximum) {
        status("Receiver refusing data from transmitter (too large)");
        return kTooLarge;
    }
    return kSuccess;
}

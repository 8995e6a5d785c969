// CComImager: the engine's stream as its readers take it. The engine sends
// its message frames (decode results, trigger events) whenever it has them:
// before the answer to a command, inside the wait for it, between its
// parts, after it. Every reader takes the stream through here: a whole,
// consistent frame at the front of the queue goes aside (into the record's
// message queue), where DataPending hands it on once; a frame cut short is
// dropped, and what follows the cut is read as what it is. Other bytes
// are the answer's where a reader of an answer takes them, up to the
// answer's own end. Elsewhere the line's state decides what they are: the
// rest of an answer owed (one whose reader gave up before its end), up to
// its end or its bounds; else a block the engine sent by itself, set aside
// as decoded data where the engine sends no decode headers or the block
// carries the message markers, dropped otherwise. The shapes of frames and
// answers are engine_stream.h's.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "process_state.h"
#include "rellith/engine_stream.h"
#include "rellith/imager.h"

using namespace rellith;

namespace {

constexpr unsigned char kSyn = 0x16;
constexpr uint32_t kReplyGapMs = 50;       // a quiet end; the end of a block
constexpr uint32_t kFrameWaitMs = 2500;    // the rest of a frame (the reply's wait)
constexpr std::size_t kMaxAnswer = 65536;  // the most of one answer read
// Set-aside records: a kind byte and the length of what follows.
constexpr char kFrameRecord = 'F', kBlockRecord = 'R';
constexpr uint32_t kRecordHead = 5;

uint32_t le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void putLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Where a packet may begin in the queue: a SYN that 0xFE follows, or one
// whose next byte has not come.
bool packetMayBeginAt(const ReadQueue& q, uint32_t i) {
    return q.at(i) == kSyn && (i + 1 >= q.fill() || q.at(i + 1) == 0xFE);
}

}  // namespace

// The time from now to a deadline on the driver's clock; none once it passed.
std::chrono::milliseconds CComImager::untilMs(uint64_t deadline) const {
    const uint64_t now = clock().nowMs();
    return std::chrono::milliseconds(deadline > now ? deadline - now : 0);
}

bool CComImager::waitForInputLocked(std::unique_lock<std::mutex>& lock, uint32_t seen,
                                    uint64_t deadline) {
    ReaderThreadRecord& r = readerThreadRecord();
    return waitOnClock(
               lock, r.changed, clock(), untilMs(deadline),
               [&] { return r.queue.fill() > seen || waitsEnded_; },
               [&] { return readerSettled(r); }) &&
           !waitsEnded_;
}

CComImager::StreamFront CComImager::frontLocked(uint32_t limit, bool runThroughImages) {
    ReaderThreadRecord& r = readerThreadRecord();
    ReadQueue& q = r.queue;
    const uint32_t fill = q.fill();
    if (fill == 0)
        return {};
    unsigned char look[kFrameLook];
    const uint32_t n = q.peek(look, kFrameLook);
    const MessageFrameAt frame = messageFrameAt({reinterpret_cast<const char*>(look), n}, fill);
    // A frame's bytes come with no pause longer than the reply's wait
    // between them: one whose rest did not is cut short where that pause
    // is, and what came after it follows the cut.
    const uint64_t now = clock().nowMs();
    switch (frame.state) {
        case MessageFrameAt::Whole: {
            const uint32_t steady = pausedRunLocked(frame.length, kFrameWaitMs);
            if (steady < frame.length)
                return {StreamFront::Cut, steady};
            return {StreamFront::Frame, frame.length};
        }
        case MessageFrameAt::Cut: {
            // Where a pause lies among its first bytes, or a command was
            // written between them, what came before is the frame's and what
            // came after follows the cut; without either, the cut is at the
            // byte that does not continue it.
            const uint32_t first = std::min(fill, std::max(frame.length, kFrameLook));
            uint32_t bound = calmRunLocked(first);
            if (const uint32_t early = cameBeforeCommandLocked(first); early > 0)
                bound = std::min(bound, early);
            return {StreamFront::Cut, bound < first ? bound : std::min(frame.length, fill)};
        }
        case MessageFrameAt::Partial: {
            const uint32_t steady = pausedRunLocked(fill, kFrameWaitMs);
            const uint64_t until = r.arrivalOf(q.consumed() + steady - 1, now) + kFrameWaitMs;
            if (steady < fill || now >= until)
                return {StreamFront::Cut, steady};
            return {StreamFront::Coming, 0, until};
        }
        case MessageFrameAt::None:
            break;
    }
    if (!runThroughImages && fill >= 2 && q.at(0) == kSyn && q.at(1) == 0xFE)
        return {StreamFront::Image, 0};
    // A run up to where a packet may begin; the first byte belongs to it
    // whatever it is.
    const uint32_t end = std::min(fill, std::max<uint32_t>(limit, 1));
    uint32_t run = 1;
    while (run < end && !packetMayBeginAt(q, run))
        ++run;
    return {StreamFront::Bytes, run};
}

void CComImager::makeRoomLocked(uint32_t length) {
    ReaderThreadRecord& r = readerThreadRecord();
    // The oldest go first (the caller has not collected them).
    while (r.messages.room() < length + kRecordHead && r.messages.fill() >= kRecordHead) {
        unsigned char head[kRecordHead];
        r.messages.peek(head, kRecordHead);
        r.messages.drop(kRecordHead + le32(head + 1));
        debugLog_.DebugPrintf("    CComImager - data the engine sent dropped: no room for more");
    }
}

void CComImager::setAsideLocked(uint32_t length) {
    ReaderThreadRecord& r = readerThreadRecord();
    makeRoomLocked(length);
    unsigned char head[kRecordHead] = {static_cast<unsigned char>(kFrameRecord)};
    putLe32(head + 1, length);
    r.messages.append(head, kRecordHead);
    unsigned char chunk[1024];
    while (length > 0) {
        const uint32_t n = r.queue.take(chunk, std::min<uint32_t>(length, sizeof chunk));
        if (n == 0)
            break;
        r.messages.append(chunk, n);
        length -= n;
    }
}

void CComImager::setAsideBlockLocked(std::string_view bytes) {
    ReaderThreadRecord& r = readerThreadRecord();
    const auto length = static_cast<uint32_t>(bytes.size());
    makeRoomLocked(length);
    unsigned char head[kRecordHead] = {static_cast<unsigned char>(kBlockRecord)};
    putLe32(head + 1, length);
    r.messages.append(head, kRecordHead);
    r.messages.append(reinterpret_cast<const unsigned char*>(bytes.data()), length);
}

void CComImager::closeBlockLocked() {
    ReaderThreadRecord& r = readerThreadRecord();
    if (r.block.length == 0)
        return;
    if (!r.decodeHeaders || carriesMessageMarkers(r.block.view())) {
        setAsideBlockLocked(r.block.view());
    } else {
        debugLog_.DebugPrintf(
            "    CComImager - %u bytes outside every frame and answer dropped: the engine sends "
            "decode headers",
            static_cast<unsigned>(r.block.length));
    }
    r.block.length = 0;
}

void CComImager::endOwedLocked(const char* why) {
    ReaderThreadRecord& r = readerThreadRecord();
    debugLog_.DebugPrintf(
        "    CComImager - the answer given up is no longer awaited (%s): %u bytes", why,
        static_cast<unsigned>(r.owed.taken));
    r.owed = {};
}

void CComImager::checkOwedBoundsLocked(uint64_t at) {
    ReaderThreadRecord& r = readerThreadRecord();
    OwedAnswer& o = r.owed;
    if (!o.active)
        return;
    if (answerEnd(o.kind, o.endView()) == AnswerEnd::EndedIfQuiet && at >= o.lastByte + kReplyGapMs)
        endOwedLocked("it ended at a pause");
    else if (at >= std::max(o.lastByte, o.since) + kOwedQuietMs)
        endOwedLocked("the line stayed quiet");
    else if (at >= o.since + kOwedLimitMs || o.taken >= 4 * kMaxAnswer)
        endOwedLocked("its bound passed");
}

uint32_t CComImager::pausedRunLocked(uint32_t run, uint64_t pauseMs) {
    ReaderThreadRecord& r = readerThreadRecord();
    const uint64_t from = r.queue.consumed();
    uint64_t previous = r.arrivalOf(from, clock().nowMs());
    uint64_t previousEnd = from;
    // The bytes of one append came together: look where appends meet.
    for (std::size_t i = 0; i < r.arrivals.size(); ++i) {
        const auto& [end, at] = r.arrivals[i];
        if (end <= from)
            continue;
        if (at >= previous + pauseMs)
            return static_cast<uint32_t>(std::clamp<uint64_t>(previousEnd - from, 1, run));
        previous = at;
        previousEnd = end;
        if (end >= from + run)
            break;
    }
    return run;
}

uint32_t CComImager::calmRunLocked(uint32_t run) {
    return pausedRunLocked(run, kReplyGapMs);
}

void CComImager::noteLineActiveLocked(uint32_t length, uint64_t now) {
    ReaderThreadRecord& r = readerThreadRecord();
    checkOwedBoundsLocked(r.arrivalOf(r.queue.consumed(), now));
    if (r.owed.active)
        r.owed.lastByte =
            std::max(r.owed.lastByte, r.arrivalOf(r.queue.consumed() + length - 1, now));
}

void CComImager::takeOwedLocked(uint32_t run) {
    ReaderThreadRecord& r = readerThreadRecord();
    OwedAnswer& o = r.owed;
    unsigned char chunk[512];
    const uint32_t n = r.queue.peek(chunk, std::min<uint32_t>(run, sizeof chunk));
    const std::string_view next(reinterpret_cast<const char*>(chunk), n);
    const auto part = static_cast<uint32_t>(answerPart(o.kind, o.endView(), next));
    o.lastByte = r.arrivalOf(r.queue.consumed() + part - 1, clock().nowMs());
    r.queue.drop(part);
    o.keepEnd(std::string(o.endView()) + std::string(next.substr(0, part)));
    o.taken += part;
    if (answerEnd(o.kind, o.endView()) == AnswerEnd::Ended)
        endOwedLocked("its end came");
}

void CComImager::takeOutsideRunLocked(uint32_t length) {
    ReaderThreadRecord& r = readerThreadRecord();
    // Bytes that came together, judged at the time they came: the rest of
    // an answer owed, or a block of the engine's own.
    const uint64_t now = clock().nowMs();
    const uint32_t run = calmRunLocked(length);
    const uint64_t came = r.arrivalOf(r.queue.consumed(), now);
    checkOwedBoundsLocked(came);
    if (r.owed.active) {
        takeOwedLocked(run);
        return;
    }
    if (r.block.length > 0 && came >= r.block.lastByte + kReplyGapMs)
        closeBlockLocked();  // a pause ended the block before these
    r.block.lastByte = r.arrivalOf(r.queue.consumed() + run - 1, now);
    r.block.length +=
        r.queue.take(reinterpret_cast<unsigned char*>(r.block.bytes.data() + r.block.length),
                     std::min(run, OpenBlock::kCapacity - r.block.length));
    if (r.block.length >= OpenBlock::kCapacity)
        closeBlockLocked();
}

uint32_t CComImager::cameBeforeCommandLocked(uint32_t run) {
    ReaderThreadRecord& r = readerThreadRecord();
    const uint64_t from = r.queue.consumed();
    r.arrivals.trim(from);
    uint64_t counted = from;
    for (std::size_t i = 0; i < r.arrivals.size() && counted < from + run; ++i) {
        const auto& [end, at] = r.arrivals[i];
        if (at >= r.commandAt)
            break;
        counted = std::min(end, from + run);
    }
    return static_cast<uint32_t>(counted - from);
}

void CComImager::takeOutsideAnswersLocked(bool stopAtImage) {
    ReaderThreadRecord& r = readerThreadRecord();
    const uint32_t before = r.queue.fill();
    const uint64_t now = clock().nowMs();
    while (r.queue.fill() > 0) {
        const uint32_t room = OpenBlock::kCapacity - r.block.length;
        const StreamFront front = frontLocked(r.owed.active ? 512 : room, !stopAtImage);
        if (front.kind == StreamFront::Bytes) {
            takeOutsideRunLocked(front.length);
            continue;
        }
        // Where a packet begins, the block before it ends.
        closeBlockLocked();
        if (front.kind != StreamFront::Frame && front.kind != StreamFront::Cut)
            break;  // a frame still coming, or an image for DataPending
        // The line was not quiet while these came: an answer owed is still
        // awaited after them.
        noteLineActiveLocked(front.length, now);
        if (front.kind == StreamFront::Frame) {
            setAsideLocked(front.length);
        } else {
            r.queue.drop(front.length);
            debugLog_.DebugPrintf("    CComImager - %u bytes of a message frame cut short dropped",
                                  front.length);
        }
    }
    // What is still queued (a frame still coming, and what came behind it)
    // is judged at the time it came.
    checkOwedBoundsLocked(r.arrivalOf(r.queue.consumed(), now));
    // A block ends where nothing more follows it within the gap.
    if (r.block.length > 0 && r.queue.fill() == 0 && now >= r.block.lastByte + kReplyGapMs)
        closeBlockLocked();
    if (r.queue.fill() != before)
        queueTaken(r);
}

uint32_t CComImager::takeStreamLocked(unsigned char* out, uint32_t count) {
    ReaderThreadRecord& r = readerThreadRecord();
    uint32_t taken = 0;
    const uint32_t before = r.queue.fill();
    while (r.queue.fill() > 0) {
        const StreamFront front = frontLocked(count - taken, true);
        if (front.kind == StreamFront::Frame) {
            setAsideLocked(front.length);
            continue;
        }
        if (front.kind == StreamFront::Cut) {
            r.queue.drop(front.length);
            debugLog_.DebugPrintf("    CComImager - %u bytes of a message frame cut short dropped",
                                  front.length);
            continue;
        }
        if (front.kind != StreamFront::Bytes || taken >= count)
            break;  // a frame's rest is still to come, or enough is taken
        if (const uint32_t early = cameBeforeCommandLocked(front.length)) {
            takeOutsideRunLocked(early);  // not the answer's: they came before it
            continue;
        }
        closeBlockLocked();
        if (out)
            r.queue.take(out + taken, front.length);
        else
            r.queue.drop(front.length);
        taken += front.length;
    }
    if (r.queue.fill() != before)
        queueTaken(r);
    return taken;
}

bool CComImager::takeMessageLocked(unsigned char* buffer, uint32_t size, uint32_t* length,
                                   DataType_t* type) {
    ReaderThreadRecord& r = readerThreadRecord();
    if (r.messages.fill() < kRecordHead)
        return false;
    unsigned char record[kRecordHead];
    r.messages.take(record, kRecordHead);
    uint32_t bytes = le32(record + 1);
    const uint32_t room = size - 1;  // the NUL stays inside the buffer
    if (record[0] == static_cast<unsigned char>(kBlockRecord)) {
        // A block of other data: what the buffer holds of it.
        *type = DATA_TYPE_OTHER;
        const uint32_t fits = std::min(bytes, room);
        r.messages.take(buffer, fits);
        r.messages.drop(bytes - fits);
        buffer[fits] = 0;
        *length = fits;
        return true;
    }
    unsigned char head[13];
    r.messages.take(head, sizeof head);
    bytes -= sizeof head;
    const std::string_view word(reinterpret_cast<const char*>(head + 7), 6);
    *type = word == "MSGGET" ? DATA_TYPE_MESSAGE : DATA_TYPE_TRIGGER;
    // As DataPending hands on a packet: the type word, then the body, as
    // much as the buffer holds with its NUL.
    uint32_t have = std::min<uint32_t>(6, room);
    std::memcpy(buffer, head + 7, have);
    const uint32_t fits = std::min(bytes, room - have);
    r.messages.take(buffer + have, fits);
    r.messages.drop(bytes - fits);
    have += fits;
    buffer[have] = 0;
    *length = have;
    return true;
}

std::string CComImager::readAnswer(AnswerKind kind, uint32_t firstWaitMs, uint32_t pauseMs,
                                   bool* ended) {
    ReaderThreadRecord& r = readerThreadRecord();
    *ended = false;
    std::unique_lock lock(r.mutex);
    if (r.owner != this || !r.queue.attached())
        return {};
    // The answer's bytes, with those its reader took before it gave up,
    // where this reads an answer owed on.
    checkOwedBoundsLocked(r.arrivalOf(r.queue.consumed(), clock().nowMs()));
    const std::string before = r.owed.active ? std::string(r.owed.endView()) : std::string();
    r.owed = {};
    std::string text = before;
    uint64_t deadline = clock().nowMs() + firstWaitMs;
    uint64_t wakeAt = deadline;  // earlier while a frame's rest may come
    uint32_t seen = 0;           // what stays queued: a frame whose rest is to come
    std::size_t read = 0;
    for (;;) {
        if (!waitForInputLocked(lock, seen, std::min(deadline, wakeAt)) &&
            (waitsEnded_ || clock().nowMs() >= deadline))
            break;
        wakeAt = deadline;
        bool progress = false;
        while (r.queue.fill() > 0) {
            const StreamFront front = frontLocked(512, true);
            if (front.kind == StreamFront::Frame) {
                setAsideLocked(front.length);
                continue;
            }
            if (front.kind == StreamFront::Cut) {
                r.queue.drop(front.length);
                debugLog_.DebugPrintf(
                    "    CComImager - %u bytes of a message frame cut short dropped", front.length);
                continue;
            }
            if (front.kind == StreamFront::Coming) {
                wakeAt = front.until;
                break;
            }
            if (const uint32_t early = cameBeforeCommandLocked(front.length)) {
                // Bytes that came before the command (behind a frame cut
                // short) are not its answer.
                takeOutsideRunLocked(early);
                continue;
            }
            closeBlockLocked();
            unsigned char chunk[512];
            const uint32_t run = r.queue.peek(chunk, front.length);
            const std::string_view next(reinterpret_cast<const char*>(chunk), run);
            const auto part = static_cast<uint32_t>(answerPart(kind, text, next));
            r.queue.drop(part);
            // Bytes past the most kept are read and dropped, to the end.
            text.append(next.substr(
                0, std::min<std::size_t>(part, kMaxAnswer - std::min(kMaxAnswer, text.size()))));
            read += part;
            progress = true;
            if (answerEnd(kind, text) == AnswerEnd::Ended) {
                *ended = true;
                break;
            }
        }
        queueTaken(r);
        seen = r.queue.fill();
        if (*ended || read >= 4 * kMaxAnswer)
            break;
        // Answer bytes move the bound; a frame set aside does not.
        if (progress)
            deadline = clock().nowMs() +
                       (answerEnd(kind, text) == AnswerEnd::EndedIfQuiet ? kReplyGapMs : pauseMs);
    }
    if (!*ended && answerEnd(kind, text) == AnswerEnd::EndedIfQuiet)
        *ended = true;  // and nothing followed it in time
    // An answer given up before its end may still come: its rest is owed.
    if (!*ended && (kind == AnswerKind::Menu || kind == AnswerKind::Special)) {
        const uint64_t now = clock().nowMs();
        r.owed = {true, kind, now, now};
        r.owed.keepEnd(text);
    }
    return text.substr(before.size());
}

void CComImager::settleOwedAnswer() {
    ReaderThreadRecord& r = readerThreadRecord();
    std::unique_lock lock(r.mutex);
    for (;;) {
        if (r.owner != this)
            return;
        takeOutsideAnswersLocked(false);
        const OwedAnswer& o = r.owed;
        if (!o.active || waitsEnded_)
            return;
        // Until more comes, or the next bound.
        uint64_t wake =
            std::min(std::max(o.lastByte, o.since) + kOwedQuietMs, o.since + kOwedLimitMs);
        if (answerEnd(o.kind, o.endView()) == AnswerEnd::EndedIfQuiet)
            wake = std::min<uint64_t>(wake, o.lastByte + kReplyGapMs);
        // A frame still coming holds bytes judged at the time they came:
        // they are known once its rest has come or its wait has passed.
        const uint64_t now = clock().nowMs();
        const StreamFront front = frontLocked(1, true);
        if (front.kind == StreamFront::Coming)
            wake = wake > now ? std::min(wake, front.until) : front.until;
        waitForInputLocked(lock, r.queue.fill(), std::max(wake, now + 1));
    }
}

void CComImager::SetDecodeHeaders(int on) {
    ReaderThreadRecord& r = readerThreadRecord();
    std::lock_guard lock(r.mutex);
    if (r.owner != this || r.decodeHeaders == (on != 0))
        return;
    closeBlockLocked();  // what came before is judged by the state it came in
    r.decodeHeaders = on != 0;
    debugLog_.DebugPrintf("    CComImager - the engine sends decode headers: %s",
                          on ? "yes" : "no");
}

int CComImager::DecodeHeaders() {
    ReaderThreadRecord& r = readerThreadRecord();
    std::lock_guard lock(r.mutex);
    return r.decodeHeaders ? 1 : 0;
}

int CComImager::AnswerOwed() {
    ReaderThreadRecord& r = readerThreadRecord();
    std::lock_guard lock(r.mutex);
    if (r.owner != this)
        return 0;
    checkOwedBoundsLocked(r.arrivalOf(r.queue.consumed(), clock().nowMs()));
    return r.owed.active ? 1 : 0;
}

int CComImager::ReadStream(unsigned char* buffer, uint32_t count, uint32_t* length, uint32_t ms) {
    ReaderThreadRecord& r = readerThreadRecord();
    *length = 0;
    std::unique_lock lock(r.mutex);
    if (r.owner != this || !r.queue.attached())
        return 0;
    const uint64_t deadline = clock().nowMs() + ms;
    while (count > 0) {
        *length = takeStreamLocked(buffer, count);
        if (*length > 0)
            break;
        // More input, or the time a frame's rest stops being awaited.
        uint64_t wake = deadline;
        const StreamFront front = frontLocked(1, true);
        if (front.kind == StreamFront::Coming)
            wake = std::min(wake, front.until);
        if (!waitForInputLocked(lock, r.queue.fill(), wake) &&
            (waitsEnded_ || clock().nowMs() >= deadline))
            break;
    }
    return 1;
}

// CComImager: the engine's stream as its readers take it. The engine sends
// its message frames (decode results, trigger events) whenever it has them:
// before the answer to a command, inside the wait for it, between its
// parts, after it. Every reader of answers takes the stream through here:
// a whole frame at the front of the queue goes aside (into the record's
// message queue), where DataPending hands it on once; the answer's bytes go
// to the reader, up to the answer's own end, never into a frame. The
// shapes of frames and answers are engine_stream.h's.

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
constexpr uint32_t kLook = 13;             // a frame's header and type word
constexpr uint32_t kReplyGapMs = 50;       // a quiet end
constexpr std::size_t kMaxAnswer = 65536;  // the most of one answer read
// How long after a reader gave up on an answer its rest may still come.
constexpr uint64_t kLateAnswerMs = 10000;

// What the front of a queue holds as a message frame.
MessageFrameAt frameAtFront(const ReadQueue& q) {
    unsigned char look[kLook];
    const uint32_t n = q.peek(look, kLook);
    return messageFrameAt({reinterpret_cast<const char*>(look), n}, q.fill());
}

// The bytes from the front up to the next SYN after the first byte: where a
// frame may begin, the stream's bytes before it end.
uint32_t runBeforeSyn(const ReadQueue& q, uint32_t limit) {
    const uint32_t end = std::min(q.fill(), limit);
    for (uint32_t i = 1; i < end; ++i)
        if (q.at(i) == kSyn)
            return i;
    return end;
}

uint32_t le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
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

void CComImager::setAsideLocked(uint32_t length) {
    ReaderThreadRecord& r = readerThreadRecord();
    // Room for it: the oldest frames go (the caller has not collected them).
    while (r.messages.room() < length && r.messages.fill() >= 7) {
        unsigned char header[7];
        r.messages.peek(header, sizeof header);
        r.messages.drop(7 + le32(header + 2));
        debugLog_.DebugPrintf("    CComImager - a message frame dropped: no room for more");
    }
    unsigned char chunk[1024];
    while (length > 0) {
        const uint32_t n = r.queue.take(chunk, std::min<uint32_t>(length, sizeof chunk));
        if (n == 0)
            break;
        r.messages.append(chunk, n);
        length -= n;
    }
}

uint32_t CComImager::takeStreamLocked(unsigned char* out, uint32_t count) {
    ReaderThreadRecord& r = readerThreadRecord();
    uint32_t taken = 0;
    const uint32_t before = r.queue.fill();
    while (r.queue.fill() > 0) {
        const MessageFrameAt frame = frameAtFront(r.queue);
        if (frame.state == MessageFrameAt::Whole) {
            setAsideLocked(frame.length);
            continue;
        }
        if (frame.state == MessageFrameAt::Partial || taken >= count)
            break;  // a frame's rest is still to come, or enough is taken
        const uint32_t run = runBeforeSyn(r.queue, count - taken);
        if (out)
            r.queue.take(out + taken, run);
        else
            r.queue.drop(run);
        taken += run;
    }
    if (r.queue.fill() != before)
        queueTaken(r);
    return taken;
}

void CComImager::dropAnswerBytesLocked() {
    ReaderThreadRecord& r = readerThreadRecord();
    while (r.queue.fill() > 0 && takeStreamLocked(nullptr, r.queue.fill()) > 0) {
    }
}

bool CComImager::takeMessageLocked(unsigned char* buffer, uint32_t size, uint32_t* length,
                                   DataType_t* type) {
    ReaderThreadRecord& r = readerThreadRecord();
    if (r.messages.fill() < 13)
        return false;
    unsigned char head[13];
    r.messages.take(head, sizeof head);
    const uint32_t packet = le32(head + 2);  // the bytes after the CR
    const std::string_view word(reinterpret_cast<const char*>(head + 7), 6);
    *type = word == "MSGGET" ? DATA_TYPE_MESSAGE : DATA_TYPE_TRIGGER;
    // As DataPending hands on a packet: the type word, then the body, as
    // much as the buffer holds with its NUL.
    const uint32_t room = size - 1;
    uint32_t have = std::min<uint32_t>(6, room);
    std::memcpy(buffer, head + 7, have);
    const uint32_t body = packet - 6;
    const uint32_t fits = std::min(body, room - have);
    r.messages.take(buffer + have, fits);
    r.messages.drop(body - fits);
    have += fits;
    buffer[have] = 0;
    *length = have;
    return true;
}

std::string CComImager::readAnswer(AnswerKind kind, uint32_t firstWaitMs, uint32_t pauseMs,
                                   bool* ended) {
    ReaderThreadRecord& r = readerThreadRecord();
    std::string answer;
    *ended = false;
    std::unique_lock lock(r.mutex);
    if (r.owner != this || !r.queue.attached())
        return answer;
    uint64_t deadline = clock().nowMs() + firstWaitMs;
    uint32_t seen = 0;  // what stays queued: a frame whose rest is to come
    std::size_t read = 0;
    for (;;) {
        if (!waitForInputLocked(lock, seen, deadline))
            break;
        bool progress = false;
        while (r.queue.fill() > 0) {
            const MessageFrameAt frame = frameAtFront(r.queue);
            if (frame.state == MessageFrameAt::Whole) {
                setAsideLocked(frame.length);
                continue;
            }
            if (frame.state == MessageFrameAt::Partial)
                break;
            unsigned char chunk[512];
            const uint32_t run = runBeforeSyn(r.queue, sizeof chunk);
            r.queue.peek(chunk, run);
            const std::string_view next(reinterpret_cast<const char*>(chunk), run);
            const auto part = static_cast<uint32_t>(answerPart(kind, answer, next));
            r.queue.drop(part);
            // Bytes past the most kept are read and dropped, to the end.
            answer.append(next.substr(0, std::min<std::size_t>(part, kMaxAnswer - answer.size())));
            read += part;
            progress = true;
            if (answerEnd(kind, answer) == AnswerEnd::Ended) {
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
                       (answerEnd(kind, answer) == AnswerEnd::EndedIfQuiet ? kReplyGapMs : pauseMs);
    }
    if (!*ended && answerEnd(kind, answer) == AnswerEnd::EndedIfQuiet)
        *ended = true;  // and nothing followed it in time
    if (kind == AnswerKind::Menu && !*ended)
        r.lateAnswerUntil = clock().nowMs() + kLateAnswerMs;
    return answer;
}

bool CComImager::AnswerMayBeLate(uint64_t* commands) {
    ReaderThreadRecord& r = readerThreadRecord();
    std::lock_guard lock(r.mutex);
    if (commands)
        *commands = r.commandsSent;
    return r.owner == this && clock().nowMs() < r.lateAnswerUntil;
}

uint64_t CComImager::CommandsSent() {
    ReaderThreadRecord& r = readerThreadRecord();
    std::lock_guard lock(r.mutex);
    return r.commandsSent;
}

int CComImager::ReadStream(unsigned char* buffer, uint32_t count, uint32_t* length, uint32_t ms) {
    ReaderThreadRecord& r = readerThreadRecord();
    *length = 0;
    std::unique_lock lock(r.mutex);
    if (r.owner != this || !r.queue.attached())
        return 0;
    const uint64_t deadline = clock().nowMs() + ms;
    uint32_t seen = 0;
    while (*length == 0 && count > 0) {
        if (!waitForInputLocked(lock, seen, deadline))
            break;
        *length = takeStreamLocked(buffer, count);
        seen = r.queue.fill();
    }
    return 1;
}

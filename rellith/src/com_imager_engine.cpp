// CComImager: the engine's commands and replies, its status bytes, the
// unsolicited packets it sends by itself, and its wake-up.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/clock.h"
#include "platform/serial.h"
#include "process_state.h"
#include "rellith/imager.h"

using namespace rellith;
using namespace std::chrono_literals;

namespace {

constexpr unsigned char kSyn = 0x16, kCr = 0x0D, kAck = 0x06, kNak = 0x15, kEnq = 0x05;
constexpr uint32_t kMaxRaw = 8192;       // the write buffer
constexpr uint32_t kMaxBody = 8192 - 4;  // a framed body
constexpr uint32_t kPortWaitMs = 500;    // the port mutex
constexpr uint32_t kPendingPortWaitMs = 50;
constexpr uint32_t kStatusWaitMs = 3000;  // a status byte after a command
constexpr uint32_t kReplyWaitMs = 2500;   // the first byte of a reply
constexpr uint32_t kProbeReplyWaitMs = 150;
constexpr uint32_t kPacketWaitMs = 250;  // the parts of an unsolicited packet
constexpr int64_t kQuietDrainMs = 5000;  // bounds of the drain after a missing status
constexpr uint64_t kQuietDrainBytes = 64 * 1024;
constexpr int64_t kPoweredDownWaitMs = 5000;
constexpr int kLineSteps = 49;  // CF2D: steps of 70 ms per control line
constexpr int64_t kLineStepMs = 70;
constexpr uint32_t kCts = 0x10, kDsr = 0x20;

// The rate index of the baud switch.
constexpr uint32_t kRates[] = {300,   600,   1200,   2400,   4800,   9600,  19200,
                               38400, 57600, 115200, 230400, 460800, 921600};

// Holds the port mutex and marks a command in progress for one operation.
class PortTurn {
public:
    PortTurn(PortMutex& mutex, std::atomic<int32_t>& inProgress)
        : mutex_(mutex), inProgress_(inProgress) {
        inProgress_ = 1;
    }
    ~PortTurn() {
        inProgress_ = 0;
        mutex_.unlock();
    }
    PortTurn(const PortTurn&) = delete;
    PortTurn& operator=(const PortTurn&) = delete;

private:
    PortMutex& mutex_;
    std::atomic<int32_t>& inProgress_;
};

uint32_t readLe32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void writeLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// ---------------------------------------------------------------- frames

uint32_t CComImager::PrepareWriteBuffer(const void* body, uint32_t length) {
    if (!writeBuffer_ || length > kMaxBody || (!body && length))
        return 0;
    unsigned char* out = writeBuffer_.get();
    out[0] = kSyn;
    out[1] = 'M';
    out[2] = kCr;
    if (length)
        std::memcpy(out + 3, body, length);
    out[length + 3] = '.';
    out[length + 4] = 0;  // not sent; the buffer has the byte for it
    return length + 4;
}

int CComImager::SendCommand(const unsigned char* bytes, uint32_t length) {
    if (!IsPortOpen())
        return 0;
    {
        // What the engine sent by itself before the command ends here: what
        // comes from now on is the command's answer.
        ReaderThreadRecord& r = readerThreadRecord();
        std::lock_guard lock(r.mutex);
        if (r.owner == this) {
            closeBlockLocked();
            r.commandAt = clock().nowMs();
        }
    }
    try {
        const int64_t ms = writeTimeoutMs(length);
        port_->writeAll(std::span(bytes, length),
                        ms < 0 ? platform::kWaitForever : std::chrono::milliseconds(ms));
        return 1;
    } catch (const platform::SerialError& e) {
        lastSystemError_ = static_cast<uint32_t>(e.error());
        return 0;
    }
}

uint32_t CComImager::CalcReadTimeout(uint32_t count) const {
    const uint32_t baud = defaultPortConfig_.baudRate;
    return (baud ? static_cast<uint32_t>(uint64_t{count} * 10 / baud) : 0) + 500;
}

// ---------------------------------------------------------- status bytes

int CComImager::GetReaderAck(uint32_t) {
    // The answer to the command, read to its end: each status byte in it
    // counts; a later ACK does not undo an earlier NAK or ENQ, and an answer
    // without any is no acknowledgement.
    bool ended = false;
    const std::string answer = readAnswer(AnswerKind::Menu, kStatusWaitMs, kReplyWaitMs, &ended);
    if (answer.empty())
        return 0;
    int result = 0;
    for (const char c : answer) {
        const auto b = static_cast<unsigned char>(c);
        if (b == kAck) {
            m_dwLastError = kErrorNone;
            result = 1;
        } else if (b == kNak || b == kEnq) {
            m_dwLastError = b == kNak ? kErrorEngineNak : kErrorEngineEnq;
            return 0;
        }
    }
    return result;
}

int CComImager::GetReaderAck() {
    ReaderThreadRecord& r = readerThreadRecord();
    if (!DataIsReady(kStatusWaitMs))
        return 0;
    std::lock_guard lock(r.mutex);
    if (r.owner != this)
        return 0;
    takeStreamLocked(nullptr, 0);  // a message frame before it goes aside
    if (r.queue.fill() == 0)
        return 0;
    const unsigned char first = r.queue.at(0);
    if (first == kAck) {
        m_dwLastError = kErrorNone;
    } else if (first == kNak) {
        m_dwLastError = kErrorEngineNak;
    } else {
        return 0;
    }
    r.queue.drop(1);
    queueTaken(r);
    return first == kAck ? 1 : 0;
}

// A command that got no status byte: what the engine still sends is taken
// until the input stays quiet for one I/O time-out, so that a late reply
// does not answer the next command: the rest of the answer owed, frames
// aside, a block of its own by the line's state. Bounded in time and bytes.
void CComImager::drainUntilQuiet() {
    ReaderThreadRecord& r = readerThreadRecord();
    const uint64_t giveUp = clock().nowMs() + kQuietDrainMs;
    uint64_t drained = 0;
    std::unique_lock lock(r.mutex);
    for (;;) {
        if (r.owner != this)
            return;
        // Message frames in it go aside: the engine decoded them. A frame
        // whose rest is still to come stays.
        const uint32_t before = r.queue.fill();
        takeOutsideAnswersLocked(false);
        drained += before - r.queue.fill();
        const uint32_t kept = r.queue.fill();
        if (drained >= kQuietDrainBytes || clock().nowMs() >= giveUp)
            return;
        if (!waitForInputLocked(lock, kept, clock().nowMs() + ioTimeout_))
            return;
    }
}

// ------------------------------------------------------------- commands

int CComImager::WriteBulkData(const void* data, uint32_t length) {
    return WriteBulkData(data, length, 1);
}

int CComImager::WriteBulkData(const void* data, uint32_t length, int waitForAck) {
    return WriteBulkData(data, length, waitForAck, 0);
}

int CComImager::WriteBulkData(const void* data, uint32_t length, int waitForAck, int raw) {
    clearErrors();
    if (!data) {
        fail(kErrorWriteNoData);
        return 0;
    }
    if (!IsPortOpen()) {
        fail(kErrorWritePortClosed);
        return 0;
    }
    if (!portMutex_->tryLockFor(clock(), std::chrono::milliseconds(kPortWaitMs))) {
        fail(kErrorWriteMutexTimeout, ETIMEDOUT);
        return 0;
    }
    PortTurn turn(*portMutex_, commandInProgress_);

    // A command whose answer is read never reads the rest of an earlier one.
    if (waitForAck || !raw)
        settleOwedAnswer();
    if (sendWakeupChar_ && !SendWakeupChar())
        clock().sleepMs(wakeupTimeout_);
    uint32_t frame = 0;
    if (raw) {
        if (length > kMaxRaw) {
            fail(kErrorWriteFailed, EMSGSIZE);
            return 0;
        }
        std::memcpy(writeBuffer_.get(), data, length);
        frame = length;
    } else if ((frame = PrepareWriteBuffer(data, length)) == 0) {
        fail(kErrorWriteFailed, EMSGSIZE);
        return 0;
    }
    if (!SendCommand(writeBuffer_.get(), frame)) {
        fail(kErrorWriteFailed);
        return 0;
    }
    if (waitForAck && !GetReaderAck(frame)) {
        if (m_dwLastError != kErrorEngineNak && m_dwLastError != kErrorEngineEnq)
            fail(kErrorWriteFailed);
        drainUntilQuiet();
        return 0;
    }
    return 1;
}

bool CComImager::takePortToRead(const void* buffer, const uint32_t* length) {
    clearErrors();
    if (!buffer || !length) {
        fail(kErrorReadNoBuffer);
        return false;
    }
    if (!IsPortOpen()) {
        fail(kErrorOpenFailed);
        return false;
    }
    if (!portMutex_->tryLockFor(clock(), std::chrono::milliseconds(kPortWaitMs))) {
        fail(kErrorReadMutexTimeout, ETIMEDOUT);
        return false;
    }
    return true;
}

int CComImager::ReadBulkData(void* buffer, uint32_t size, uint32_t* length) {
    return ReadBulkData(buffer, size, length, 1);
}

int CComImager::ReadBulkData(void* buffer, uint32_t size, uint32_t* length, int) {
    if (!takePortToRead(buffer, length))
        return 0;
    PortTurn turn(*portMutex_, commandInProgress_);
    // The plain read: up to size bytes of what is queued, as the first of
    // it comes within the I/O time-out, whatever the bytes are (the rest of
    // an image, a block of raw data); what does not fit stays queued for
    // the next read. The caller's buffer has room for size + 1, the last
    // for the NUL.
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t got = 0;
    ReadInputBuffer(out, size, &got);
    if (got == 0) {
        fail(kErrorReadNothing);
        return 0;
    }
    out[got] = 0;
    *length = got;
    return 1;
}

int CComImager::ReadAnswer(void* buffer, uint32_t size, uint32_t* length, uint32_t firstWaitMs) {
    if (!takePortToRead(buffer, length))
        return 0;
    PortTurn turn(*portMutex_, commandInProgress_);
    bool ended = false;
    const std::string answer = readAnswer(AnswerKind::Menu, firstWaitMs, kReplyWaitMs, &ended);
    const auto got = static_cast<uint32_t>(std::min<std::size_t>(answer.size(), size));
    if (got == 0) {
        fail(kErrorReadNothing);
        return 0;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    std::memcpy(out, answer.data(), got);
    out[got] = 0;
    *length = got;
    return 1;
}

int CComImager::WriteReadBulkData(const void* command, uint32_t commandLength, void* reply,
                                  uint32_t replySize, uint32_t* replyLength) {
    return WriteReadBulkData(command, commandLength, reply, replySize, replyLength, 0);
}

int CComImager::WriteReadBulkData(const void* command, uint32_t commandLength, void* reply,
                                  uint32_t replySize, uint32_t* replyLength, int raw) {
    clearErrors();
    if (!command || !reply || !replyLength) {
        fail(kErrorCommandNullPointer);
        return 0;
    }
    if (!IsPortOpen()) {
        fail(kErrorCommandPortClosed);
        return 0;
    }
    if (!portMutex_->tryLockFor(clock(), std::chrono::milliseconds(kPortWaitMs))) {
        fail(kErrorCommandMutexTimeout, ETIMEDOUT);
        return 0;
    }
    PortTurn turn(*portMutex_, commandInProgress_);
    // Its answer is never the rest of an earlier one.
    settleOwedAnswer();

    const auto* bytes = static_cast<const unsigned char*>(command);
    commandTime_ = 0;
    const bool timed = commandLength >= 2 && bytes[0] == '_' && bytes[1] == 'm';
    const uint64_t start = clock().nowMs();
    if (sendWakeupChar_ && !SendWakeupChar()) {
        clock().sleepMs(wakeupTimeout_);
        if (timed && !GetReaderAck()) {
            fail(kErrorTimedCommandWakeup);
            return 0;
        }
    }
    LocalFlushReadBuffer(0);  // input that came before the command is not its answer

    uint32_t frame = 0;
    if (raw) {
        if (commandLength > kMaxRaw) {
            fail(kErrorCommandWriteFailed, EMSGSIZE);
            return 0;
        }
        std::memcpy(writeBuffer_.get(), bytes, commandLength);
        frame = commandLength;
    } else if ((frame = PrepareWriteBuffer(bytes, commandLength)) == 0) {
        fail(kErrorCommandWriteFailed, EMSGSIZE);
        return 0;
    }
    if (!SendCommand(writeBuffer_.get(), frame)) {
        fail(kErrorCommandWriteFailed);
        return 0;
    }
    if (timed)
        commandTime_ = static_cast<uint32_t>(clock().nowMs() - start);

    // The answer, read to its own end, message frames set aside. Up to
    // replySize bytes of it go to the caller, whose buffer has room for
    // replySize + 1, the last for the NUL; the rest is read and dropped.
    const AnswerKind kind =
        answerKindOf({reinterpret_cast<const char*>(bytes), commandLength}, raw == 0);
    const uint32_t wait = kind == AnswerKind::Probe ? kProbeReplyWaitMs : kReplyWaitMs;
    auto* out = static_cast<unsigned char*>(reply);
    bool ended = false;
    const std::string answer = replySize > 0 ? readAnswer(kind, wait, wait, &ended) : std::string();
    if (answer.empty()) {
        fail(kErrorCommandNoReply);
        return 0;
    }
    const auto got = static_cast<uint32_t>(std::min<std::size_t>(answer.size(), replySize));
    std::memcpy(out, answer.data(), got);
    out[got] = 0;
    *replyLength = StripReadBuffer(out, got);
    return 1;
}

uint32_t CComImager::StripReadBuffer(unsigned char* reply, uint32_t length) {
    constexpr unsigned char kStx = 0x02, kEtx = 0x03, kEsc = 0x1B;
    if (!reply)
        return 0;
    if (length <= 2)
        return length;
    uint32_t prefix = 0;
    if (reply[0] == kStx && reply[1] == kEsc)
        prefix = 2;
    else if (length >= 3 && reply[0] == 'X' && reply[1] == kStx && reply[2] == kEsc)
        prefix = 3;
    uint32_t result = length;
    if (prefix >= length) {
        result = 0;  // nothing but the prefix
    } else if (prefix) {
        // The bytes after the prefix move to the front; the last byte stays
        // unless it is ETX.
        const unsigned char last = reply[length - 1];
        uint32_t body = length - prefix - 1;
        std::memmove(reply, reply + prefix, body);
        result = body;
        if (last != kEtx)
            reply[result++] = last;
    } else if (reply[length - 1] == kEtx || reply[length - 1] == kAck) {
        result = length - 1;
    }
    // A NUL after the result, never past the length the caller gave.
    if (result < length)
        reply[result] = 0;
    return result;
}

// ---------------------------------------------------- unsolicited packets

int CComImager::DataPending(unsigned char* buffer, uint32_t size, uint32_t* length,
                            DataType_t* type) {
    if (!buffer || !length || !type || size == 0 || commandInProgress_ ||
        readerThreadRecord().transferRunning)
        return 0;
    buffer[0] = 0;
    *length = 0;
    *type = DATA_TYPE_OTHER;
    clearErrors();
    if (!IsPortOpen()) {
        fail(kErrorPendingPortClosed);
        return 0;
    }
    // Commands win: this poll gives way to one in progress and waits only
    // briefly for the port.
    if (commandInProgress_ ||
        !portMutex_->tryLockFor(clock(), std::chrono::milliseconds(kPendingPortWaitMs)))
        return 0;
    struct Release {
        PortMutex& mutex;
        ~Release() { mutex.unlock(); }
    } release{*portMutex_};

    // Takes bytes into `out` until `count` are there or `ms` have passed.
    auto takeFor = [&](unsigned char* out, uint32_t count, uint32_t ms) {
        const uint64_t end = clock().nowMs() + ms;
        uint32_t got = takeWithin(out, count, 0);
        while (got < count) {
            const uint64_t now = clock().nowMs();
            if (now >= end)
                break;
            got += takeWithin(out + got, count - got, static_cast<uint32_t>(end - now));
        }
        return got;
    };
    const uint32_t room = size - 1;  // the NUL stays inside the buffer

    // What the engine sent by itself comes first, in the order it came:
    // a frame or a block of decoded data that a reader set aside, then what
    // is queued, taken by the line's state. An image's header stays at the
    // front for the steps below; so does a frame whose rest may still come.
    ReaderThreadRecord& r = readerThreadRecord();
    {
        std::unique_lock lock(r.mutex);
        if (r.owner != this)
            return 0;
        // Nothing waited for: only what the reader has queued by now (on
        // virtual time, all that has come by now, so that a block's pause
        // is judged at the time its bytes came).
        waitOnClock(
            lock, r.changed, clock(), std::chrono::milliseconds(0), [] { return false; },
            [&] { return readerSettled(r); });
        takeOutsideAnswersLocked(true);
        if (takeMessageLocked(buffer, size, length, type))
            return 1;
        if (frontLocked(1, false).kind != StreamFront::Image)
            return 0;
    }

    // The image's header (its type word has come): the transfer form, then
    // the length of the image bytes still to come.
    unsigned char head[13];
    if (takeWithin(head, sizeof head, 0) < sizeof head)
        return 0;
    const uint32_t packetLength = readLe32(head + 2);  // the bytes after CR
    unsigned char form[2];
    if (packetLength < 8 || takeFor(form, sizeof form, kPacketWaitMs) != sizeof form)
        return 0;  // a packet shorter than its form, or cut short: dropped
    unsigned char out[8] = {form[0], form[1]};
    writeLe32(out + 2, packetLength - 8);
    *type = DATA_TYPE_IMAGE;
    *length = std::min<uint32_t>(sizeof out, room);
    std::memcpy(buffer, out, *length);
    buffer[*length] = 0;
    return 1;
}

// ------------------------------------------------------------- wake-up

int CComImager::SendWakeupChar() {
    return cf2dFlag_ ? cf2dWakeup() : plainWakeup();
}

int CComImager::plainWakeup() {
    HardwareLineBusy busy(clock());
    int result = 1;
    const TrellineImagerPoweredDown poweredDown = hardwareLine().imagerPoweredDown;
    if (!poweredDown || poweredDown()) {
        if (const TrellineWakeUpImager wakeUp = hardwareLine().wakeUpImager) {
            wakeUp();
        } else {
            const unsigned char nul = 0;
            SendCommand(&nul, 1);
        }
        clock().sleepMs(1);
        if (poweredDown) {
            const uint64_t giveUp = clock().nowMs() + kPoweredDownWaitMs;
            while (poweredDown() && clock().nowMs() < giveUp && !waitsEnded_)
                clock().sleepMs(1);
            if (poweredDown())
                result = 0;
        }
    }
    if (debugSleep_ && result && messageWindow_)
        messageWindow_->postMessage(kMessageEngineWoken, 0, 1);
    return result;
}

// An engine wired for the CTS/DSR handshake: DTR wakes it (DSR answers), a
// NUL byte makes it ready (CTS answers). A woken engine talks at 115200
// until the baud switch tells it the port's rate.
int CComImager::cf2dWakeup() {
    int result = 0;
    bool dtrRaised = false;
    bool nulWritten = false;
    uint32_t notedBaud = 0;
    std::optional<platform::ModemLines> lines;
    try {
        lines = port_ ? port_->modemLines() : std::nullopt;
    } catch (const platform::SerialError&) {
    }
    if (lines) {
        auto waitFor = [&](uint32_t line, bool flush) {
            for (int step = 0; step < kLineSteps && !ControlLineActive(line) && !waitsEnded_;
                 ++step) {
                clock().sleepMs(kLineStepMs);
                if (flush)
                    FlushInputBuffer();
            }
        };
        if (!ControlLineActive(kDsr)) {
            try {
                port_->setDtr(true);
                notedBaud = port_->settings().baudRate;
            } catch (const platform::SerialError&) {
            }
            dtrRaised = true;
            waitFor(kDsr, true);
        }
        if (ControlLineActive(kDsr) && !ControlLineActive(kCts)) {
            const unsigned char nul = 0;
            SendCommand(&nul, 1);
            nulWritten = true;
            waitFor(kCts, dtrRaised);
        }
        result = ControlLineActive(kDsr) && ControlLineActive(kCts) ? 1 : 0;

        if (result && dtrRaised && notedBaud != 115200) {
            auto setRate = [&](uint32_t rate) {
                try {
                    platform::SerialSettings s = port_->settings();
                    s.baudRate = rate;
                    port_->configure(s);
                    return true;
                } catch (const platform::SerialError& e) {
                    lastSystemError_ = static_cast<uint32_t>(e.error());
                    return false;
                }
            };
            const auto* rate = std::find(std::begin(kRates), std::end(kRates), notedBaud);
            if (!setRate(115200) || rate == std::end(kRates)) {
                result = 0;
            } else {
                FlushInputBuffer();
                char frame[16];
                const int n = std::snprintf(frame, sizeof frame, "\x16M\r232BAD%d!",
                                            static_cast<int>(rate - std::begin(kRates)));
                SendCommand(reinterpret_cast<const unsigned char*>(frame),
                            static_cast<uint32_t>(n) + 1);  // with its NUL
                // Its answer, read to its end at 115200 (a decode result
                // among it goes aside); what it says does not matter.
                bool ended = false;
                readAnswer(AnswerKind::Menu, ioTimeout_, ioTimeout_, &ended);
                result = setRate(notedBaud) ? 1 : 0;
                if (lowPower_)
                    ignoringPortErrors([&] { port_->setDtr(false); });
            }
        }
        if (result && dtrRaised) {
            try {
                port_->setDtr(false);
            } catch (const platform::SerialError&) {
            }
        }
    }
    if (debugSleep_ && result && messageWindow_ && (dtrRaised || nulWritten))
        messageWindow_->postMessage(kMessageEngineWoken, dtrRaised ? 1 : 0, nulWritten ? 1 : 0);
    return result;
}

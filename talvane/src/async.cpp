// The read thread, the result ring and the asynchronous exports.
#include "async.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "image_format.h"
#include "items.h"
#include "menu.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/pointer_probe.h"
#include "rellith/engine_stream.h"
#include "session.h"

namespace talvane {

namespace {

constexpr char kGs = 0x1D;
constexpr std::string_view kMarker = "MSGGET";
constexpr uint32_t kRingWaitMs = 2000;
constexpr uint32_t kUserMutexWaitMs = 500;
// Notifications owed at most: as many as the ring and the image entry hold,
// twice over (a result the ring dropped is still told of).
constexpr std::size_t kOwedLimit = 2 * (kRingSlots + 1);

bool isNoRead(const DecodeResult& r, bool shortForm) {
    if (r.length == 4 && std::memcmp(r.data, "NR\r\n", 4) == 0)
        return true;
    return shortForm && r.length == 2 && std::memcmp(r.data, "NR", 2) == 0;
}

// Whether fd is an eventfd of this process: the only kind of event the
// caller may hand in (a number naming any other file is not written to).
bool isEventFd(int fd) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return !error && target.string() == "anon_inode:[eventfd]";
}

// Consumes the caller's event when it is still set.
void drainEvent(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (fd >= 0 && ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = ::read(fd, &value, sizeof value);
    }
}

void setEvent(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

uint32_t parseLength(std::string_view text) {
    uint32_t n = 0;
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            break;
        n = n * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return n;
}
}  // namespace

Async& async() {
    static Async a;
    return a;
}

// ----------------------------------------------------------------- splitter

bool DecodeMessageSplitter::add(std::string_view message, bool mayBeCut) {
    const std::size_t disagrees = rellith::decodeMessageDisagreesAt(message, message.size());
    bool digits = message.size() >= 4;
    for (std::size_t i = 0; i < 4 && digits; ++i)
        digits = message[i] >= '0' && message[i] <= '9';
    if (disagrees != std::string_view::npos && !(mayBeCut && digits)) {
        debugLog().DebugPrintf("Read thread: a message of %u bytes whose parts disagree, dropped",
                               static_cast<unsigned>(message.size()));
        return false;
    }
    std::string m(message);
    // The GS after the header bytes, where the message's length says it has
    // one (or where the buffer cut it, and one stands there).
    if (m.size() > 7 && m[7] == kGs && m.size() != 7 + parseLength(m))
        m.erase(7, 1);
    messages_.push_back(std::move(m));
    return true;
}

bool DecodeMessageSplitter::split(std::string_view block, int mode) {
    messages_.clear();
    next_ = 0;
    if (block.empty())
        return false;
    headered_ = true;
    bool framed = false;
    if (mode == 0) {
        std::size_t start = 0;
        for (std::size_t at = block.find(kMarker);
             at != std::string_view::npos && count() < kMaxMessages;
             at = block.find(kMarker, at + 1)) {
            if (at + kMarker.size() >= block.size() || block[at + kMarker.size()] != kAck)
                continue;
            framed = true;
            add(block.substr(start, at - start), false);
            start = at + kMarker.size() + 1;
            at = start - 1;
        }
        // Markers around messages that are none of the engine's: the block
        // as it came.
        framed = framed && count() > 0;
    } else if (block.starts_with(kMarker)) {
        framed = true;
        // The reader's buffer cuts only a packet that fills it.
        add(block.substr(kMarker.size()), block.size() >= kPendingBlock - 1);
    }
    if (!framed) {
        headered_ = false;
        char head[8];
        std::snprintf(head, sizeof head, "%04u", static_cast<unsigned>(block.size() % 10000));
        messages_.assign(1, std::string(head, 4) + std::string(3, '\0') + std::string(block));
    }
    return true;
}

bool DecodeMessageSplitter::next(DecodeResult& record) {
    if (next_ >= messages_.size())
        return false;
    const std::string& message = messages_[next_++];
    uint32_t length = parseLength(message);
    if (length == 4 && message.size() >= 8 && message.compare(4, 4, "NR\r\n") == 0) {
        std::memcpy(record.data, "NR\r\n", 4);
        record.length = 4;
        record.data[4] = 0;
        record.aimId = 156;
        record.codeId = 0;
        record.aimModifier = 0;
        return true;
    }
    auto byteAt = [&](std::size_t i) {
        return i < message.size() ? static_cast<uint8_t>(message[i]) : uint8_t{0};
    };
    record.aimId = byteAt(4);
    record.codeId = byteAt(5);
    record.aimModifier = byteAt(6);
    if (length > sizeof record.data)
        length = sizeof record.data - 2;
    // The length never reaches past the bytes that came (a packet the
    // reader's buffer cut).
    const std::size_t present = message.size() > 7 ? message.size() - 7 : 0;
    length = static_cast<uint32_t>(std::min<std::size_t>(length, present));
    std::memcpy(record.data, message.data() + std::min<std::size_t>(7, message.size()), length);
    if (length < sizeof record.data)
        record.data[length] = 0;
    record.length = length;
    return true;
}

// --------------------------------------------------------------------- ring

void AdvanceWriteIndex(Async& a) {
    a.writeIndex = (a.writeIndex + 1) % kRingSlots;
    if (a.count < kRingSlots)
        ++a.count;
    else
        a.readIndex = a.writeIndex;  // the oldest is dropped
}

void ClearRing() {
    Async& a = async();
    a.readIndex = a.writeIndex = a.count = 0;
    a.status = {};
    a.status[kRingSlots] = {KVX_ERR_NO_IMAGE, KVX_RESULT_IMAGE};
    a.lastImage = {};
    if (a.slots)
        std::memset(a.slots->data(), 0, sizeof(DecodeResult) * kRingSlots);
}

// ------------------------------------------------------------- notification

bool Notify(uint32_t type, uint32_t length, bool waitForConsumed, ConnectionUse& use) {
    Async& a = async();
    // A notification owed already is not overtaken, nor waited for again.
    const uint32_t waitMs = a.owed.empty() ? kUserMutexWaitMs : 0;
    if (a.owed.size() >= kOwedLimit)
        a.owed.pop_front();
    a.owed.push_back({type, length, waitForConsumed});
    return NotifyOwed(use, waitMs);
}

bool NotifyOwed(ConnectionUse& use, uint32_t waitMs) {
    Async& a = async();
    if (a.owed.empty())
        return true;
    // Bounded: a read thread that was left inside the caller's callback
    // holds the lock for as long as the callback runs. The results wait
    // meanwhile (the ring keeps them) and the thread reads on.
    if (!lockWithin(a.userMutex, waitMs))
        return true;
    bool held = true;
    while (held && !a.owed.empty()) {
        const OwedNotification n = a.owed.front();
        a.owed.pop_front();
        AsyncTargets targets;
        {
            std::lock_guard swap(a.targetsMutex);
            targets = a.targets;
        }
        use.release();
        if (targets.eventFd >= 0) {
            // An event the caller has not consumed yet is taken back, so the
            // caller sees one signal for the results so far.
            if (n.waitForConsumed)
                drainEvent(targets.eventFd);
            setEvent(targets.eventFd);
        }
        if (rellith::MessageSink* sink = messageSinkForToken(targets.window))
            sink->postMessage(KVX_WM_IMAGER_ASYNC_RESULT, n.type, static_cast<intptr_t>(n.length));
        if (targets.callback)
            targets.callback(static_cast<int32_t>(n.type), static_cast<int32_t>(n.length));
        held = use.retake();
    }
    a.userMutex.unlock();
    return held;
}

// ---------------------------------------------------------------- the port

namespace {
std::shared_ptr<ReadThreadRecord> currentReadThread() {
    Async& a = async();
    std::lock_guard lock(a.currentMutex);
    return a.current;
}
}  // namespace

void WaitUntilNotPolling(uint32_t stepMs) {
    if (OnAsyncReadThread())
        return;
    // The current connection's thread only: one that was left, or ended
    // with its connection, polls no more.
    const std::shared_ptr<ReadThreadRecord> thread = currentReadThread();
    while (thread && thread->polling && !ConnectionEnding())
        sdkClock().sleepMs(stepMs);
}

bool ReadThreadPolling() {
    const std::shared_ptr<ReadThreadRecord> thread = currentReadThread();
    return thread && thread->polling;
}

PortClaim::PortClaim() {
    async().pollTrigger.reset();
    WaitUntilNotPolling(1);
}

PortClaim::~PortClaim() {
    if (release_ && session().bufferedMode < 1)
        async().pollTrigger.set();
}

int WaitLocalOrCancel(uint32_t stepMs, uint32_t steps) {
    Async& a = async();
    platform::Clock& clock = sdkClock();
    for (uint32_t i = 0; i < steps && !ConnectionEnding(); ++i) {
        if (a.local.isSet())
            return 1;
        if (a.cancel.isSet())
            return 2;
        clock.sleepMs(stepMs);
    }
    if (ConnectionEnding())
        return 0;
    return a.local.isSet() ? 1 : a.cancel.isSet() ? 2 : 0;
}

void SendShotgun(int value) {
    Session& s = session();
    if (!s.driver)
        return;
    std::string body;
    AppendTagValue(body, "SHOTGN", value);
    const std::string framed = FrameMenuCommand(body);
    // Its answer is read to its end and consumed, into a buffer of its own:
    // the read thread sends it beside the caller's configuration calls.
    char reply[64];
    uint32_t length = 0;
    s.driver->WriteReadBulkData(framed.data(), static_cast<uint32_t>(framed.size()), reply,
                                sizeof reply - 1, &length, 1);
}

void abortTransfer() {
    static constexpr char kEsc = 0x1B;
    static constexpr char kAbort[] = {kEsc, kEsc, kEsc};
    for (int i = 0; i < 10; ++i)
        session().driver->WriteBulkData(kAbort, sizeof kAbort, 0, 1);
}

// ------------------------------------------------------------- read thread

namespace {

// Stores the messages of one block in the ring and tells the caller.
void deliverBlock(DecodeMessageSplitter& splitter, std::string_view block, int mode,
                  ConnectionUse& use) {
    Async& a = async();
    Session& s = session();
    if (!lockWithin(a.ringMutex, kRingWaitMs))
        return;  // the block is dropped
    uint32_t first = a.writeIndex;
    int n = 0;
    if (block.size() < kPendingBlock && splitter.split(block, mode)) {
        for (; n < splitter.count(); ++n) {
            DecodeResult& slot = (*a.slots)[a.writeIndex];
            std::memset(&slot, 0, sizeof slot);
            slot.size = sizeof slot;
            if (!splitter.next(slot))
                break;
            uint32_t type = KVX_RESULT_DECODE;
            if (!splitter.headered())
                type = KVX_RESULT_RAW_DECODE;
            else if (a.intelligentDecode)
                type = KVX_RESULT_INTELLIGENT_DECODE;
            a.status[a.writeIndex] = {isNoRead(slot, true) ? uint32_t{KVX_ERR_NO_BARCODE} : 0u,
                                      type};
            AdvanceWriteIndex(a);
        }
    }
    a.ringMutex.unlock();
    if (n == 0)
        return;  // nothing of it was decoded data
    for (int i = 0; i < n; ++i, first = (first + 1) % kRingSlots) {
        const ResultStatus status = a.status[first];
        a.intelligentDecode = false;
        if (a.syncWaiter)
            continue;
        if (!Notify(status.type, static_cast<uint32_t>(block.size()), true, use))
            return;
        if (status.type == KVX_RESULT_INTELLIGENT_DECODE && status.result == 0) {
            const uint32_t result = RequestIntelligentImage();
            if (result != 0) {
                a.status[kRingSlots] = {result, KVX_RESULT_INTELLIGENT_IMAGE};
                if (!Notify(KVX_RESULT_INTELLIGENT_IMAGE, 0, false, use))
                    return;
                s.driver->FlushInputBuffer();
            }
        }
    }
    a.local.set();
    a.softwareTriggerRunning = false;
}

void receiveImage(ConnectionUse& use) {
    Async& a = async();
    Session& s = session();
    Connection& c = connection();
    const bool intelligent = a.intelligentPending;
    _tagReadImageData_t request{};
    request.transferByKmodem = a.rawTransfer ? 0 : 1;
    request.hostProcessing = c.hostProcessing ? 1 : 0;
    request.buffer = c.imageBuffer.data();
    request.bufferSize = static_cast<uint32_t>(c.imageBuffer.size());
    request.length = a.rawTransfer ? a.rawCount.load() : 0;
    uint32_t result = 0;
    const bool received = s.driver->ReadImageData(&request) != 0;
    if (!received && use.ended()) {
        // The connection began to end while the image arrived: the image
        // stays pending, so that the end tells the engine to stop sending
        // it (connection.cpp, endConnection); nothing more is done here.
        return;
    }
    if (received) {
        a.lastImage.length = std::min(request.length, request.bufferSize);
        const uint32_t words[7] = {request.width, request.height,    request.reserved1, request.g,
                                   request.x,     request.reserved2, request.reserved3};
        std::copy(std::begin(words), std::end(words), a.lastImage.words);
    } else {
        // The driver names what went wrong in the transfer; an image that
        // came whole and cannot be decoded leaves no error of its: the
        // engine's data was unusable.
        if (s.driver->GetLastError() == rellith::kErrorNone)
            result = KVX_ERR_DECOMPRESS;
        else
            result = intelligent ? KVX_ERR_INTELLIGENT_IMAGE_TRANSFER : KVX_ERR_NO_IMAGE;
        a.lastImage.length = 0;
        if (s.cache.decoder.decodeMultiple)
            SendShotgun(1);
    }
    const uint32_t type =
        intelligent ? uint32_t{KVX_RESULT_INTELLIGENT_IMAGE} : uint32_t{KVX_RESULT_IMAGE};
    if (intelligent && result == 0) {
        ScaleIntelligentImage(c.imageBuffer.data(), a.lastImage, IntelligentRequest().resultWidth,
                              IntelligentRequest().resultHeight);
        SendShotgun(1);
    }
    // The result is in place before the image stops being pending: a
    // waiting capture takes it once it no longer is.
    a.status[kRingSlots] = {result, type};
    a.imagePending = false;
    a.rawTransfer = false;
    a.intelligentPending = false;
    if (a.syncWaiter)
        a.local.set();
    else
        Notify(type, a.lastImage.length, false, use);
}

// Hands on what the engine sent by itself, of its type: an image's
// announcement, a trigger event, a decode result (a MSGGET packet, or a
// block of other data with its "MSGGET" markers or none).
void handOn(DecodeMessageSplitter& splitter, const unsigned char* data, uint32_t length,
            DataType_t type, ConnectionUse& use) {
    Async& a = async();
    Session& s = session();
    Connection& c = connection();
    if (type == DATA_TYPE_IMAGE) {
        if (length >= 8 && (data[1] == 'P' || data[1] == 'p')) {
            const uint32_t count = uint32_t{data[2]} | uint32_t{data[3]} << 8 |
                                   uint32_t{data[4]} << 16 | uint32_t{data[5]} << 24;
            if (data[0] == '3') {
                a.rawTransfer = false;
                a.imagePending = true;
            } else if (count <= c.imageBuffer.size()) {
                a.rawTransfer = true;
                a.rawCount = count;
                a.imagePending = true;
            }
        }
        return;
    }
    if (type == DATA_TYPE_TRIGGER) {
        if (lockWithin(a.ringMutex, kRingWaitMs)) {
            DecodeResult& slot = (*a.slots)[a.writeIndex];
            slot.length = length >= 9 && data[8] == '1' ? 1 : 0;
            a.status[a.writeIndex] = {0, KVX_RESULT_TRIGGER};
            AdvanceWriteIndex(a);
            a.ringMutex.unlock();
            Notify(KVX_RESULT_TRIGGER, 0, true, use);
        }
        return;
    }
    // A decode result: a MSGGET packet, or a block of other data the driver
    // hands on as decoded data by the line's state (with the message
    // markers, or from an engine that sends no decode headers, whatever its
    // shape).
    const std::string_view block(reinterpret_cast<const char*>(data), length);
    if (s.hardwareTrigger)
        SetSoftwareTrigger(0);
    deliverBlock(splitter, block, type == DATA_TYPE_MESSAGE ? 1 : 0, use);
}

// One polling pass; false when it was idle.
bool pollOnce(DecodeMessageSplitter& splitter, ConnectionUse& use) {
    Async& a = async();
    Session& s = session();
    Connection& c = connection();
    if (a.imagePending || a.intelligentPending) {
        receiveImage(use);
        return true;
    }
    if (c.imageBuffer.empty())
        return false;
    // What the caller's targets are still owed goes first, in order.
    if (!NotifyOwed(use, 0))
        return true;
    unsigned char* buffer = a.pending.data();
    uint32_t length = 0;
    DataType_t type = DATA_TYPE_OTHER;
    const int got = s.driver->DataPending(buffer, kPendingBlock, &length, &type);
    if (!got || length == 0) {
        if (a.softwareTriggerRunning && a.cancel.isSet()) {
            SetSoftwareTrigger(0);
            a.cancel.reset();
            a.softwareTriggerRunning = false;
        }
        return false;
    }
    // The driver hands on each block whole: nothing to join here.
    handOn(splitter, buffer, length, type, use);
    return true;
}

// Marks the thread's record ended as the thread ends, however it ends.
struct ThreadEnd {
    ReadThreadRecord& self;
    ~ThreadEnd() {
        self.polling = false;
        self.ended = true;
    }
};

// The thread serves one connection and stops as that connection begins to
// end, whichever way it ends: each pass holds the connection, and none
// begins once it is ending. A thread that was left inside the caller's
// callback finds so when the callback returns, and touches nothing more.
void readThread(std::shared_ptr<ReadThreadRecord> self) {
    Async& a = async();
    const ThreadEnd end{*self};
    platform::Clock& clock = sdkClock();
    DecodeMessageSplitter splitter;
    for (;;) {
        ConnectionUse use(self->connection);
        if (!use)
            break;
        // While a command owns the port the thread sleeps until it may poll
        // again or the connection ends: no time passes for it meanwhile.
        if (!a.pollTrigger.isSet()) {
            use.release();
            pollfd events[2] = {{a.pollTrigger.fd(), POLLIN, 0}, {ConnectionEndingFd(), POLLIN, 0}};
            ::poll(events, 2, -1);
            continue;
        }
        // Polling is announced before the last look at "PollTriggerData",
        // so a caller that reset it and then sees no pass running owns the
        // port.
        self->polling = true;
        if (!a.pollTrigger.isSet()) {
            self->polling = false;
            continue;
        }
        const bool busy = pollOnce(splitter, use);
        self->polling = false;
        if (!use)
            break;  // the connection ended while the caller's code ran
        const bool idle = !busy && !a.imagePending;
        use.release();
        if (idle)
            clock.sleepMs(1);
    }
}

// The library keeps itself loaded while a read thread may run the caller's
// callback: a caller that unloads it meanwhile would otherwise have the
// callback return into code that is gone. The loader decides what it unmaps
// before the library's destructors run, so the hold is taken beforehand, on
// the caller's thread (a connect, or a callback set while connected), never
// on the read thread. It is let go of once the thread has ended or the
// callback is cleared while none runs; for a thread that was left it is kept
// to the end of the process. A caller that unloads the library while a
// callback is set therefore leaves it loaded and connected until
// kvxDisconnect or the process's end.
void holdLibrary() {
    Async& a = async();
    std::lock_guard lock(a.holdMutex);
    if (!a.libraryHold)
        a.libraryHold = platform::holdLibraryOf(heldLibraryAddress());
}

void letGoOfLibrary(bool keepForGood) {
    Async& a = async();
    std::lock_guard lock(a.holdMutex);
    if (!keepForGood)
        platform::unloadLibrary(a.libraryHold);
    a.libraryHold = nullptr;
}

bool callbackSet() {
    Async& a = async();
    std::lock_guard swap(a.targetsMutex);
    return a.targets.callback != nullptr;
}

}  // namespace

void ForgetReadState() {
    Async& a = async();
    a.imagePending = false;
    a.intelligentPending = false;
    a.intelligentDecode = false;
    a.softwareTriggerRunning = false;
    a.rawTransfer = false;
    a.owed.clear();
}

bool StartAsyncReadThread() {
    Async& a = async();
    StopAsyncReadThread();
    if (!a.local.valid() || !a.cancel.valid() || !a.pollTrigger.valid() || ConnectionEndingFd() < 0)
        return false;
    a.local.reset();
    ForgetReadState();
    // The transfer of the first image, set before the thread runs so that a
    // capture that starts at once is not overtaken.
    a.rawTransfer = !connection().kmodemTransfer;
    auto record = std::make_shared<ReadThreadRecord>(CurrentConnection());
    {
        std::lock_guard lock(a.currentMutex);
        a.current = record;
    }
    // A callback set meanwhile holds the library itself (kvxSetAsyncMethods
    // looks at the thread after setting it).
    if (callbackSet())
        holdLibrary();
    try {
        a.thread = std::thread(readThread, record);
        a.threadId = a.thread.get_id();
    } catch (const std::system_error&) {
        {
            std::lock_guard lock(a.currentMutex);
            a.current.reset();
        }
        letGoOfLibrary(false);
        return false;
    }
    return true;
}

bool PollPendingDataOnce() {
    if (!async().slots)
        return false;
    ConnectionUse use;
    if (!use)
        return false;
    DecodeMessageSplitter splitter;
    return pollOnce(splitter, use);
}

bool OnAsyncReadThread() {
    return std::this_thread::get_id() == async().threadId;
}

bool AsyncReadThreadRunning() {
    return async().thread.joinable();
}

bool StopAsyncReadThread(uint32_t ms, bool processEnding) {
    Async& a = async();
    if (!a.thread.joinable())
        return true;
    std::shared_ptr<ReadThreadRecord> record;
    {
        std::lock_guard lock(a.currentMutex);
        record = std::move(a.current);
    }
    a.pollTrigger.reset();
    if (OnAsyncReadThread()) {
        // Only the process's end comes here (a notification callback that
        // calls exit()): the thread cannot wait for its own end. It is let
        // go; it never polls again, as its connection has ended.
        a.thread.detach();
        a.threadId = {};
        return true;
    }
    platform::Clock& clock = sdkClock();
    const uint64_t end = clock.nowMs() + ms;
    while (record && !record->ended && clock.nowMs() < end)
        clock.sleepMs(1);
    const bool inTime = !record || record->ended;
    // A thread that did not end in time is inside the caller's callback
    // (every wait of its own ends with the connection): it is left, not
    // joined, and touches nothing more when the callback returns. The
    // library stays loaded for it.
    if (inTime) {
        a.thread.join();
    } else {
        a.thread.detach();
        if (!processEnding)
            holdLibrary();
    }
    a.threadId = {};
    a.local.reset();
    if (!processEnding)
        letGoOfLibrary(!inTime);
    return inTime;
}

uint32_t CollectImage(ImageRecord* record) {
    Async& a = async();
    Session& s = session();
    Connection& c = connection();
    if (platform::probePointer(record) != platform::kPointerReadable ||
        record->size != sizeof(ImageRecord) ||
        platform::probePointer(record->buffer) != platform::kPointerReadable)
        return KVX_ERR_STRUCT_SIZE;
    const LastImage& last = a.lastImage;
    // The whole image must fit before anything is copied.
    if (last.length > record->bufferSize || last.length > c.imageBuffer.size())
        return KVX_ERR_BUFFER_TOO_SMALL;
    record->imageLength = last.length;
    record->width = last.words[0];
    record->height = last.words[1];
    std::copy(last.words + 2, last.words + 7, record->descriptor);
    auto* out = static_cast<uint8_t*>(record->buffer);
    std::memcpy(out, c.imageBuffer.data(), last.length);
    uint32_t format = record->outputFormat;
    if (format == KVX_IMAGE_ONE_BIT && s.currentTransfer.bitsPerPixel != 8)
        format = KVX_IMAGE_RAW;
    uint32_t length = last.length;
    const uint32_t code =
        ConvertImage(format, out, record->bufferSize, length, {record->width, record->height},
                     static_cast<int>(record->jpegQuality));
    if (code == 0)
        record->imageLength = length;
    return code;
}

}  // namespace talvane

using namespace talvane;

extern "C" {

TALVANE_API uint32_t kvxSetAsyncMethods(uint32_t event, uint32_t window,
                                        KvxAsyncCallback callback) {
    Async& a = async();
    const bool locked = lockWithin(a.userMutex, kUserMutexWaitMs);
    const int fd = event != 0 && isEventFd(static_cast<int>(event)) ? static_cast<int>(event) : -1;
    {
        std::lock_guard swap(a.targetsMutex);
        a.targets = {fd, window, callback};
    }
    // A read thread that may run the callback holds the library (a connect
    // meanwhile looks at the callback after it has made its thread current).
    // Once no callback is set, and none runs (the lock is this caller's, and
    // it is not the read thread's own, inside a callback), the library may
    // be unloaded again.
    if (callback && currentReadThread())
        holdLibrary();
    else if (!callback && locked && !OnAsyncReadThread())
        letGoOfLibrary(false);
    // The driver only while no disconnection can close it meanwhile.
    if (const ConnectionUse use; use && session().driver)
        session().driver->SetMessageHwnd(messageSinkForToken(window));
    if (locked)
        a.userMutex.unlock();
    return KVX_SUCCESS;
}

}  // extern "C"

// The calls that use the connection; exports.cpp makes them the exported
// functions.
namespace talvane::calls {

TALVANE_API uint32_t kvxGetAsyncResult(uint32_t* type, void* result) {
    Async& a = async();
    Session& s = session();
    if (!s.connected || !a.slots)
        return KVX_ERR_NOT_CONNECTED;
    const bool fromRing = a.count > 0;
    const ResultStatus entry = fromRing ? a.status[a.readIndex] : a.status[kRingSlots];
    uint32_t code = entry.result;
    if (platform::probePointer(type) == platform::kPointerReadable)
        *type = entry.type;
    auto advance = [&] {
        if (a.count > 0) {
            a.readIndex = (a.readIndex + 1) % kRingSlots;
            --a.count;
        }
    };
    if (platform::probePointer(result) == platform::kPointerReadable) {
        switch (entry.type) {
            case KVX_RESULT_DECODE:
            case KVX_RESULT_INTELLIGENT_DECODE: {
                auto* record = static_cast<DecodeResult*>(result);
                if (record->size != sizeof(DecodeResult))
                    return KVX_ERR_STRUCT_SIZE;
                if (!lockWithin(a.ringMutex, kRingWaitMs))
                    return KVX_ERR_UNSPECIFIED;
                const DecodeResult& slot = (*a.slots)[a.readIndex];
                if (isNoRead(slot, true))
                    code = KVX_ERR_NO_BARCODE;
                else
                    std::memcpy(record, &slot, sizeof slot);
                advance();
                a.ringMutex.unlock();
                break;
            }
            case KVX_RESULT_RAW_DECODE: {
                auto* record = static_cast<RawDecodeResult*>(result);
                if (record->size != sizeof(RawDecodeResult))
                    return KVX_ERR_STRUCT_SIZE;
                if (!lockWithin(a.ringMutex, kRingWaitMs))
                    return KVX_ERR_UNSPECIFIED;
                const DecodeResult& slot = (*a.slots)[a.readIndex];
                if (isNoRead(slot, false)) {
                    code = KVX_ERR_NO_BARCODE;
                } else {
                    std::memcpy(record->data, slot.data, sizeof record->data);
                    record->length = slot.length;
                }
                advance();
                a.ringMutex.unlock();
                break;
            }
            case KVX_RESULT_TRIGGER: {
                if (!lockWithin(a.ringMutex, kRingWaitMs))
                    return KVX_ERR_UNSPECIFIED;
                *static_cast<int32_t*>(result) = (*a.slots)[a.readIndex].length > 0 ? 1 : 0;
                advance();
                a.ringMutex.unlock();
                break;
            }
            case KVX_RESULT_IMAGE:
            case KVX_RESULT_INTELLIGENT_IMAGE:
                if (code == 0)
                    code = CollectImage(static_cast<ImageRecord*>(result));
                break;
            default:
                break;
        }
    }
    a.local.reset();
    AsyncTargets targets;
    {
        std::lock_guard swap(a.targetsMutex);
        targets = a.targets;
    }
    drainEvent(targets.eventFd);
    if (targets.window && s.driver)
        s.driver->SetMessageHwnd(messageSinkForToken(targets.window));
    return code;
}

TALVANE_API uint32_t kvxCancelIo(void) {
    Async& a = async();
    Session& s = session();
    if (!s.connected || !s.driver)
        return KVX_ERR_NOT_CONNECTED;
    if (a.downloadRunning) {
        s.driver->CancelCurrentIo();
        return KVX_SUCCESS;
    }
    a.cancel.set();
    if (!a.imagePending && s.cache.decoder.decodeMultiple)
        SetSoftwareTrigger(0);
    return KVX_SUCCESS;
}

}  // namespace talvane::calls

#pragma once
// The read thread and what it shares with the capture functions: the ring
// of the last sixteen decode results, the last image, the notification
// targets and the events that hand the port back and forth.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "talvane.h"

namespace talvane {

constexpr uint32_t kRingSlots = 16;
constexpr uint32_t kPendingBlock = 4096;  // the longest block of decoded data

struct ResultStatus {
    uint32_t result = 0;
    uint32_t type = 0;
};

// The last image received: its length and the seven words of its
// descriptor (width, height, then the five further words).
struct LastImage {
    uint32_t length = 0;
    uint32_t words[7] = {};
};

// Splits a block of decoded data into messages: "MSGGET" ACK markers
// (mode 0) or one MSGGET packet (mode 1); a block without markers becomes
// one unframed message. A message whose parts disagree (its own length
// digits, its header, its length) is no decoded data: it is left out and
// written to the debug log.
class DecodeMessageSplitter {
public:
    static constexpr int kMaxMessages = 16;
    // False for an empty block. `mode` 1: the block is a MSGGET packet (its
    // type word, then the message, which the reader's buffer may have cut).
    bool split(std::string_view block, int mode);
    int count() const { return static_cast<int>(messages_.size()); }
    bool headered() const { return headered_; }
    // The next message into a result record; false when none is left.
    bool next(DecodeResult& record);

private:
    // A message whose parts agree, or (where the reader's buffer cut it)
    // whose length digits are digits; false where they are not.
    bool add(std::string_view message, bool mayBeCut);
    // Each message as its length digits, its three header bytes and its
    // data (a GS after the header taken out).
    std::vector<std::string> messages_;
    std::size_t next_ = 0;
    bool headered_ = false;
};

struct AsyncTargets {
    int eventFd = -1;
    uint32_t window = 0;
    KvxAsyncCallback callback = nullptr;
};

// One read thread's own record, shared by the thread and the SDK: a thread
// that was left running keeps its record and a new thread gets a new one,
// so a left thread never changes what is known of the new one.
struct ReadThreadRecord {
    explicit ReadThreadRecord(uint64_t served) : connection(served) {}
    // The connection the thread serves: it ends as that connection begins
    // to end (session.h, BeginConnectionEnd), and never polls another.
    const uint64_t connection;
    std::atomic<bool> polling{false};  // a pass runs, the port is the thread's
    std::atomic<bool> ended{false};
};

// A notification the caller's targets are still to get.
struct OwedNotification {
    uint32_t type = 0;
    uint32_t length = 0;
    bool waitForConsumed = false;
};

struct Async {
    Async() = default;
    // A read thread still running as the library's objects end is one that
    // was left (it did not stop in time): it is not joined.
    ~Async() {
        if (thread.joinable())
            thread.detach();
    }
    Async(const Async&) = delete;
    Async& operator=(const Async&) = delete;

    // The ring ("DecodeBufferMutex") and the status of its slots; entry 16
    // is the last image.
    std::unique_ptr<std::array<DecodeResult, kRingSlots>> slots;
    std::array<ResultStatus, kRingSlots + 1> status{};
    uint32_t readIndex = 0;
    uint32_t writeIndex = 0;
    uint32_t count = 0;  // results not yet collected, at most 16
    std::timed_mutex ringMutex;
    LastImage lastImage;

    // Notification targets ("SetUserEventMutex" around every notification;
    // the targets themselves swap under their own lock).
    std::recursive_timed_mutex userMutex;
    std::mutex targetsMutex;
    AsyncTargets targets;

    platform::Event local;        // set by the thread for a synchronous waiter
    platform::Event cancel;       // set by kvxCancelIo
    platform::Event pollTrigger;  // set: the thread may poll the engine
    // Unsolicited data as the driver hands it over (kept apart from the
    // image buffer, so that a decode never overwrites the last image).
    std::array<unsigned char, kPendingBlock + 1> pending{};
    std::thread thread;
    std::thread::id threadId;
    // The record of the thread that serves the current connection (null
    // when none does), under its own lock.
    std::mutex currentMutex;
    std::shared_ptr<ReadThreadRecord> current;
    // Notifications in the order of their results, used only by the read
    // thread that holds its connection: they wait here while a thread that
    // was left runs the caller's callback.
    std::deque<OwedNotification> owed;
    // The library's hold on itself while a read thread may run the caller's
    // callback (async.cpp, holdLibrary).
    std::mutex holdMutex;
    void* libraryHold = nullptr;

    std::atomic<bool> imagePending{false};
    std::atomic<bool> intelligentPending{false};
    std::atomic<bool> softwareTriggerRunning{false};
    std::atomic<bool> syncWaiter{false};
    std::atomic<bool> intelligentDecode{false};
    std::atomic<bool> rawTransfer{false};
    std::atomic<uint32_t> rawCount{0};
    std::atomic<bool> downloadRunning{false};
};

Async& async();

// Advances the ring's write index (the ring mutex held): on overflow the
// oldest result is dropped.
void AdvanceWriteIndex(Async& a);
void ClearRing();

// What a connection's read thread and captures waited for, forgotten as the
// connection ends and before a thread starts: an image the thread would read
// the next link for (and report its failure to the first capture), a decode
// taken for an intelligent image, a software trigger left on, notifications
// owed. Only once no thread of the connection runs (one that was left
// touches none of it).
void ForgetReadState();
// A read thread for the current connection.
bool StartAsyncReadThread();
// Waits for the read thread to end once its connection began to end: false
// when it did not end within ms. It is then left running, not joined (it is
// inside the caller's callback, and ends as that returns), and the library
// stays loaded for it. At the process's end nothing is let go of.
constexpr uint32_t kStopWaitMs = 50000;
bool StopAsyncReadThread(uint32_t ms = kStopWaitMs, bool processEnding = false);
// One pass of the read thread's work on the calling thread, for tests on
// virtual time where no read thread runs: what the engine sent by itself is
// taken from the driver and handed on as the thread hands it on. False when
// nothing was pending (or no ring is there).
bool PollPendingDataOnce();
// True on the read thread itself (inside a notification callback).
bool OnAsyncReadThread();
// True while the read thread runs (between connection and disconnection).
bool AsyncReadThreadRunning();

// The last image into a caller's record, converted to its output format
// (the image entry of kvxGetAsyncResult, whose result code was 0).
uint32_t CollectImage(ImageRecord* record);

class ConnectionUse;
// Tells the caller's targets of a result, on the read thread, which lets go
// of the connection while they run: false when the connection began to end
// meanwhile, and the thread must then touch nothing more. The caller's
// targets are told one notification at a time, in order: while another
// thread runs the callback (one left by an earlier connection), the
// notification is owed, and NotifyOwed tells it once that one returned.
bool Notify(uint32_t type, uint32_t length, bool waitForConsumed, ConnectionUse& use);
bool NotifyOwed(ConnectionUse& use, uint32_t waitMs);

// Holds the read thread off the port: resets "PollTriggerData" and waits
// until the thread is between passes; sets it again when it ends (unless
// told not to).
class PortClaim {
public:
    PortClaim();
    ~PortClaim();
    void keepHeld() { release_ = false; }

private:
    bool release_ = true;
};
// Until the read thread is between passes, or the connection is ending.
void WaitUntilNotPolling(uint32_t stepMs);
// Whether the current connection's read thread is in a pass.
bool ReadThreadPolling();

// Waits in steps for the local or the cancel event: 1 local, 2 cancel,
// 0 time-out or the connection ending.
int WaitLocalOrCancel(uint32_t stepMs, uint32_t steps);

// The last intelligent-image request (initially size 36, all else 0).
IntelligentImageRequest& IntelligentRequest();
// The intelligent-image request after its decode (capture.cpp).
uint32_t RequestIntelligentImage();
// Down-scales a received intelligent image to the request's limits.
void ScaleIntelligentImage(uint8_t* image, LastImage& last, int32_t maxWidth, int32_t maxHeight);

// The tag "SHOTGN" with a value, framed here; its answer read and consumed.
void SendShotgun(int value);

// Tells the engine to stop sending an image, or a picture it never took.
void abortTransfer();

}  // namespace talvane

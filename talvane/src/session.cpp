#include "session.h"

#include <pthread.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "async.h"
#include "items.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace talvane {

Session::Session() {
    imgAcqu = {sizeof(ImageAcquisitionConfig), 0, -1, -1, -1, 0, 0, 1, -1, 30, 0, 1, 0, 0};
    currentTransfer = VgaJpegTransfer(2, 1, 50);
    activeTrigger.size = sizeof(TriggerConfig);
    engineInfo.size = sizeof(EngineInfo_t);
    capabilities.size = sizeof(ImagerCapabilities);
    capabilities.columns = 1280;
    capabilities.rows = 1280;
    serialCache.size = sizeof(SerialPortConfig);
    cache.size = sizeof(AllConfig);
    symbologySupport.fill(true);
}

Session& session() {
    static Session s;
    return s;
}

ImageTransferConfig VgaJpegTransfer(int32_t subsample, int32_t histogramStretch,
                                    int32_t jpegQuality) {
    ImageTransferConfig t{};
    t.size = sizeof t;
    t.mask = 16191;
    t.bitsPerPixel = 8;
    t.subsample = subsample;
    t.windowRight = 639;
    t.windowBottom = 479;
    t.histogramStretch = histogramStretch;
    t.compression = 2;
    t.jpegQuality = jpegQuality;
    return t;
}

Connection& connection() {
    static Connection c;
    return c;
}

namespace {
std::atomic<platform::Clock*> clockOverride{nullptr};
rellith::PortOpener& openerStorage() {
    static rellith::PortOpener opener;
    return opener;
}
}  // namespace

platform::Clock& sdkClock() {
    platform::Clock* c = clockOverride.load();
    return c ? *c : platform::steadyClock();
}

void setSdkClock(platform::Clock* clock) {
    clockOverride = clock;
}

namespace {
std::atomic<platform::Clock*> driverClockOverride{nullptr};
}

void setDriverClock(platform::Clock* clock) {
    driverClockOverride = clock;
}

platform::Clock& driverClock() {
    platform::Clock* c = driverClockOverride.load();
    return c ? *c : sdkClock();
}

void setPortOpener(rellith::PortOpener opener) {
    openerStorage() = std::move(opener);
}

const rellith::PortOpener& portOpener() {
    return openerStorage();
}

namespace {
std::atomic<const void*> heldAddress{nullptr};
}

void setHeldLibraryAddress(const void* address) {
    heldAddress = address;
}

const void* heldLibraryAddress() {
    const void* address = heldAddress.load();
    return address ? address : reinterpret_cast<const void*>(&heldLibraryAddress);
}

std::atomic_flag& hardwareLineBusy() {
    static std::atomic_flag busy;
    return busy;
}

CDebugPrint& debugLog() {
    static CDebugPrint log;
    return log;
}

void resetSession() {
    Session& s = session();
    std::destroy_at(&s);
    std::construct_at(&s);
    ResetConfigItems(10);
    ResetConfigItems(6);
}

void attachDriver(CImager* driver) {
    Session& s = session();
    s.driver = driver;
    s.connected = driver != nullptr;
}

void detachDriver() {
    Session& s = session();
    s.driver = nullptr;
    s.connected = false;
}

namespace {
std::mutex sinksMutex;
std::map<uint32_t, rellith::MessageSink*> sinks;
uint32_t nextToken = 1;
}  // namespace

// ------------------------------------------------------ the connection's life

namespace {

struct Life {
    std::atomic<int> users{0};
    std::atomic<bool> ending{false};
    std::atomic<uint64_t> ends{0};  // connections that began to end
    platform::Event endingSignal;   // set while `ending`
    // Connecting, disconnecting and the end of the process, one at a time.
    std::timed_mutex lock;
};

Life& life() {
    static Life l;
    return l;
}

}  // namespace

// The use counts first and looks at the ending mark second, and the end
// marks first and counts second: a call either sees the end coming and
// stays away from the driver, or the end sees the call and waits for it.
ConnectionUse::ConnectionUse() : ConnectionUse(life().ends.load()) {}

ConnectionUse::ConnectionUse(uint64_t connection) : ends_(connection) {
    retake();
}

ConnectionUse::~ConnectionUse() {
    release();
}

bool ConnectionUse::ended() const {
    return life().ends.load() != ends_;
}

void ConnectionUse::release() {
    if (held_)
        life().users.fetch_sub(1);
    held_ = false;
}

bool ConnectionUse::retake() {
    Life& l = life();
    if (held_)
        return true;
    l.users.fetch_add(1);
    held_ = !l.ending.load() && l.ends.load() == ends_;
    if (!held_)
        l.users.fetch_sub(1);
    return held_;
}

bool ConnectionEnding() {
    return life().ending.load();
}

std::timed_mutex& connectionLifeLock() {
    return life().lock;
}

uint64_t CurrentConnection() {
    return life().ends.load();
}

int ConnectionEndingFd() {
    return life().endingSignal.fd();
}

void BeginConnectionEnd() {
    Life& l = life();
    l.ending = true;
    l.ends.fetch_add(1);
    l.endingSignal.set();
    if (const std::unique_ptr<CComImager>& driver = connection().driver)
        driver->endWaits();
}

bool WaitForCallsToLeave(uint32_t ms) {
    Life& l = life();
    platform::Clock& clock = sdkClock();
    const uint64_t end = clock.nowMs() + ms;
    while (l.users.load() > 0) {
        if (clock.nowMs() >= end)
            return false;
        clock.sleepMs(1);
    }
    return true;
}

void FinishConnectionEnd() {
    Life& l = life();
    l.endingSignal.reset();
    l.ending = false;
}

// --------------------------------------------------------------- forked child

namespace {

// Runs in every forked child before the child's own code. The parent's
// connection is not the child's: the child must neither talk to the
// parent's engine nor stop, join or free what the parent's threads use, and
// a lock one of them held as the process forked stays held in the child's
// copy. So the SDK's state starts afresh here, as in a process that never
// connected; the child may connect a port of its own. The driver's own fork
// handler (librellith is loaded, and registers, first) has already closed the
// child's copies of the port's descriptors.
void startAfreshAfterFork() {
    Async& a = async();
    new (&a.thread) std::thread;  // the parent's read thread is not here
    new (&a.ringMutex) std::timed_mutex;
    new (&a.userMutex) std::recursive_timed_mutex;
    new (&a.targetsMutex) std::mutex;
    new (&a.currentMutex) std::mutex;
    new (&a.holdMutex) std::mutex;
    const AsyncTargets targets = a.targets;  // the caller's, kept
    // A hold the parent had on the library stays in the child's copy of the
    // loader's count: the library is not unloaded in the child.
    std::destroy_at(&a);
    std::construct_at(&a);
    a.targets = targets;

    // The parent's driver is left as it is (~Connection does not free it):
    // freeing it would take locks a parent's thread may have held.
    Connection& c = connection();
    std::destroy_at(&c);
    std::construct_at(&c);
    resetSession();
    ForgetHardwareLine();
    // The child's copy of the ending event is closed: the kernel's event
    // behind it is the parent's.
    std::destroy_at(&life().endingSignal);
    new (&life()) Life;
    hardwareLineBusy().clear();
    new (&sinksMutex) std::mutex;
}

[[maybe_unused]] const bool forkHandlerSet =
    pthread_atfork(nullptr, nullptr, &startAfreshAfterFork) == 0;

}  // namespace

uint32_t registerMessageSink(rellith::MessageSink* sink) {
    std::lock_guard lock(sinksMutex);
    const uint32_t token = nextToken++;
    sinks[token] = sink;
    return token;
}

void unregisterMessageSink(uint32_t token) {
    std::lock_guard lock(sinksMutex);
    sinks.erase(token);
}

rellith::MessageSink* messageSinkForToken(uint32_t token) {
    std::lock_guard lock(sinksMutex);
    const auto it = sinks.find(token);
    return it == sinks.end() ? nullptr : it->second;
}

namespace {
// The driver's command exchange into the command buffer: the five-argument
// form, in which the driver frames the body, or the raw six-argument form.
bool exchangeWith(std::string_view bytes, uint32_t capacity, uint32_t& replyLength, bool raw) {
    Session& s = session();
    replyLength = 0;
    if (!s.driver)
        return false;
    capacity = std::min(capacity, kCommandBufferSize);
    const auto length = static_cast<uint32_t>(bytes.size());
    const int ok = raw ? s.driver->WriteReadBulkData(bytes.data(), length, s.buffer.data(),
                                                     capacity, &replyLength, 1)
                       : s.driver->WriteReadBulkData(bytes.data(), length, s.buffer.data(),
                                                     capacity, &replyLength);
    replyLength = std::min(replyLength, capacity);
    return ok != 0;
}
}  // namespace

bool exchange(std::string_view body, uint32_t capacity, uint32_t& replyLength) {
    return exchangeWith(body, capacity, replyLength, false);
}

bool exchangeRaw(std::string_view bytes, uint32_t capacity, uint32_t& replyLength) {
    return exchangeWith(bytes, capacity, replyLength, true);
}

bool readLateReply(uint32_t capacity, uint32_t& replyLength, uint32_t ms) {
    Session& s = session();
    replyLength = 0;
    if (!s.driver)
        return false;
    capacity = std::min(capacity, kCommandBufferSize);
    int ok = 0;
    if (auto* driver = dynamic_cast<CComImager*>(s.driver)) {
        // The reply read to its end, as the exchange reads one: the plain
        // read would take what has come of it so far, and a decode the
        // engine sends meanwhile with it.
        ok = driver->ReadAnswer(s.buffer.data(), capacity, &replyLength, ms);
    } else {
        // A driver that reads no answers of its own: its plain read.
        const uint32_t timeout = s.driver->GetIoTimeOut();
        s.driver->SetIoTimeOut(ms);
        ok = s.driver->ReadBulkData(s.buffer.data(), capacity, &replyLength);
        s.driver->SetIoTimeOut(timeout);
    }
    replyLength = ok ? std::min(replyLength, capacity) : 0;
    return replyLength > 0;
}

uint32_t menuFailureCode() {
    Session& s = session();
    const uint32_t error = s.driver ? s.driver->GetLastError() : 0;
    if (error == rellith::kErrorEngineNak)
        return KVX_ERR_MENU_COMMAND;
    if (error == rellith::kErrorEngineEnq)
        return KVX_ERR_UNSUPPORTED;
    return KVX_ERR_NO_RESPONSE;
}

}  // namespace talvane

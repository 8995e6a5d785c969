#include "session.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "items.h"
#include "platform/clock.h"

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

std::atomic_flag& hardwareLineBusy() {
    static std::atomic_flag busy;
    return busy;
}

CDebugPrint& debugLog() {
    static CDebugPrint log;
    return log;
}

void resetSession() {
    session() = Session();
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

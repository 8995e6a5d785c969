#pragma once
// State the driver keeps once per process, whatever the number of driver
// objects: one process drives one open port at a time.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "rellith/driver_types.h"
#include "rellith/trelline.h"

class CComImager;

namespace rellith {

// The port mutex ("RS232_Mutexa" + n) and the read-queue mutex
// ("ReadQueueComm" + n) of a driver object; the names stay in the debug log.
struct PortMutex {
    std::timed_mutex mutex;
};
struct QueueMutex {
    std::timed_mutex mutex;
};

// The reader thread's view of the open port and its queue.
struct ReaderThreadRecord {
    std::atomic<bool> running{false};  // a port is assigned
    std::atomic<int> portHandle{-1};
    std::atomic<MessageSink*> powerWindow{nullptr};
    std::atomic<platform::Event*> powerEvent{nullptr};
    unsigned char* queue = nullptr;
    uint32_t queueFill = 0;
    uint32_t deviceNumber = 0xFFFFFFFFu;
    OverlappedRecord overlapped;
    CComImager* driver = nullptr;
    std::atomic<bool> threadReady{false};
    std::atomic<bool> portLostReported{false};
    std::atomic<bool> transferRunning{false};  // a KModem image transfer runs
};

ReaderThreadRecord& readerThreadRecord();

// Stored by SetInputDebugOutputFlag; nothing reads it.
std::atomic<int>& inputDebugOutputFlag();

// The callbacks of the loaded hardware-line library and the busy flag that
// the wake-up and the loading share.
struct HardwareLine {
    std::atomic<TrellineImagerPoweredDown> imagerPoweredDown{nullptr};
    std::atomic<TrellineWakeUpImager> wakeUpImager{nullptr};
    std::atomic<TrellineSetCommDriverHandle> setCommDriverHandle{nullptr};
    std::atomic<TrellineModifyCommPortDCB> modifyCommPortDCB{nullptr};
    std::atomic<TrellineConfigureCommPort> configureCommPort{nullptr};
    std::atomic<bool> busy{false};

    void clearAll() {
        imagerPoweredDown = nullptr;
        wakeUpImager = nullptr;
        setCommDriverHandle = nullptr;
        modifyCommPortDCB = nullptr;
        configureCommPort = nullptr;
    }
};

HardwareLine& hardwareLine();

}  // namespace rellith

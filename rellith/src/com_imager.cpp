// CComImager: construction, destruction, settings and the hardware-line
// library. The port and the reader thread are in com_imager_port.cpp, the
// engine exchanges in com_imager_engine.cpp, transfers in
// com_imager_transfer.cpp.

#include <cstdio>
#include <cstring>

#include "kmodem.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/event.h"
#include "platform/pointer_probe.h"
#include "platform/serial.h"
#include "process_state.h"
#include "rellith/imager.h"

namespace {

// Casts whatever platform::librarySymbol returns for name to the function-pointer type F;
// LoadHardwareLineFile treats a null result as an entry the library lacks.
template <class F>
F findFunction(void* library, const char* name) {
    return reinterpret_cast<F>(platform::librarySymbol(library, name));
}

}  // namespace

// ------------------------------------------------------------- construction

CComImager::CComImager() {
    // All ones is outside 1..255, so OpenDriver() on a default-constructed object fails until
    // SetDeviceNum or OpenDriver(portNumber) sets a real number.
    deviceNumber_ = 0xFFFFFFFFu;
    ClassInit();
}

// Delegates first, so ClassInit has run before the given number replaces the default.
CComImager::CComImager(uint32_t deviceNumber) : CComImager() {
    deviceNumber_ = deviceNumber;
}

// Resets every setting to its default and makes a fresh KMODEM; the delete further down needs
// kmodem_ to hold nullptr or an object it owns when this runs.
void CComImager::ClassInit() {
    controlLinesActiveLow_ = 0;
    sendWakeupChar_ = 1;
    wakeBeforeNextLinkWrite_ = 1;
    useHardwareFlowControl_ = 0;
    wakeupTimeout_ = 500;
    cancelFlag_ = 0;
    xmodemWaitForSecondAck_ = 0;
    xmodemCompressImage_ = 1;
    commandInProgress_ = 0;
    progressByPosting_ = 0;
    lowPower_ = 0;
    debugSleep_ = 0;
    defaultPortConfig_ = {115200, 0, 0, 8, 0, 0};
    writeTotalTimeoutMultiplier_ = 1;
    writeTotalTimeoutConstant_ = 0;
    readIntervalTimeout_ = 1;
    readTotalTimeoutMultiplier_ = 1;
    readTotalTimeoutConstant_ = 0;
    portMutex_ = nullptr;
    transferTotal_ = nullptr;
    transferDone_ = nullptr;
    percent_ = nullptr;
    // The same 500 ms that SetIoTimeOut falls back to when given 0.
    ioTimeout_ = 500;
    // The manual-reset cancel event ("CancelCurrentEvent").
    cancelEvent_ = std::make_unique<platform::Event>();
    // These records are reached through functions, not members, so these resets reach whatever
    // else reads them, not just this object.
    rellith::readerThreadRecord().threadReady = false;
    rellith::hardwareLine().imagerPoweredDown = nullptr;
    rellith::hardwareLine().wakeUpImager = nullptr;
    // The driver's KModem protocol object, over the driver's own link,
    // status and wake-up.
    delete kmodem_;
    kmodem_ = new KMODEM(this, this, this);
}

CComImager::~CComImager() {
    // Close fully while this object is still whole, so that the engine gets
    // its reset and the reader stops before anything is freed.
    if (IsPortOpen())
        CloseDriver();
    // The reader thread is stopped only after CloseDriver, and before the buffers it may use are
    // freed.
    StopThread();
    // The thread has ended, or is left running (it then reports nothing and
    // touches nothing of this object); this object lets go of the record either way.
    releaseReader();
    writeBuffer_.reset();
    cancelEvent_.reset();
    cancelFlag_ = 0;
    rellith::readerThreadRecord().threadReady = false;
    firmwareBuffer_.reset();
    // The hardware-line callbacks are cleared while the busy guard is held, and before the library
    // they point into is unloaded.
    rellith::HardwareLineBusy busy(clock());
    rellith::HardwareLine& line = rellith::hardwareLine();
    // The library is told the port handle is gone (-1) before its callbacks are dropped.
    if (TrellineSetCommDriverHandle setHandle = line.setCommDriverHandle)
        setHandle(-1);
    line.clearAll();
    platform::unloadLibrary(hardwareLineLibrary_);
    hardwareLineLibrary_ = nullptr;
    delete kmodem_;
    kmodem_ = nullptr;
}

// ------------------------------------------------------------------ settings

void CComImager::SetInputDebugOutputFlag(int flag) {
    rellith::inputDebugOutputFlag() = flag;
}
void CComImager::SetDebugSleepFlag(int flag) {
    debugSleep_ = flag;
}
// Always 1; VerifyConnection is where the lines or the library are actually checked.
int CComImager::ImagerIsConnected() {
    return 1;
}
void CComImager::SetDeviceNum(uint32_t deviceNumber) {
    deviceNumber_ = deviceNumber;
}

// The flag and the event both stay set after this returns; MayContinue resets the event at the
// first progress report that sees it.
void CComImager::CancelCurrentIo() {
    cancelFlag_ = 1;
    // A transfer in progress stops at its next progress report.
    if (cancelEvent_)
        cancelEvent_->set();
    if (IsPortOpen()) {
        try {
            port_->clearBreak();
        } catch (const platform::SerialError&) {
            // A port without break control, or a lost one: nothing to clear.
        }
        // A termios port keeps no error mask to clear: it is always 0.
        const unsigned errors = 0;
        debugLog_.DebugPrintf("    CComImager::CancelCurrentIo() - Errors: %d - %x", errors,
                              errors);
    }
    // Clearing this lets DataPending poll again, since it returns 0 at once while a transfer is
    // marked running.
    rellith::readerThreadRecord().transferRunning = false;
}

// A null config leaves the current one in place.
void CComImager::SetDefaultPortConfig(_tagRS232_PORT_CONFIG* config) {
    if (config)
        defaultPortConfig_ = *config;
}

int CComImager::SetCompressionMode(IMAGE_COMPRESS_MODES) {
    return 1;
}
int CComImager::WriteImageData(unsigned char*, uint32_t, IMAGE_COMPRESS_MODES) {
    return 0;
}

// Fails at once on a closed port; on a drain error the system error code is kept in
// lastSystemError_.
bool CComImager::FlushWriteBuffer() {
    if (!IsPortOpen())
        return false;
    try {
        // As long as the whole queue of the port may take to leave it.
        port_->drain(std::chrono::milliseconds(writeTimeoutMs(25600) + 1000));
        return true;
    } catch (const platform::SerialError& e) {
        lastSystemError_ = static_cast<uint32_t>(e.error());
        return false;
    }
}

void CComImager::SetSendWakeupChar(int on) {
    sendWakeupChar_ = on;
}
void CComImager::SetSendWakeupCharTimeout(uint32_t ms) {
    wakeupTimeout_ = ms;
}

// DTR is raised when on is 0 and lowered otherwise; lowPower_ records the request even when setDtr
// throws, in which case 0 is returned. cf2dWakeup reads lowPower_ to drop DTR again after its baud
// switch.
int CComImager::EnableLowPower(int on) {
    if (!IsPortOpen())
        return 0;
    int result = 0;
    try {
        result = port_->setDtr(on == 0) ? 1 : 0;
    } catch (const platform::SerialError&) {
    }
    lowPower_ = on;
    return result;
}

int CComImager::SetHardwareTrigger(int) {
    return 0;
}

// Also copied into the shared reader record, so the reader thread reaches the same sink.
void CComImager::SetPowerHwnd(rellith::MessageSink* sink) {
    powerWindow_ = sink;
    rellith::readerThreadRecord().powerWindow = sink;
}

rellith::MessageSink* CComImager::GetPowerHwnd() {
    return powerWindow_;
}

void CComImager::SetPowerEvent(platform::Event* event) {
    powerEvent_ = event;
    rellith::readerThreadRecord().powerEvent = event;
}

platform::Event* CComImager::GetPowerEvent() {
    return powerEvent_;
}

int32_t CComImager::GetImagerClassVersion(char* buffer, int32_t size) {
    clearErrors();
    // A buffer whose probe does not report it readable is rejected with its own error code.
    if (platform::probePointer(buffer) != platform::kPointerReadable) {
        fail(rellith::kErrorVersionNullBuffer);
        return 0;
    }
    const auto length = static_cast<int32_t>(sizeof kClassVersion - 1);
    // The copy includes the NUL, so size must exceed the text length; a size equal to the length
    // fails.
    if (length >= size) {
        fail(rellith::kErrorVersionBufferShort);
        return 0;
    }
    std::memcpy(buffer, kClassVersion, sizeof kClassVersion);
    return 0;
}

void CComImager::SetCtrlLineActiveLow(int on) {
    controlLinesActiveLow_ = on;
}
void CComImager::UseHardwareFlowControl(int on) {
    useHardwareFlowControl_ = on;
}

// A null pointer changes nothing; any field equal to kKeepTimeout leaves its stored value as it
// is.
void CComImager::SetCommPortTimeouts(rellith::CommTimeouts* timeouts) {
    if (!timeouts)
        return;
    auto keep = [](uint32_t& stored, uint32_t given) {
        if (given != rellith::kKeepTimeout)
            stored = given;
    };
    keep(readIntervalTimeout_, timeouts->readIntervalTimeout);
    keep(readTotalTimeoutMultiplier_, timeouts->readTotalTimeoutMultiplier);
    keep(readTotalTimeoutConstant_, timeouts->readTotalTimeoutConstant);
    keep(writeTotalTimeoutMultiplier_, timeouts->writeTotalTimeoutMultiplier);
    keep(writeTotalTimeoutConstant_, timeouts->writeTotalTimeoutConstant);
}

// Returns the fields in the same order as the structure SetCommPortTimeouts reads.
rellith::CommTimeouts CComImager::commTimeouts() const {
    return {readIntervalTimeout_, readTotalTimeoutMultiplier_, readTotalTimeoutConstant_,
            writeTotalTimeoutMultiplier_, writeTotalTimeoutConstant_};
}

// Returns the previous value, so a caller can restore it later.
uint32_t CComImager::SetIoTimeOut(uint32_t ms) {
    uint32_t previous = ioTimeout_;
    ioTimeout_ = ms ? ms : 500;
    return previous;
}

void CComImager::ZeroElapsedTime() {
    elapsedOrigin_ = static_cast<int64_t>(clock().nowMs());
}

// Whole seconds since ZeroElapsedTime, truncated: 2500 ms gives 2.
uint32_t CComImager::ElapsedTime() {
    return static_cast<uint32_t>((static_cast<int64_t>(clock().nowMs()) - elapsedOrigin_) / 1000);
}

// --------------------------------------------------------------- port names

int CComImager::OpenDriver() {
    return OpenDriver(deviceNumber_);
}

// Numbers 1..9 give names such as "COM3:"; 10 and above get the device-namespace prefix, for
// example "\\.\COM12:". The number is stored even if the open by name then fails.
int CComImager::OpenDriver(uint32_t portNumber) {
    if (portNumber < 1 || portNumber > 255)
        return 0;
    SetDeviceNum(portNumber);
    char name[sizeof portName_];
    if (portNumber <= 9)
        std::snprintf(name, sizeof name, "%s%u:", "COM", portNumber);
    else
        std::snprintf(name, sizeof name, "\\\\.\\%s%u:", "COM", portNumber);
    return OpenDriver(name);
}

// For "COM12:" the colon is dropped (n = 5), name[2] 'M' is skipped, name[3] '1' is kept, then the
// last '2' is added, giving "12" and so 12. A name ending in a non-digit gives 0 from strtoul.
uint32_t CComImager::GetCommPortFromName(const char* name) {
    if (!name)
        return 0;
    size_t n = std::strlen(name);
    if (n > 0 && name[n - 1] == ':')
        --n;
    if (n == 0)
        return 0;
    // The last character, and before it each of the two preceding ones that
    // is a digit, in their order.
    char digits[4] = {};
    size_t k = 0;
    for (size_t back = 3; back >= 2; --back) {
        if (n >= back && name[n - back] >= '0' && name[n - back] <= '9')
            digits[k++] = name[n - back];
    }
    digits[k++] = name[n - 1];
    return static_cast<uint32_t>(std::strtoul(digits, nullptr, 10));
}

// -------------------------------------------------------------- modem lines

int CComImager::ControlLineActive(uint32_t mask) {
    if (!IsPortOpen())
        return 0;
    std::optional<platform::ModemLines> lines;
    try {
        lines = port_->modemLines();
    } catch (const platform::SerialError&) {
    }
    if (!lines)
        return 0;
    // The modem status in the bits the callers test: CTS 0x10, DSR 0x20,
    // ring 0x40, carrier 0x80.
    const uint32_t status = (lines->cts ? 0x10u : 0u) | (lines->dsr ? 0x20u : 0u) |
                            (lines->ri ? 0x40u : 0u) | (lines->dcd ? 0x80u : 0u);
    // Active low: the result is 1 only when none of the masked bits is set.
    if (controlLinesActiveLow_)
        return (status & mask) ? 0 : 1;
    // Active high: with mask 0x20 and only DSR up, status 0x20 gives 1; with all four lines up,
    // status is 0xF0 and the result is 0.
    return ((status & mask) && status != 0xF0) ? 1 : 0;
}

// An engine using the CF2D handshake needs DSR and CTS. Otherwise a loaded powered-down callback
// decides (0 means awake); without one, an open port is enough.
int CComImager::VerifyConnection() {
    if (cf2dFlag_)
        return ControlLineActive(0x20) && ControlLineActive(0x10) ? 1 : 0;
    if (TrellineImagerPoweredDown poweredDown = rellith::hardwareLine().imagerPoweredDown)
        return poweredDown() == 0 ? 1 : 0;
    return IsPortOpen() ? 1 : 0;
}

// ---------------------------------------------------- hardware-line library

int CComImager::LoadHardwareLineFile(const char* file) {
    // Only an unreadable pointer is rejected here; a null one is handled below and unloads the
    // current library.
    if (platform::probePointer(file) == platform::kPointerUnreadable)
        return 0;
    rellith::HardwareLineBusy busy(clock());
    rellith::HardwareLine& line = rellith::hardwareLine();
    if (!file) {
        line.clearAll();
        platform::unloadLibrary(hardwareLineLibrary_);
        hardwareLineLibrary_ = nullptr;
        // Unloading still returns 0, the same value a failed load gives.
        return 0;
    }
    void* library = platform::loadLibrary(file);
    if (!library)
        return 0;
    auto poweredDown =
        findFunction<TrellineImagerPoweredDown>(library, trelline::kImagerPoweredDown);
    auto wakeUp = findFunction<TrellineWakeUpImager>(library, trelline::kWakeUpImager);
    auto setHandle =
        findFunction<TrellineSetCommDriverHandle>(library, trelline::kSetCommDriverHandle);
    auto configure = findFunction<TrellineConfigureCommPort>(library, trelline::kConfigureCommPort);
    auto modify = findFunction<TrellineModifyCommPortDCB>(library, trelline::kModifyCommPortDCB);
    // A library providing none of the five entries is unloaded and leaves the current one in
    // place.
    if (!poweredDown && !wakeUp && !setHandle && !configure && !modify) {
        platform::unloadLibrary(library);
        return 0;
    }
    // Every callback comes from the new library (none is left pointing into
    // a library that is unloaded below).
    line.imagerPoweredDown = poweredDown;
    line.wakeUpImager = wakeUp;
    line.setCommDriverHandle = setHandle;
    line.configureCommPort = configure;
    line.modifyCommPortDCB = modify;
    // A port that is already open hands its handle to the new library at once.
    if (setHandle && IsPortOpen())
        setHandle(portHandle_);
    // The previous library is unloaded only after every callback has been switched away from it.
    platform::unloadLibrary(hardwareLineLibrary_);
    hardwareLineLibrary_ = library;
    return 1;
}

// ------------------------------------------------------------------ progress

bool CComImager::MayContinue(uint32_t delta, uint32_t total) {
    bytesDone_ += delta;
    if (messageWindow_ && delta && total) {
        // Posting returns without waiting for the window; sending waits until the window has
        // handled the message.
        if (progressByPosting_)
            messageWindow_->postMessage(rellith::kMessageTransferProgress, bytesDone_, total);
        else
            messageWindow_->sendMessage(rellith::kMessageTransferProgress, bytesDone_, total);
    }
    if (transferTotal_ && transferDone_) {
        *transferTotal_ = total;
        *transferDone_ = bytesDone_;
    }
    if (percent_ && total)
        *percent_ = static_cast<uint32_t>(uint64_t{bytesDone_} * 100 / total);
    if (waitsEnded_)
        return false;
    // The cancel event is reset here, so one cancel stops only the transfer that sees it first;
    // cancelFlag_ is not consulted.
    if (cancelEvent_ && cancelEvent_->isSet()) {
        cancelEvent_->reset();
        return false;
    }
    return true;
}

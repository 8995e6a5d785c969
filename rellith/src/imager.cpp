// The driver interface CImager and the bases KCOMM, KTRANSFER_STATUS and
// KCOMMAND_HANDLER: their default bodies and the close of the port.

#include "rellith/imager.h"

#include <unistd.h>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/serial.h"
#include "process_state.h"

namespace rellith {
MessageSink::~MessageSink() = default;
}

// --------------------------------------------------------------------- KCOMM

KCOMM::KCOMM() = default;
KCOMM::~KCOMM() = default;

// The base link keeps no clock: ZeroElapsedTime does nothing and ElapsedTime reports 0x7FFFFFFF,
// so every KMODEM wait compared against it ends on its first pass.
void KCOMM::ZeroElapsedTime() {}
uint32_t KCOMM::ElapsedTime() {
    return 0x7FFFFFFF;
}
// Forwards with 0 to the one-argument form; the base's one-argument form reports failure.
bool KCOMM::FlushReadBuffer() {
    return FlushReadBuffer(0);
}
bool KCOMM::FlushReadBuffer(int) {
    return false;
}

// A null buffer returns false before any read. count becomes the capacity of the borrowed KSTRING,
// so the three-argument Read cannot place more than count bytes in it.
bool KCOMM::Read(char* buffer, uint32_t* lengthRead, uint32_t count, uint32_t timeoutMs) {
    if (!buffer)
        return false;
    // The caller's buffer itself receives the bytes: borrowed, never grown.
    KSTRING string(static_cast<void*>(buffer), count, false, false, true);
    // *lengthRead is set from the KSTRING even when the read fails, so a caller such as
    // KMODEM::readByte sees 0 bytes as a time-out.
    bool ok = Read(&string, count, timeoutMs);
    if (lengthRead)
        *lengthRead = string.length();
    return ok;
}

// The base reads nothing and reports failure, which leaves the wrapper above with a length of 0.
bool KCOMM::Read(KSTRING*, uint32_t, uint32_t) {
    return false;
}

// Only the low eight bits are sent: Write(0x141) sends the single byte 0x41.
bool KCOMM::Write(int byte) {
    const char c = static_cast<char>(byte);
    return Write(&c, 1);
}

// A null pointer or a negative count returns false without writing; a count of 0 is passed on as
// an empty string.
bool KCOMM::Write(const char* bytes, int count) {
    if (!bytes || count < 0)
        return false;
    // Borrowed and fixed: the caller's bytes are sent as they are.
    KSTRING string(const_cast<char*>(bytes), static_cast<uint32_t>(count), false, true, true);
    return Write(&string);
}

// A null string returns false. Otherwise the whole string is written, from offset 0 through its
// length, with the last argument false.
bool KCOMM::Write(KSTRING* string) {
    return string && Write(string, 0, static_cast<int>(string->length()), false);
}

bool KCOMM::Write(KSTRING*, int, int, bool) {
    return false;
}
bool KCOMM::IsPortAssigned() {
    return false;
}
bool KCOMM::FlushWriteBuffer() {
    return false;
}
uint32_t KCOMM::BytesInWriteBuffer() {
    return 0;
}
void KCOMM::KCommSleep(uint32_t) {}
// The base reports the mode switch as done, so callers proceed as if it succeeded.
bool KCOMM::SwitchTo8BitTransferMode() {
    return true;
}
bool KCOMM::RevertFrom8BitTransferMode() {
    return true;
}
bool KCOMM::ChangeBaudRate(int) {
    return false;
}
int KCOMM::BaudRate() {
    return 0;
}

// ---------------------------------------------------------- KTRANSFER_STATUS

KTRANSFER_STATUS::KTRANSFER_STATUS() = default;
KTRANSFER_STATUS::~KTRANSFER_STATUS() = default;

// Passes an empty wide string, so the one-argument form always receives a non-null pointer from
// this path.
void KTRANSFER_STATUS::PrepareDownloadStatus() {
    KWSTRING empty;
    PrepareDownloadStatus(&empty);
}

void KTRANSFER_STATUS::PrepareDownloadStatus(KWSTRING*) {}
void KTRANSFER_STATUS::UpdateDownloadStatus(KWSTRING*) {}
void KTRANSFER_STATUS::CloseDownloadStatus() {}

// Forwards with false; the base lets every transfer go on, so KMODEM's MayContinue checks never
// cancel with it.
bool KTRANSFER_STATUS::MayContinue(uint32_t delta, uint32_t total) {
    return MayContinue(delta, total, false);
}

bool KTRANSFER_STATUS::MayContinue(uint32_t, uint32_t, bool) {
    return true;
}
void KTRANSFER_STATUS::DeviceDetected() {}
void KTRANSFER_STATUS::FinishedWaitingForResponse() {}
void KTRANSFER_STATUS::ReceivedProtocolCharacters(KSTRING*) {}
void KTRANSFER_STATUS::RetryWarning(KSTRING*) {}
void KTRANSFER_STATUS::DownloadStep(int) {}
void KTRANSFER_STATUS::DownloadStartingHandler() {}
void KTRANSFER_STATUS::DownloadFinishHandler() {}
// Forwards with -1 as the second argument.
void KTRANSFER_STATUS::SetProgressLevel(int level) {
    SetProgressLevel(level, -1);
}
void KTRANSFER_STATUS::SetProgressLevel(int, int) {}
void KTRANSFER_STATUS::ReceivedDataLockSemaphoreWasChanged() {}
void KTRANSFER_STATUS::WaitingForResponse() {}

// The counter is changed before the hook runs, so ReceivedDataLockSemaphoreWasChanged sees the new
// value.
void KTRANSFER_STATUS::IncrementProcessReceivedDataLockSemaphore() {
    ++receiveLockCounter_;
    ReceivedDataLockSemaphoreWasChanged();
}

// The counter never drops below zero; a decrement at zero still calls the hook.
void KTRANSFER_STATUS::DecrementProcessReceivedDataLockSemaphore() {
    if (receiveLockCounter_ > 0)
        --receiveLockCounter_;
    ReceivedDataLockSemaphoreWasChanged();
}

// ---------------------------------------------------------- KCOMMAND_HANDLER

KCOMMAND_HANDLER::KCOMMAND_HANDLER() = default;
KCOMMAND_HANDLER::~KCOMMAND_HANDLER() = default;
bool KCOMMAND_HANDLER::WakeupDevice() {
    return true;
}

// ------------------------------------------------------------------- CImager

CImager::CImager() = default;

// The device number is handed to SetDeviceNum, whose body in this class stores nothing.
CImager::CImager(uint32_t deviceNumber) {
    SetDeviceNum(deviceNumber);  // this class's own body: ignored
}

// CloseDriver runs first, while the buffers still exist: it writes the reset and stops the reader
// thread before they are released.
CImager::~CImager() {
    if (IsPortOpen())
        CloseDriver();
    firmwareBuffer_.reset();
    imageBuffer_.reset();
    readQueue_.reset();
    // Left by a failed open that did not get as far as closing them.
    delete overlapped_.event;
    // delete on a null pointer does nothing, and the pointer is cleared afterwards, so this runs
    // safely after CloseDriver has already released the event.
    overlapped_.event = nullptr;
    delete portMutex_;
    portMutex_ = nullptr;
}

void CImager::SetInputDebugOutputFlag(int) {}
void CImager::SetDebugSleepFlag(int) {}
int CImager::ImagerIsConnected() {
    return 0;
}
int CImager::OpenDriver() {
    return 0;
}
int CImager::OpenDriver(const char*) {
    return 0;
}
int CImager::OpenDriver(uint32_t) {
    return 0;
}
int CImager::StopThread() {
    return 0;
}
void CImager::CancelCurrentIo() {}
int CImager::DownloadFirmware(const char*, IMAGE_COMPRESS_MODES) {
    return 0;
}
int CImager::DownloadBootCode(const char*) {
    return 0;
}
void CImager::SetDeviceNum(uint32_t) {}
int CImager::WriteBulkData(const void*, uint32_t) {
    return 0;
}
int CImager::WriteBulkData(const void*, uint32_t, int) {
    return 0;
}
int CImager::WriteBulkData(const void*, uint32_t, int, int) {
    return 0;
}
int CImager::ReadBulkData(void*, uint32_t, uint32_t*) {
    return 0;
}
int CImager::ReadBulkData(void*, uint32_t, uint32_t*, int) {
    return 0;
}
int CImager::WriteReadBulkData(const void*, uint32_t, void*, uint32_t, uint32_t*) {
    return 0;
}
int CImager::WriteReadBulkData(const void*, uint32_t, void*, uint32_t, uint32_t*, int) {
    return 0;
}
int CImager::DataPending(unsigned char*, uint32_t, uint32_t*, DataType_t*) {
    return 0;
}
int CImager::DataPending(uint32_t*, uint32_t*, int*) {
    return 0;
}
int CImager::SetCommPortConfig(_tagRS232_PORT_CONFIG*) {
    return 0;
}
int CImager::GetCommPortConfig(_tagRS232_PORT_CONFIG*) {
    return 0;
}
void CImager::SetDefaultPortConfig(_tagRS232_PORT_CONFIG*) {}
uint32_t CImager::StripReadBuffer(unsigned char*, uint32_t) {
    return 0;
}
int CImager::SetCompressionMode(IMAGE_COMPRESS_MODES) {
    return 0;
}
IMAGE_COMPRESS_MODES CImager::GetCompressionMode() {
    return static_cast<IMAGE_COMPRESS_MODES>(8);
}
int CImager::ReadImageData(_tagReadImageData_t*) {
    return 0;
}
int CImager::WriteImageData(unsigned char*, uint32_t, IMAGE_COMPRESS_MODES) {
    return 0;
}
int CImager::SuspendReadThread(int) {
    return 0;
}
int CImager::ReadTaggedConfigObject(unsigned char*, uint32_t, uint32_t*) {
    return 0;
}
int CImager::WriteDataXmodem(unsigned char*, uint32_t, unsigned char*, IMAGE_COMPRESS_MODES, int) {
    return 0;
}
void CImager::FlushInputBuffer() {}
bool CImager::FlushReadBuffer() {
    return true;
}
bool CImager::FlushWriteBuffer() {
    return true;
}
void CImager::SetSendWakeupChar(int) {}
void CImager::SetSendWakeupCharTimeout(uint32_t) {}
int CImager::VerifyConnection() {
    return 1;
}
int CImager::EnableLowPower(int) {
    return 1;
}
int CImager::SetHardwareTrigger(int) {
    return 1;
}
int CImager::RecycleConnection() {
    return 1;
}
void CImager::SetPowerHwnd(rellith::MessageSink*) {}
rellith::MessageSink* CImager::GetPowerHwnd() {
    return nullptr;
}
void CImager::SetPowerEvent(platform::Event*) {}
platform::Event* CImager::GetPowerEvent() {
    return nullptr;
}
int32_t CImager::GetImagerClassVersion(char*, int32_t) {
    return 0;
}
void CImager::SetCf2dFlag(int on) {
    cf2dFlag_ = on;
}
void CImager::SetCtrlLineActiveLow(int) {}
void CImager::UseHardwareFlowControl(int) {}
int CImager::LoadHardwareLineFile(const char*) {
    return 0;
}
void CImager::SetCommPortTimeouts(rellith::CommTimeouts*) {}

// systemError may be null; the return value is m_dwLastError and the optional out-value is
// lastSystemError_.
uint32_t CImager::GetLastError(uint32_t* systemError) const {
    if (systemError)
        *systemError = lastSystemError_;
    return m_dwLastError;
}

// Only the log's write-to-file switch is set; the file name comes from SetDebugFileName.
void CImager::SetDebugFileFlag(int on) {
    debugLog_.SetWriteToLogFile(on);
}
void CImager::SetCodeDebugFlag(int on) {
    debugLog_.SetWriteToLogFile(on);
}
void CImager::SetDebugFileName(const char* name) {
    debugLog_.SetDebugFileName(name);
}

// The pointers themselves are stored, not the values they point to, so they must stay valid for as
// long as anything writes through them.
void CImager::SetTransferStatusPointers(uint32_t* total, uint32_t* done) {
    transferTotal_ = total;
    transferDone_ = done;
}

// Returns 1 when no port is open, otherwise the result of closePort. The event and the mutex are
// released either way and their pointers cleared, so a second call, such as the one in the
// destructor, finds nothing left to free.
int CImager::CloseDriver() {
    int result = 1;
    if (IsPortOpen()) {
        // The engine's reset command, raw, without waiting for an answer.
        static const unsigned char kReset[9] = {0x16, 'N', ',', 'R', 'E', 'S', 'E', 'T', 0x0D};
        WriteBulkData(kReset, sizeof kReset, 0, 1);
        FlushWriteBuffer();  // waits until the reset has left the port
        // Cancel first: a running transfer then lets the reader thread end at
        // once instead of holding it until the stop times out.
        CancelCurrentIo();
        StopThread();
        // The reader thread is stopped before the port is closed.
        result = closePort();
    }
    // The event is signalled before it is deleted.
    if (overlapped_.event) {
        overlapped_.event->set();
        delete overlapped_.event;
        overlapped_.event = nullptr;
    }
    delete portMutex_;
    portMutex_ = nullptr;
    return result;
}

// Returns 1 when there is nothing to close or ::close succeeds, and 0 when ::close fails.
int CImager::closePort() {
    // A simulated port has no descriptor of its own: its handle is a
    // stand-in descriptor that the driver opened and closes here.
    const bool standIn = !port_ || port_->nativeHandle() != portHandle_;
    // standIn is worked out before this reset, because resetting port_ destroys the object whose
    // nativeHandle() it compares against.
    port_.reset();
    int result = 1;
    if (standIn && portHandle_ >= 0)
        result = ::close(portHandle_) == 0 ? 1 : 0;
    // -1 marks that no handle is held, so a later call does not pass the old descriptor to ::close
    // again.
    portHandle_ = -1;
    return result;
}

// The debug log is given the same clock, so its times match the driver's.
void CImager::setClock(platform::Clock* clock) {
    clock_ = clock;
    debugLog_.setClock(clock);
}

// Without a clock set, or after setClock(nullptr), the shared steady clock is used.
platform::Clock& CImager::clock() const {
    return clock_ ? *clock_ : platform::steadyClock();
}

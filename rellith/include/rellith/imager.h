#pragma once
// The imager link driver: the interface CImager and its serial implementation
// CComImager, with the bases KCOMM (the byte link under the block
// protocols), KTRANSFER_STATUS (progress and status callbacks) and
// KCOMMAND_HANDLER (device wake-up). The SDK creates one CComImager, drives
// it through the virtual operations of CImager and deletes it.
//
// The order of the virtual operations and the field order of every class are
// part of the interface between the libraries built from this header.
// Operations return success as int or bool and leave the reason of a failure
// in m_dwLastError (rellith::DriverError), beside the system error.
// Driver objects cannot be copied: a copy would close and free twice.
//
// Linux forms of the system's types: window handles are rellith::MessageSink
// pointers, event handles platform::Event pointers (eventfd-based; include
// platform/event.h to make one), the port handle a file descriptor (-1 when
// closed), unsigned long is uint32_t.
//
// Ports: "COMn" names resolve through platform/ports (FENNICK_PORTS and the
// user map), a device path is taken as it is. One driver object per process
// holds an open port at a time (the reader thread's record is process-wide).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "rellith/debug_print.h"
#include "rellith/driver_types.h"
#include "rellith/engine_stream.h"
#include "rellith/export.h"
#include "rellith/kstring.h"
#include "rellith/kwstring.h"

namespace platform {
class Clock;
class Event;
class SerialPort;
}  // namespace platform

namespace rellith {
class PortMutex;      // the port mutex "RS232_Mutexa" + n
struct DownloadKind;  // firmware or boot code

// How a driver opens its port: given the name that OpenDriver got, returns
// the open port or throws platform::SerialError. The default resolves "COMn"
// names (a "\\.\" prefix and a trailing ":" are ignored) through
// platform/ports and opens the device exclusively; tests hand in simulators.
using PortOpener = std::function<std::unique_ptr<platform::SerialPort>(const std::string& name)>;
}  // namespace rellith

class KMODEM;  // the KModem block protocol

// --------------------------------------------------------------------- KCOMM

class RELLITH_API KCOMM {
public:
    KCOMM();
    virtual ~KCOMM();
    KCOMM(const KCOMM&) = delete;
    KCOMM& operator=(const KCOMM&) = delete;

    virtual void ZeroElapsedTime();
    virtual uint32_t ElapsedTime();  // whole seconds; 0x7FFFFFFF here
    virtual bool FlushReadBuffer();
    virtual bool FlushReadBuffer(int purge);
    // Reads into the caller's count bytes without copying them twice.
    virtual bool Read(char* buffer, uint32_t* lengthRead, uint32_t count, uint32_t timeoutMs);
    virtual bool Read(KSTRING* string, uint32_t count, uint32_t timeoutMs);
    virtual bool Write(int byte);
    virtual bool Write(const char* bytes, int count);
    virtual bool Write(KSTRING* string);
    virtual bool Write(KSTRING* string, int start, int count, bool flag);
    virtual bool IsPortAssigned();
    virtual bool FlushWriteBuffer();
    virtual uint32_t BytesInWriteBuffer();
    virtual void KCommSleep(uint32_t ms);
    virtual bool SwitchTo8BitTransferMode();
    virtual bool RevertFrom8BitTransferMode();
    virtual bool ChangeBaudRate(int rate);
    virtual int BaudRate();

protected:
    uint32_t readTimeout_ = 1000;  // default read time-out of the link, ms
};

// ---------------------------------------------------------- KTRANSFER_STATUS

class RELLITH_API KTRANSFER_STATUS {
public:
    KTRANSFER_STATUS();
    virtual ~KTRANSFER_STATUS();
    KTRANSFER_STATUS(const KTRANSFER_STATUS&) = delete;
    KTRANSFER_STATUS& operator=(const KTRANSFER_STATUS&) = delete;

    virtual void PrepareDownloadStatus();
    virtual void PrepareDownloadStatus(KWSTRING* text);
    virtual void UpdateDownloadStatus(KWSTRING* text);
    virtual void CloseDownloadStatus();
    virtual bool MayContinue(uint32_t delta, uint32_t total);
    virtual bool MayContinue(uint32_t delta, uint32_t total, bool flag);
    virtual void DeviceDetected();
    virtual void FinishedWaitingForResponse();
    virtual void ReceivedProtocolCharacters(KSTRING* bytes);
    virtual void RetryWarning(KSTRING* text);
    virtual void DownloadStep(int step);
    virtual void DownloadStartingHandler();
    virtual void DownloadFinishHandler();
    virtual void SetProgressLevel(int level);
    virtual void SetProgressLevel(int level, int extra);
    virtual void ReceivedDataLockSemaphoreWasChanged();
    virtual void WaitingForResponse();

    void IncrementProcessReceivedDataLockSemaphore();
    void DecrementProcessReceivedDataLockSemaphore();  // never below 0
    int32_t GetProcessReceivedDataLockSemaphore() const { return receiveLockCounter_; }
    int32_t GetActivityCounter() const { return receiveLockCounter_; }

protected:
    KSTRING statusText_{20, true};
    int32_t receiveLockCounter_ = 0;
};

// ---------------------------------------------------------- KCOMMAND_HANDLER

class RELLITH_API KCOMMAND_HANDLER {
public:
    KCOMMAND_HANDLER();
    virtual ~KCOMMAND_HANDLER();
    KCOMMAND_HANDLER(const KCOMMAND_HANDLER&) = delete;
    KCOMMAND_HANDLER& operator=(const KCOMMAND_HANDLER&) = delete;

    virtual bool WakeupDevice();  // true
};

// ------------------------------------------------------------------- CImager

class RELLITH_API CImager {
public:
    CImager();
    // As CImager(), then SetDeviceNum(deviceNumber), which this class ignores.
    explicit CImager(uint32_t deviceNumber);
    virtual ~CImager();
    CImager(const CImager&) = delete;
    CImager& operator=(const CImager&) = delete;

    // The virtual operations, in their fixed order.
    virtual void SetInputDebugOutputFlag(int flag);
    virtual void SetDebugSleepFlag(int flag);
    virtual int ImagerIsConnected();
    virtual int OpenDriver();
    virtual int OpenDriver(const char* portName);
    virtual int OpenDriver(uint32_t portNumber);
    virtual int StopThread();
    virtual void CancelCurrentIo();
    virtual int DownloadFirmware(const char* file, IMAGE_COMPRESS_MODES mode);
    virtual int DownloadBootCode(const char* file);
    virtual void SetDeviceNum(uint32_t deviceNumber);
    virtual int WriteBulkData(const void* data, uint32_t length);
    virtual int WriteBulkData(const void* data, uint32_t length, int waitForAck);
    virtual int WriteBulkData(const void* data, uint32_t length, int waitForAck, int raw);
    // The reads below fill up to `size` (`replySize`) bytes and put a NUL
    // after them: the caller's buffer has room for size + 1 bytes.
    // ReadBulkData is the plain read: up to size bytes of what is queued, as
    // the first of it comes within the I/O time-out, whatever the bytes are;
    // the rest stays queued for the next read. WriteReadBulkData sends a
    // command and reads its answer to the answer's end
    // (rellith/engine_stream.h), whatever of it does not fit read and
    // dropped; a message frame the engine sends meanwhile goes aside for
    // DataPending.
    virtual int ReadBulkData(void* buffer, uint32_t size, uint32_t* length);
    virtual int ReadBulkData(void* buffer, uint32_t size, uint32_t* length, int flag);
    virtual int WriteReadBulkData(const void* command, uint32_t commandLength, void* reply,
                                  uint32_t replySize, uint32_t* replyLength);
    virtual int WriteReadBulkData(const void* command, uint32_t commandLength, void* reply,
                                  uint32_t replySize, uint32_t* replyLength, int raw);
    virtual int DataPending(unsigned char* buffer, uint32_t size, uint32_t* length,
                            DataType_t* type);
    virtual int DataPending(uint32_t* a, uint32_t* b, int* c);
    virtual int SetCommPortConfig(_tagRS232_PORT_CONFIG* config);
    virtual int GetCommPortConfig(_tagRS232_PORT_CONFIG* config);
    virtual void SetDefaultPortConfig(_tagRS232_PORT_CONFIG* config);
    virtual uint32_t StripReadBuffer(unsigned char* reply, uint32_t length);
    virtual int SetCompressionMode(IMAGE_COMPRESS_MODES mode);
    virtual IMAGE_COMPRESS_MODES GetCompressionMode();  // 8
    virtual int ReadImageData(_tagReadImageData_t* request);
    virtual int WriteImageData(unsigned char* data, uint32_t length, IMAGE_COMPRESS_MODES mode);
    virtual int SuspendReadThread(int suspend);
    virtual int ReadTaggedConfigObject(unsigned char* buffer, uint32_t size, uint32_t* length);
    virtual int WriteDataXmodem(unsigned char* data, uint32_t length, unsigned char* command,
                                IMAGE_COMPRESS_MODES mode, int flag);
    virtual void FlushInputBuffer();
    virtual bool FlushReadBuffer();
    virtual bool FlushWriteBuffer();
    virtual void SetSendWakeupChar(int on);
    virtual void SetSendWakeupCharTimeout(uint32_t ms);
    virtual int VerifyConnection();
    virtual int EnableLowPower(int on);
    virtual int SetHardwareTrigger(int on);
    virtual int RecycleConnection();
    virtual void SetPowerHwnd(rellith::MessageSink* sink);
    virtual rellith::MessageSink* GetPowerHwnd();
    virtual void SetPowerEvent(platform::Event* event);
    virtual platform::Event* GetPowerEvent();
    virtual int32_t GetImagerClassVersion(char* buffer, int32_t size);
    virtual void SetCf2dFlag(int on);
    virtual void SetCtrlLineActiveLow(int on);
    virtual void UseHardwareFlowControl(int on);
    virtual int LoadHardwareLineFile(const char* file);
    virtual void SetCommPortTimeouts(rellith::CommTimeouts* timeouts);

    // Non-virtual members.
    int IsPortOpen() const { return portHandle_ >= 0; }
    uint32_t GetLastError() const { return m_dwLastError; }
    uint32_t GetLastError(uint32_t* systemError) const;
    void SetIoTimeOut(uint32_t ms) { ioTimeout_ = ms; }
    uint32_t GetIoTimeOut() const { return ioTimeout_; }
    void SetDebugFileFlag(int on);
    void SetCodeDebugFlag(int on);
    void SetDebugFileName(const char* name);
    platform::Event* GetOverlappedEventHandle() const { return overlapped_.event; }
    int GetDriverHandle() const { return portHandle_; }
    void SetMessageHwnd(rellith::MessageSink* sink) { messageWindow_ = sink; }
    void SetPercentCompletePointer(uint32_t* percent) { percent_ = percent; }
    void SetTransferStatusPointers(uint32_t* total, uint32_t* done);
    uint32_t GetCommandTime() const { return commandTime_; }
    void EnableBootCodeDownload(int on) { bootCodeDownloadEnabled_ = on; }
    // Sends the engine its reset, stops the reader and closes the port. The
    // result of closing the port, or 1 when it was not open.
    int CloseDriver();

    // The clock of every wait and time-out; null: the steady clock.
    void setClock(platform::Clock* clock);
    platform::Clock& clock() const;

protected:
    // Closes the port and its handle; 1, or 0 when closing the handle failed.
    int closePort();

    void clearErrors() {
        m_dwLastError = rellith::kErrorNone;
        lastSystemError_ = 0;
    }
    void fail(uint32_t code, uint32_t systemError = 0) {
        m_dwLastError = code;
        if (systemError)
            lastSystemError_ = systemError;
    }

    int32_t cf2dFlag_ = 0;
    int32_t bootCodeDownloadEnabled_ = 0;
    uint32_t m_dwLastError = rellith::kErrorNone;
    uint32_t lastSystemError_ = 0;
    uint32_t commandTime_ = 0;
    uint32_t* transferTotal_ = nullptr;
    uint32_t* transferDone_ = nullptr;
    uint32_t* percent_ = nullptr;
    uint32_t bytesDone_ = 0;
    int portHandle_ = -1;
    std::unique_ptr<platform::SerialPort> port_;  // the open port behind the handle
    rellith::PortMutex* portMutex_ = nullptr;
    rellith::MessageSink* messageWindow_ = nullptr;
    rellith::MessageSink* powerWindow_ = nullptr;
    platform::Event* powerEvent_ = nullptr;  // the caller's
    std::unique_ptr<unsigned char[]> firmwareBuffer_;
    std::unique_ptr<unsigned char[]> readQueue_;
    rellith::OverlappedRecord overlapped_;
    uint32_t ioTimeout_ = 500;
    std::unique_ptr<KSTRING> imageBuffer_;
    CDebugPrint debugLog_;
    platform::Clock* clock_ = nullptr;
};

// ---------------------------------------------------------------- CComImager

class RELLITH_API CComImager : public CImager,
                               public KCOMM,
                               public KTRANSFER_STATUS,
                               public KCOMMAND_HANDLER {
public:
    static constexpr char kClassVersion[] = "Serial: $ProjectRevision: 1.27 $";

    CComImager();
    explicit CComImager(uint32_t deviceNumber);
    // Runs the full close first (reset frame, flush, reader stopped, port
    // closed), then frees the driver's resources.
    ~CComImager() override;

    using CImager::DataPending;
    using CImager::WriteDataXmodem;
    using KCOMM::FlushReadBuffer;
    using KCOMM::Read;
    using KCOMM::Write;
    using KTRANSFER_STATUS::MayContinue;

    // CImager operations.
    void SetInputDebugOutputFlag(int flag) override;
    void SetDebugSleepFlag(int flag) override;
    int ImagerIsConnected() override;
    int OpenDriver() override;
    int OpenDriver(const char* portName) override;
    int OpenDriver(uint32_t portNumber) override;
    int StopThread() override;
    void CancelCurrentIo() override;
    int DownloadFirmware(const char* file, IMAGE_COMPRESS_MODES mode) override;
    int DownloadBootCode(const char* file) override;
    void SetDeviceNum(uint32_t deviceNumber) override;
    int WriteBulkData(const void* data, uint32_t length) override;
    int WriteBulkData(const void* data, uint32_t length, int waitForAck) override;
    int WriteBulkData(const void* data, uint32_t length, int waitForAck, int raw) override;
    int ReadBulkData(void* buffer, uint32_t size, uint32_t* length) override;
    int ReadBulkData(void* buffer, uint32_t size, uint32_t* length, int flag) override;
    int WriteReadBulkData(const void* command, uint32_t commandLength, void* reply,
                          uint32_t replySize, uint32_t* replyLength) override;
    int WriteReadBulkData(const void* command, uint32_t commandLength, void* reply,
                          uint32_t replySize, uint32_t* replyLength, int raw) override;
    int DataPending(unsigned char* buffer, uint32_t size, uint32_t* length,
                    DataType_t* type) override;
    int SetCommPortConfig(_tagRS232_PORT_CONFIG* config) override;
    int GetCommPortConfig(_tagRS232_PORT_CONFIG* config) override;
    void SetDefaultPortConfig(_tagRS232_PORT_CONFIG* config) override;
    uint32_t StripReadBuffer(unsigned char* reply, uint32_t length) override;
    int SetCompressionMode(IMAGE_COMPRESS_MODES mode) override;
    int ReadImageData(_tagReadImageData_t* request) override;
    int WriteImageData(unsigned char* data, uint32_t length, IMAGE_COMPRESS_MODES mode) override;
    int SuspendReadThread(int suspend) override;
    void FlushInputBuffer() override;
    bool FlushReadBuffer() override;   // also KCOMM's
    bool FlushWriteBuffer() override;  // also KCOMM's
    void SetSendWakeupChar(int on) override;
    void SetSendWakeupCharTimeout(uint32_t ms) override;
    int VerifyConnection() override;
    int EnableLowPower(int on) override;
    int SetHardwareTrigger(int on) override;
    int RecycleConnection() override;
    void SetPowerHwnd(rellith::MessageSink* sink) override;
    rellith::MessageSink* GetPowerHwnd() override;
    void SetPowerEvent(platform::Event* event) override;
    platform::Event* GetPowerEvent() override;
    int32_t GetImagerClassVersion(char* buffer, int32_t size) override;
    void SetCtrlLineActiveLow(int on) override;
    void UseHardwareFlowControl(int on) override;
    int LoadHardwareLineFile(const char* file) override;
    void SetCommPortTimeouts(rellith::CommTimeouts* timeouts) override;

    // KCOMM operations.
    void ZeroElapsedTime() override;
    uint32_t ElapsedTime() override;
    bool Read(KSTRING* string, uint32_t count, uint32_t timeoutMs) override;
    bool Write(KSTRING* string) override;
    void KCommSleep(uint32_t ms) override;  // on the driver's clock

    // KTRANSFER_STATUS operations.
    bool MayContinue(uint32_t delta, uint32_t total) override;

    // Non-virtual members.
    // Returns the previous I/O time-out and stores the new one (0 stores 500).
    uint32_t SetIoTimeOut(uint32_t ms);
    // Whether the open port can run at these settings (with RTS/CTS when
    // hardwareFlow is set): they are tried and the port's own put straight
    // back, so the line is as it was either way. 0 when it cannot, or the
    // port is not open; -1 when the port failed (the error is recorded).
    int PortCanCarry(const _tagRS232_PORT_CONFIG* config, int hardwareFlow);
    // Sends data to the engine by KModem after the start command (a
    // NUL-terminated frame): with the header block (and the compression
    // mode) when asked, progress to the message window when asked. 1 on
    // success; else 0 with 0xE1030019 (no receiver), 0xE1030018 (the
    // engine cancelled) or 0xE103001D. A cancel made before it began does
    // not stop it; CancelCurrentIo during it does.
    int WriteDataXmodem(unsigned char* data, uint32_t length, unsigned char* command, uint32_t mode,
                        int header, int progress);
    // Waits up to ms on the cancel event; false when it was set.
    bool KModemSleep(uint32_t ms);
    void SetXmodemWaitForSecondAck(int on) { xmodemWaitForSecondAck_ = on; }
    void SetXmodemCompressImage(int on) { xmodemCompressImage_ = on; }
    // Whether a modem line is active: mask 0x10 CTS, 0x20 DSR.
    int ControlLineActive(uint32_t mask);
    // The device number in a port name ("COM7:" gives 7).
    static uint32_t GetCommPortFromName(const char* name);

    // Engine exchanges (the public operations above use them).
    // Frames a menu command into the write buffer: SYN "M" CR, the body, "."
    // and a NUL that is not sent; returns body length + 4, 0 without a write
    // buffer or for a body over 8188 bytes.
    uint32_t PrepareWriteBuffer(const void* body, uint32_t length);
    // Writes the bytes to the port: 1, or 0 with the system error saved.
    int SendCommand(const unsigned char* bytes, uint32_t length);
    // Wakes the engine: the hardware-line library's wake-up, or one NUL
    // byte; on a CF2D engine the DSR/CTS handshake and the baud switch.
    int SendWakeupChar();
    // The engine's status bytes after a command, its answer read to its
    // end: 1 where the answer holds an ACK and no NAK (0xE1030011) or ENQ
    // (0xE1030043); 0 for a NAK or ENQ, for an answer without a status
    // byte, and when nothing arrived in 3000 ms.
    int GetReaderAck(uint32_t count);
    // The first queued byte only: 1 for ACK, 0 for NAK or anything else.
    int GetReaderAck();
    // count x 10 / default baud rate + 500 ms.
    uint32_t CalcReadTimeout(uint32_t count) const;
    // The engine's next answer to a menu command, for a caller whose
    // command's own wait ended before it came: read to its end as
    // WriteReadBulkData reads one (message frames go aside), its first byte
    // within firstWaitMs. Up to size bytes of it and a NUL (the buffer has
    // room for size + 1), the rest read and dropped. 1 with their count; 0
    // with 0xE102000E when nothing came, or the errors of ReadBulkData.
    int ReadAnswer(void* buffer, uint32_t size, uint32_t* length, uint32_t firstWaitMs);
    // Up to count bytes of what the engine sends, as they come within ms:
    // the bytes of its answers and of an image's header, never a message
    // frame (a decode result, a trigger event), which goes aside, whole, for
    // DataPending to hand on. 1 with their count in *length (0 when none
    // came in time); 0 when the port is not open to this driver.
    int ReadStream(unsigned char* buffer, uint32_t count, uint32_t* length, uint32_t ms);
    // The line's state as the SDK learns it: whether the engine sends its
    // decode results with headers (MSGGET frames; it took "DECHDR1"). With
    // headers, a block of bytes outside every frame and every answer is
    // decoded data only where it carries the message markers ("MSGGET" and
    // ACK after a message); any other is dropped and written to the debug
    // log. Without, DataPending hands on every such block once, whole (it
    // ends at a pause of 50 ms, where a frame begins, or where a command is
    // written), whatever its shape. Each open starts with headers.
    void SetDecodeHeaders(int on);
    int DecodeHeaders();
    // Whether an answer whose reader gave up before its end (cut short,
    // paused past the reply's wait, not come at all) may still come: until
    // its end, a quiet of kOwedQuietMs after its last byte (or after the
    // reader gave up), or kOwedLimitMs after the reader gave up, whatever
    // the engine sends outside frames is that answer's rest, for every
    // reader (DataPending too), also after the port's line changed. A command whose
    // answer is read (WriteReadBulkData, WriteBulkData with a status wait or
    // framed here) waits for that, on the driver's clock, before it is
    // written, so that it never reads another's answer.
    static constexpr uint32_t kOwedQuietMs = 3500;
    static constexpr uint32_t kOwedLimitMs = 10000;
    int AnswerOwed();

    // How the port is opened; null restores the default.
    void setPortOpener(rellith::PortOpener opener);

    // The connection is ending: from any thread, every wait of the driver
    // for the engine ends now and fails (a reply, a status byte, a transfer,
    // a restart, the wake-up lines), and so does every later one until the
    // port is opened again. Writes still go out, so that closing can tell the
    // engine to reset.
    void endWaits();

    // Read-only views of the settings, for callers and tests.
    uint32_t deviceNumber() const { return deviceNumber_; }
    const char* portName() const { return portName_; }
    const _tagRS232_PORT_CONFIG& defaultPortConfig() const { return defaultPortConfig_; }
    rellith::CommTimeouts commTimeouts() const;
    bool cancelRequested() const { return cancelFlag_ != 0; }
    // Bytes waiting in the read queue (on a virtual clock: once the reader
    // thread has caught up with its port).
    uint32_t readQueueFill();

private:
    void ClassInit();
    int OpenDriverPrivate();
    // Every transfer starts here: a cancel made while none ran is forgotten
    // and the progress count starts at 0.
    void beginTransfer();
    // Image reads: KModem blocks, or raw bytes of a known count (at most
    // the capacity).
    int ReadKmodemImageData(unsigned char* buffer, uint32_t capacity, uint32_t* length);
    int ReadRawImageData(unsigned char* buffer, uint32_t capacity, uint32_t expected,
                         uint32_t* length);
    // After a read: what the engine still sends is taken and dropped.
    void drainAfterRead(uint32_t waitMs, uint32_t timeoutMs, uint32_t maxBytes);
    // Firmware and boot-code downloads (com_imager_transfer.cpp).
    int download(const rellith::DownloadKind& kind, const char* file, int mode);
    void waitForRestart(const rellith::DownloadKind& kind, bool terminalId);

    // The engine's stream (com_imager_stream.cpp). Every reader takes it
    // through these: a whole message frame met anywhere goes aside for
    // DataPending, once; a frame cut short is dropped and what follows the
    // cut read as what it is; other bytes are an answer's where a reader of
    // one takes them, and otherwise what the line's state makes them.
    // One answer of the kind, read to its end (engine_stream.h): its first
    // byte within firstWaitMs, each pause inside it within pauseMs, a quiet
    // end within the reply gap. A reader that comes while an answer is owed
    // reads that answer on, from where its first reader gave up (a late
    // read of it). At most kMaxAnswer bytes are kept; `ended` says whether
    // it came to its end. A menu or special command's answer given up
    // before its end is owed.
    std::string readAnswer(rellith::AnswerKind kind, uint32_t firstWaitMs, uint32_t pauseMs,
                           bool* ended);
    // What the front of the queue holds, with the record's lock held: no
    // byte; a whole message frame of `length` bytes; the start of one whose
    // rest may still come (until the clock's `until`); `length` bytes of a
    // frame cut short; a run of `length` bytes outside every frame (at most
    // `limit`), which ends where a packet may begin; or an image's header
    // (unless `runThroughImages`, which takes it as such a run).
    struct StreamFront {
        enum Kind { Empty, Frame, Coming, Cut, Bytes, Image } kind = Empty;
        uint32_t length = 0;
        uint64_t until = 0;
    };
    StreamFront frontLocked(uint32_t limit, bool runThroughImages);
    // With the record's lock held, for a reader of an answer: the frames at
    // the queue's front go aside (a cut one is dropped), then up to count
    // bytes of the stream are taken (dropped when out is null), never into
    // a frame; stops at a frame still coming.
    uint32_t takeStreamLocked(unsigned char* out, uint32_t count);
    // With the record's lock held, outside every answer's reader (flushes,
    // DataPending, the wait for an owed answer): what is queued goes by the
    // line's state: whole frames aside, a cut one dropped, other bytes to
    // the owed answer's rest or to the open block; a frame still coming
    // stays, and so does an image's header when `stopAtImage`.
    void takeOutsideAnswersLocked(bool stopAtImage);
    // With the record's lock held: the open block ends; it goes aside when
    // it is decoded data by the line's state, else it is dropped.
    void closeBlockLocked();
    // With the record's lock held: a run of `length` queued bytes outside
    // every answer, as far as they came together: to the owed answer's rest
    // or to the open block.
    void takeOutsideRunLocked(uint32_t length);
    // With the record's lock held: how many of the first `run` queued bytes
    // came before the last command was written (they are not its answer).
    uint32_t cameBeforeCommandLocked(uint32_t run);
    // With the record's lock held: the owed answer's rest, to its end; its
    // bounds, judged at the clock's `at`.
    void takeOwedLocked(uint32_t run);
    void checkOwedBoundsLocked(uint64_t at);
    // With the record's lock held: the first `length` queued bytes (a frame,
    // or one cut short) came while an answer is owed: the line was not
    // quiet.
    void noteLineActiveLocked(uint32_t length, uint64_t now);
    // With the record's lock held: how many of the first `run` queued bytes
    // came without a pause of pauseMs or more between them (at least one);
    // calmRunLocked: without a pause that ends a block.
    uint32_t pausedRunLocked(uint32_t run, uint64_t pauseMs);
    uint32_t calmRunLocked(uint32_t run);
    void endOwedLocked(const char* why);
    // Waits, with the port held, until no answer is owed (its end, or its
    // bounds), taking what comes meanwhile by the line's state.
    void settleOwedAnswer();
    // The checks of a read before it takes the port: a buffer, an open port,
    // the port's turn within its wait (taken on true; the caller hands it to
    // a PortTurn).
    bool takePortToRead(const void* buffer, const uint32_t* length);
    // With the record's lock held: a frame or block set aside into
    // DataPending's buffer; false when none is aside.
    bool takeMessageLocked(unsigned char* buffer, uint32_t size, uint32_t* length,
                           DataType_t* type);
    // With the record's lock held: the whole frame at the front of the
    // queue, or a block of other data, set aside; the oldest ones are
    // dropped when there is no room.
    void setAsideLocked(uint32_t length);
    void setAsideBlockLocked(std::string_view bytes);
    void makeRoomLocked(uint32_t length);
    std::chrono::milliseconds untilMs(uint64_t deadline) const;
    // With the record's lock held in `lock`: waits until more than `seen`
    // bytes are queued, up to the deadline (clock ms); false when it passed
    // first or the driver's waits ended.
    bool waitForInputLocked(std::unique_lock<std::mutex>& lock, uint32_t seen, uint64_t deadline);

    // The read queue (Linux: a ring under the reader record's lock).
    bool ReadInputBuffer(unsigned char* buffer, uint32_t count, uint32_t* length);
    bool PeekInputBuffer(unsigned char* buffer, uint32_t count, uint32_t* length);
    bool DataIsReady(uint32_t ms);
    void LocalFlushReadBuffer(int purge);
    void ComReadThread();

    void closeKeepingError();
    // Ends the reader thread and frees the record: false when the thread did
    // not end in time (it is then left running, with its port).
    bool releaseReader();
    // In a forked child, for the driver that has the port open: see
    // com_imager_port.cpp.
    void leaveToParent();
    static void afterFork();
    bool detachReaderPort();
    uint32_t takeWithin(unsigned char* buffer, uint32_t count, uint32_t ms);
    int applyPortSettings();
    void drainUntilQuiet();
    int plainWakeup();
    int cf2dWakeup();
    int64_t writeTimeoutMs(uint32_t count) const;

    uint32_t deviceNumber_ = 0xFFFFFFFFu;
    char portName_[32] = {};
    int32_t controlLinesActiveLow_ = 0;
    int32_t sendWakeupChar_ = 1;
    int32_t wakeBeforeNextLinkWrite_ = 1;
    int32_t useHardwareFlowControl_ = 0;
    uint32_t wakeupTimeout_ = 500;
    std::atomic<int32_t> cancelFlag_{0};
    std::unique_ptr<unsigned char[]> writeBuffer_;
    std::unique_ptr<std::thread> readerThread_;
    std::unique_ptr<platform::Event> cancelEvent_;
    int32_t xmodemWaitForSecondAck_ = 0;
    int32_t xmodemCompressImage_ = 1;
    std::atomic<int32_t> commandInProgress_{0};
    int32_t progressByPosting_ = 0;
    int32_t lowPower_ = 0;
    int32_t debugSleep_ = 0;
    _tagRS232_PORT_CONFIG defaultPortConfig_ = {115200, 0, 0, 8, 0, 0};
    uint32_t writeTotalTimeoutMultiplier_ = 1;
    uint32_t writeTotalTimeoutConstant_ = 0;
    uint32_t readIntervalTimeout_ = 1;
    uint32_t readTotalTimeoutMultiplier_ = 1;
    uint32_t readTotalTimeoutConstant_ = 0;
    KMODEM* kmodem_ = nullptr;
    void* hardwareLineLibrary_ = nullptr;
    int64_t elapsedOrigin_ = 0;  // clock milliseconds at ZeroElapsedTime
    rellith::PortOpener opener_;
    std::atomic<bool> waitsEnded_{false};  // endWaits, until the next open
    static const bool forkHandlerSet_;     // afterFork runs in forked children
};

#pragma once
// Records, enumerations, message numbers and last-error codes of the imager
// link driver's interface (see rellith/imager.h).

#include <cstdint>

#include "rellith/export.h"

namespace platform {
class Event;
}

// Compression modes 0-8; defined with the codecs. Declared here with its
// underlying type so that the driver interface can name it.
enum IMAGE_COMPRESS_MODES : std::int32_t;

// Port settings, six 32-bit words (24 bytes) in this order.
struct _tagRS232_PORT_CONFIG {
    uint32_t baudRate;
    uint32_t secondWord;  // neither read nor written by the driver
    uint32_t stopBits;    // 0 one, 1 one and a half, 2 two
    uint32_t dataBits;    // 5 to 8
    uint32_t parity;      // 0 none, 1 odd, 2 even, 3 space, 4 mark
    uint32_t rtsControl;  // 0 disable, 1 enable, 2 handshake, 3 toggle
};
static_assert(sizeof(_tagRS232_PORT_CONFIG) == 24);

// What DataPending took from the engine.
enum DataType_t : std::int32_t {
    DATA_TYPE_MESSAGE = 0,  // "MSGGET"
    DATA_TYPE_IMAGE = 1,    // "IMGSHP"
    DATA_TYPE_TRIGGER = 2,  // "TRGEVT"
    DATA_TYPE_OTHER = 3,
};

// An image read request and its result: twelve words, the third a pointer
// (so 56 bytes on 64-bit Linux).
struct _tagReadImageData_t {
    uint32_t transferByKmodem;  // in: non-zero: KModem blocks; 0: raw bytes
    uint32_t hostProcessing;    // in: non-zero: turn the image by 180 degrees
    unsigned char* buffer;      // in: the caller's pixel buffer
    uint32_t bufferSize;        // in
    uint32_t length;            // in: raw bytes to expect; out: pixel bytes
    uint32_t width;             // out
    uint32_t height;            // out
    uint32_t reserved1;         // out: 0
    uint32_t g;                 // out: the image's "G" parameter
    uint32_t x;                 // out: the image's "X" parameter
    uint32_t reserved2;         // out: 0
    uint32_t reserved3;         // out: 0
};
static_assert(sizeof(_tagReadImageData_t) == 56);

namespace rellith {

// The five port time-outs in milliseconds; in SetCommPortTimeouts a field of
// 0xFFFFFFFF keeps the stored value.
struct CommTimeouts {
    uint32_t readIntervalTimeout;
    uint32_t readTotalTimeoutMultiplier;
    uint32_t readTotalTimeoutConstant;
    uint32_t writeTotalTimeoutMultiplier;
    uint32_t writeTotalTimeoutConstant;
};
inline constexpr uint32_t kKeepTimeout = 0xFFFFFFFFu;

// Messages of the driver to its caller.
inline constexpr uint32_t kMessageTransferProgress = 15559;  // wParam bytes done, lParam total
inline constexpr uint32_t kMessageDownloadWait = 15560;      // completion wait of a download
inline constexpr uint32_t kMessagePortLost = 15561;          // wParam device number
inline constexpr uint32_t kMessageEngineWoken = 6781;        // debug-sleep mode only

// Where the driver's messages go: the caller registers one for progress and
// one for the lost-port report. Calls come from the driver's threads.
class RELLITH_API MessageSink {
public:
    virtual ~MessageSink();
    // Must not block the driver: queue the message and return.
    virtual void postMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // Returns when the message has been handled.
    virtual void sendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// Last-error codes of the driver (m_dwLastError). 0xE102xxxx are argument and
// state errors, 0xE103xxxx and 0xE104xxxx system and protocol errors.
enum DriverError : uint32_t {
    kErrorNone = 0,
    kErrorFirmwareNoFileName = 0xE1020001,
    kErrorFirmwareFileNotFound = 0xE1020002,
    kErrorFirmwareNoMemory = 0xE1020004,
    kErrorFirmwareOpen = 0xE1020005,
    kErrorFirmwareSize = 0xE1020006,  // empty, over 917,504 bytes or not read in full
    kErrorWritePortClosed = 0xE1020009,
    kErrorWriteNoData = 0xE102000A,
    kErrorWriteFailed = 0xE102000B,  // write failed or no ACK, NAK or ENQ
    kErrorReadNoBuffer = 0xE102000D,
    kErrorReadNothing = 0xE102000E,
    kErrorOpenFailed = 0xE1020010,  // also: reply read with the port closed
    kErrorOpenNoPortName = 0xE1020014,
    kErrorPendingPortClosed = 0xE1020018,
    kErrorOpenPortMutex = 0xE102001B,
    kErrorWriteMutexTimeout = 0xE102001E,
    kErrorReadMutexTimeout = 0xE102001F,
    kErrorCommandNullPointer = 0xE1020021,
    kErrorCommandPortClosed = 0xE1020022,
    kErrorCommandMutexTimeout = 0xE1020025,
    kErrorCommandWriteFailed = 0xE1020026,
    kErrorCommandNoReply = 0xE1020028,
    kErrorVersionNullBuffer = 0xE1030001,
    kErrorConfigPortClosed = 0xE1030003,
    kErrorConfigMutexTimeout = 0xE1030004,
    kErrorConfigProperties = 0xE1030005,
    kErrorConfigGetState = 0xE1030006,
    kErrorConfigSetState = 0xE1030008,
    kErrorConfigGetTimeouts = 0xE1030009,
    kErrorConfigSetTimeouts = 0xE103000A,
    kErrorOpenNoWriteBuffer = 0xE103000C,
    kErrorEventCreate = 0xE103000D,
    kErrorThreadStart = 0xE103000F,
    kErrorThreadNotEnded = 0xE1030010,
    kErrorEngineNak = 0xE1030011,
    kErrorImageNoMemory = 0xE1030017,
    kErrorKmodemSendReceiverEnded = 0xE1030018,
    kErrorKmodemSendNoAnswer = 0xE1030019,
    kErrorKmodemSendOther = 0xE103001D,
    kErrorKmodemReceiveCancelled = 0xE1030024,
    kErrorKmodemReceiveTransmitterEnded = 0xE1030025,
    kErrorKmodemReceiveBlockType = 0xE1030027,
    kErrorKmodemReceiveOverflow = 0xE103002C,
    kErrorKmodemReceiveHeaderTimeout = 0xE103002E,
    kErrorKmodemReceiveDataTimeout = 0xE1030030,
    kErrorKmodemReceiveBlockNumber = 0xE1030031,
    kErrorKmodemReceiveCrc = 0xE1030033,
    kErrorKmodemReceiveCompression = 0xE1030034,
    kErrorQueueMutexCreate = 0xE1030035,
    kErrorRawImageCancelled = 0xE1030039,
    kErrorRawImageTimeout = 0xE103003A,
    kErrorTimedCommandWakeup = 0xE1030042,
    kErrorEngineEnq = 0xE1030043,
    kErrorVersionBufferShort = 0xE1030044,
    kErrorBootCodeMismatch = 0xE1030045,  // size outside 1-16,384 or device type
    kErrorBootCodeNoFileName = 0xE1030046,
    kErrorBootCodeFileNotFound = 0xE1030047,
    kErrorBootCodeRead = 0xE1030048,
    kErrorBootCodeNoMemory = 0xE1030049,
    kErrorBootCodeModeNoAnswer = 0xE103004A,
    kErrorOpenNoReadQueue = 0xE103004B,
    kErrorKmodemReceiveOther = 0xE1040030,
    kErrorFirmwareDeviceType = 0xE10400DB,
};

// Stands in for the system's overlapped-I/O record, of which the driver uses
// only the event (no operation performs overlapped I/O).
struct OverlappedRecord {
    platform::Event* event = nullptr;  // owned; set and closed by CloseDriver
};

}  // namespace rellith

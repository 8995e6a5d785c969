// CComImager: the serial port, the reader thread and the engine exchanges.
//
// NOT BUILT YET: the termios port, the reader thread and read queue, the
// engine commands and replies, KModem, KTag, image reads and downloads come
// with the serial-port layer. Until then no port ever opens: each operation
// below makes the checks that need no port (arguments, port state) with their
// last-error codes, and otherwise fails.

#include <termios.h>

#include <cerrno>
#include <cstring>

#include "platform/event.h"
#include "platform/pointer_probe.h"
#include "process_state.h"
#include "rellith/imager.h"

using namespace rellith;

// --------------------------------------------------------------------- open

int CComImager::OpenDriver(const char* portName) {
    if (!portName)
        return 0;
    if (std::strlen(portName) >= sizeof portName_) {
        // The name field holds 31 characters: a longer name is refused.
        clearErrors();
        fail(kErrorOpenFailed);
        return 0;
    }
    std::memcpy(portName_, portName, std::strlen(portName) + 1);
    deviceNumber_ = GetCommPortFromName(portName_);
    if (IsPortOpen())
        CloseDriver();
    if (!OpenDriverPrivate()) {
        m_dwLastError = kErrorOpenFailed;
        return 0;
    }
    return 0;  // not reached: OpenDriverPrivate opens no port yet
}

int CComImager::OpenDriverPrivate() {
    clearErrors();
    if (!portName_[0]) {
        fail(kErrorOpenNoPortName);
        return 0;
    }
    if (IsPortOpen() && !CloseDriver())
        return 0;
    // The port open itself is not built yet. The hardware-line library still
    // learns of the attempt, as after every open, with the invalid handle.
    if (TrellineSetCommDriverHandle setHandle = hardwareLine().setCommDriverHandle)
        setHandle(-1);
    fail(kErrorOpenFailed);
    CloseDriver();
    return 0;
}

int CComImager::RecycleConnection() {
    if (!IsPortOpen())
        return 0;
    return 0;  // not reached: no port opens yet
}

int CComImager::StopThread() {
    clearErrors();
    if (!readerThread_)
        return 1;
    return 0;  // not reached: no reader thread starts yet
}

int CComImager::SuspendReadThread(int) {
    if (deviceNumber_ == 0xFFFFFFFFu)
        return 0;
    return 0;  // the suspend event comes with the reader thread
}

// ------------------------------------------------------ port configuration

int CComImager::SetCommPortConfig(_tagRS232_PORT_CONFIG* config) {
    clearErrors();
    if (config)
        defaultPortConfig_ = *config;
    if (!IsPortOpen()) {
        fail(kErrorConfigPortClosed);
        return 0;
    }
    return 0;  // not reached: no port opens yet
}

int CComImager::GetCommPortConfig(_tagRS232_PORT_CONFIG* config) {
    clearErrors();
    termios settings = {};
    if (!config || tcgetattr(portHandle_, &settings) != 0) {
        fail(kErrorConfigGetState, config ? static_cast<uint32_t>(errno) : 0);
        return 0;
    }
    return 0;  // not reached: no port opens yet
}

// ------------------------------------------------------------ read queue

void CComImager::FlushInputBuffer() {
    if (IsPortOpen())
        tcflush(portHandle_, TCIFLUSH);
}

bool CComImager::FlushReadBuffer() {
    return true;
}

// ------------------------------------------------------------ link (KCOMM)

bool CComImager::Read(KSTRING* string, uint32_t, uint32_t) {
    if (!string)
        return false;
    string->SetLength(0);
    return false;  // no port, no bytes
}

bool CComImager::Write(KSTRING* string) {
    if (!string)
        return false;
    return false;  // no port to write to
}

// -------------------------------------------------------- engine commands

int CComImager::WriteBulkData(const void* data, uint32_t length) {
    return WriteBulkData(data, length, 1);
}

int CComImager::WriteBulkData(const void* data, uint32_t length, int waitForAck) {
    return WriteBulkData(data, length, waitForAck, 0);
}

int CComImager::WriteBulkData(const void* data, uint32_t, int, int) {
    clearErrors();
    if (!data) {
        fail(kErrorWriteNoData);
        return 0;
    }
    if (!IsPortOpen()) {
        fail(kErrorWritePortClosed);
        return 0;
    }
    return 0;  // not reached: no port opens yet
}

int CComImager::ReadBulkData(void* buffer, uint32_t size, uint32_t* length) {
    return ReadBulkData(buffer, size, length, 1);
}

int CComImager::ReadBulkData(void* buffer, uint32_t, uint32_t* length, int) {
    clearErrors();
    if (!buffer || !length) {
        fail(kErrorReadNoBuffer);
        return 0;
    }
    if (!IsPortOpen()) {
        fail(kErrorOpenFailed);
        return 0;
    }
    return 0;  // not reached: no port opens yet
}

int CComImager::WriteReadBulkData(const void* command, uint32_t commandLength, void* reply,
                                  uint32_t replySize, uint32_t* replyLength) {
    return WriteReadBulkData(command, commandLength, reply, replySize, replyLength, 0);
}

int CComImager::WriteReadBulkData(const void* command, uint32_t, void* reply, uint32_t,
                                  uint32_t* replyLength, int) {
    clearErrors();
    if (!command || !reply || !replyLength) {
        fail(kErrorCommandNullPointer);
        return 0;
    }
    if (!IsPortOpen()) {
        fail(kErrorCommandPortClosed);
        return 0;
    }
    return 0;  // not reached: no port opens yet
}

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
    return 0;  // not reached: no port opens yet
}

uint32_t CComImager::StripReadBuffer(unsigned char* reply, uint32_t length) {
    constexpr unsigned char kStx = 0x02, kEtx = 0x03, kAck = 0x06, kEsc = 0x1B;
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

// ------------------------------------------------------ images, downloads

int CComImager::ReadImageData(_tagReadImageData_t* request) {
    if (!request || !request->buffer)
        return 0;
    return 0;  // image reads come with KModem and the image formats
}

int CComImager::DownloadFirmware(const char* file, IMAGE_COMPRESS_MODES) {
    clearErrors();
    if (!file || !*file) {
        fail(kErrorFirmwareNoFileName);
        return 0;
    }
    return 0;  // the download itself comes with KModem
}

int CComImager::DownloadBootCode(const char* file) {
    clearErrors();
    if (!file || !*file) {
        fail(kErrorBootCodeNoFileName);
        return 0;
    }
    return 0;  // the download itself comes with KModem
}

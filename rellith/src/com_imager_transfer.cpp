// CComImager: image reads and downloads.
//
// NOT BUILT YET: KModem, KTag, image reads and firmware and boot-code
// downloads. Each operation below makes the argument checks with their
// last-error codes, and otherwise fails.

#include <cstring>

#include "kmodem.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "rellith/imager.h"

using namespace rellith;

void CComImager::beginTransfer() {
    if (cancelEvent_)
        cancelEvent_->reset();
    cancelFlag_ = 0;
    bytesDone_ = 0;
}

void CComImager::KCommSleep(uint32_t ms) {
    clock().sleepMs(ms);
}

bool CComImager::KModemSleep(uint32_t ms) {
    return !(cancelEvent_ && cancelEvent_->wait(clock(), std::chrono::milliseconds(ms)));
}

int CComImager::WriteDataXmodem(unsigned char* data, uint32_t length, unsigned char* command,
                                uint32_t mode, int header, int progress) {
    clearErrors();
    commandInProgress_ = 1;
    beginTransfer();
    rellith::MessageSink* const window = messageWindow_;
    if (progress) {
        if (window)
            window->sendMessage(kMessageTransferProgress, 0, 0);
    } else {
        messageWindow_ = nullptr;  // no progress messages for this transfer
    }
    const auto* start = command;
    const uint32_t startLength =
        command ? static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(command))) : 0;
    const int result =
        kmodem_->Send(data, length, start, startLength, false, header != 0, static_cast<int>(mode));
    switch (result) {
        case KMODEM::kSuccess:
            break;
        case KMODEM::kUnresponsive:
        case KMODEM::kNoStart:
            fail(kErrorKmodemSendNoAnswer);
            break;
        case KMODEM::kOtherCancelled:
            fail(kErrorKmodemSendReceiverEnded);
            break;
        default:
            fail(kErrorKmodemSendOther);
            break;
    }
    messageWindow_ = window;
    commandInProgress_ = 0;
    return result == KMODEM::kSuccess ? 1 : 0;
}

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

// CComImager: the KModem block transfers, image reads (raw or in KModem
// blocks) and firmware and boot-code downloads.

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "codec/image_formats.h"
#include "codec/process_image.h"
#include "kmodem.h"
#include "ktag.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/file.h"
#include "process_state.h"
#include "rellith/imager.h"

using namespace rellith;
using rellith::readerThreadRecord;

// Resets the cancel state and the byte count; WriteDataXmodem, ReadKmodemImageData and
// ReadRawImageData call it first, so a cancel left over from an earlier transfer does not end the
// new one at once.
void CComImager::beginTransfer() {
    if (cancelEvent_)
        cancelEvent_->reset();
    cancelFlag_ = 0;
    bytesDone_ = 0;
}

// A plain sleep on the object's clock that no cancel cuts short, unlike KModemSleep.
void CComImager::KCommSleep(uint32_t ms) {
    clock().sleepMs(ms);
}

// True when the whole wait passed. False at once when waitsEnded_ is set, or as soon as the cancel
// event is set within ms, so the caller stops. With no cancel event it returns true at once,
// without sleeping.
bool CComImager::KModemSleep(uint32_t ms) {
    return !waitsEnded_ &&
           !(cancelEvent_ && cancelEvent_->wait(clock(), std::chrono::milliseconds(ms)));
}

// Sends length bytes through kmodem_ after the start command and turns the result into an error
// code; 1 only on kSuccess. There is no early return, so messageWindow_, which is cleared when
// progress is 0, is always put back, and commandInProgress_ is always cleared.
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
    // The command is measured as a NUL-terminated string; a null command sends no start bytes.
    const uint32_t startLength =
        command ? static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(command))) : 0;
    const int result =
        kmodem_->Send(data, length, start, startLength, false, header != 0, static_cast<int>(mode));
    // kUnresponsive and kNoStart share the no-answer error, and any result not listed becomes
    // kErrorKmodemSendOther.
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

// ------------------------------------------------------------- image reads

namespace {
// The image buffer is allocated once, on the first read, and then kept for every later read.
constexpr uint32_t kImageBufferSize = 3293184;
constexpr uint32_t kRawChunk = 329318;  // the most a raw read takes at once
}  // namespace

// Reads an image by KModem or raw into imageBuffer_, decodes it with KTAG_IMAGE_SHIP and
// DecodeImage, and fills request->buffer with the pixels, processed or as they are. Returns 1 only
// when both decoding and the copy succeed. After a read that worked but a decode that did not, the
// size fields and the buffer are zeroed. drainAfterRead runs in every case.
int CComImager::ReadImageData(_tagReadImageData_t* request) {
    if (!request || !request->buffer)
        return 0;
    // Capacity is checked as well as the pointer. On failure the buffer is dropped, so the next
    // call tries the allocation again.
    if (!imageBuffer_) {
        imageBuffer_.reset(new (std::nothrow) KSTRING(kImageBufferSize, false));
        if (!imageBuffer_ || imageBuffer_->Capacity() < kImageBufferSize) {
            imageBuffer_.reset();
            fail(kErrorImageNoMemory, ENOMEM);
            return 0;
        }
    }
    KSTRING& received = *imageBuffer_;
    uint32_t length = 0;
    int ok = 0;
    if (request->transferByKmodem) {
        // The length here is whatever Receive delivered; request->length is not consulted.
        ok = ReadKmodemImageData(received.data(), received.Capacity(), &length);
    } else if (request->length > received.Capacity()) {
        // More than the image buffer holds: refused before anything is read.
        fail(kErrorImageNoMemory, EMSGSIZE);
    } else {
        // The raw read leaves its length argument untouched, so the expected length is taken as
        // the received one.
        ok = ReadRawImageData(received.data(), received.Capacity(), request->length, &length);
        length = request->length;
    }

    int result = 0;
    if (ok) {
        received.SetLength(length);
        KTAG_IMAGE_SHIP image(this, this, this);
        const int decoded = image.DecodeWithData(received.data(), length, false);
        if (KTAG::Succeeded(decoded) &&
            rellith::DecodeImage(image, image.fastDct, image.blockSmoothing) && image.width > 0 &&
            image.height > 0) {
            const KSTRING& pixels = image.data.string();
            // The product is formed in 64 bits, so it cannot overflow. For example, 640 by 480
            // gives 307200, which must fit bufferSize and not exceed the decoded pixel bytes: one
            // byte per pixel.
            const uint64_t count =
                uint64_t{static_cast<uint32_t>(image.width)} * static_cast<uint32_t>(image.height);
            if (count <= request->bufferSize && pixels.length() >= count) {
                request->height = static_cast<uint32_t>(image.height);
                request->length = static_cast<uint32_t>(count);
                // The division yields image.width again, because count is width times height.
                request->width = request->length / request->height;
                // With host processing, ProcessImage writes into request->buffer, and the reported
                // width and height are w and h as they stand after the call.
                if (request->hostProcessing) {
                    int32_t w = image.width, h = image.height;
                    if (rellith::ProcessImage(pixels.data(), request->buffer, w, h, true, false,
                                              false, -1, -1, -1, -1, -1, -1, false, true)) {
                        request->width = static_cast<uint32_t>(w);
                        request->height = static_cast<uint32_t>(h);
                        result = 1;
                    }
                } else {
                    std::memcpy(request->buffer, pixels.data(), count);
                    result = 1;
                }
                // These are filled whenever the size check passed, even when ProcessImage then
                // fails and the size fields are zeroed below.
                request->reserved1 = request->reserved2 = request->reserved3 = 0;
                request->g = static_cast<uint32_t>(image.G);
                request->x = static_cast<uint32_t>(image.X);
            }
        }
        if (!result) {
            request->width = request->height = request->length = 0;
            std::memset(request->buffer, 0, request->bufferSize);
        }
    }
    // Drains leftovers: up to 1 ms for the first byte, 10 ms between later ones, at most 10 bytes.
    drainAfterRead(1, 10, 10);
    // A read that failed for any reason other than allocation, while this object owns the shared
    // reader record, marks an answer of kind Other as owed, stamped twice with the current time.
    if (!ok && m_dwLastError != kErrorImageNoMemory) {
        // A transfer given up: the rest of the image may still come, and is
        // no one else's (nor data the engine decoded) until it ends.
        ReaderThreadRecord& r = readerThreadRecord();
        std::lock_guard lock(r.mutex);
        if (r.owner == this) {
            const uint64_t now = clock().nowMs();
            r.owed = {true, AnswerKind::Other, now, now};
        }
    }
    return result;
}

// Discards input under the shared record's mutex. It stops when a wait runs out, when maxBytes
// have gone, or when this object no longer owns the record. With (1000, 100, 64) it waits up to 1
// s for the first byte, up to 100 ms after each take, and drops at most 64 bytes.
void CComImager::drainAfterRead(uint32_t waitMs, uint32_t timeoutMs, uint32_t maxBytes) {
    // The first byte within waitMs, each further one within timeoutMs; a
    // message frame among them goes aside (a decode result the engine sent
    // after the image), and does not count.
    ReaderThreadRecord& r = readerThreadRecord();
    std::unique_lock lock(r.mutex);
    uint64_t deadline = clock().nowMs() + waitMs;
    uint32_t dropped = 0;
    uint32_t seen = 0;
    while (dropped < maxBytes && r.owner == this) {
        if (!waitForInputLocked(lock, seen, deadline))
            break;
        // With a null destination the bytes are only taken. The limit is what remains of maxBytes,
        // and the deadline moves only when something was taken.
        const uint32_t n = takeStreamLocked(nullptr, maxBytes - dropped);
        seen = r.queue.fill();
        dropped += n;
        if (n > 0)
            deadline = clock().nowMs() + timeoutMs;
    }
}

// Receives up to capacity bytes with kmodem_->Receive and maps each KMODEM result to a receive
// error. Progress goes out by posting rather than sending. On success it stores the length if
// asked, clears errors and drains what follows the data.
int CComImager::ReadKmodemImageData(unsigned char* buffer, uint32_t capacity, uint32_t* length) {
    commandInProgress_ = 1;
    progressByPosting_ = 1;
    beginTransfer();
    if (messageWindow_)
        messageWindow_->postMessage(kMessageTransferProgress, 0, 0);
    // The shared flag is true only while Receive runs.
    readerThreadRecord().transferRunning = true;
    uint32_t got = 0;
    const int result = kmodem_->Receive(buffer, capacity, &got);
    readerThreadRecord().transferRunning = false;
    int ok = 0;
    switch (result) {
        case KMODEM::kSuccess:
            clearErrors();
            if (length)
                *length = got;
            ok = 1;
            break;
        case KMODEM::kOtherCancelled:
            fail(kErrorKmodemReceiveTransmitterEnded);
            break;
        case KMODEM::kWeCancelled:
            fail(kErrorKmodemReceiveCancelled);
            break;
        // All four header-field timeouts share one error.
        case KMODEM::kNumberTimeout:
        case KMODEM::kInverseTimeout:
        case KMODEM::kTypeTimeout:
        case KMODEM::kCrcTimeout:
            fail(kErrorKmodemReceiveHeaderTimeout);
            break;
        case KMODEM::kNumberWrong:
        case KMODEM::kInverseWrong:
            fail(kErrorKmodemReceiveBlockNumber);
            break;
        case KMODEM::kTypeIllegal:
            fail(kErrorKmodemReceiveBlockType);
            break;
        case KMODEM::kDataTimeout:
            fail(kErrorKmodemReceiveDataTimeout);
            break;
        case KMODEM::kCrcWrong:
            fail(kErrorKmodemReceiveCrc);
            break;
        case KMODEM::kModeUnknown:
            fail(kErrorKmodemReceiveCompression);
            break;
        case KMODEM::kTooLarge:
            fail(kErrorKmodemReceiveOverflow);
            break;
        default:
            fail(kErrorKmodemReceiveOther);
            break;
    }
    // Drains only after success; ReadImageData drains again afterwards in any case.
    if (ok)
        drainAfterRead(1000, 100, 64);
    commandInProgress_ = 0;
    progressByPosting_ = 0;
    return ok;
}

// Reads exactly expected bytes. Each round asks MayContinue, with the count taken in the previous
// round, then reads one byte and, if one came, takes the rest of a chunk without waiting. The
// round ends on completion, on cancel, or on a 4000 ms idle stretch. The length argument is left
// untouched.
int CComImager::ReadRawImageData(unsigned char* buffer, uint32_t capacity, uint32_t expected,
                                 uint32_t*) {
    commandInProgress_ = 1;
    progressByPosting_ = 1;
    beginTransfer();
    if (messageWindow_)
        messageWindow_->postMessage(kMessageTransferProgress, 0, 0);
    clearErrors();
    // If expected exceeds capacity, the error is preset and the loop never runs.
    uint32_t error =
        expected > capacity ? uint32_t{kErrorImageNoMemory} : 0u;  // never past the buffer
    uint32_t got = 0, last = 0;
    bool idle = false;
    uint64_t idleDeadline = 0;
    while (!error) {
        // MayContinue is asked even in the round that finds the read complete. last is zeroed
        // afterwards, so an idle round reports 0.
        if (!MayContinue(last, expected)) {
            error = kErrorRawImageCancelled;
            break;
        }
        last = 0;
        if (got >= expected)
            break;
        uint32_t n = 0;
        ReadInputBuffer(buffer + got, 1, &n);
        if (n) {
            // The first byte is already in, hence the minus one. With 5 bytes left, 4 more are
            // asked for; with 1 left, none.
            const uint32_t more = std::min(expected - got, kRawChunk) - 1;
            if (more)
                n += takeWithin(buffer + got + 1, more, 0);
            got += n;
            last = n;
            idle = false;
        } else if (idle && clock().nowMs() >= idleDeadline) {
            error = kErrorRawImageTimeout;  // fewer than expected: the engine stopped
            break;
        } else if (!idle) {
            idle = true;
            idleDeadline = clock().nowMs() + 4000;
        }
        // The event is reset when seen, so it does not also cancel the next transfer.
        if (cancelEvent_ && cancelEvent_->isSet()) {
            cancelEvent_->reset();
            error = kErrorRawImageCancelled;
        }
    }
    if (error) {
        fail(error);
        debugLog_.DebugPrintf("\n**** m_dwLastError: %d- %x ****\n", error, error);
    }
    // Leftovers get up to 2500 ms for the first byte after a failure, and 25 ms after success.
    drainAfterRead(error ? 2500 : 25, 100, 64);
    commandInProgress_ = 0;
    progressByPosting_ = 0;
    return error ? 0 : 1;
}

// ------------------------------------------------------------- downloads

// What differs between the two downloads.
struct rellith::DownloadKind {
    // Selects the boot-code checks: the exact device type in place of the bitmap, and the
    // download-mode command.
    bool boot;
    // The largest file readRegularFile accepts.
    uint32_t maxSize;
    const char* markWord;      // the kind word of the file mark
    const char* startCommand;  // the KModem start command
    uint32_t waitRounds;       // rounds of the completion wait with a message window
    int waitParam;             // lParam of its messages
    uint32_t settleMs;         // between the two flushes after the wait
    // Errors per step; kBootCode uses its mismatch code for size errors as well.
    uint32_t errNoName, errNotFound, errSize, errNoMemory, errRead, errMismatch;
};

namespace {

// Firmware: 70 rounds with a message window, or 140 quarter-second rounds without one, then 100 ms
// between the flushes.
constexpr DownloadKind kFirmware = {false,
                                    917504,
                                    "NORVIXAPP",
                                    "\x16N,NEWAPP\r",
                                    70,
                                    1,
                                    100,
                                    kErrorFirmwareNoFileName,
                                    kErrorFirmwareFileNotFound,
                                    kErrorFirmwareSize,
                                    kErrorFirmwareNoMemory,
                                    kErrorFirmwareOpen,
                                    kErrorFirmwareDeviceType};
// Boot code: smaller size limit, 100 window rounds (200 without), and 3000 ms between the flushes.
constexpr DownloadKind kBootCode = {true,
                                    16384,
                                    "NORVIXBOOT",
                                    "\x16N,NEWBOOT\r",
                                    100,
                                    2,
                                    3000,
                                    kErrorBootCodeNoFileName,
                                    kErrorBootCodeFileNotFound,
                                    kErrorBootCodeMismatch,
                                    kErrorBootCodeNoMemory,
                                    kErrorBootCodeRead,
                                    kErrorBootCodeMismatch};

// The buffer is allocated size plus this many bytes, but only the file's size bytes are filled and
// sent.
constexpr uint32_t kFirmwareSlack = 131072;  // the firmware buffer: file size plus this
constexpr unsigned char kAckByte = 0x06;

// Little-endian: bytes 01 02 00 00 give 0x0201, that is 513.
uint32_t le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The start of what follows the file mark (the kind word and "DEVICETYPE",
// each NUL-padded to 12 bytes), or -1.
int64_t afterMark(const unsigned char* image, uint32_t size, const char* word) {
    // A 24-byte mark: the word NUL-padded to 12 bytes, then "DEVICETYPE" and two NULs. The word
    // must be 12 characters at most; the two kinds use 9 and 10.
    unsigned char mark[24] = {};
    std::memcpy(mark, word, std::strlen(word));
    std::memcpy(mark + 12, "DEVICETYPE", 10);
    const unsigned char* end = image + size;
    const unsigned char* at = std::search(image, end, mark, mark + sizeof mark);
    // The first occurrence counts; the value is the offset just past the mark.
    return at == end ? -1 : (at - image) + 24;
}

// The device-type reply: "APP," or "BOOT,", the type in decimal (a comma
// after it taken too), then exactly one byte. 0 when malformed.
uint32_t parseDeviceType(const unsigned char* reply, uint32_t length, bool& boot) {
    // "BOOT,12,X" gives boot true and type 12, with one byte left over. "APP,12" leaves nothing
    // and gives 0, as do a type of 0 and values above 32 bits, so 0 always means malformed. At
    // most 10 digits are read.
    std::string_view text(reinterpret_cast<const char*>(reply), length);
    if (text.starts_with("APP,")) {
        boot = false;
        text.remove_prefix(4);
    } else if (text.starts_with("BOOT,")) {
        boot = true;
        text.remove_prefix(5);
    } else {
        return 0;
    }
    uint64_t type = 0;
    std::size_t digits = 0;
    while (digits < text.size() && digits < 10 && text[digits] >= '0' && text[digits] <= '9')
        type = type * 10 + static_cast<uint64_t>(text[digits++] - '0');
    text.remove_prefix(digits);
    if (text.starts_with(','))
        text.remove_prefix(1);
    if (digits == 0 || type == 0 || type > 0xFFFFFFFFu || text.size() != 1)
        return 0;
    return static_cast<uint32_t>(type);
}

// The answer to "TERMID?" names a terminal: the tag, a value other than 0
// and ACK after it. Anything else (another setting's answer, a refusal, an
// answer cut short) says nothing of one.
bool answersTerminal(const unsigned char* reply, uint32_t length) {
    // "TERMID5" followed by ACK, 8 bytes, names a terminal; "TERMID00" followed by ACK does not,
    // since the value is all zeros. The size minimum means one digit plus ACK, and the tag is
    // matched without regard to case.
    const std::string_view text(reinterpret_cast<const char*>(reply), length);
    if (text.size() < 8 || strncasecmp(text.data(), "TERMID", 6) != 0)
        return false;
    std::size_t end = 6;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    const std::string_view value = text.substr(6, end - 6);
    return !value.empty() && value.find_first_not_of('0') != std::string_view::npos &&
           end < text.size() && text[end] == 0x06;
}

}  // namespace

int CComImager::DownloadFirmware(const char* file, IMAGE_COMPRESS_MODES mode) {
    // Compression on the wire: 0 and 2 as asked, every other mode LZSS.
    const int wireMode = mode == 0 || mode == 2 ? static_cast<int>(mode) : 1;
    return download(kFirmware, file, wireMode);
}

int CComImager::DownloadBootCode(const char* file) {
    return download(kBootCode, file, 0);
}

// Shared path of both downloads. It reads the file into firmwareBuffer_, asks TERMID?, checks the
// engine's device type against the file's mark, and for boot code switches the engine to download
// mode. It then sends through WriteDataXmodem, sets 115200 bit/s and waits for the restart.
// Returns 1 once the send succeeded, whatever the wait brings.
int CComImager::download(const DownloadKind& kind, const char* file, int mode) {
    clearErrors();
    if (!file || !*file) {
        fail(kind.errNoName);
        return 0;
    }
    // The file, whole, into the firmware buffer (replaced on every download).
    // One open, checked on its handle: only a regular file is read, and
    // nothing at the name (a FIFO, a device) can stall the download.
    const platform::FileContents read = platform::readRegularFile(file, kind.maxSize);
    // Open failures that mean the name leads nowhere count as not found; other open failures count
    // as read errors. A non-regular or oversized file is a size error.
    switch (read.status) {
    case platform::FileStatus::Ok:
        break;
    case platform::FileStatus::OpenFailed:
        if (read.systemError == ENOENT || read.systemError == ENOTDIR ||
            read.systemError == ENAMETOOLONG || read.systemError == ELOOP) {
            fail(kind.errNotFound, static_cast<uint32_t>(read.systemError));
        } else {
            fail(kind.errRead, static_cast<uint32_t>(read.systemError));
        }
        return 0;
    case platform::FileStatus::NotRegular:
    case platform::FileStatus::TooLarge:
        fail(kind.errSize);
        return 0;
    case platform::FileStatus::ReadFailed:
        fail(kind.errRead, static_cast<uint32_t>(read.systemError));
        return 0;
    }
    // An empty file is a size error too.
    if (read.bytes.empty()) {
        fail(kind.errSize);
        return 0;
    }
    const auto size = static_cast<uint32_t>(read.bytes.size());
    firmwareBuffer_.reset(new (std::nothrow) unsigned char[size + kFirmwareSlack]);
    if (!firmwareBuffer_) {
        fail(kind.errNoMemory, ENOMEM);
        return 0;
    }
    std::memcpy(firmwareBuffer_.get(), read.bytes.data(), size);
    // Used for every failure after the allocation, so a refused file leaves no buffer behind.
    auto giveUp = [&](uint32_t code, uint32_t system = 0) {
        firmwareBuffer_.reset();
        fail(code, system);
        return 0;
    };
    unsigned char* image = firmwareBuffer_.get();

    // The engine's terminal identifier: a terminal keeps its port during the
    // completion wait. (Asked once the file is known to be usable, so that a
    // bad file fails before anything goes to the engine.)
    bool terminalId = false;
    {
        unsigned char reply[33] = {};
        uint32_t length = 0;
        // Errors are cleared whatever happens, so a missing or odd answer only leaves terminalId
        // false and never stops the download.
        if (WriteReadBulkData("TERMID?", 7, reply, 32, &length))
            terminalId = answersTerminal(reply, length);
        clearErrors();
    }

    // The file must be meant for this engine.
    const int64_t after = afterMark(image, size, kind.markWord);
    unsigned char reply[201] = {};
    uint32_t length = 0;
    const bool answered =
        WriteReadBulkData("\x16N,DEVICETYPE\r", 14, reply, 200, &length, 1) && length > 0;
    bool engineInBoot = false;
    const uint32_t type = answered ? parseDeviceType(reply, length, engineInBoot) : 0;
    // The mark must be present, the type valid, and four bytes must follow the mark. For boot
    // code, the engine must not already be in boot mode and that value must equal the type. For
    // firmware, the value is the size in bytes of a bitmap that must fit the file and have the bit
    // for type-1 set. Type 10, for example, needs bit 1 of the bitmap's byte 1.
    bool fits = after >= 0 && type != 0 && size - static_cast<uint64_t>(after) >= 4;
    if (fits && kind.boot) {
        fits = !engineInBoot && le32(image + after) == type;
    } else if (fits) {
        const uint64_t tableSize = le32(image + after);
        fits = size - static_cast<uint64_t>(after) - 4 >= tableSize && (type - 1) / 8 < tableSize &&
               ((image[after + 4 + (type - 1) / 8] >> ((type - 1) % 8)) & 1);
    }
    if (!fits)
        return giveUp(kind.errMismatch);
    // For boot code, the engine must give a non-empty answer to the mode command before any data
    // goes.
    if (kind.boot) {
        length = 0;
        if (!WriteReadBulkData("\x16N,SETBOOTCODEDOWNLOADMODE\r", 27, reply, 200, &length, 1) ||
            length == 0)
            return giveUp(kErrorBootCodeModeNoAnswer);
    }

    // The transfer.
    if (messageWindow_)
        messageWindow_->postMessage(kMessageTransferProgress, 0, 1);
    FlushInputBuffer();
    FlushWriteBuffer();
    commandInProgress_ = 1;
    wakeBeforeNextLinkWrite_ = 1;
    unsigned char start[32];
    // Copied into a writable buffer, because WriteDataXmodem takes a non-const command that it
    // measures with strlen.
    std::snprintf(reinterpret_cast<char*>(start), sizeof start, "%s", kind.startCommand);
    // The header flag is 0 when the engine reported boot mode. On failure WriteDataXmodem has
    // already recorded the error.
    if (!WriteDataXmodem(image, size, start, static_cast<uint32_t>(mode), engineInBoot ? 0 : 1,
                         1)) {
        firmwareBuffer_.reset();
        return 0;
    }

    // The engine writes the data and restarts at 115200 bit/s.
    _tagRS232_PORT_CONFIG config = {};
    // Changed only when reading the configuration works and the rate differs.
    if (GetCommPortConfig(&config) && config.baudRate != 115200) {
        config.baudRate = 115200;
        SetCommPortConfig(&config);
    }
    FlushInputBuffer();
    waitForRestart(kind, terminalId);
    // Without a terminal ID: flush, settle (skipped once waits have ended), flush again and free
    // the buffer. A terminal keeps the buffer; if it was cancelled during the wait, the flag is
    // cleared and the driver closed.
    if (!terminalId) {
        FlushInputBuffer();
        if (!waitsEnded_)
            clock().sleepMs(kind.settleMs);
        FlushInputBuffer();
        firmwareBuffer_.reset();
    } else if (cancelFlag_) {
        cancelFlag_ = 0;
        CloseDriver();
    }
    // The wait never fails the download, so errors are cleared and 1 returned even when no ACK
    // came.
    clearErrors();
    return 1;
}

// The completion wait: until the restarted engine says ACK (or, late in the
// wait, anything), the caller's cancel, or the rounds run out. It does not
// fail.
void CComImager::waitForRestart(const DownloadKind& kind, bool terminalId) {
    // A decode result the engine sends meanwhile goes aside.
    auto takeByte = [&](unsigned char& b) {
        uint32_t got = 0;
        // One byte within ioTimeout_, which the window branch lowers to 450 ms.
        return ReadStream(&b, 1, &got, ioTimeout_) && got == 1;
    };
    // With a window: each round sends a wait message whose wParam alternates between 0 and 1. A
    // terminal sleeps 500 ms per round and, on cancel, 3 s before stopping. Otherwise bytes are
    // read until ACK, or until any nonzero byte after round 15. ioTimeout_ is restored afterwards.
    if (messageWindow_) {
        messageWindow_->sendMessage(kMessageDownloadWait, 1, 0);
        const uint32_t saved = ioTimeout_;
        bool done = false;
        for (uint32_t round = 0; round < kind.waitRounds && !done && !waitsEnded_; ++round) {
            messageWindow_->sendMessage(kMessageDownloadWait, round & 1, kind.waitParam);
            if (terminalId) {
                if (cancelFlag_) {
                    clock().sleepMs(3000);
                    break;
                }
                clock().sleepMs(500);
                continue;
            }
            ioTimeout_ = 450;
            unsigned char b = 0;
            while (!done && takeByte(b))
                done = b == kAckByte || (b != 0 && round > 15);
        }
        ioTimeout_ = saved;
        messageWindow_->sendMessage(kMessageDownloadWait, 0, 0);
        return;
    }
    // Without a window: twice the rounds, each a 250 ms sleep plus one byte read (140 rounds for
    // firmware), with any nonzero byte accepted after round 40.
    for (uint32_t round = 0; round < 2 * kind.waitRounds && !waitsEnded_; ++round) {
        clock().sleepMs(250);
        if (terminalId) {
            if (cancelFlag_) {
                clock().sleepMs(3000);
                return;
            }
            continue;
        }
        unsigned char b = 0;
        if (takeByte(b) && (b == kAckByte || (b != 0 && round > 40)))
            return;
    }
}

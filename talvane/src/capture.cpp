// Capture and direct commands: bar codes, images, intelligent images, the
// caller's own menu commands and the fixed action commands. Each hands the
// port back and forth with the read thread (async.cpp).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "async.h"
#include "items.h"
#include "menu.h"
#include "platform/clock.h"
#include "platform/pointer_probe.h"
#include "session.h"

namespace talvane {

namespace {

constexpr uint32_t kHeaderWaitMs = 25000;
// An image's wait: 1001 steps of 50 ms.
constexpr uint32_t kImageWaitSteps = 1001;
constexpr uint32_t kImageWaitStepMs = 50;
constexpr uint32_t kDecodeRecordSize = sizeof(DecodeResult);

bool readable(const void* p) {
    return platform::probePointer(p) == platform::kPointerReadable;
}
bool unreadable(const void* p) {
    return platform::probePointer(p) == platform::kPointerUnreadable;
}

struct SyncWaiterMark {
    ~SyncWaiterMark() { async().syncWaiter = false; }
};

void appendNumber(std::string& s, int32_t value, const char* letter) {
    s += std::to_string(value);
    s += letter;
}

bool sendDriverFramed(const std::string& body) {
    return session().driver->WriteBulkData(body.data(), static_cast<uint32_t>(body.size()), 0, 0) !=
           0;
}

// Single bytes of the engine's answer until '.' or the time-out; whether an
// ACK was among them. A decode result the engine sends meanwhile goes aside
// for the read thread.
bool readPictureAck() {
    auto* driver = static_cast<CComImager*>(session().driver);
    platform::Clock& clock = sdkClock();
    const uint64_t end = clock.nowMs() + kHeaderWaitMs;
    bool ack = false;
    while (clock.nowMs() < end && !ConnectionEnding()) {
        unsigned char byte = 0;
        uint32_t got = 0;
        if (!driver->ReadStream(&byte, 1, &got, static_cast<uint32_t>(end - clock.nowMs())))
            break;  // the port is gone
        if (got == 0)
            continue;
        if (byte == kAck)
            ack = true;
        if (byte == '.')
            break;
    }
    return ack;
}

// The engine's image header: SYN 0xFE, length, CR, "IMGSHP", the transfer
// form and 'P'. Selects the transfer of the image that follows; false for
// a missing or refused header. A decode result before it goes aside.
bool readImageHeader() {
    Async& a = async();
    auto* driver = static_cast<CComImager*>(session().driver);
    platform::Clock& clock = sdkClock();
    const uint64_t end = clock.nowMs() + kHeaderWaitMs;
    unsigned char header[15];
    uint32_t have = 0;
    while (have < sizeof header && clock.nowMs() < end && !ConnectionEnding()) {
        uint32_t got = 0;
        if (!driver->ReadStream(header + have, 1, &got, static_cast<uint32_t>(end - clock.nowMs())))
            break;  // the port is gone
        have += got;
    }
    if (have < sizeof header || header[0] != kSyn || header[1] != 0xFE || header[6] != kCr ||
        std::memcmp(header + 7, "IMGSHP", 6) != 0 || header[14] != 'P')
        return false;
    const uint32_t length = uint32_t{header[2]} | uint32_t{header[3]} << 8 |
                            uint32_t{header[4]} << 16 | uint32_t{header[5]} << 24;
    if (header[13] == '3') {
        a.rawTransfer = false;
        return true;
    }
    if (header[13] != '2' || length < 8 || length - 8 > connection().imageBuffer.size())
        return false;
    a.rawTransfer = true;
    a.rawCount = length - 8;
    return true;
}

const char* transferForm() {
    return connection().kmodemTransfer ? "3P" : "2P";
}

// The image command's modifiers from the transfer settings.
std::string transferModifiers(const ImageTransferConfig& t) {
    const Session& s = session();
    std::string body;
    if (t.mask & 0x4) {
        appendNumber(body, t.windowLeft, "L");
        appendNumber(body, t.windowTop, "T");
        appendNumber(body, t.windowRight, "R");
        appendNumber(body, t.windowBottom, "B");
    }
    if (t.mask & 0x2)
        appendNumber(body, t.subsample, "S");
    if (t.mask & 0x10)
        appendNumber(body, t.histogramStretch, "H");
    if (t.mask & 0x8) {
        int format = 5;
        if (t.compression == 0)
            format = (t.mask & 0x1) && t.bitsPerPixel == 1 ? 2 : 5;
        else if (t.compression == 1)
            format = 9;
        else if (t.compression == 2)
            format = 6;
        appendNumber(body, format, "F");
    }
    if (t.mask & 0x20)
        appendNumber(body, t.jpegQuality, "J");
    if (t.mask & 0x100)
        appendNumber(body, t.edgeEnhancement, "E");
    if (t.mask & 0x200)
        appendNumber(body, t.gammaCorrection, "K");
    if (t.mask & 0x400)
        appendNumber(body, t.ultraTextFilter, "U");
    if (t.mask & 0x800)
        appendNumber(body, t.infinityFilter, "A");
    if ((t.mask & 0x1000) && s.firmware[kFeatureFlip])
        appendNumber(body, t.flipImage ? 2 : 0, "IR");
    if ((t.mask & 0x2000) && s.firmware[kFeatureDelays])
        appendNumber(body, t.speckleFilter ? 2 : 0, "IF");
    return body;
}

// The transfer settings a caller's record stands for (any accepted
// layout); false for another size.
bool transferSettings(const void* record, ImageTransferConfig& out) {
    if (!record) {
        out = session().currentTransfer;
        return true;
    }
    const uint32_t size = *static_cast<const uint32_t*>(record);
    if (size == KVX_SIZEOF_IMAGE_TRANSFER_CONFIG) {
        std::memcpy(&out, record, sizeof out);
        return true;
    }
    if (size == KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V72 ||
        size == KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V52) {
        ConvertImageTransferLayout(out, const_cast<void*>(record), 1);
        return true;
    }
    return false;
}

uint32_t imageChecks(ImageRecord* image, const void* transfer, int32_t wait) {
    if (!session().connected)
        return KVX_ERR_NOT_CONNECTED;
    if (wait && !readable(image))
        return KVX_ERR_INVALID_PARAMETER;
    if (unreadable(transfer) || unreadable(image))
        return KVX_ERR_INVALID_PARAMETER;
    if (wait && !readable(image->buffer))
        return KVX_ERR_INVALID_PARAMETER;
    if (wait && image->size != sizeof(ImageRecord))
        return KVX_ERR_STRUCT_SIZE;
    return KVX_SUCCESS;
}

// After the image command was accepted: waits for the read thread to bring
// the image (with wait) and collects it.
uint32_t awaitImage(ImageRecord* image, int32_t wait, uint32_t result) {
    Async& a = async();
    if (wait && result == KVX_SUCCESS) {
        // The image's own result: data the thread takes meanwhile (a decode,
        // the rest of a damaged image) wakes the wait too, which then goes on
        // within the same bound while the image is still pending.
        platform::Clock& clock = sdkClock();
        const uint64_t end = clock.nowMs() + uint64_t{kImageWaitSteps} * kImageWaitStepMs;
        int woke = 0;
        for (;;) {
            const uint64_t now = clock.nowMs();
            const auto steps = static_cast<uint32_t>(
                now >= end ? 1 : (end - now + kImageWaitStepMs - 1) / kImageWaitStepMs);
            woke = WaitLocalOrCancel(kImageWaitStepMs, steps);
            a.local.reset();
            if (woke != 1 || !(a.imagePending || a.intelligentPending) || clock.nowMs() >= end)
                break;
        }
        if (woke == 2) {
            a.cancel.reset();
            result = KVX_ERR_CANCELLED;
        } else if (woke == 1 && !(a.imagePending || a.intelligentPending)) {
            const ResultStatus entry = a.status[kRingSlots];
            result = entry.result != KVX_SUCCESS ? entry.result : CollectImage(image);
            // The rest of a collection, with no record: the caller's event
            // consumed, its window the driver's again.
            kvxGetAsyncResult(nullptr, nullptr);
        } else {
            result = KVX_ERR_NO_RESPONSE;
        }
    } else if (!wait) {
        platform::Clock& clock = sdkClock();
        while (!a.cancel.isSet() && !ReadThreadPolling() && a.imagePending && !ConnectionEnding())
            clock.sleepMs(1);
    }
    return result;
}

uint32_t getLastImage(ImageRecord* image, const ImageTransferConfig& t, int32_t wait) {
    Session& s = session();
    Async& a = async();
    SyncWaiterMark mark;
    a.pollTrigger.reset();
    a.imagePending = true;
    std::string body = "IMGSHP";
    body += transferForm();
    body += transferModifiers(t);
    s.driver->SetMessageHwnd(nullptr);
    s.driver->SetPercentCompletePointer(nullptr);
    if (t.mask & 0x40)
        s.driver->SetMessageHwnd(messageSinkForToken(static_cast<uint32_t>(t.progressWindow)));
    if ((t.mask & 0x80) && !unreadable(t.percentPointer))
        s.driver->SetPercentCompletePointer(t.percentPointer);
    WaitUntilNotPolling(1);
    if (!sendDriverFramed(body)) {
        a.imagePending = false;
        a.pollTrigger.set();
        return KVX_ERR_RETRIEVE_IMAGE;
    }
    uint32_t result = KVX_SUCCESS;
    if (!readImageHeader()) {
        abortTransfer();
        a.rawTransfer = false;
        result = KVX_ERR_RETRIEVE_IMAGE;
    }
    a.imagePending = true;
    a.local.reset();
    a.syncWaiter = wait != 0;
    a.pollTrigger.set();
    return awaitImage(image, wait, result);
}

// A waiting capture into a record of the library's: the caller's record is
// checked first and filled only on success.
template <typename Capture>
uint32_t intoCallersRecord(DecodeResult* record, Capture capture) {
    if (!readable(record))
        return KVX_ERR_INVALID_PARAMETER;
    if (record->size != kDecodeRecordSize)
        return KVX_ERR_STRUCT_SIZE;
    DecodeResult local{};
    local.size = kDecodeRecordSize;
    const uint32_t code = capture(&local);
    if (code == KVX_SUCCESS)
        std::memcpy(record, &local, sizeof local);
    return code;
}

}  // namespace

IntelligentImageRequest& IntelligentRequest() {
    static IntelligentImageRequest request{sizeof(IntelligentImageRequest), 0, 0, 0, 0, 0, 0, 0, 0};
    return request;
}

uint32_t RequestIntelligentImage() {
    Session& s = session();
    Async& a = async();
    const IntelligentImageRequest& r = IntelligentRequest();
    const uint64_t bufferSize = connection().imageBuffer.size();
    int factor = 0;
    for (int candidate = 3; candidate >= 1 && !factor; --candidate) {
        if (uint64_t(std::max(r.boxWidth, 0)) * uint64_t(std::max(r.boxHeight, 0)) * candidate * 2 <
            bufferSize)
            factor = candidate;
    }
    if (!factor)
        return KVX_ERR_INTELLIGENT_IMAGE_TOO_LARGE;
    std::string body = "IMGBOX";
    body += transferForm();
    appendNumber(body, r.size == sizeof r && r.oneBit ? 2 : 6, "F");
    appendNumber(body, r.subsample, "S");
    appendNumber(body, r.boxX, "X");
    appendNumber(body, r.boxY, "Y");
    appendNumber(body, r.boxWidth, "W");
    appendNumber(body, r.boxHeight, "H");
    appendNumber(body, factor, "R");
    s.driver->SetMessageHwnd(nullptr);
    s.driver->SetPercentCompletePointer(nullptr);
    a.intelligentPending = true;
    if (!sendDriverFramed(body)) {
        a.intelligentPending = false;
        a.pollTrigger.set();
        return KVX_ERR_RETRIEVE_IMAGE;
    }
    if (!readImageHeader()) {
        // A wait the connection's end cut short leaves the image pending:
        // the engine may still send it, and the end tells it to stop.
        if (!ConnectionEnding())
            a.intelligentPending = false;
        a.syncWaiter = false;
        a.pollTrigger.set();
        return KVX_ERR_INTELLIGENT_IMAGE_CAPTURE;
    }
    return KVX_SUCCESS;
}

void ScaleIntelligentImage(uint8_t* image, LastImage& last, int32_t maxWidth, int32_t maxHeight) {
    const uint32_t w = last.words[0], h = last.words[1];
    if (w == 0 || h == 0 || uint64_t{w} * h > last.length)
        return;
    // A limit of 0 (or below) is no limit.
    const double W = maxWidth > 0 ? maxWidth : w;
    const double H = maxHeight > 0 ? maxHeight : h;
    if (W >= w && H >= h)
        return;
    const double factor = (W - w < H - h) ? W / w : H / h;
    const auto columns = static_cast<uint32_t>((w - 1) * factor) + 1;
    std::vector<uint32_t> sums(columns, 0);  // one accumulator per target column
    uint32_t out = 0, rowsAdded = 0, rowsOut = 0;
    auto flush = [&] {
        if (rowsAdded == 0)
            return;
        for (uint32_t x = 0; x < columns; ++x) {
            image[out++] = static_cast<uint8_t>((sums[x] + rowsAdded / 2) / rowsAdded);
            sums[x] = 0;
        }
        rowsAdded = 0;
        ++rowsOut;
    };
    double fy = 0;
    int currentRow = 0;
    for (uint32_t y = 0; y < h; ++y, fy += factor) {
        if (static_cast<int>(fy) != currentRow) {
            flush();
            currentRow = static_cast<int>(fy);
        }
        const uint8_t* row = image + uint64_t{y} * w;
        double fx = 0;
        uint32_t column = 0, sum = 0, n = 0;
        for (uint32_t x = 0; x < w; ++x, fx += factor) {
            const auto target = std::min(static_cast<uint32_t>(fx), columns - 1);
            if (target != column && n) {
                sums[column] += (sum + n / 2) / n;
                sum = n = 0;
            }
            column = target;
            sum += row[x];
            ++n;
        }
        if (n)
            sums[column] += (sum + n / 2) / n;
        ++rowsAdded;
    }
    flush();
    last.words[0] = columns;
    last.words[1] = rowsOut;
    last.length = out;
}

}  // namespace talvane

using namespace talvane;

// The calls that use the connection; exports.cpp makes them the exported
// functions.
namespace talvane::calls {

TALVANE_API uint32_t kvxCaptureRawBarcode(DecodeResult* result, int32_t timeout, int32_t wait) {
    Session& s = session();
    Connection& c = connection();
    Async& a = async();
    if (!s.connected)
        return KVX_ERR_NOT_CONNECTED;
    if (wait && !readable(result))
        return KVX_ERR_INVALID_PARAMETER;
    if (wait && result->size != kDecodeRecordSize)
        return KVX_ERR_STRUCT_SIZE;
    SetBufferedMode(0, false);
    if (timeout >= 1 && timeout <= 999)
        timeout = 1000;
    if (timeout != -1 && timeout != c.triggerTimeout) {
        std::string body;
        AppendTagValue(body, "TRGSTO", timeout);
        const std::string command = FrameMenuCommand(body);
        uint32_t length = 0;
        if (!exchangeRaw(command, 32, length))
            return KVX_ERR_NO_RESPONSE;
        // A time-out the engine refused is not the one it waits with: no
        // trigger. One it does not know, or an answer that is none, leaves
        // the engine on its own time-out: the capture goes on, and the next
        // one asks again.
        const SettingsAnswer answer = examineSettingsReply(body, {s.buffer.data(), length});
        if (answer.codeFor({"TRGSTO"}) == KVX_ERR_MENU_COMMAND)
            return KVX_ERR_MENU_COMMAND;
        if (answer.took("TRGSTO"))
            c.triggerTimeout = timeout;
    }
    if (timeout == -1)
        timeout = c.triggerTimeout;
    const uint32_t steps =
        timeout == 0 ? 30000 : static_cast<uint32_t>((std::max(timeout, 0) + 500) / 10);
    SyncWaiterMark mark;
    a.syncWaiter = wait != 0;
    a.local.reset();
    a.cancel.reset();
    if (!SetSoftwareTrigger(1))
        return KVX_ERR_NO_RESPONSE;
    if (!wait) {
        a.softwareTriggerRunning = true;
        return KVX_SUCCESS;
    }
    const int woke = WaitLocalOrCancel(10, steps + 1);
    a.local.reset();
    if (s.hardwareTrigger)
        SetSoftwareTrigger(0);
    if (woke == 2) {
        a.cancel.reset();
        SetSoftwareTrigger(0);
        s.driver->FlushWriteBuffer();
        return KVX_ERR_CANCELLED;
    }
    if (woke == 0)
        return KVX_ERR_NO_BARCODE;
    uint32_t type = 0;
    const uint32_t code = kvxGetAsyncResult(&type, result);
    if (code == KVX_ERR_STRUCT_SIZE) {
        if (a.ringMutex.try_lock()) {
            a.readIndex = a.writeIndex;
            a.count = 0;
            a.ringMutex.unlock();
        }
        return type == KVX_RESULT_RAW_DECODE ? KVX_ERR_BARCODE_DATA_CORRUPT : KVX_ERR_UNSPECIFIED;
    }
    return code;
}

TALVANE_API uint32_t kvxCaptureBarcode(DecodeResult* result, int32_t timeout, int32_t wait) {
    if (!wait)
        return calls::kvxCaptureRawBarcode(nullptr, timeout, 0);
    return intoCallersRecord(result, [&](DecodeResult* local) {
        return calls::kvxCaptureRawBarcode(local, timeout, 1);
    });
}

TALVANE_API uint32_t kvxSetBarcodeDataCodePage(void) {
    return KVX_ERR_CODE_PAGE;
}

TALVANE_API uint32_t kvxGetLastImage(ImageRecord* image, void* transfer, int32_t wait) {
    if (const uint32_t check = imageChecks(image, transfer, wait))
        return check;
    ImageTransferConfig t{};
    if (!transferSettings(transfer, t))
        return KVX_ERR_STRUCT_SIZE;
    return getLastImage(image, t, wait);
}

TALVANE_API uint32_t kvxAcquireImage(ImageRecord* image, void* transfer,
                                     ImageAcquisitionConfig* acquisition, int32_t wait) {
    Session& s = session();
    Connection& c = connection();
    Async& a = async();
    if (const uint32_t check = imageChecks(image, transfer, wait))
        return check;
    if (unreadable(acquisition))
        return KVX_ERR_INVALID_PARAMETER;
    ImageTransferConfig t{};
    if (!transferSettings(transfer, t))
        return KVX_ERR_STRUCT_SIZE;
    ImageAcquisitionConfig acq = s.imgAcqu;
    if (acquisition) {
        if (acquisition->size != sizeof acq && acquisition->size != 52)
            return KVX_ERR_STRUCT_SIZE;
        acq = {};
        std::memcpy(&acq, acquisition, acquisition->size);
    }
    const bool olderForm = acquisition && acquisition->size == 52;
    if (!olderForm && (s.imgAcqu.mask & 0x800) && s.imgAcqu.forceVga != c.lastImgVga) {
        std::string body;
        AppendTagValue(body, "IMGVGA", s.imgAcqu.forceVga);
        const std::string framed = FrameMenuCommand(body);
        char reply[16] = {};
        uint32_t length = 0;
        if (kvxSendMessage(framed.data(), static_cast<uint32_t>(framed.size()), 1, reply, 10,
                           &length) == KVX_SUCCESS &&
            examineSettingsReply(body, {reply, length}).took("IMGVGA"))
            c.lastImgVga = s.imgAcqu.forceVga;
    }
    a.pollTrigger.reset();
    if (acq.captureOption && (acq.mask & 0x400)) {
        // The preview: a small, quick JPEG.
        t = VgaJpegTransfer(3, 0, 35);
    }
    std::string body = "IMGSNP";
    static constexpr struct {
        uint32_t bit;
        int32_t ImageAcquisitionConfig::*field;
        const char* letter;
    } kModifiers[] = {
        {0x1, &ImageAcquisitionConfig::whiteValue, "W"},
        {0x2, &ImageAcquisitionConfig::whiteWindow, "D"},
        {0x4, &ImageAcquisitionConfig::maxExposures, "U"},
        {0x8, &ImageAcquisitionConfig::illuminationCycle, "L"},
        {0x20, &ImageAcquisitionConfig::fixedGain, "G"},
        {0x40, &ImageAcquisitionConfig::fixedExposure, "E"},
        {0x80, &ImageAcquisitionConfig::frameRate, "F"},
        {0x100, &ImageAcquisitionConfig::captureMode, "P"},
    };
    for (const auto& m : kModifiers) {
        if (acq.mask & m.bit)
            appendNumber(body, acq.*m.field, m.letter);
    }
    if (acq.captureOption)
        body += "1U";
    WaitUntilNotPolling(1);
    s.driver->FlushInputBuffer();
    if (!sendDriverFramed(body)) {
        a.imagePending = false;
        a.pollTrigger.set();
        return KVX_ERR_CAPTURE_IMAGE;
    }
    if (!readPictureAck()) {
        abortTransfer();
        a.imagePending = false;
        a.syncWaiter = false;
        a.pollTrigger.set();
        return KVX_ERR_CAPTURE_IMAGE;
    }
    return getLastImage(image, t, wait);
}

TALVANE_API uint32_t kvxRawAcquireIntelligentImage(IntelligentImageRequest* request,
                                                   DecodeResult* decode, int32_t timeout,
                                                   ImageRecord* image, int32_t wait) {
    Session& s = session();
    Async& a = async();
    if (!readable(request) || (wait && (!readable(decode) || !readable(image))))
        return KVX_ERR_INVALID_PARAMETER;
    if (request->size != 36 && request->size != 32)
        return KVX_ERR_STRUCT_SIZE;
    if (!s.connected)
        return KVX_ERR_NOT_CONNECTED;
    IntelligentImageRequest& kept = IntelligentRequest();
    std::memcpy(&kept, request, request->size);
    const bool shotgun = s.cache.decoder.decodeMultiple != 0;
    if (shotgun)
        SendShotgun(0);
    a.intelligentDecode = true;
    uint32_t result = calls::kvxCaptureRawBarcode(decode, timeout, wait);
    SyncWaiterMark mark;
    if (wait && result == KVX_SUCCESS) {
        a.pollTrigger.reset();
        WaitUntilNotPolling(10);
        a.syncWaiter = true;
        a.local.reset();
        result = RequestIntelligentImage();
        if (result == KVX_SUCCESS) {
            a.pollTrigger.set();
            a.local.reset();
            result = awaitImage(image, 1, KVX_SUCCESS);
        }
    }
    if (wait || result != KVX_SUCCESS) {
        a.pollTrigger.set();
        if (a.intelligentDecode && shotgun)
            SendShotgun(1);
    }
    return result;
}

TALVANE_API uint32_t kvxAcquireIntelligentImage(IntelligentImageRequest* request,
                                                DecodeResult* decode, int32_t timeout,
                                                ImageRecord* image, int32_t wait) {
    if (!wait)
        return calls::kvxRawAcquireIntelligentImage(request, nullptr, timeout, nullptr, 0);
    return intoCallersRecord(decode, [&](DecodeResult* local) {
        return calls::kvxRawAcquireIntelligentImage(request, local, timeout, image, 1);
    });
}

TALVANE_API uint32_t kvxSendMessage(const void* message, uint32_t length, int32_t raw, void* reply,
                                    uint32_t replySize, uint32_t* replyLength) {
    Session& s = session();
    if (!s.connected || !s.driver)
        return KVX_ERR_NOT_CONNECTED;
    if (!readable(message) || unreadable(reply) || unreadable(replyLength))
        return KVX_ERR_INVALID_PARAMETER;
    if (length == 0 || (reply && replySize > 0 && !replyLength))
        return KVX_ERR_INVALID_PARAMETER;
    if (raw ? length > 1023 : length + 4 > 1023)
        return KVX_ERR_INVALID_PARAMETER;
    std::string bytes(static_cast<const char*>(message), length);
    if (!raw) {
        bytes.insert(0, {kSyn, 'M', kCr});
        if (!bytes.ends_with('.'))
            bytes += '.';
    }
    // A message that moves the engine's line (rate, word format, handshake):
    // one this port cannot carry is not sent.
    const std::string_view body = menuFrameBody(bytes);
    const LineRequest line = LineRequestOf(body);
    if (const uint32_t code = HostCanCarry(line))
        return code;
    s.driver->FlushInputBuffer();
    uint32_t result = KVX_SUCCESS;
    const bool wantsReply = reply && replySize > 0 && replyLength;
    if (body.empty() && !wantsReply) {
        // Bytes that are no menu command, sent as they are: nothing to read.
        if (!s.driver->WriteBulkData(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 1))
            result = KVX_ERR_NO_RESPONSE;
    } else {
        if (wantsReply)
            *replyLength = 0;
        // The engine's whole answer comes into the command buffer, with or
        // without the caller's reply buffer (at most replySize bytes of it
        // go there): the answer of a menu command is read and consumed by
        // the call that sent it, and its result says what the engine did
        // with it, as for every setting. The host's port follows a line the
        // engine took.
        uint32_t got = 0;
        const bool exchanged = exchangeRaw(bytes, kCommandBufferSize, got);
        if (!body.empty()) {
            const SettingsAnswer answer = examineSettingsReply(body, {s.buffer.data(), got});
            FollowDecodeHeaders(body, answer);
            result = answer.code;
            if (!line.empty()) {
                result = answer.codeFor(line.tags());
                // The engine took the line, and the port could not follow:
                // the engine is on it all the same.
                if (!FollowEngineLine(line, answer).ok)
                    result = result == KVX_SUCCESS ? uint32_t{KVX_ERR_OPEN_PORT}
                                                   : uint32_t{KVX_ERR_NO_RESPONSE};
            }
        } else if (!exchanged) {
            result = KVX_ERR_NO_RESPONSE;
        }
        if (wantsReply) {
            got = std::min(got, replySize);
            std::memcpy(reply, s.buffer.data(), got);
            *replyLength = got;
            if (got == 0)
                result = KVX_ERR_NO_RESPONSE;
        }
    }
    s.driver->FlushInputBuffer();
    return result;
}

TALVANE_API uint32_t kvxSendActionCommand(int32_t action, int32_t value) {
    Session& s = session();
    if (!s.connected)
        return KVX_ERR_NOT_CONNECTED;
    std::string body;
    switch (action) {
        case 0:
            AppendTag(body, value == 1 ? "TSTAON" : "TSTAOF");
            break;
        case 1:
            return KVX_SUCCESS;
        case 2:
            AppendTagValue(body, "BEPEXE", 1);
            if (value == 1)
                AppendTagValue(body, "BEPEXE", 1);
            break;
        default:
            return KVX_ERR_INVALID_PARAMETER;
    }
    // What the engine did: taken, refused (262), not known (16), or no
    // answer (4).
    const SettingsReply reply = sendSettings(body);
    return reply.sent ? reply.answer.code : uint32_t{KVX_ERR_NO_RESPONSE};
}

TALVANE_API uint32_t kvxSendPlugAndPlayCommand(int32_t command) {
    if (command != 0)
        return KVX_ERR_INVALID_PARAMETER;
    // The engine's answer decides, by the rule of every setting: any entry
    // it refused or does not know, or no answer at all, is no success. An
    // answer that names the command with a status byte that is none of the
    // three is the engine's unspecified error.
    std::vector<char> reply(kCommandBufferSize);
    uint32_t length = 0;
    const uint32_t result =
        kvxSendMessage("PAPOPP", 6, 0, reply.data(), static_cast<uint32_t>(reply.size()), &length);
    if (result != KVX_ERR_NO_RESPONSE)
        return result;
    for (const ReplyEntry& e : ReplyEntries({reply.data(), length}))
        if (e.whole && e.tag == "PAPOPP" && e.status != kAck && !e.refused())
            return KVX_ERR_UNSPECIFIED;
    return result;
}

}  // namespace talvane::calls

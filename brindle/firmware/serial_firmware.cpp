/*
 * Builds the byte frames of the serial firmware roads and runs the roads on a port that is already
 * open. The boot-loader transfer sends a loader file and then the image in nine writes. The block
 * transfer and the cradle phase send 256-byte blocks with a 16-bit sum and resend on "NAK". The
 * whole-set scanner phase answers the device's part requests, read by RequestReader. Every road
 * writes its stage to progress_ for the dialog's timer, checks the stop flag between steps, and on
 * failure closes the port and shows a box through fail().
 */
#include "firmware/serial_firmware.h"

#include <algorithm>

#include "app/model_set.h"
#include "firmware/firmware_checks.h"
#include "firmware/firmware_package.h"
#include "link/serial_link.h"

namespace brindle::firmware {

namespace {

using namespace std::chrono_literals;

// Largest block sendBlocks sends before waiting for an answer; the last block of a payload takes
// whatever remains.
constexpr std::size_t kBlockSize = 256;
// The answer's length field has 13 bits for the data and its 5 bytes.
constexpr std::uint32_t kMaxRequestLength = 0x1FFF - 5;

// Device replies are matched as substrings, so an "OK.U" reply also passes every "OK" check.
bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

// The two Quillon kinds get a trailing 0x0A after the five common bytes; every other kind, known
// or not, gets the five alone.
std::vector<std::uint8_t> bootLoaderCall(int kind) {
    std::vector<std::uint8_t> call = {0x3E, 0x1B, 0x1B, 0x40, 0x0D};
    if (kind == kKindQuillonIbm || kind == kKindQuillonUsb)
        call.push_back(0x0A);
    return call;
}

// Ten bytes: three lead bytes, the mark (0x40 by default), the kind's low byte, the size
// big-endian and 0x0D. For example, size 0x00012345 becomes 00 01 23 45.
std::vector<std::uint8_t> sizeHeader(int kind, std::uint32_t size, std::uint8_t mark) {
    return {0x3E,
            0x1B,
            0x1B,
            mark,
            static_cast<std::uint8_t>(kind),
            static_cast<std::uint8_t>(size >> 24),
            static_cast<std::uint8_t>(size >> 16),
            static_cast<std::uint8_t>(size >> 8),
            static_cast<std::uint8_t>(size),
            0x0D};
}

// The sum wraps at 16 bits. For example, block FF FF 02 sums to 0x0200 and gets 02 00 appended.
std::vector<std::uint8_t> summedBlock(std::span<const std::uint8_t> block) {
    std::vector<std::uint8_t> out(block.begin(), block.end());
    std::uint16_t sum = 0;
    for (const auto b : block)
        sum = static_cast<std::uint16_t>(sum + b);
    out.push_back(static_cast<std::uint8_t>(sum >> 8));
    out.push_back(static_cast<std::uint8_t>(sum));
    return out;
}

namespace {

// Ends a frame with the two's complement of its 8-bit sum.
void appendNegatedSum(std::vector<std::uint8_t>& out) {
    // Every byte already in the frame is summed, header included, so the finished frame's 8-bit
    // sum is zero. For example, a sum of 0x37 appends 0xC9.
    std::uint8_t sum = 0;
    for (const auto b : out)
        sum = static_cast<std::uint8_t>(sum + b);
    out.push_back(static_cast<std::uint8_t>(-sum));
}

}  // namespace

// n is the data length plus 5, stored as 0x80 plus its top five bits, then its low byte. For
// example, 100 data bytes give 1C 80 69 FF FF. Lengths above 0x1FFF would lose bits, which is why
// serveRequests rejects requests above kMaxRequestLength.
std::vector<std::uint8_t> requestAnswer(std::span<const std::uint8_t> data) {
    const auto n = static_cast<std::uint32_t>(data.size()) + 5;
    std::vector<std::uint8_t> out = {0x1C, static_cast<std::uint8_t>(0x80 | ((n >> 8) & 0x1F)),
                                     static_cast<std::uint8_t>(n & 0xFF), 0xFF, 0xFF};
    out.insert(out.end(), data.begin(), data.end());
    appendNegatedSum(out);
    return out;
}

// Only the low 24 bits of the offset and the low 16 bits of the data length go into the frame. For
// example, offset 0x012345 with 16 bytes starts 1C 80 19 02 01 23 45 00 10.
std::vector<std::uint8_t> lumivoRequestAnswer(std::uint32_t offset,
                                              std::span<const std::uint8_t> data) {
    const auto n = static_cast<std::uint32_t>(data.size()) + 9;
    std::vector<std::uint8_t> out = {0x1C,
                                     static_cast<std::uint8_t>(0x80 | ((n >> 8) & 0x1F)),
                                     static_cast<std::uint8_t>(n & 0xFF),
                                     0x02,
                                     static_cast<std::uint8_t>(offset >> 16),
                                     static_cast<std::uint8_t>(offset >> 8),
                                     static_cast<std::uint8_t>(offset),
                                     static_cast<std::uint8_t>(data.size() >> 8),
                                     static_cast<std::uint8_t>(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    appendNegatedSum(out);
    return out;
}

void RequestReader::append(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Bytes before the first 0x1C that is followed by 09 01 are dropped. A candidate that is too short
// to test, or a request that has not fully arrived, stays at the front of the buffer for the next
// append. For example, 55 1C 00 09 01 00 10 00 01 00 2A gives offset 4096 and length 256 and
// leaves the buffer empty.
std::optional<PartRequest> RequestReader::next() {
    constexpr std::size_t kRequestLength = 10;
    std::size_t at = 0;
    for (; at < buffer_.size(); ++at) {
        // Bytes 0, 2 and 3 mark a request; a partial one waits for the rest.
        if (buffer_[at] != 0x1C)
            continue;
        if (at + 4 > buffer_.size())
            break;
        if (buffer_[at + 2] == 0x09 && buffer_[at + 3] == 0x01)
            break;
    }
    // With no 0x1C at all, at equals the buffer size, so the whole buffer is discarded.
    if (at + kRequestLength > buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
        return std::nullopt;
    }
    const auto* r = buffer_.data() + at;
    PartRequest request;
    // Bytes 4-6 hold the offset and bytes 7-8 the length; byte 9 is consumed but not read.
    request.offset =
        static_cast<std::uint32_t>(r[4]) << 16 | static_cast<std::uint32_t>(r[5]) << 8 | r[6];
    request.length = static_cast<std::uint32_t>(r[7]) << 8 | r[8];
    buffer_.erase(buffer_.begin(),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(at + kRequestLength));
    return request;
}

// The open succeeds only when the library returns kPortOpened. With PortFlow::None, both
// flow-control arguments go as 0 whatever the record says.
bool openFirmwarePort(SerialPortLibrary& port, const SerialPortSettings& record, PortFlow flow,
                      int tenth) {
    const PortOpenArguments a = portOpenArguments(record);
    const bool withFlow = flow == PortFlow::Record;
    return port.PortOpen_Entry(a.portNumber, 0, a.baudCode, a.dataBits, a.parityCode, a.stopBits, 0,
                               withFlow ? a.rtsCts : 0, withFlow ? a.xonXoff : 0,
                               tenth) == kPortOpened;
}

// The Trovaine files are picked for model 5 only, and the Sildane files for models 6-9, 11, 12 and
// 26. The all-cradle kind always gets the same file, and a kind not listed gets an empty name,
// which bootLoaderTransfer reports as a file that could not be opened.
std::string bootLoaderFile(int kind, int model) {
    const bool trovaine = model == 5;
    const bool sildane =
        ModelSet::range(6, 9).contains(model) || model == 11 || model == 12 || model == 26;
    switch (kind) {
        case kKindProgram:
            return trovaine  ? "ROM/Trovainebpg.bin"
                   : sildane ? "ROM/Sildanebpg.bin"
                             : "ROM/bootPGM.BIN";
        case kKindParameters:
            return trovaine  ? "ROM/Trovainebpa.bin"
                   : sildane ? "ROM/Sildanebpa.bin"
                             : "ROM/bootPARA.BIN";
        case kKindAllScanner:
            return trovaine  ? "ROM/Trovaineba.bin"
                   : sildane ? "ROM/Sildanebs.BIN"
                             : "ROM/bootALL.BIN";
        case kKindQuillonIbm:
        case kKindQuillonUsb:
            return "ROM/bootld.bin";
        case kKindAllCradle:
            return "ROM/Sildanebal.bin";
        default:
            return {};
    }
}

SerialFirmwareRoad::SerialFirmwareRoad(SerialPortLibrary& port, platform::Clock& clock,
                                       Interaction& ui, FirmwareTexts texts,
                                       std::filesystem::path installFolder,
                                       SerialFirmwareLimits limits)
    : port_(port),
      clock_(clock),
      ui_(ui),
      texts_(std::move(texts)),
      installFolder_(std::move(installFolder)),
      limits_(limits) {}

// An empty span counts as written without calling the library; otherwise any nonzero library
// result is success.
bool SerialFirmwareRoad::write(std::span<const std::uint8_t> bytes) {
    return bytes.empty() ||
           port_.PortWrite_Entry(2, static_cast<int>(bytes.size()), bytes.data()) != 0;
}

bool SerialFirmwareRoad::write(std::string_view text) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A negative result from the library is treated as nothing read; the string is cut to the count
// actually returned.
std::string SerialFirmwareRoad::read(int maxCount) {
    std::string buffer(static_cast<std::size_t>(maxCount), '\0');
    const int n = port_.PortRead_Entry(reinterpret_cast<std::uint8_t*>(buffer.data()), maxCount);
    buffer.resize(static_cast<std::size_t>(std::max(n, 0)));
    return buffer;
}

// The port is closed before the box appears, and the result is always false, so callers can
// `return fail(...)`.
bool SerialFirmwareRoad::fail(const std::string& text, const std::string& caption) {
    port_.PortClose_Entry();
    ui_.message(text, caption, MessageIcon::Error);
    return false;
}

// The order is fixed: the loader call must be answered "OK", then the loader is sent, then the
// image; after the loader and after the image, only a reply containing "FAIL" aborts, so silence
// passes.
bool SerialFirmwareRoad::bootLoaderTransfer(int kind, int model,
                                            const std::filesystem::path& firmware, int portNumber) {
    const auto loaderName = bootLoaderFile(kind, model);
    const auto loader = loaderName.empty()
                            ? std::nullopt
                            : readFirmwareFile(installFolder_ / loaderName, kMaxFirmwareFileSize);
    const auto image = readFirmwareFile(firmware, kMaxFirmwareFileSize);
    if (!loader || !image)
        return fail(texts_.openFileFailure, texts_.caption);
    const auto failure = [&] { return fail(texts_.downloadFailure, texts_.caption); };
    WaitCursor wait(ui_);

    if (!write(bootLoaderCall(kind)))
        return failure();
    clock_.sleep(1500ms);
    if (!holds(read(100), "OK"))
        return failure();
    progress_.progress = 5;

    if (!write(*loader))
        return failure();
    clock_.sleep(1500ms);
    if (holds(read(100), "FAIL"))
        return failure();
    progress_.progress = 10;

    // The loop makes eight writes of portion bytes (20% to 90%) and the last write takes the
    // remainder. For example, 1000 bytes give eight writes of 111 and one of 112. An image under 9
    // bytes gives empty writes, then one whole write.
    const std::size_t portion = image->size() / 9;
    std::size_t at = 0;
    for (int percent = 20; percent <= 90; percent += 10) {
        if (stopped() || !write(std::span(*image).subspan(at, portion)))
            return failure();
        at += portion;
        progress_.progress = percent;
    }
    if (stopped() || !write(std::span(*image).subspan(at)))
        return failure();
    clock_.sleep(1500ms);
    if (holds(read(100), "FAIL"))
        return failure();

    // Back at the loader's own settings for the closing command.
    port_.PortClose_Entry();
    // The port is reopened with every setting zero except its number. If that open fails, the
    // closing command is skipped but the transfer still reports success.
    if (port_.PortOpen_Entry(portNumber, 0, 0, 0, 0, 0, 0, 0, 0, 0) == kPortOpened) {
        // Only parameter and all-scanner kinds on models 0-5, and parameter and all-cradle kinds
        // on models 6-9, 11, 12 and 26, need the ">!IN" command to be answered "OK".
        const bool init =
            (ModelSet::range(0, 5).contains(model) &&
             (kind == kKindParameters || kind == kKindAllScanner)) ||
            ((ModelSet::range(6, 9).contains(model) || model == 11 || model == 12 || model == 26) &&
             (kind == kKindParameters || kind == kKindAllCradle));
        if (init) {
            if (!write(">!IN\r"))
                return failure();
            clock_.sleep(1500ms);
            if (!holds(read(100), "OK"))
                return failure();
        }
        port_.PortClose_Entry();
    }
    progress_.progress = 100;
    ui_.message(texts_.complete, "", MessageIcon::Information);
    return true;
}

bool SerialFirmwareRoad::sendBlocks(std::span<const std::uint8_t> payload, int readSize,
                                    bool percent, platform::Clock::Duration nakPause) {
    // An empty payload sends nothing and succeeds.
    for (std::size_t at = 0; at < payload.size(); at += kBlockSize) {
        const auto block =
            summedBlock(payload.subspan(at, std::min(kBlockSize, payload.size() - at)));
        bool taken = false;
        // With the default limit of 16, a block may go out 17 times. A timeout without "NAK" or
        // "OK" fails the whole transfer rather than resending.
        for (int sent = 0; !taken && sent <= limits_.maxResends; ++sent) {
            if (stopped())
                return false;
            // The block, then its sum, as two writes.
            if (!write(std::span(block).first(block.size() - 2)) ||
                !write(std::span(block).last(2)))
                return false;
            std::string reply;
            // The deadline restarts with each send of the block, and the reply buffer starts empty
            // for each send.
            const auto deadline = clock_.now() + limits_.replyWait;
            bool nak = false;
            for (;;) {
                // What the device sends since the block: an answer may come
                // in parts.
                reply += read(readSize);
                if (holds(reply, "NAK")) {
                    nak = true;
                    break;
                }
                if (holds(reply, "OK")) {
                    taken = true;
                    break;
                }
                if (clock_.now() >= deadline || stopped())
                    return false;
                clock_.sleep(limits_.pollInterval);
            }
            // The optional pause gives the device time after a "NAK" before the same block is sent
            // again.
            if (nak && nakPause > platform::Clock::Duration::zero())
                clock_.sleep(nakPause);
        }
        if (!taken)
            return false;
        // With percent set, progress is a share of the payload; otherwise it is the byte count,
        // which the timer compares with progress_.size. For example, 600 bytes report 85% after
        // the second block.
        const auto done = std::min(at + kBlockSize, payload.size());
        progress_.progress =
            percent ? static_cast<int>(done * 100 / payload.size()) : static_cast<int>(done);
    }
    return true;
}

bool SerialFirmwareRoad::blockTransfer(int kind, int model, const std::filesystem::path& firmware,
                                       std::string_view currentVersion) {
    const auto image = readFirmwareFile(firmware, kMaxFirmwareFileSize);
    if (!image)
        return fail(texts_.openFileFailure, texts_.caption);
    const auto place = payloadPlace(model, kind, image->size(), currentVersion);
    // The header carries the size in 32 bits, so a larger region is refused as a mismatched file.
    if (!place || place->size > 0xFFFFFFFFu)
        return fail(texts_.fileNotMatch, texts_.caption);
    const auto failure = [&] { return fail(texts_.downloadFailure, texts_.caption); };
    WaitCursor wait(ui_);

    if (!write(sizeHeader(kind, static_cast<std::uint32_t>(place->size))))
        return failure();
    clock_.sleep(1500ms);
    if (!holds(read(100), "OK"))
        return failure();
    clock_.sleep(1500ms);
    // Model 18 waits an extra 1.2 s; models 14, 17 and 19 also show 5% before the blocks start.
    const bool blockA = model == 14 || model == 17 || model == 19;
    if (model == 18)
        clock_.sleep(1200ms);
    if (blockA)
        progress_.progress = 5;

    const auto payload = std::span(*image).subspan(static_cast<std::size_t>(place->start),
                                                   static_cast<std::size_t>(place->size));
    if (!sendBlocks(payload, 100, true, {}))
        return failure();
    if (holds(read(100), "FAIL"))
        return failure();
    port_.PortClose_Entry();
    progress_.progress = 100;
    ui_.message(texts_.complete, "", MessageIcon::Information);
    return true;
}

// Answers requests until the last requested offset is within 512 bytes of the end, so the device's
// final requests are not waited for. For example, with size 10000, a request at 9600 ends the loop
// with progress at 96. A zero size never enters the loop, which also avoids dividing by zero.
bool SerialFirmwareRoad::serveRequests(RequestReader& reader, std::span<const std::uint8_t> payload,
                                       bool passThrough, std::span<const std::uint8_t> header) {
    const std::uint64_t size = payload.size();
    std::uint64_t lastOffset = 0;
    // Pass-through wrappers: the text, a zero byte and the header's last three.
    const auto wrapper = [&](std::string_view text) {
        std::vector<std::uint8_t> w(text.begin(), text.end());
        w.push_back(0);
        // With a header from sizeHeader, these last three bytes are the size's two low bytes and
        // the closing 0x0D.
        w.insert(w.end(), header.end() - 3, header.end());
        return w;
    };
    while (size - lastOffset > 512) {
        std::optional<PartRequest> request;
        // Each request gets its own requestWait. The port is read up to ten bytes at a time, with
        // 1 ms pauses only while nothing arrives.
        const auto deadline = clock_.now() + limits_.requestWait;
        while (!(request = reader.next())) {
            if (stopped())
                return false;
            std::uint8_t bytes[10];
            const int n = port_.PortRead_Entry(bytes, sizeof bytes);
            if (n > 0) {
                reader.append(std::span(bytes, static_cast<std::size_t>(n)));
                continue;
            }
            if (clock_.now() >= deadline)
                return false;
            clock_.sleep(1ms);
        }
        // A part outside the payload, or longer than an answer can carry,
        // ends the transfer.
        if (request->offset > size || request->length > size - request->offset ||
            request->length > kMaxRequestLength)
            return false;
        // The check above compares length against size minus offset, rather than adding the two,
        // so a huge request cannot overflow past the guard.
        const auto answer = requestAnswer(payload.subspan(request->offset, request->length));
        // In pass-through, each answer is wrapped between two wrapper writes, with 5 ms between
        // writes.
        if (passThrough) {
            if (!write(wrapper(">!DP!\r")))
                return false;
            clock_.sleep(5ms);
            if (!write(answer))
                return false;
            clock_.sleep(5ms);
            if (!write(wrapper(">!DP#\r")))
                return false;
            clock_.sleep(5ms);
        } else if (!write(answer)) {
            return false;
        }
        lastOffset = request->offset;
        progress_.progress = static_cast<int>(100 - (size - lastOffset) * 100 / size);
    }
    return true;
}

bool SerialFirmwareRoad::wholeSetPhase(int kind, int model, const std::filesystem::path& firmware,
                                       bool& passThrough) {
    // Other kinds send no opening command but still wait for an "OK" reply.
    if (kind == kKindAllScanner) {
        if (!write(">#RP4\r"))
            return false;
    } else if (kind == kKindAllCradle) {
        if (!write(kCradleOpening))
            return false;
    }
    clock_.sleep(1550ms);
    const auto opening = read(100);
    if (!holds(opening, "OK"))
        return false;
    // The flag is only ever set here, never cleared, so a caller running several phases keeps it
    // once any opening reported "OK.U".
    passThrough = passThrough || holds(opening, "OK.U");

    const auto image = readFirmwareFile(firmware, kMaxFirmwareFileSize);
    if (!image)
        return false;
    const auto place = payloadPlace(model, kind, image->size(), "");
    // The limit keeps the size within the int that progress_.size holds.
    if (!place || place->size > 0x7FFFFFFF)
        return false;
    progress_.size = static_cast<int>(place->size);
    const auto header = sizeHeader(kind, static_cast<std::uint32_t>(place->size));
    std::string headerReply;
    {
        WaitCursor wait(ui_);
        if (!write(header))
            return false;
        clock_.sleep(2200ms);
        // The header's reply is kept because for the scanner kind it may already contain the first
        // part request.
        headerReply = read(100);
        if (!holds(headerReply, "OK"))
            return false;
    }
    const auto payload = std::span(*image).subspan(static_cast<std::size_t>(place->start),
                                                   static_cast<std::size_t>(place->size));
    if (kind == kKindAllScanner) {
        // A first request may have come with the header's answer.
        RequestReader reader;
        reader.append(std::span(reinterpret_cast<const std::uint8_t*>(headerReply.data()),
                                headerReply.size()));
        return serveRequests(reader, payload, passThrough, header);
    }
    // The cradle takes 8-byte reads per answer, a 50 ms pause after each "NAK", and progress
    // counted in bytes against progress_.size.
    if (kind == kKindAllCradle) {
        clock_.sleep(500ms);
        return sendBlocks(payload, 8, false, 50ms);
    }
    return true;
}

bool SerialFirmwareRoad::sendSummedBlocks(std::span<const std::uint8_t> payload) {
    // Setting the size first lets the timer turn sendBlocks' byte count into a share.
    progress_.size = static_cast<int>(payload.size());
    return sendBlocks(payload, 8, false, 50ms);
}

bool SerialFirmwareRoad::wholeSetTransfer(int kind, int model,
                                          const std::filesystem::path& firmware) {
    bool passThrough = false;
    // Any failed step, including an unreadable image or a mismatched file, is reported as a device
    // that is not ready, with an empty caption.
    if (!wholeSetPhase(kind, model, firmware, passThrough)) {
        fail(texts_.deviceNotReady, "");
        return false;
    }
    // Success is signalled by the done flag; progress is left at the last count sendBlocks or
    // serveRequests wrote.
    progress_.done = 1;
    port_.PortClose_Entry();
    ui_.message(texts_.complete, "", MessageIcon::Information);
    return true;
}

}  // namespace brindle::firmware

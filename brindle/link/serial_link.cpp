/*
 * Maps the record's baud codes to line speeds, turns a serial record into the port library's open
 * arguments, and words a port's refusal of a line for the user. SerialLink wraps the library for
 * the scanner roads. Each query or wait clears its reply, and the query helpers read and drop
 * stale input before they write. The rate taken from the record's baud code scales each sleep, and
 * the OK helpers poll in fixed 200 ms or 1500 ms steps.
 */
#include "link/serial_link.h"

#include <algorithm>
#include <array>

namespace brindle {

namespace {

// Speed of the record's baud codes 2-13; 0 where a code has none.
constexpr std::array<std::int32_t, 14> kRecordRates = {0,    0, 300,   600,   1200, 2400,  4800,
                                                       9600, 0, 19200, 38400, 0,    57600, 115200};

}  // namespace

// Codes outside 0-13 give 0, as do the table's own zero entries (0, 1, 8, 11).
std::int32_t speedOfBaudCode(std::int32_t baudCode) {
    if (baudCode < 0 || baudCode >= static_cast<std::int32_t>(kRecordRates.size()))
        return 0;
    return kRecordRates[static_cast<std::size_t>(baudCode)];
}

std::optional<std::int32_t> baudCodeOfSpeed(std::int64_t speed) {
    // Rejecting 0 here keeps a zero speed from matching code 0, the table's first zero entry.
    if (speed <= 0)
        return std::nullopt;
    const auto at = std::find(kRecordRates.begin(), kRecordRates.end(), speed);
    if (at == kRecordRates.end())
        return std::nullopt;
    // The index of the first match is the code: 9600 gives 7, 115200 gives 13.
    return static_cast<std::int32_t>(at - kRecordRates.begin());
}

std::int32_t BaudRateOfCode(std::int32_t baudCode) {
    // Code 0 is read as 9600 before the table is consulted; any code whose speed is 0 (1, 8, 11,
    // negatives, 14 and up) falls back to 38400.
    if (baudCode == 0)
        return 9600;
    const std::int32_t speed = speedOfBaudCode(baudCode);
    return speed != 0 ? speed : 38400;
}

std::int64_t rateScaledWait(std::int64_t numerator, std::int32_t baudCode) {
    // Example: 4,800,000 with code 7 (9600 bit/s) gives 500 ms; with code 13 (115200) it gives 41
    // ms.
    return numerator / BaudRateOfCode(baudCode);
}

PortOpenArguments portOpenArguments(const SerialPortSettings& r) {
    // Port index 0 becomes kFirstPortNumber, data-bits index 1 becomes 8 bits, stop-bits index 0
    // becomes 1; flow index 0 sets neither rtsCts nor xonXoff.
    return {r.portIndex + kFirstPortNumber,
            0,
            r.baudCode,
            r.dataBitsIndex + 7,
            r.parityIndex,
            r.stopBitsIndex + 1,
            0,
            r.flowControlIndex == 1 ? 1 : 0,
            r.flowControlIndex == 2 ? 1 : 0,
            0};
}

bool openPortWithRecord(SerialPortLibrary& library, const SerialPortSettings& record) {
    if (record.flowControlIndex < 0 || record.flowControlIndex > 2) {
        // As a failed open: no port stays open.
        library.PortClose_Entry();
        return false;
    }
    const PortOpenArguments a = portOpenArguments(record);
    return library.PortOpen_Entry(a.portNumber, a.reserved1, a.baudCode, a.dataBits, a.parityCode,
                                  a.stopBits, a.reserved2, a.rtsCts, a.xonXoff,
                                  a.reserved3) == kPortOpened;
}

std::string lineRefusalText(const SerialPortLibrary::LineRefusal& refusal) {
    // Subtracting kFirstPortNumber and adding 1 turns the library's first port number back into
    // COM1.
    return "The port COM" + std::to_string(refusal.portNumber - kFirstPortNumber + 1) +
           " cannot be set to " + platform::describeInWords(refusal.line) + ": " + refusal.reason +
           ".";
}

std::string portFailureText(const SerialPortLibrary& library, const std::string& otherwise) {
    const auto refusal = library.lineRefusal();
    // Must run before PortClose_Entry, which clears the library's refusal.
    return refusal ? lineRefusalText(*refusal) : otherwise;
}

std::string hostLineRefusal(SerialPortLibrary& library, const SerialPortSettings& record) {
    const bool opened = openPortWithRecord(library, record);
    // Only an open that failed with a line refusal yields text; any other failure gives the empty
    // `otherwise`. The port is closed either way.
    std::string refusal = opened ? std::string() : portFailureText(library, {});
    library.PortClose_Entry();
    return refusal;
}

void SerialLink::discardInput() {
    std::array<std::uint8_t, 256> scrap{};
    // Reads until a read returns 0; the library also returns 0 with no port open or on a read
    // error, which ends the loop.
    while (port_.PortRead_Entry(scrap.data(), static_cast<int>(scrap.size())) > 0) {
    }
}

bool SerialLink::write(std::string_view text, int mode) {
    // Any nonzero library result counts as written; the library shown returns 1 or 0 and ignores
    // the mode.
    return port_.PortWrite_Entry(mode, static_cast<int>(text.size()),
                                 reinterpret_cast<const std::uint8_t*>(text.data())) != 0;
}

bool SerialLink::writeSent(std::string_view text) {
    // Drains only after a successful write, because && short-circuits.
    return write(text) && port_.drainWritten(text.size());
}

int SerialLink::readInto(std::string& reply, int count) {
    const std::size_t before = reply.size();
    // The string grows by `count` first so the read lands behind the bytes already held, then it
    // is cut back to what actually arrived. A negative result is cut as 0 but is still returned as
    // is.
    reply.resize(before + static_cast<std::size_t>(count));
    const int got =
        port_.PortRead_Entry(reinterpret_cast<std::uint8_t*>(reply.data() + before), count);
    reply.resize(before + static_cast<std::size_t>(std::max(got, 0)));
    return got;
}

// Example at 115200 bit/s: 166 + 333 + 333 = 832 ms; at 57600: 333 + 666 = 999 ms; at 9600 only
// 2000 ms.
void SerialLink::sleepQueryWait(std::int32_t baudCode) {
    const std::int32_t rate = BaudRateOfCode(baudCode);
    clock_.sleepMs(kDumpWait / rate);
    if (rate > 38400)
        clock_.sleepMs(kDumpWaitHighRate / rate);
    if (rate > 57600)
        clock_.sleepMs(kDumpWaitHighRate / rate);
}

bool SerialLink::imageQuery(std::string_view command, std::int32_t baudCode, std::string& reply,
                            int maxBytes) {
    reply.clear();
    discardInput();
    if (!write(command))
        return false;
    sleepQueryWait(baudCode);
    // A single read after the wait. True even when nothing arrived, so callers must check the
    // reply's length themselves.
    readInto(reply, maxBytes);
    return true;
}

int SerialLink::SendSerialCommandExpectOk(std::string_view command, std::string& reply) {
    for (int attempt = 0; attempt < kCommandTries; ++attempt) {
        discardInput();
        reply.clear();
        // The write's result is ignored; a failed write just leads to a reply without "OK".
        write(command, 1);
        clock_.sleepMs(kCommandReplyWaitMs);
        readInto(reply, kCommandReplyBytes);
        if (replyHoldsOk(reply))
            return 1;
    }
    return 0;
}

int SerialLink::WaitSerialOk(std::int64_t tries, std::string& reply, int chunk) {
    reply.clear();
    // The reply keeps growing across tries, so an "OK" split over two reads is still found; tries
    // of 0 or less return 0 without sleeping.
    for (std::int64_t attempt = 0; attempt < tries; ++attempt) {
        clock_.sleepMs(kWaitTryMs);
        readInto(reply, chunk);
        if (replyHoldsOk(reply))
            return 1;
    }
    return 0;
}

}  // namespace brindle

#pragma once
// The serial link of the settings transfers: the serial record turned into
// the library's arguments, the line speed that scales the waits, and the two
// reply helpers that wait for a scanner's "OK".
//
// A reply is judged only on the bytes received for the line it answers:
// every wait and every retry starts from an empty reply, and the callers
// discard what is left on the line before they write the next line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings_records.h"
#include "link/serial_port_library.h"
#include "platform/clock.h"

namespace brindle {

// Line speed in bits per second that the waits use: the record's codes
// 2-13 as their speeds (2 = 300 ... 13 = 115200), 0 also 9600, any other
// code (1, 8, 11, ...) 38400.
std::int32_t BaudRateOfCode(std::int32_t baudCode);
// The speed of one of the record's codes 2-13; 0 for a code without one
// (0, 1, 8, 11 and anything outside 2-13).
std::int32_t speedOfBaudCode(std::int32_t baudCode);
// The record's code of a speed; nullopt for a speed no code has.
std::optional<std::int32_t> baudCodeOfSpeed(std::int64_t speed);

// Numerators of the rate-scaled waits: a wait of N is N / rate milliseconds.
inline constexpr std::int64_t kDumpWait = 19'200'000;
inline constexpr std::int64_t kDumpWaitHighRate = 38'400'000;
inline constexpr std::int64_t kImageWriteWait = 4'800'000;
inline constexpr std::int64_t kFirstQueryWait = 57'600'000;
inline constexpr std::int64_t kLaterQueryWait = 4'800'000;
// Not sleeps: the number of tries that WaitSerialOk is given.
inline constexpr std::int64_t kLaterGeneralLineTries = 192'000;
inline constexpr std::int64_t kOtherListLineTries = 768'000;

// numerator / BaudRateOfCode(baudCode), in integer division.
std::int64_t rateScaledWait(std::int64_t numerator, std::int32_t baudCode);

// The library's PortOpen_Entry arguments of a serial record, in order.
struct PortOpenArguments {
    int portNumber;  // port index + 4
    int reserved1;   // 0
    int baudCode;    // unchanged
    int dataBits;    // data-bits index + 7
    int parityCode;  // parity index unchanged
    int stopBits;    // stop-bits index + 1
    int reserved2;   // 0
    int rtsCts;      // 1 for flow index 1
    int xonXoff;     // 1 for flow index 2
    int reserved3;   // 0
    bool operator==(const PortOpenArguments&) const = default;
};
PortOpenArguments portOpenArguments(const SerialPortSettings& record);

// Opens the library's port with the record. A flow-control index outside
// 0-2 opens nothing (and closes any port open before, as a failed open
// does). True when the port is open.
bool openPortWithRecord(SerialPortLibrary& library, const SerialPortSettings& record);

// A port's refusal of a line, as the user reads it: "The port COM1 cannot
// be set to 38400 bit/s, 7 data bits, even parity, 1 stop bit: Invalid
// argument."
std::string lineRefusalText(const SerialPortLibrary::LineRefusal& refusal);

// What a road says when the library's last open or re-set of its port
// failed: the port's refusal of the line where that is why, else
// `otherwise` (the road's "Device not ready."). Taken before the port is
// closed.
std::string portFailureText(const SerialPortLibrary& library, const std::string& otherwise);

// For a road whose port another layer opened (the imager SDK) and that
// failed: opens the library's port with the record, to learn whether the
// port takes its line, and closes it again. The refusal's text, or empty
// where the port takes the line or does not open for another reason.
std::string hostLineRefusal(SerialPortLibrary& library, const SerialPortSettings& record);

class SerialLink {
public:
    // Both must outlive the link.
    SerialLink(SerialPortLibrary& port, platform::Clock& clock) : port_(port), clock_(clock) {}

    SerialPortLibrary& port() { return port_; }
    platform::Clock& clock() { return clock_; }

    // Reads and drops whatever has arrived and not been read.
    void discardInput();

    // Writes `text` in mode 1 (or `mode`); true when it was written.
    bool write(std::string_view text, int mode = 1);
    // Writes `text` in mode 1 and waits until it has left the port, so that
    // a reply wait that follows counts from its last byte on the line (a
    // block takes longer on a slow line than many of those waits); true
    // when it was written and left.
    bool writeSent(std::string_view text);

    // Up to three tries, each from a line without stale bytes and an empty
    // reply: write the command (mode 1), sleep 1500 ms, read up to 100 bytes
    // into `reply`. 1 as soon as a reply holds "OK", 0 after three tries
    // without. A write that fails counts as a try without "OK".
    int SendSerialCommandExpectOk(std::string_view command, std::string& reply);

    // Starts from an empty `reply`. With `tries` below 1: 0 at once.
    // Otherwise up to `tries` times: sleep 200 ms, read up to `chunk` bytes
    // behind what has arrived so far; 1 as soon as the bytes read hold "OK",
    // 0 after the last try.
    int WaitSerialOk(std::int64_t tries, std::string& reply, int chunk);

    // Each command try sleeps this long before it reads.
    static constexpr std::int64_t kCommandReplyWaitMs = 1500;
    static constexpr int kCommandTries = 3;
    static constexpr int kCommandReplyBytes = 100;
    // Each try of WaitSerialOk sleeps this long before it reads.
    static constexpr std::int64_t kWaitTryMs = 200;

    // Appends up to `count` bytes that have arrived to `reply`; how many.
    int readInto(std::string& reply, int count);

    // The wait after a query of the image models' version or dump: 19,200,000
    // / rate ms, then 38,400,000 / rate more above 38400 bit/s, and once more
    // above 57600 bit/s.
    void sleepQueryWait(std::int32_t baudCode);

    // A query of the image models: from an empty `reply` and a line without
    // stale bytes, writes `command`, sleeps the query wait and reads up to
    // `maxBytes`. False when the write failed.
    bool imageQuery(std::string_view command, std::int32_t baudCode, std::string& reply,
                    int maxBytes);

private:
    SerialPortLibrary& port_;
    platform::Clock& clock_;
};

// True when the reply holds the scanner's acknowledgement "OK" anywhere.
inline bool replyHoldsOk(std::string_view reply) {
    return reply.find("OK") != std::string_view::npos;
}

}  // namespace brindle

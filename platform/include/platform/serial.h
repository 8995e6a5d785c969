#pragma once
// Serial ports. SerialPort is the seam every deliverable talks through: the
// termios implementation here drives real devices (and pseudo-terminals), and
// sim/ binds the same interface to simulated devices.
//
// Failures throw SerialError, whose text names the operation and the device;
// outcomes that are not failures (nothing has arrived, a wait timed out, the
// device has no modem lines) are return values.

#include "platform/clock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, Two };
enum class FlowControl { None, RtsCts, XonXoff };
enum class SerialAccess { ReadWrite, ReadOnly };

// Rate and framing of a line.
struct SerialSettings {
    std::uint32_t baudRate = 9600;  // bits per second, any positive rate
    int dataBits = 8;               // 5 to 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    FlowControl flowControl = FlowControl::None;

    friend bool operator==(const SerialSettings&, const SerialSettings&) = default;
};

// "9600 8N1", followed by " RTS/CTS" or " Xon/Xoff" when there is flow control.
std::string describe(const SerialSettings& settings);
// The same for people: "9600 bit/s, 7 data bits, even parity, 1 stop bit",
// followed by ", RTS/CTS flow control" or ", Xon/Xoff flow control".
std::string describeInWords(const SerialSettings& settings);
// "no parity", "even parity", ...
std::string parityName(Parity parity);

// Why no line can take these settings ("5 to 8 data bits", ...), or an empty
// text when they are valid.
std::string settingsProblem(const SerialSettings& settings);

// The modem status lines; true means the line is asserted.
struct ModemLines {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;

    friend bool operator==(const ModemLines&, const ModemLines&) = default;
};

enum class WaitResult { Readable, TimedOut, Cancelled };
enum class FlushDirection { Input, Output, Both };

// A wait without a time-out.
inline constexpr Clock::Duration kWaitForever = Clock::Duration::max();

// A failed serial operation. what() reads like
// "open /dev/ttyUSB0: the port is in use (Resource temporarily unavailable)";
// error() is the errno value behind it.
class SerialError : public std::runtime_error {
public:
    SerialError(int error, const std::string& text) : std::runtime_error(text), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// A port that does not take the line it was asked for: its driver refused a
// rate, word format or flow control, or set the line otherwise. reason() is
// why, without the operation and the device ("Invalid argument", "the device
// does not take 7 data bits"). The port keeps the line it had.
class SerialLineRefused : public SerialError {
public:
    SerialLineRefused(int error, const std::string& text, std::string reason)
        : SerialError(error, text), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// One port may serve two threads at once: a reader thread that waits and
// reads while another thread writes, configures or flushes. Destroying it
// while another thread still uses it is not allowed; stop the reader first
// (cancelWait, then join).
class SerialPort {
public:
    virtual ~SerialPort() = default;
    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    virtual const std::string& path() const = 0;
    virtual SerialAccess access() const = 0;

    // The settings the device has now, read back from it.
    virtual SerialSettings settings() const = 0;

    // Applies new settings to the open port. Throws when the settings are
    // invalid, and SerialLineRefused when the device does not take them
    // exactly (a rate the driver cannot make, a parity the device lacks);
    // the port then keeps the settings it had.
    virtual void configure(const SerialSettings& settings) = 0;

    // Takes what has arrived, up to buffer.size() bytes, without waiting;
    // 0 when nothing has arrived. Throws when the device has gone away.
    virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;

    // Bytes that have arrived and wait to be read.
    virtual std::size_t bytesAvailable() = 0;

    // Waits until bytes arrive (or the device hangs up, which the next read
    // reports), the time-out passes, or cancelWait() is called. kWaitForever
    // waits without limit.
    virtual WaitResult waitReadable(Clock::Duration timeout) = 0;

    // Makes the wait in progress, or else the next one, return Cancelled.
    // Safe to call from any thread; meant for stopping a reader thread.
    virtual void cancelWait() = 0;

    // Writes every byte, waiting for room while the time-out allows. Throws
    // when the time-out passes first (saying how many bytes went out), when
    // the port is open read-only, or on a device error.
    virtual void writeAll(std::span<const std::uint8_t> bytes, Clock::Duration timeout) = 0;

    // Waits until everything written has left the port; throws when that
    // takes longer than the time-out (say, when flow control holds it back).
    virtual void drain(Clock::Duration timeout) = 0;

    // Discards bytes received and not yet read, written and not yet sent, or both.
    virtual void flush(FlushDirection direction) = 0;

    // Ends a break condition on the line.
    virtual void clearBreak() = 0;

    // The modem status lines; nullopt when the device has none (a
    // pseudo-terminal, a simulated device).
    virtual std::optional<ModemLines> modemLines() = 0;

    // Raise or drop DTR or RTS; false when the device has no such line.
    virtual bool setDtr(bool on) = 0;
    virtual bool setRts(bool on) = 0;

    // The descriptor of a port on a terminal device, for code that must hand
    // it to a library of its own (the descriptor stays the port's: never close
    // it); -1 for a port that has none, such as a simulated one.
    virtual int nativeHandle() const { return -1; }

    // For a forked child, whose copy of an open port is its parent's: closes
    // this process's descriptors of it without touching the device, its lock
    // or its exclusive claim (they go with the open port, which the parent
    // keeps), so that the child neither disturbs the parent's port nor keeps
    // it locked after the parent lets go. The object is then only destroyed.
    virtual void closeForkedCopy() {}

    // Byte-string conveniences.
    void writeAll(std::string_view bytes, Clock::Duration timeout) {
        writeAll(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                 timeout);
    }
    std::size_t read(char* buffer, std::size_t size) {
        return read(std::span(reinterpret_cast<std::uint8_t*>(buffer), size));
    }
};

// Opens a serial device by path, exclusively: a port that this or another
// process holds open through this function is refused. With settings, the
// port is set to them (SerialLineRefused when it does not take them);
// without, it keeps the rate and framing it has. Either
// way the line is raw (no echo, no line editing, no character translation)
// and does not wait for carrier.
//
// The clock times the waits of our own (drain's polling); waits for the
// device itself use poll's time-out.
std::unique_ptr<SerialPort> openSerialPort(const std::string& path,
                                           const std::optional<SerialSettings>& settings,
                                           SerialAccess access = SerialAccess::ReadWrite,
                                           Clock& clock = steadyClock());

// How code that opens ports is handed its way of opening them: the real
// openSerialPort in the programs, a simulated device in tests.
using SerialOpener = std::function<std::unique_ptr<SerialPort>(
    const std::string& path, const std::optional<SerialSettings>& settings, SerialAccess access)>;

}  // namespace platform

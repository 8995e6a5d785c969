#pragma once
// The serial-port library of the program: one open port at a time, no handle
// passed, reached through six calls whose arguments and results keep the
// meanings the transfer roads and the firmware download rely on. Underneath
// it is platform::SerialPort, opened through an injectable opener (termios in
// the program, a simulated device in tests).
//
// Port numbers are the library's: the serial record's port index + 4, so
// COM1 is 4. A resolver turns the port index into a device path.
//
// Baud codes: 2 = 300, 3 = 600, 4 = 1200, 5 = 2400, 6 = 4800, 7 = 9600,
// 9 = 19200, 10 = 38400, 12 = 57600, 13 = 115200 (the serial record's codes),
// and besides them 0 = 9600 (the library's default), 1 = 110, 8 = 14400,
// 11 = 56000. Any other code is refused.
//
// The calls are safe from any thread; each runs alone.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/serial.h"

namespace brindle {

// Port index (0 = COM1) to device path; nullopt when the port does not exist.
using PortPathResolver = std::function<std::optional<std::string>(int portIndex)>;

// The port number of the library for port index 0 (COM1).
inline constexpr int kFirstPortNumber = 4;

// The rate of a library baud code in bits per second; 0 for a code the
// library does not know.
std::uint32_t libraryBaudRate(int baudCode);

// Results of PortOpen_Entry.
inline constexpr int kPortOpened = 0;
inline constexpr int kPortNoDevice = 1;     // the port number names no device
inline constexpr int kPortBadSettings = 2;  // a code the library does not know
inline constexpr int kPortOpenFailed = 3;   // the device refused (in use, gone, settings)

class SerialPortLibrary {
public:
    SerialPortLibrary(platform::SerialOpener opener, PortPathResolver resolver);
    ~SerialPortLibrary();
    SerialPortLibrary(const SerialPortLibrary&) = delete;
    SerialPortLibrary& operator=(const SerialPortLibrary&) = delete;

    // Opens port `portNumber` (port index + 4), closing any port open before.
    // dataBits 5-8 (0 gives 8), parityCode 0 none, 1 even, 2 odd, stopBits 1
    // or 2 (0 gives 1), rtsCts and xonXoff 1 to turn that handshake on (both:
    // RTS/CTS). The reserved arguments are not used. kPortOpened when the
    // port is open.
    int PortOpen_Entry(int portNumber, int reserved1, int baudCode, int dataBits, int parityCode,
                       int stopBits, int reserved2, int rtsCts, int xonXoff, int reserved3);

    // Writes `count` bytes. Every write mode writes them the same way.
    // Non-zero when all were written, 0 on failure (no port, a device error,
    // the line held back too long).
    int PortWrite_Entry(int mode, int count, const std::uint8_t* bytes);
    int PortWrite_Entry1(int mode, int count, const std::uint8_t* bytes);

    // Takes what has arrived since the last read, up to `maxCount` bytes,
    // without waiting and without a terminator; 0 when nothing has arrived
    // (or no port is open).
    int PortRead_Entry(std::uint8_t* buffer, int maxCount);

    // Waits until the last `count` bytes written have left the port, for at
    // most twice their line time and a second. False when no port is open
    // or they did not leave in time (flow control holding them back).
    bool drainWritten(std::size_t count);

    void PortClose_Entry();

    // Re-sets the open port (arguments as PortOpen_Entry). Nothing happens
    // when no port is open or the port refuses the settings; it then keeps
    // the settings it had, returns false and lastError() says why.
    bool PortSerialSet_Entry(int baudCode, int dataBits, int parityCode, int stopBits, int reserved,
                             int rtsCts, int xonXoff);

    bool isOpen() const;
    // The settings of the open port; nullopt when none is open.
    std::optional<platform::SerialSettings> openSettings() const;
    // Why the last call that failed did so; for diagnostics.
    std::string lastError() const;

    // A line the port itself did not take: its driver refused the rate,
    // word format or flow control (platform::SerialLineRefused).
    struct LineRefusal {
        int portNumber;  // port index + 4
        platform::SerialSettings line;
        std::string reason;  // the driver's reason: "Invalid argument", ...
        bool operator==(const LineRefusal&) const = default;
    };
    // Set when the last PortOpen_Entry or PortSerialSet_Entry failed for
    // that reason, until the next open, re-set or close.
    std::optional<LineRefusal> lineRefusal() const;

private:
    int write(int count, const std::uint8_t* bytes);

    platform::SerialOpener opener_;
    PortPathResolver resolver_;
    mutable std::mutex mutex_;
    std::unique_ptr<platform::SerialPort> port_;
    int portNumber_ = 0;  // of the open port
    std::string lastError_;
    std::optional<LineRefusal> lineRefusal_;
};

// The program's library: ports opened with platform::openSerialPort on the
// steady clock, port index n resolved by the port resolver (COM names of
// the configuration, else the machine's serial devices).
SerialPortLibrary& programSerialPortLibrary();

}  // namespace brindle

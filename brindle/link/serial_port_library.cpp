/*
 * Implements the port library's entry points over a platform serial port. One mutex guards the
 * open port, the last error text, the last line refusal and the open port number. An open resolves
 * a device path from the port number, checks the line arguments and opens through the injected
 * opener. A refusal of the line is kept until the next open, set or close. Writes get a timeout
 * scaled from the port's current baud rate. programSerialPortLibrary supplies the one process-wide
 * instance wired to the platform's opener and port resolver.
 */
#include "link/serial_port_library.h"

#include <array>
#include <chrono>
#include <exception>
#include <span>

#include "platform/ports.h"

namespace brindle {

namespace {

// Rate of each baud code 0-13.
constexpr std::array<std::uint32_t, 14> kBaudRates = {
    9600, 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};

// The line settings the arguments describe, or the reason they describe none.
struct LineArguments {
    // Set only when every argument was accepted; otherwise `problem` names the first one rejected.
    std::optional<platform::SerialSettings> settings;
    std::string problem;
};

// Checks baud, data bits, parity and stop bits in that order and stops at the first one rejected.
LineArguments lineSettings(int baudCode, int dataBits, int parityCode, int stopBits, int rtsCts,
                           int xonXoff) {
    platform::SerialSettings s;
    s.baudRate = libraryBaudRate(baudCode);
    if (s.baudRate == 0)
        return {std::nullopt, "unknown baud code " + std::to_string(baudCode)};
    // A data-bits argument of 0 means 8; 5-8 are taken as given.
    s.dataBits = dataBits == 0 ? 8 : dataBits;
    if (s.dataBits < 5 || s.dataBits > 8) {
        return {std::nullopt, std::to_string(dataBits) + " data bits"};
    }
    switch (parityCode) {
        case 0:
            s.parity = platform::Parity::None;
            break;
        case 1:
            s.parity = platform::Parity::Even;
            break;
        case 2:
            s.parity = platform::Parity::Odd;
            break;
        default:
            return {std::nullopt, "unknown parity code " + std::to_string(parityCode)};
    }
    switch (stopBits) {
        // Stop bits 0 and 1 both mean one stop bit.
        case 0:
        case 1:
            s.stopBits = platform::StopBits::One;
            break;
        case 2:
            s.stopBits = platform::StopBits::Two;
            break;
        default:
            return {std::nullopt, std::to_string(stopBits) + " stop bits"};
    }
    // RTS/CTS wins when both flags are set.
    s.flowControl = rtsCts != 0    ? platform::FlowControl::RtsCts
                    : xonXoff != 0 ? platform::FlowControl::XonXoff
                                   : platform::FlowControl::None;
    return {s, {}};
}

// Time allowed for a write: twice the time the bytes take on the line, and
// a second more for a device that is slow to take them.
platform::Clock::Duration writeTimeout(std::size_t count, std::uint32_t rate) {
    // Ten bits per byte on the line. Example: 720 bytes at 9600 take 750 ms, so the timeout is 2 ×
    // 750 + 1000 = 2500 ms; a rate of 0 is divided as 1.
    const auto lineMs = static_cast<std::int64_t>(count) * 10 * 1000 / std::max(rate, 1u);
    return std::chrono::milliseconds(2 * lineMs + 1000);
}

}  // namespace

std::uint32_t libraryBaudRate(int baudCode) {
    // Code 0 reads as 9600 from the table; codes outside 0-13 give 0, which lineSettings rejects.
    if (baudCode < 0 || baudCode >= static_cast<int>(kBaudRates.size()))
        return 0;
    return kBaudRates[static_cast<std::size_t>(baudCode)];
}

SerialPortLibrary::SerialPortLibrary(platform::SerialOpener opener, PortPathResolver resolver)
    : opener_(std::move(opener)), resolver_(std::move(resolver)) {}

SerialPortLibrary::~SerialPortLibrary() = default;

int SerialPortLibrary::PortOpen_Entry(int portNumber, int, int baudCode, int dataBits,
                                      int parityCode, int stopBits, int, int rtsCts, int xonXoff,
                                      int) {
    std::lock_guard lock(mutex_);
    // Clearing both first means a failed open leaves no port open and no refusal from an earlier
    // attempt. The unnamed reserved arguments are ignored.
    port_.reset();
    lineRefusal_.reset();
    // Without a resolver, every port number counts as absent.
    const auto path = resolver_ ? resolver_(portNumber - kFirstPortNumber) : std::nullopt;
    if (!path) {
        lastError_ = "open port number " + std::to_string(portNumber) + ": no such port";
        return kPortNoDevice;
    }
    const auto line = lineSettings(baudCode, dataBits, parityCode, stopBits, rtsCts, xonXoff);
    if (!line.settings) {
        lastError_ = "open " + *path + ": " + line.problem;
        return kPortBadSettings;
    }
    try {
        port_ = opener_(*path, line.settings, platform::SerialAccess::ReadWrite);
    } catch (const platform::SerialLineRefused& e) {
        lastError_ = e.what();
        lineRefusal_ = LineRefusal{portNumber, *line.settings, e.reason()};
        return kPortOpenFailed;
    } catch (const platform::SerialError& e) {
        lastError_ = e.what();
        return kPortOpenFailed;
    }
    // The opener may also fail by returning no port rather than throwing.
    if (!port_) {
        lastError_ = "open " + *path + ": the port could not be opened";
        return kPortOpenFailed;
    }
    // Kept so a later refusal in PortSerialSet_Entry can name the port.
    portNumber_ = portNumber;
    return kPortOpened;
}

int SerialPortLibrary::write(int count, const std::uint8_t* bytes) {
    std::lock_guard lock(mutex_);
    if (!port_) {
        lastError_ = "write: no port is open";
        return 0;
    }
    // A zero count with null bytes is accepted and writes nothing.
    if (count < 0 || (count > 0 && bytes == nullptr)) {
        lastError_ = "write: no bytes given";
        return 0;
    }
    const auto size = static_cast<std::size_t>(count);
    try {
        // writeAll must send every byte within the timeout or throw.
        port_->writeAll(std::span(bytes, size), writeTimeout(size, port_->settings().baudRate));
    } catch (const platform::SerialError& e) {
        lastError_ = e.what();
        return 0;
    }
    return 1;
}

bool SerialPortLibrary::drainWritten(std::size_t count) {
    std::lock_guard lock(mutex_);
    if (!port_) {
        lastError_ = "drain: no port is open";
        return false;
    }
    try {
        // Waits until `count` bytes' worth of line time (as in writeTimeout) for the output to
        // leave the port.
        port_->drain(writeTimeout(count, port_->settings().baudRate));
    } catch (const platform::SerialError& e) {
        lastError_ = e.what();
        return false;
    }
    return true;
}

int SerialPortLibrary::PortWrite_Entry(int, int count, const std::uint8_t* bytes) {
    // The mode argument is ignored; both write entries behave the same.
    return write(count, bytes);
}

int SerialPortLibrary::PortWrite_Entry1(int, int count, const std::uint8_t* bytes) {
    return write(count, bytes);
}

int SerialPortLibrary::PortRead_Entry(std::uint8_t* buffer, int maxCount) {
    std::lock_guard lock(mutex_);
    // No port, a null buffer, a non-positive count and a read error all return 0, the same as no
    // data having arrived.
    if (!port_ || buffer == nullptr || maxCount <= 0)
        return 0;
    try {
        return static_cast<int>(port_->read(std::span(buffer, static_cast<std::size_t>(maxCount))));
    } catch (const platform::SerialError& e) {
        lastError_ = e.what();
        return 0;
    }
}

void SerialPortLibrary::PortClose_Entry() {
    std::lock_guard lock(mutex_);
    // Also forgets the last refusal, so portFailureText must be called before this.
    port_.reset();
    lineRefusal_.reset();
}

bool SerialPortLibrary::PortSerialSet_Entry(int baudCode, int dataBits, int parityCode,
                                            int stopBits, int, int rtsCts, int xonXoff) {
    std::lock_guard lock(mutex_);
    // Cleared first so a refusal recorded by an earlier open or set never outlives this call.
    lineRefusal_.reset();
    if (!port_) {
        lastError_ = "set: no port is open";
        return false;
    }
    const auto line = lineSettings(baudCode, dataBits, parityCode, stopBits, rtsCts, xonXoff);
    if (!line.settings) {
        lastError_ = "set " + port_->path() + ": " + line.problem;
        return false;
    }
    try {
        port_->configure(*line.settings);
        return true;
    } catch (const platform::SerialLineRefused& e) {
        lastError_ = e.what();
        lineRefusal_ = LineRefusal{portNumber_, *line.settings, e.reason()};
        return false;
    } catch (const platform::SerialError& e) {
        lastError_ = e.what();
        return false;
    }
}

bool SerialPortLibrary::isOpen() const {
    std::lock_guard lock(mutex_);
    return port_ != nullptr;
}

std::optional<platform::SerialSettings> SerialPortLibrary::openSettings() const {
    std::lock_guard lock(mutex_);
    if (!port_)
        return std::nullopt;
    try {
        // Reads the settings from the open port; an error there reads as no port.
        return port_->settings();
    } catch (const platform::SerialError&) {
        return std::nullopt;
    }
}

std::string SerialPortLibrary::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::optional<SerialPortLibrary::LineRefusal> SerialPortLibrary::lineRefusal() const {
    std::lock_guard lock(mutex_);
    return lineRefusal_;
}

SerialPortLibrary& programSerialPortLibrary() {
    // A function-local static, built once on first use; C++ makes that first construction safe
    // across threads.
    static SerialPortLibrary library(
        [](const std::string& path, const std::optional<platform::SerialSettings>& settings,
           platform::SerialAccess access) {
            return platform::openSerialPort(path, settings, access);
        },
        [](int portIndex) -> std::optional<std::string> {
            try {
                return platform::PortResolver().path(portIndex);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    return library;
}

}  // namespace brindle

/*
 * Builds the serial layer's error texts and exceptions, and converts between SerialSettings and
 * the kernel's termios2 structure. encodeSettings clears every rate, framing and flow field before
 * it sets them, so it can work on settings just read from a device. decodeSettings reads those
 * fields back. A rate missing from the standard table is sent as BOTHER with the exact number in
 * the speed fields.
 */
#include "termios_line.h"

#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform::detail {

namespace {

// Example: EBUSY, "open", "/dev/ttyS0" and "the port is in use" give "open /dev/ttyS0: the port is
// in use (Device or resource busy)".
std::string failureText(int error, std::string_view operation, const std::string& path,
                        std::string_view detail) {
    std::string text;
    text.append(operation).append(" ").append(path).append(": ");
    if (detail.empty()) {
        text += std::strerror(error);
    } else {
        text.append(detail).append(" (").append(std::strerror(error)).append(")");
    }
    return text;
}

}  // namespace

void fail(int error, std::string_view operation, const std::string& path, std::string_view detail) {
    throw SerialError(error, failureText(error, operation, path, detail));
}

void refuseLine(int error, std::string_view operation, const std::string& path,
                std::string_view detail, std::string reason) {
    // The bare reason is passed beside the full message, so the refusal can be told without the
    // operation and path around it.
    throw SerialLineRefused(error, failureText(error, operation, path, detail), std::move(reason));
}

termios2 getTermios(int fd, const char* operation, const std::string& path) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0)
        fail(errno, operation, path, "cannot read the line settings");
    return t;
}

void setTermios(int fd, const termios2& t, const char* operation, const std::string& path) {
    if (ioctl(fd, TCSETS2, &t) != 0)
        fail(errno, operation, path, "cannot set the line settings");
}

// Clears CR/NL mapping, stripping, parity checking, output processing, echo, canonical mode and
// signal keys. CLOCAL ignores the modem lines and CREAD turns the receiver on.
void makeRaw(termios2& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IUCLC | IXANY | IMAXBEL | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    // With the descriptor non-blocking, VMIN 1 makes a read of an empty queue
    // fail with EAGAIN, so that a read of 0 bytes can only mean a hang-up.
    t.c_cc[VMIN] = 1;
    // No inter-byte timer: a read returns as soon as at least one byte is queued.
    t.c_cc[VTIME] = 0;
}

namespace {

constexpr std::array<std::pair<std::uint32_t, unsigned>, 30> kStandardRates{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

}  // namespace

// Linear search for an exact match; a rate such as 250000, absent from the table, gives BOTHER,
// and the kernel then takes the number from c_ispeed and c_ospeed.
unsigned rateCode(std::uint32_t baudRate) {
    for (const auto& [rate, code] : kStandardRates) {
        if (rate == baudRate)
            return code;
    }
    return BOTHER;
}

void encodeSettings(termios2& t, const SerialSettings& s) {
    // Clearing the output and input rate bits (the latter shifted by IBSHIFT) and all framing and
    // hardware-flow bits first keeps no flag of the old line alive.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | PARODD |
                                        CMSPAR | CSTOPB | CRTSCTS);
    // The input rate follows the output rate when its field is zero.
    t.c_cflag |= rateCode(s.baudRate);
    // Both fields get the exact number: redundant for a standard code, the actual rate for BOTHER.
    t.c_ispeed = s.baudRate;
    t.c_ospeed = s.baudRate;

    switch (s.dataBits) {
        case 5:
            t.c_cflag |= CS5;
            break;
        case 6:
            t.c_cflag |= CS6;
            break;
        case 7:
            t.c_cflag |= CS7;
            break;
        // Any other count becomes 8 bits. The pseudo-terminal encodes its default settings without
        // going through settingsProblem.
        default:
            t.c_cflag |= CS8;
            break;
    }
    switch (s.parity) {
        case Parity::None:
            break;
        case Parity::Odd:
            t.c_cflag |= PARENB | PARODD;
            break;
        case Parity::Even:
            t.c_cflag |= PARENB;
            break;
        // With CMSPAR the parity bit is constant: PARODD makes it 1 (mark).
        case Parity::Mark:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case Parity::Space:
            t.c_cflag |= PARENB | CMSPAR;
            break;
    }
    if (s.stopBits == StopBits::Two)
        t.c_cflag |= CSTOPB;

    // Cleared on every call, so that switching to None or RtsCts drops a previous Xon/Xoff;
    // makeRaw does not touch these bits.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    switch (s.flowControl) {
        case FlowControl::None:
            break;
        case FlowControl::RtsCts:
            t.c_cflag |= CRTSCTS;
            break;
        case FlowControl::XonXoff:
            t.c_iflag |= IXON | IXOFF;
            // ASCII DC1 and DC3, the usual Xon and Xoff characters.
            t.c_cc[VSTART] = 0x11;
            t.c_cc[VSTOP] = 0x13;
            break;
    }
}

SerialSettings decodeSettings(const termios2& t) {
    SerialSettings s;
    // Only the output rate is read; the input rate is taken to follow it.
    s.baudRate = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
        case CS5:
            s.dataBits = 5;
            break;
        case CS6:
            s.dataBits = 6;
            break;
        case CS7:
            s.dataBits = 7;
            break;
        // CSIZE has four values, and the one left here is CS8.
        default:
            s.dataBits = 8;
            break;
    }
    if (!(t.c_cflag & PARENB)) {
        s.parity = Parity::None;
    } else if (t.c_cflag & CMSPAR) {
        s.parity = (t.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    } else {
        s.parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    }
    s.stopBits = (t.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    if (t.c_cflag & CRTSCTS) {
        s.flowControl = FlowControl::RtsCts;
    } else if ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF)) {
        s.flowControl = FlowControl::XonXoff;
    } else {
        s.flowControl = FlowControl::None;
    }
    return s;
}

}  // namespace platform::detail

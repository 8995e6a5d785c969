#pragma once
// Line settings through the kernel's termios2 interface, which takes any rate
// (BOTHER) beside the standard ones. Shared by the serial port and the
// pseudo-terminal helper. Do not include <termios.h> beside this header: the
// two declare the same structures differently.

#include "platform/serial.h"

#include <asm/termbits.h>

#include <string>

namespace platform::detail {

// Throws SerialError(error, "<operation> <path>: <detail> (<strerror>)"), or
// without a detail "<operation> <path>: <strerror>".
[[noreturn]] void fail(int error, std::string_view operation, const std::string& path,
                       std::string_view detail = {});

// Throws SerialLineRefused with the text fail() gives: the device did not
// take a line, for `reason`.
[[noreturn]] void refuseLine(int error, std::string_view operation, const std::string& path,
                             std::string_view detail, std::string reason);

// Reads and writes the settings of a terminal. Throw SerialError naming
// `operation` and `path`.
termios2 getTermios(int fd, const char* operation, const std::string& path);
void setTermios(int fd, const termios2& t, const char* operation, const std::string& path);

// No echo, no line editing, no character translation, no signals, carrier
// ignored; reads take what has arrived. Leaves rate, framing and Xon/Xoff alone.
void makeRaw(termios2& t);

// Rate, data bits, parity, stop bits and flow control into and out of a termios2.
void encodeSettings(termios2& t, const SerialSettings& s);
SerialSettings decodeSettings(const termios2& t);

// The standard termios code of a rate (B9600 for 9600), or BOTHER.
unsigned rateCode(std::uint32_t baudRate);

}  // namespace platform::detail

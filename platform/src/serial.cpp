/*
 * Turns SerialSettings into text, either in words or in a short form of rate and framing letters,
 * and checks settings for values no line can have.
 */
#include "platform/serial.h"

namespace platform {

namespace {

char parityLetter(Parity parity) {
    switch (parity) {
        case Parity::None:
            return 'N';
        case Parity::Odd:
            return 'O';
        case Parity::Even:
            return 'E';
        case Parity::Mark:
            return 'M';
        case Parity::Space:
            return 'S';
    }
    // Reached only for a value outside the named cases; settingsProblem counts on this '?' to find
    // an unknown parity.
    return '?';
}

}  // namespace

std::string parityName(Parity parity) {
    switch (parity) {
        case Parity::None:
            return "no parity";
        case Parity::Odd:
            return "odd parity";
        case Parity::Even:
            return "even parity";
        case Parity::Mark:
            return "mark parity";
        case Parity::Space:
            return "space parity";
    }
    return "this parity";
}

// Example: 9600, 8, even parity, two stop bits and Xon/Xoff give "9600 bit/s, 8 data bits, even
// parity, 2 stop bits, Xon/Xoff flow control"; no flow control adds nothing.
std::string describeInWords(const SerialSettings& s) {
    std::string text = std::to_string(s.baudRate) + " bit/s, " + std::to_string(s.dataBits) +
                       " data bits, " + parityName(s.parity) + ", " +
                       (s.stopBits == StopBits::Two ? "2 stop bits" : "1 stop bit");
    if (s.flowControl == FlowControl::RtsCts)
        text += ", RTS/CTS flow control";
    if (s.flowControl == FlowControl::XonXoff)
        text += ", Xon/Xoff flow control";
    return text;
}

// Example: 115200 bit/s, 8 data bits, no parity, one stop bit and RTS/CTS give "115200 8N1
// RTS/CTS".
std::string describe(const SerialSettings& s) {
    std::string text = std::to_string(s.baudRate) + " ";
    text += std::to_string(s.dataBits);
    text += parityLetter(s.parity);
    text += s.stopBits == StopBits::Two ? '2' : '1';
    if (s.flowControl == FlowControl::RtsCts)
        text += " RTS/CTS";
    if (s.flowControl == FlowControl::XonXoff)
        text += " Xon/Xoff";
    return text;
}

// Only the first problem found is told, checked in the order rate, data bits, parity, stop bits,
// flow control; an empty string means the settings can be used.
std::string settingsProblem(const SerialSettings& s) {
    if (s.baudRate == 0)
        return "the rate must be above 0 bit/s";
    if (s.dataBits < 5 || s.dataBits > 8) {
        return std::to_string(s.dataBits) + " data bits; a line has 5 to 8";
    }
    if (parityLetter(s.parity) == '?')
        return "an unknown parity";
    if (s.stopBits != StopBits::One && s.stopBits != StopBits::Two) {
        return "an unknown number of stop bits";
    }
    if (s.flowControl != FlowControl::None && s.flowControl != FlowControl::RtsCts &&
        s.flowControl != FlowControl::XonXoff) {
        return "an unknown flow control";
    }
    return {};
}

}  // namespace platform

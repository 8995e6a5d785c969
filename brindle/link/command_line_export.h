#pragma once
// The RS-232 road of the command-line models (0-9, 11 and 12): the command
// lists go to the scanner line by line, each answered "OK"; after the RS-232
// row the PC's port follows the scanner to its new serial settings; the
// interface row goes last, without waiting for an answer.
//
// Pacing, all on the link's clock: 700 ms before every line, then
// WaitSerialOk with 15 tries for the first general line, 192,000 / rate for
// the later general lines and 768,000 / rate for the lines of the other
// lists (rate = BaudRateOfCode of the record's baud code).
//
// A line answered with no bytes at all ends the road with "Device not
// ready." (caption "Data Export"), except a general line whose command code
// begins with "4A" (the EAN/UPC supplement items, which some scanners do not
// answer): it goes on. A line answered with bytes but no "OK" is written up
// to three more times (1500 ms apart); still without "OK" it is shown with
// the caption "Error Command" and the dialog stays open.
//
// When the PC's port can't take the scanner's new settings (a terminal that
// has only 8 data bits, say), the road says so instead of reporting success:
// the scanner now uses them and this port can't follow; the interface row,
// which the scanner would no longer hear, is not sent. Either way newLine()
// tells the line the scanner went to, so that the stored serial record can
// follow it.
//
// Progress positions: +4 per general line up to 28, +4 per symbology line up
// to 92, +2 per 2D line up to 98; 28, 92 and 95 after those lists; 98 after
// the RS-232 list; 100 at the end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/interaction.h"
#include "app/settings_records.h"
#include "link/command_lists.h"
#include "link/export_road.h"
#include "link/serial_link.h"

namespace brindle {

// The library arguments that follow a scanner to the serial settings of its
// RS-232 row.
struct ScannerLineSettings {
    int baudCode;
    int dataBits;
    int parityCode;  // the library's: 1 even, 2 odd
    int stopBits;    // 1 or 2
    int rtsCts;
    int xonXoff;
    bool operator==(const ScannerLineSettings&) const = default;
};

// The library arguments of the scanner's own codes for its line: baud
// indexes 0-9 give the codes 2, 3, 4, 5, 6, 7, 9, 10, 12, 13; data bits 0
// gives 8 and 1 gives 7; parity 1 (odd for the scanner) gives 2, 2 gives 1;
// other data-bit and parity values pass unchanged. nullopt (the port is left
// as it is) for a flow-control value other than 0-2 or a baud index outside
// 0-9.
std::optional<ScannerLineSettings> scannerLineOfCodes(int flow, int baudIndex, int parity,
                                                      int dataBits, int stopBits);

// Reads the RS-232 row (">3#" ... in `rs232List`): counted from its first
// "#", characters 1-2 flow control, 9-10 baud index, 11-12 parity, 13-14
// data bits, 15-16 stop bits, each a two-digit number, taken as
// scannerLineOfCodes takes them. nullopt also for a row too short to hold
// the fields.
std::optional<ScannerLineSettings> scannerLineSettings(std::string_view rs232List);

// The serial record that reaches a scanner on `line`: `record` with the
// line's speed, data bits, parity, stop bits and flow control, its port
// kept. nullopt when the record has no value for one of them (data bits
// other than 7 and 8, a parity other than none, even and odd, stop bits
// other than 1 and 2).
std::optional<SerialPortSettings> recordForLine(const SerialPortSettings& record,
                                                const ScannerLineSettings& line);

// The settings as a user reads them: "57600 bit/s, 7 data bits, even parity,
// 1 stop bit, RTS/CTS flow control".
std::string describeLineSettings(const ScannerLineSettings& settings);

// The lines of a command list, without their carriage returns; empty lines
// (bare carriage returns) are left out.
std::vector<std::string_view> commandLines(std::string_view list);

class CommandLineExport {
public:
    // All three must outlive the road.
    CommandLineExport(SerialLink& link, Interaction& ui, const ExportTexts& texts)
        : link_(link), ui_(ui), texts_(texts) {}

    // Runs the road on the link's open port with the lists as they stand;
    // `record` is the serial record the port was opened with. Closes the port
    // before it returns.
    ExportOutcome run(const CommandLists& lists, const SerialPortSettings& record);

    // The line the scanner went to during the last run: set once it has
    // answered its RS-232 row, whether or not the PC's port could follow.
    const std::optional<ScannerLineSettings>& newLine() const { return newLine_; }

    static constexpr std::int64_t kLineDelayMs = 700;
    static constexpr std::int64_t kFirstGeneralLineTries = 15;
    static constexpr int kReplyChunk = 100;

private:
    enum class LineResult { Answered, NoAnswer, Refused, WriteFailed };
    ExportOutcome cannotFollow(const ScannerLineSettings& settings, bool interfaceRowLeft);

    LineResult sendLine(std::string_view line, int mode, std::int64_t tries, bool mayGoUnanswered);
    ExportOutcome fail(const std::string& text, const std::string& caption);

    SerialLink& link_;
    Interaction& ui_;
    const ExportTexts& texts_;
    std::string reply_;
    std::optional<ScannerLineSettings> newLine_;
};

}  // namespace brindle

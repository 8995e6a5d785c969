/*
 * Sends the scanner's command lists over an already open serial link, one line at a time in the
 * order of kPasses. It then retunes the PC's port to the serial settings named by the RS-232 row,
 * and writes the interface row last. commandLines, scannerLineSettings, recordForLine and
 * describeLineSettings feed that step. CommandLineExport::run drives sendLine for each line and
 * leaves through fail, cannotFollow, the StayOpen branch or the success message, and each of these
 * closes the port first.
 */
#include "link/command_line_export.h"

#include <algorithm>
#include <array>

namespace brindle {

namespace {

constexpr char kCr = '\r';

// The record's baud code of each of the scanner's baud indexes 0-9.
constexpr std::array<int, 10> kBaudCodeOfIndex = {2, 3, 4, 5, 6, 7, 9, 10, 12, 13};

// Characters 1-2, 9-10 ... counted from the "#": position 1 is the first
// character after it.
std::optional<int> twoDigitField(std::string_view fields, std::size_t position) {
    // Both digits must be present: for position 9 the view, '#' included, needs at least 11
    // characters.
    if (fields.size() < position + 2)
        return std::nullopt;
    const char high = fields[position];
    const char low = fields[position + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9')
        return std::nullopt;
    return (high - '0') * 10 + (low - '0');
}

// Which lists the road sends line by line, in order, and how each moves the
// progress bar.
struct ListPass {
    CommandListId list;
    int writeMode;
    bool general;
    int startPosition;
    int step;  // added per line; 0 leaves the bar
    int cap;
    // Set after the list even when it had no lines, so an empty symbology list still moves the bar
    // to 92; nullopt leaves the bar where it is.
    std::optional<int> afterPosition;
};

constexpr std::array<ListPass, 4> kPasses = {{
    {CommandListId::General, 1, true, 0, 4, 28, 28},
    {CommandListId::Symbology, 2, false, 28, 4, 92, 92},
    {CommandListId::Barcode2D, 2, false, 92, 2, 98, 95},
    {CommandListId::Rs232, 2, false, 0, 0, 0, std::nullopt},
}};

constexpr int kPositionAfterRs232 = 98;
constexpr int kPositionDone = 100;

}  // namespace

std::optional<ScannerLineSettings> scannerLineOfCodes(int flow, int baudIndex, int parity,
                                                      int dataBits, int stopBits) {
    // Only flow and the baud index are range-checked; parity, data bits and stop bits are mapped
    // as they come, and recordForLine rejects what the record can't hold.
    if (flow < 0 || flow > 2 || baudIndex < 0 ||
        baudIndex >= static_cast<int>(kBaudCodeOfIndex.size()))
        return std::nullopt;
    ScannerLineSettings s{};
    // Example: flow 1, baud index 5, parity 1, data bits 1, stop bits 0 give baud code 7, 7 data
    // bits, parity code 2, 1 stop bit and RTS/CTS on.
    s.baudCode = kBaudCodeOfIndex[static_cast<std::size_t>(baudIndex)];
    s.dataBits = dataBits == 0 ? 8 : dataBits == 1 ? 7 : dataBits;
    s.parityCode = parity == 1 ? 2 : parity == 2 ? 1 : parity;
    s.stopBits = stopBits + 1;
    s.rtsCts = flow == 1 ? 1 : 0;
    s.xonXoff = flow == 2 ? 1 : 0;
    return s;
}

std::optional<ScannerLineSettings> scannerLineSettings(std::string_view rs232List) {
    const auto hash = rs232List.find('#');
    if (hash == std::string_view::npos)
        return std::nullopt;
    // The view keeps the '#' at index 0, so field positions start at 1 just after it; a later '#'
    // is ordinary data.
    const std::string_view fields = rs232List.substr(hash);
    const auto flow = twoDigitField(fields, 1);
    const auto baudIndex = twoDigitField(fields, 9);
    const auto parity = twoDigitField(fields, 11);
    const auto dataBits = twoDigitField(fields, 13);
    const auto stopBits = twoDigitField(fields, 15);
    if (!flow || !baudIndex || !parity || !dataBits || !stopBits)
        return std::nullopt;
    return scannerLineOfCodes(*flow, *baudIndex, *parity, *dataBits, *stopBits);
}

std::optional<SerialPortSettings> recordForLine(const SerialPortSettings& record,
                                                const ScannerLineSettings& line) {
    // The record's indexes: data bits 0 = 7, 1 = 8; parity as the library
    // counts it (0 none, 1 even, 2 odd); stop bits 0 = 1, 1 = 2.
    if ((line.dataBits != 7 && line.dataBits != 8) || line.parityCode < 0 || line.parityCode > 2 ||
        (line.stopBits != 1 && line.stopBits != 2))
        return std::nullopt;
    SerialPortSettings followed = record;
    followed.baudCode = line.baudCode;
    // Example: 7 data bits, parity code 2, 2 stop bits and RTS/CTS give data index 0, parity index
    // 2, stop index 1 and flow index 1.
    followed.dataBitsIndex = line.dataBits == 7 ? 0 : 1;
    followed.parityIndex = line.parityCode;
    followed.stopBitsIndex = line.stopBits - 1;
    followed.flowControlIndex = line.rtsCts ? 1 : line.xonXoff ? 2 : 0;
    return followed;
}

std::string describeLineSettings(const ScannerLineSettings& s) {
    // Example: a baud code that BaudRateOfCode turns into 9600, 8 data bits, parity code 0, 1 stop
    // bit and no flags give "9600 bit/s, 8 data bits, no parity, 1 stop bit".
    std::string text = std::to_string(BaudRateOfCode(s.baudCode)) + " bit/s, " +
                       std::to_string(s.dataBits) + " data bits, ";
    switch (s.parityCode) {
        case 0:
            text += "no parity";
            break;
        case 1:
            text += "even parity";
            break;
        case 2:
            text += "odd parity";
            break;
        default:
            text += "parity " + std::to_string(s.parityCode);
    }
    text += s.stopBits == 1 ? ", 1 stop bit" : ", " + std::to_string(s.stopBits) + " stop bits";
    if (s.rtsCts)
        text += ", RTS/CTS flow control";
    else if (s.xonXoff)
        text += ", Xon/Xoff flow control";
    return text;
}

std::vector<std::string_view> commandLines(std::string_view list) {
    std::vector<std::string_view> lines;
    // Example: "A\r\rB" yields "A" and "B": the empty piece between the two carriage returns is
    // dropped, and "B" is kept though no carriage return ends it. The views point into `list`'s
    // characters.
    while (!list.empty()) {
        const auto end = list.find(kCr);
        const std::string_view line = list.substr(0, end);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return lines;
}

ExportOutcome CommandLineExport::fail(const std::string& text, const std::string& caption) {
    link_.port().PortClose_Entry();
    ui_.message(text, caption, MessageIcon::Error);
    return ExportOutcome::Failed;
}

ExportOutcome CommandLineExport::cannotFollow(const ScannerLineSettings& settings,
                                              bool interfaceRowLeft) {
    std::string text = "The settings were sent, but the scanner now uses " +
                       describeLineSettings(settings) + ", and this port can't follow";
    const std::string why = link_.port().lastError();
    text += why.empty() ? "." : " (" + why + ").";
    if (interfaceRowLeft)
        text += " The interface setting was not sent.";
    text += " Set the port in Host RS-232 Setup, or use a port that takes these settings.";
    link_.port().PortClose_Entry();
    ui_.message(text, texts_.dataExport, MessageIcon::Warning);
    // Completed, not Failed: the scanner took every line, and newLine() still tells the line it
    // went to.
    return ExportOutcome::Completed;
}

CommandLineExport::LineResult CommandLineExport::sendLine(std::string_view line, int mode,
                                                          std::int64_t tries,
                                                          bool mayGoUnanswered) {
    std::string text(line);
    text += kCr;
    // The pause comes before every line, and stale input is dropped so that what the wait sees
    // belongs to this line.
    link_.clock().sleepMs(kLineDelayMs);
    link_.discardInput();
    if (!link_.write(text, mode))
        return LineResult::WriteFailed;
    if (link_.WaitSerialOk(tries, reply_, kReplyChunk))
        return LineResult::Answered;
    // A line allowed to go unanswered counts as answered whether it was silent or refused, so it
    // never takes the retry in run.
    if (mayGoUnanswered)
        return LineResult::Answered;
    return reply_.empty() ? LineResult::NoAnswer : LineResult::Refused;
}

ExportOutcome CommandLineExport::run(const CommandLists& lists, const SerialPortSettings& record) {
    newLine_.reset();
    const std::int64_t rate = BaudRateOfCode(record.baudCode);
    for (const ListPass& pass : kPasses) {
        int position = pass.startPosition;
        const auto lines = commandLines(lists[pass.list].text());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            // The first general line waits a fixed number of tries; every other line divides its
            // constant by the rate, so a faster line gets fewer tries.
            const std::int64_t tries = !pass.general ? kOtherListLineTries / rate
                                       : i == 0      ? kFirstGeneralLineTries
                                                     : kLaterGeneralLineTries / rate;
            // The EAN/UPC supplement items go on without an "OK".
            const bool supplementItem = pass.general && line.substr(0, 3) == ">4A";
            const LineResult result = sendLine(line, pass.writeMode, tries, supplementItem);
            // Silence or a failed write ends the run; a refusal still moves the bar and then gets
            // its retry below.
            if (result == LineResult::WriteFailed || result == LineResult::NoAnswer) {
                return fail(texts_.deviceNotReady, texts_.dataExport);
            }
            if (pass.step > 0) {
                position = std::min(position + pass.step, pass.cap);
                ui_.setProgress(position);
            }
            if (result == LineResult::Refused) {
                std::string text(line);
                text += kCr;
                // The retry sends the same text with its carriage return; if that also gets no OK,
                // the failing line is shown under the error-command caption and StayOpen is
                // returned after the port is closed.
                if (!link_.SendSerialCommandExpectOk(text, reply_)) {
                    link_.port().PortClose_Entry();
                    ui_.message(text, texts_.errorCommand, MessageIcon::Error);
                    return ExportOutcome::StayOpen;
                }
            }
        }
        if (pass.afterPosition)
            ui_.setProgress(*pass.afterPosition);
    }

    // Follow the scanner to the serial settings of its RS-232 row, which it
    // has answered and now uses.
    if (!lists.Rs232CommandList.empty()) {
        // Parsed from the RS-232 list's whole text; a row that doesn't parse leaves the port and
        // newLine_ untouched, and the run carries on.
        if (const auto s = scannerLineSettings(lists.Rs232CommandList.text())) {
            newLine_ = s;
            if (!link_.port().PortSerialSet_Entry(s->baudCode, s->dataBits, s->parityCode,
                                                  s->stopBits, 0, s->rtsCts, s->xonXoff)) {
                return cannotFollow(*s, !lists.InterfaceCommandList.empty());
            }
        }
    }
    ui_.setProgress(kPositionAfterRs232);

    // The interface row last: the scanner may leave RS-232 with it, so no
    // answer is awaited.
    if (!lists.InterfaceCommandList.empty()) {
        link_.clock().sleepMs(kLineDelayMs);
        if (!link_.write(lists.InterfaceCommandList.text(), 2)) {
            return fail(texts_.deviceNotReady, texts_.dataExport);
        }
    }
    ui_.setProgress(kPositionDone);
    link_.port().PortClose_Entry();
    ui_.message(texts_.exportComplete, texts_.appTitle, MessageIcon::None);
    return ExportOutcome::Completed;
}

}  // namespace brindle

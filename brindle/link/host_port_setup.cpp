/*
 * Holds the rules between the serial record and the port dialogs. It wraps platform::PortResolver
 * into a HostPortSource, turns ports into sorted list entries, and parses "COMn" names into
 * zero-based port indexes. It also maps baud rows to the record's baud codes per model. The
 * mapping goes through the rate libraryBaudRate gives each code, so that a code whose rate no row
 * offers keeps its own extra row and survives a store unchanged.
 */
#include "link/host_port_setup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>

#include "link/serial_port_library.h"
#include "platform/ports.h"

namespace brindle {

namespace {

// Row i of the speed list stands for record code kBaudCodeOfRow[i]; kBaudRows holds the rows'
// texts in the same order.
constexpr std::array<int, 10> kBaudCodeOfRow = {2, 3, 4, 5, 6, 7, 9, 10, 12, 13};
constexpr const char* kBaudRows[] = {"300 ", "600",   "1200",  "2400",  "4800",
                                     "9600", "19200", "38400", "57600", "115200"};
// Models without high speeds see only rows 0-7, 300 to 38400.
constexpr int kLowSpeedRows = 8;
constexpr int k9600Row = 5;
constexpr int k115200Row = 9;

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Compares without regard to case; with stable_sort, entries that differ only in case keep the
// order the resolver gave.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return upper(x) < upper(y); });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace

// Each call makes a fresh PortResolver. An exception while listing becomes nullopt, so the dialog
// falls back to fixed entries instead of failing.
HostPortSource HostPortSource::system() {
    HostPortSource source;
    source.list = []() -> std::optional<std::vector<platform::PortEntry>> {
        try {
            return platform::PortResolver().list();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    source.add = [](std::string_view path, std::string* error, std::string* note) {
        return platform::PortResolver().addPath(path, error, note);
    };
    source.problems = [] { return platform::PortResolver().problemTexts(); };
    return source;
}

std::vector<std::string> hostPortEntries(
    const std::optional<std::vector<platform::PortEntry>>& ports) {
    if (!ports)
        return {"COM1 ", "COM2 "};
    std::vector<std::string> entries;
    for (const platform::PortEntry& port : *ports)
        entries.push_back(platform::portLabel(port));
    std::stable_sort(entries.begin(), entries.end(), lessIgnoringCase);
    return entries;
}

std::optional<std::size_t> hostPortEntryOf(const std::vector<std::string>& entries, int portIndex) {
    // The trailing space keeps "COM1 " from matching "COM10 ...". For example, portIndex 0 gives
    // the prefix "COM1 ".
    const std::string prefix = "COM" + std::to_string(portIndex + 1) + " ";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (startsWithIgnoringCase(entries[i], prefix))
            return i;
    }
    return std::nullopt;
}

std::optional<int> portIndexOfEntry(std::string_view entry) {
    // The entry is cut at the first '/' and its spaces are dropped. It must then be "COM" plus 1-9
    // digits, as the size limit of 12 allows, so the long cannot overflow. The number must be 1 to
    // 1,000,000 and is returned less one. For example, "com 12 /dev/x" becomes "com12", which
    // gives 11; "COM0" and "COM" give nullopt.
    entry = entry.substr(0, entry.find('/'));
    std::string text;
    for (const char c : entry) {
        if (c != ' ')
            text += c;
    }
    if (!startsWithIgnoringCase(text, "COM") || text.size() == 3 || text.size() > 12) {
        return std::nullopt;
    }
    long number = 0;
    for (const char c : std::string_view(text).substr(3)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 1'000'000)
        return std::nullopt;
    return static_cast<int>(number - 1);
}

platform::PortChoice choosePortText(std::string_view text, const HostPortSource::Adder& add) {
    // The platform's chooser gets portIndexOfEntry to read port names out of the typed text.
    return platform::choosePortText(text, add, portIndexOfEntry);
}

bool offersHighSpeeds(int model) {
    // Models 10 and 13 and above get all ten rows, up to 115200.
    return model == 10 || model >= 13;
}

namespace {

int offeredRows(int model) {
    return offersHighSpeeds(model) ? static_cast<int>(std::size(kBaudRows)) : kLowSpeedRows;
}

// The offered row that opens the port at `rate`, or -1.
int rowOfRate(int model, std::uint32_t rate) {
    // Compares rates, not codes, so any code with a row's rate selects that row. Only the model's
    // offered rows are searched.
    for (int row = 0; row < offeredRows(model); ++row) {
        if (libraryBaudRate(kBaudCodeOfRow[static_cast<std::size_t>(row)]) == rate)
            return row;
    }
    return -1;
}

}  // namespace

std::vector<std::string> baudEntries(int model) {
    return {std::begin(kBaudRows), std::begin(kBaudRows) + offeredRows(model)};
}

std::vector<std::string> baudEntries(int model, int baudCode) {
    auto entries = baudEntries(model);
    const std::uint32_t rate = libraryBaudRate(baudCode);
    // A rate of 0 adds no row. Any other rate that no offered row has is appended as its decimal
    // number.
    if (rate != 0 && rowOfRate(model, rate) < 0)
        entries.push_back(std::to_string(rate));
    return entries;
}

std::optional<int> baudCodeOfRow(int row) {
    // Returns nullopt past the table. For high-speed models the extra row's index is 10 and gives
    // nullopt; for the others the extra row's index is 8, which storePortSettingValues never looks
    // up.
    if (row < 0 || row >= static_cast<int>(kBaudCodeOfRow.size()))
        return std::nullopt;
    return kBaudCodeOfRow[static_cast<std::size_t>(row)];
}

PortSettingValues portSettingValues(const SerialPortSettings& record, int model) {
    PortSettingValues v;
    v.portText = "COM" + std::to_string(record.portIndex + 1);
    // The port opens with the library's rate of the code, whatever the list
    // offers; a rate the list lacks is its extra last row.
    const std::uint32_t rate = libraryBaudRate(record.baudCode);
    const int row = rowOfRate(model, rate);
    // A code without a library rate shows the 9600 row. An unoffered rate points past the offered
    // rows, at baudEntries' extra row. For example, a 57600 code on a low-speed model gives index
    // 8.
    v.baudIndex = rate == 0 ? k9600Row : row >= 0 ? row : offeredRows(model);
    v.dataBitsIndex = record.dataBitsIndex;
    v.parityIndex = record.parityIndex;
    v.stopBitsIndex = record.stopBitsIndex;
    v.flowIndex = record.flowControlIndex;
    return v;
}

PortSettingValues defaultPortSettingValues(int model, std::string portText) {
    PortSettingValues v;
    v.portText = std::move(portText);
    // Defaults are 115200 where the model offers it, otherwise 9600; the second data-bits entry;
    // and the first entry of parity, stop bits and flow control.
    v.baudIndex = offersHighSpeeds(model) ? k115200Row : k9600Row;
    v.dataBitsIndex = 1;
    v.parityIndex = 0;
    v.stopBitsIndex = 0;
    v.flowIndex = 0;
    return v;
}

void storePortSettingValues(const PortSettingValues& values, int model,
                            SerialPortSettings& record) {
    // Only an offered row rewrites the code. The extra row, or no selection (-1 fails
    // baudCodeOfRow), keeps the record's code.
    if (values.baudIndex < offeredRows(model))
        record.baudCode = baudCodeOfRow(values.baudIndex).value_or(record.baudCode);
    record.dataBitsIndex = values.dataBitsIndex;
    record.parityIndex = values.parityIndex;
    record.stopBitsIndex = values.stopBitsIndex;
    record.flowControlIndex = values.flowIndex;
}

}  // namespace brindle

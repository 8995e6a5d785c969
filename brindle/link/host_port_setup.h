#pragma once
// What the host serial-port dialogs do with the serial record, apart from
// their widgets: the list of the PC's ports, which entry names which port,
// and the line settings as the "Port Setting" dialog shows and stores them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_records.h"

namespace brindle {

// The PC's port names ("COM1", "COM3", ...) as the port resolver finds them
// now; nullopt when they cannot be listed.
std::optional<std::vector<std::string>> listHostPorts();

// The entries of the port list: each port name followed by one blank,
// sorted (case-insensitively). When the ports cannot be listed at all
// (nullopt) the list holds "COM1 " and "COM2 "; no ports give no entries.
std::vector<std::string> hostPortEntries(const std::optional<std::vector<std::string>>& portNames);

// The entry of port index n: the first that begins, case-insensitively, with
// "COM", n + 1 and a blank (so COM10 is not taken for COM1); nullopt when
// there is none.
std::optional<std::size_t> hostPortEntryOf(const std::vector<std::string>& entries, int portIndex);

// The port index an entry names: "COM" and a port number of one or more
// decimal digits, blanks anywhere ignored, letters of any case. nullopt for
// any other text: the record then keeps its port.
std::optional<int> portIndexOfEntry(std::string_view entry);

// The speeds of the "Port Setting" dialog: 300 to 38400 ("300 " with its
// blank), and for the models that take them (10 and 13 upwards) 57600 and
// 115200.
bool offersHighSpeeds(int model);
std::vector<std::string> baudEntries(int model);
inline constexpr const char* kDataBitsEntries[] = {"7 ", "8"};

// The dialog's values.
struct PortSettingValues {
    std::string portText;  // "COM" followed by port index + 1
    int baudIndex = 5;     // row of the speed list
    int dataBitsIndex = 1;
    int parityIndex = 0;
    int stopBitsIndex = 0;
    int flowIndex = 0;
    bool operator==(const PortSettingValues&) const = default;
};

// The baud code of speed row 0-9 (2, 3, 4, 5, 6, 7, 9, 10, 12, 13).
std::optional<int> baudCodeOfRow(int row);

// The values the dialog opens with for a record: the speed row of its baud
// code, 9600 for a code that has none, and 9600 also for 57600 and 115200
// on a model that does not offer them; the other indexes as they are.
PortSettingValues portSettingValues(const SerialPortSettings& record, int model);

// "&Default": 115200 for the models that offer it, else 9600; 8 data bits,
// no parity, 1 stop bit, no flow control.
PortSettingValues defaultPortSettingValues(int model, std::string portText);

// OK of "Port Setting": the record takes the baud code of the speed row (a
// row outside 0-9 leaves the code) and the four other indexes.
void storePortSettingValues(const PortSettingValues& values, SerialPortSettings& record);

}  // namespace brindle

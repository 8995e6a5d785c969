#pragma once
// What the host serial-port dialogs do with the serial record, apart from
// their widgets: the list of the PC's ports, which entry names which port,
// and the line settings as the "Port Setting" dialog shows and stores them.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_records.h"
#include "platform/ports.h"

namespace brindle {

// Where the dialogs get the PC's ports: the list (nullopt when it cannot be
// had), the way a typed device path becomes a port, and the problems of the
// user's port map as lines to show.
struct HostPortSource {
    using Lister = std::function<std::optional<std::vector<platform::PortEntry>>()>;
    using Adder = platform::PortPathAdder;
    using Problems = std::function<std::vector<std::string>()>;

    Lister list;
    Adder add;
    Problems problems;

    // The port resolver of this machine and user.
    static HostPortSource system();
};

// The entries of the port list: each port name, one blank and its device
// path ("COM3 /dev/ttyUSB0"), sorted (case-insensitively). When the ports
// cannot be listed at all (nullopt) the list holds "COM1 " and "COM2 "; no
// ports give no entries.
std::vector<std::string> hostPortEntries(
    const std::optional<std::vector<platform::PortEntry>>& ports);

// The entry of port index n: the first that begins, case-insensitively, with
// "COM", n + 1 and a blank (so COM10 is not taken for COM1); nullopt when
// there is none.
std::optional<std::size_t> hostPortEntryOf(const std::vector<std::string>& entries, int portIndex);

// The port index an entry names: "COM" and a port number of one or more
// decimal digits, blanks anywhere ignored, letters of any case, and the
// device path after them (from the first '/') not counted. nullopt for any
// other text: the record then keeps its port.
std::optional<int> portIndexOfEntry(std::string_view entry);

// What the text of the port box chooses (platform::choosePortText): an
// entry or a typed port name read by portIndexOfEntry, or a typed device path.
platform::PortChoice choosePortText(std::string_view text, const HostPortSource::Adder& add);

// The speeds of the "Port Setting" dialog: 300 to 38400 ("300 " with its
// blank), and for the models that take them (10 and 13 upwards) 57600 and
// 115200.
bool offersHighSpeeds(int model);
std::vector<std::string> baudEntries(int model);
// The speeds the dialog lists for a record: the model's, and after them the
// speed the port opens with when the record's code asks for one the model's
// rows lack (115200 stored by a firmware download on a model that does not
// offer it; 110, 14400 or 56000), so that the user sees what the port will
// use and can choose another.
std::vector<std::string> baudEntries(int model, int baudCode);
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

// The values the dialog opens with for a record: the row of the speed the
// port opens with (the last row when the model does not offer it; 9600 for a
// code the port cannot open with); the other indexes as they are.
PortSettingValues portSettingValues(const SerialPortSettings& record, int model);

// "D&efault": 115200 for the models that offer it, else 9600; 8 data bits,
// no parity, 1 stop bit, no flow control.
PortSettingValues defaultPortSettingValues(int model, std::string portText);

// OK of "Port Setting" on the record it was opened with: the record takes
// the baud code of the speed row (a row the model does not offer, that is
// the record's own speed or none, leaves the code) and the four other
// indexes.
void storePortSettingValues(const PortSettingValues& values, int model, SerialPortSettings& record);

}  // namespace brindle

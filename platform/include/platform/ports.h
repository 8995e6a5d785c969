#pragma once
// The port resolver: every deliverable names serial ports the way scanner
// documentation does (COM1, COM2, ...). Port index n (0 = COM1) becomes a
// device path through, in this order of precedence:
//
//   1. the environment variable FENNICK_PORTS, for tests and demos
//      ("COM1=/dev/pts/5,COM2=/dev/ttyUSB3"); when it is set and not empty it
//      is the whole table and nothing else is consulted;
//   2. the user map, a small text file (default
//      "$XDG_CONFIG_HOME/OSTRAVEN SOFTWARE/ports.conf", one "COMn=/dev/..."
//      per line);
//   3. the machine's serial devices found through sysfs, in a fixed order:
//      by kind (ttyS, ttyUSB, ttyACM, rfcomm), then by number. They take the
//      lowest COM numbers that the user map leaves free, so every device
//      keeps a name.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PortEntry {
    int index = 0;     // 0 = COM1
    std::string name;  // "COM1"
    std::string path;  // "/dev/ttyS0"

    bool operator==(const PortEntry&) const = default;
};

// "COMn" for index n - 1.
std::string portName(int index);

// Index of a port name "COMn" or "COMn:" (case-insensitive, n >= 1), or
// nullopt when the text is not such a name.
std::optional<int> parsePortName(std::string_view text);

// What parsing a user map (or the environment override) found.
struct PortMap {
    struct Problem {
        int line = 0;  // 1-based line (item for the environment override)
        std::string message;
    };
    std::vector<PortEntry> entries;  // in the order given, names unique
    std::vector<Problem> problems;   // lines that were skipped, and why
};

// Parses the user map: one "COMn=/absolute/path" per line; blank lines,
// lines starting with '#' or ';' and "[section]" lines are ignored; spaces
// around names and paths are ignored; CR LF line ends and a UTF-8 byte-order
// mark are accepted. A bad line is reported and skipped; the rest still counts.
// A name given twice keeps its first path.
PortMap parsePortMap(std::string_view text);

// Parses the environment override: the same items as the user map,
// separated by commas or newlines.
PortMap parsePortOverride(std::string_view text);

// Where the resolver looks. fromEnvironment() gives the real places.
struct PortSources {
    std::filesystem::path sysRoot = "/sys";  // devices under sysRoot/class/tty
    std::filesystem::path devRoot = "/dev";  // device nodes
    std::filesystem::path userMap;           // empty: no user map
    std::optional<std::string> override;     // value of FENNICK_PORTS, if set

    static PortSources fromEnvironment();
};

// The default user map file: $XDG_CONFIG_HOME (or ~/.config) +
// "/OSTRAVEN SOFTWARE/ports.conf"; empty when neither is known.
std::filesystem::path defaultUserMapPath();

class PortResolver {
public:
    explicit PortResolver(PortSources sources = PortSources::fromEnvironment());

    // Every port with a device, in index order. Reads the sources afresh,
    // so devices plugged in meanwhile appear.
    std::vector<PortEntry> list() const;

    // Device path of port index n (0 = COM1), or nullopt when none.
    std::optional<std::string> path(int index) const;

    // A port name ("COM3", "com3:", "\\.\COM10") resolved to its device
    // path; an absolute path is taken as it is. nullopt for anything else or
    // an unknown port.
    std::optional<std::string> resolve(std::string_view nameOrPath) const;

    // The machine's serial devices in resolver order, without COM numbers.
    std::vector<std::string> machineDevices() const;

    // Problems in the user map (or the override, when it is in force) as
    // they stand now.
    std::vector<PortMap::Problem> problems() const;

    // The same problems as lines a user can act on, each naming the file (or
    // FENNICK_PORTS) and the line: "/home/u/.config/.../ports.conf line 3:
    // not a port name: COMX".
    std::vector<std::string> problemTexts() const;

    // A device path the user typed where a port is asked for. The port that
    // already has that path keeps its name; any other path gets the lowest
    // COM number above every port listed now. A new port counts at once in
    // this process (also while FENNICK_PORTS is in force) and is added to
    // the user map, when there is one and no override, so that it keeps its
    // name in later sessions. nullopt, with the reason in *error, for a text
    // that is not an absolute path. *note (may be null) tells when the port
    // could not be kept in the user map.
    std::optional<PortEntry> addPath(std::string_view path, std::string* error,
                                     std::string* note = nullptr) const;

private:
    PortMap configured() const;
    bool overridden() const;

    PortSources sources_;
};

// The label port lists show: the name, one blank and the device path
// ("COM3 /dev/ttyUSB0").
std::string portLabel(const PortEntry& port);

// The port index of a label or a name ("COM3 /dev/ttyUSB0", "com3:"): the
// name before the first blank; nullopt when it is not a port name.
std::optional<int> portIndexOfLabel(std::string_view label);

// How a device path typed where a port is asked for becomes a port
// (PortResolver::addPath, or a stand-in in tests).
using PortPathAdder = std::function<std::optional<PortEntry>(
    std::string_view path, std::string* error, std::string* note)>;

// What the text of a port list chooses. A device path ("/dev/ttyUSB0") is
// added with `add` and chooses the port it now has (`added`); other text is
// read by `indexOf` (a port name or a list entry). Empty text chooses
// nothing and says nothing; text that names no port chooses nothing and
// `message` says why. `message` also carries a note about a path that could
// not be kept in the user map.
struct PortChoice {
    std::optional<int> index;
    std::optional<PortEntry> added;
    std::string message;
};
PortChoice choosePortText(std::string_view text, const PortPathAdder& add,
                          const std::function<std::optional<int>(std::string_view)>& indexOf);

// Writes the problems of the user map (or the override) to `out`, one line
// each, after the program's name: "pelloran: .../ports.conf line 3: ...".
// The programs call it at start, so a mistake in the map is seen at once.
void reportPortProblems(const PortResolver& resolver, std::string_view program, std::FILE* out);

// Forgets the ports typed in this process (for tests).
void forgetTypedPorts();

}  // namespace platform

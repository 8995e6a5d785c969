/*
 * Maps COM-style port names to Unix device paths. Names are shown from COM1 up, but the code uses
 * indices from 0 up. The ports come from three sources, taken in this order. First is either the
 * FENNICK_PORTS list or the user map file, and a non-blank override replaces the file completely.
 * Second are paths typed during this process, held in one table guarded by a mutex. Third are tty
 * devices found under sysRoot that also exist under devRoot. addPath adds a typed path to that
 * table and appends it to the user map. Parse problems keep their line or item number, so they can
 * be reported together later.
 */
#include "platform/ports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>

#include "platform/file.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// Device kinds in resolver order.
constexpr std::array<std::string_view, 4> kDeviceKinds = {"ttyS", "ttyUSB", "ttyACM", "rfcomm"};

// A user map larger than this is not a port map.
constexpr std::size_t kMaxMapBytes = 1 << 20;

// Newline is not in the set, so callers that work line by line split on '\n' before trimming.
std::string_view trim(std::string_view s) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Parses one "COMn=/path" item into the map; blank items and comments are
// skipped by the callers.
void parseItem(std::string_view item, int line, PortMap& map, std::set<int>& seen) {
    // The split is at the first '=', so a path that itself contains '=' stays whole: "COM3 =
    // /dev/a=b" gives name "COM3", path "/dev/a=b", index 2.
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) {
        map.problems.push_back({line, "expected COMn=/device/path"});
        return;
    }
    const std::string_view name = trim(item.substr(0, eq));
    const std::string_view path = trim(item.substr(eq + 1));
    const auto index = parsePortName(name);
    if (!index) {
        map.problems.push_back({line, "not a port name: " + std::string(name)});
        return;
    }
    if (path.empty()) {
        map.problems.push_back({line, "no device path for " + portName(*index)});
        return;
    }
    if (path.front() != '/') {
        map.problems.push_back({line, "device path must be absolute: " + std::string(path)});
        return;
    }
    if (path.find('\0') != std::string_view::npos) {
        map.problems.push_back({line, "device path contains a NUL byte"});
        return;
    }
    // `seen` lives for one whole parse, so a repeat anywhere later in the same text is rejected
    // here.
    if (!seen.insert(*index).second) {
        map.problems.push_back({line, portName(*index) + " given twice; the first is kept"});
        return;
    }
    // Entries stay in input order; list() later orders them by index.
    map.entries.push_back({*index, portName(*index), std::string(path)});
}

// The name without the device prefix "\\.\" that the SDK and the driver
// put before port names from COM10 up ("\\.\COM10" -> "COM10").
std::string_view withoutDevicePrefix(std::string_view name) {
    // Four characters: two backslashes, a dot, a backslash.
    constexpr std::string_view kDevicePrefix = "\\\\.\\";
    if (name.starts_with(kDevicePrefix))
        name.remove_prefix(kDevicePrefix.size());
    return name;
}

// Number after a device kind's prefix ("ttyUSB12" -> 12), or -1.
int deviceNumber(std::string_view name, std::string_view kind) {
    // At least one character must follow the kind, so a bare "ttyUSB" is not a device.
    if (name.size() <= kind.size() || name.substr(0, kind.size()) != kind)
        return -1;
    const std::string_view digits = name.substr(kind.size());
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 0)
        return -1;
    // Leading zeros are refused ("ttyS01" gives -1), while "ttyS0" gives 0.
    if (digits.size() > 1 && digits.front() == '0')
        return -1;
    return n;
}

// A ttyS entry exists for every possible 8250 port whether or not a UART
// answers there: only those with a device behind them and a known UART type
// (the "type" attribute; 0 means none found) are real ports.
bool isRealSerialPort(const fs::path& entry) {
    std::error_code ec;
    // Without a "device" entry no hardware sits behind the name.
    if (!fs::exists(entry / "device", ec))
        return false;
    std::ifstream typeFile(entry / "type");
    if (!typeFile)
        return true;  // drivers without the attribute have real ports
    int type = 0;
    // A "type" file that is present but holds no number counts as no port.
    if (!(typeFile >> type))
        return false;
    return type != 0;
}

std::optional<std::string> readSmallFile(const fs::path& path) {
    // Any failure that readRegularFile reports, including a file over the 1 MiB cap, gives
    // nullopt, which configured() treats as an empty map.
    const FileContents file = readRegularFile(path, kMaxMapBytes);
    if (!file.ok())
        return std::nullopt;
    return std::string(file.bytes.begin(), file.bytes.end());
}

// Adds `line` at the end of the user map, as every file is written
// (platform/file.h): never through another user's link in a folder others
// can write, never into what is not a regular file (a FIFO there would
// block the write for ever). A map that does not end its last line gets a
// line end first; a map that would grow past what is read of it is left
// as it is. Empty when added, else why not.
std::string appendToMap(const fs::path& map, const std::string& line) {
    int fd = -1;
    const FileWriteResult opened = openForAppending(map, 0666, fd);
    if (!opened.ok())
        return opened.refusedLink.empty()
                   ? opened.reason()
                   : "it passes through " + opened.refusedLink.string() +
                         ", a link that another user owns in a folder that others can write";
    struct stat info {};
    std::string text = line + '\n';
    // Starting from '\n' means an empty file gets no leading line end.
    char lastByte = '\n';
    std::string why;
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
    } else if (info.st_size > 0 && ::pread(fd, &lastByte, 1, info.st_size - 1) != 1) {
        why = std::strerror(errno);
    } else {
        if (lastByte != '\n')
            text.insert(text.begin(), '\n');
        // The limit counts any line end added above. A file 5 bytes under 1 MiB that receives an
        // 11-byte line goes over the limit, so nothing is written. kMaxMapBytes >> 20 prints as 1.
        if (static_cast<std::uintmax_t>(info.st_size) + text.size() > kMaxMapBytes)
            why = "it would be larger than the " + std::to_string(kMaxMapBytes >> 20) +
                  " MiB that are read of it";
        else if (const ssize_t n = ::write(fd, text.data(), text.size());
                 n != static_cast<ssize_t>(text.size()))
            why = n < 0 ? std::strerror(errno) : "only part of the line was written";
    }
    // The descriptor is closed on every path; a close error is reported only if nothing failed
    // before it.
    if (::close(fd) != 0 && why.empty())
        why = std::strerror(errno);
    return why;
}

// Ports typed as device paths in this process, by index.
struct TypedPorts {
    std::mutex mutex;
    // Index to path. Guarded by `mutex`, which every reader and writer locks.
    std::map<int, std::string> ports;
};

TypedPorts& typedPorts() {
    // One table for the whole process, built on first use.
    static TypedPorts typed;
    return typed;
}

}  // namespace

// After this, list() shows only map entries and machine devices.
void forgetTypedPorts() {
    TypedPorts& typed = typedPorts();
    const std::lock_guard lock(typed.mutex);
    typed.ports.clear();
}

// Index 0 gives "COM1".
std::string portName(int index) {
    return "COM" + std::to_string(index + 1);
}

// Accepts "COM3", "com3" or "COM3:", each giving index 2. A size of at least 4 guarantees one
// digit after "COM".
std::optional<int> parsePortName(std::string_view text) {
    if (!text.empty() && text.back() == ':')
        text.remove_suffix(1);
    if (text.size() < 4)
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        // Clearing bit 0x20 turns ASCII lower-case letters into upper case, so the prefix match
        // ignores case.
        const char c = static_cast<char>(text[i] & ~0x20);  // ASCII upper case
        if (c != "COM"[i])
            return std::nullopt;
    }
    const std::string_view digits = text.substr(3);
    if (digits.front() < '0' || digits.front() > '9')
        return std::nullopt;
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Overflow, trailing junk and COM0 all give nullopt; leading zeros pass ("COM03" gives 2).
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 1)
        return std::nullopt;
    return n - 1;
}

std::string portLabel(const PortEntry& port) {
    return port.name + " " + port.path;
}

// The inverse of portLabel: "COM3 /dev/ttyUSB0" gives index 2.
std::optional<int> portIndexOfLabel(std::string_view label) {
    label = trim(label);
    return parsePortName(label.substr(0, label.find(' ')));
}

// Empty text gives a choice with no index and no message. For a path, `add` may fill `message`
// with a note even when it succeeds. A failed add replaces that message with its error, or with a
// generic one.
PortChoice choosePortText(std::string_view text, const PortPathAdder& add,
                          const std::function<std::optional<int>(std::string_view)>& indexOf) {
    text = trim(text);
    PortChoice choice;
    if (text.empty())
        return choice;
    if (text.front() == '/') {
        std::string error;
        choice.added = add ? add(text, &error, &choice.message) : std::nullopt;
        if (choice.added)
            choice.index = choice.added->index;
        else
            choice.message = error.empty() ? "cannot use " + std::string(text) : error;
        return choice;
    }
    choice.index = indexOf ? indexOf(text) : std::nullopt;
    if (!choice.index) {
        choice.message = "\"" + std::string(text) +
                         "\" names no port: choose one from the list or type a device path "
                         "such as /dev/ttyUSB0.";
    }
    return choice;
}

// Each problem is printed on its own line, prefixed with the program name; the stream is flushed
// so the output appears at once.
void reportPortProblems(const PortResolver& resolver, std::string_view program, std::FILE* out) {
    for (const std::string& text : resolver.problemTexts()) {
        std::fprintf(out, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                     text.c_str());
    }
    std::fflush(out);
}

// A leading UTF-8 byte-order mark is dropped. Blank lines, lines starting with '#' or ';', and
// "[section]" lines are skipped. Lines are counted from 1, including skipped ones, so problem
// numbers match the file.
PortMap parsePortMap(std::string_view text) {
    PortMap map;
    std::set<int> seen;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    int line = 0;
    while (!text.empty() || line == 0) {
        ++line;
        const auto nl = text.find('\n');
        const std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        const std::string_view item = trim(raw);
        if (item.empty() || item.front() == '#' || item.front() == ';')
            continue;
        if (item.front() == '[' && item.back() == ']')
            continue;
        parseItem(item, line, map, seen);
    }
    return map;
}

// Items are separated by commas or newlines and numbered from 1, counting empty items too. In
// "COM1=/dev/a,,COM1=/dev/b", the duplicate is reported as item 3.
PortMap parsePortOverride(std::string_view text) {
    PortMap map;
    std::set<int> seen;
    int number = 0;
    for (;;) {
        const auto sep = text.find_first_of(",\n");
        const std::string_view item = trim(text.substr(0, sep));
        ++number;
        if (!item.empty())
            parseItem(item, number, map, seen);
        if (sep == std::string_view::npos)
            break;
        text.remove_prefix(sep + 1);
    }
    return map;
}

// Each variable is used only if it holds an absolute path. With neither one usable, the result is
// an empty path, which means there is no user map.
fs::path defaultUserMapPath() {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = fs::path(home) / ".config";
    } else {
        return {};
    }
    return base / "OSTRAVEN SOFTWARE" / "ports.conf";
}

PortSources PortSources::fromEnvironment() {
    PortSources sources;
    sources.userMap = defaultUserMapPath();
    // Stored even when blank; overridden() then ignores it, and the user map is used.
    if (const char* value = std::getenv("FENNICK_PORTS"))
        sources.override = value;
    return sources;
}

PortResolver::PortResolver(PortSources sources) : sources_(std::move(sources)) {}

bool PortResolver::overridden() const {
    return sources_.override && !trim(*sources_.override).empty();
}

// The override and the user map are never merged; the override alone is used.
PortMap PortResolver::configured() const {
    if (overridden()) {
        return parsePortOverride(*sources_.override);
    }
    if (sources_.userMap.empty())
        return {};
    const auto text = readSmallFile(sources_.userMap);
    if (!text)
        return {};
    return parsePortMap(*text);
}

// Found devices are sorted by kind, then numerically, so ttyUSB2 comes before ttyUSB10. If the
// directory cannot be opened, `ec` is set and the list is empty.
std::vector<std::string> PortResolver::machineDevices() const {
    // (kind rank, number, name)
    std::vector<std::tuple<std::size_t, int, std::string>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sources_.sysRoot / "class" / "tty", ec)) {
        const std::string name = entry.path().filename().string();
        for (std::size_t rank = 0; rank < kDeviceKinds.size(); ++rank) {
            const int number = deviceNumber(name, kDeviceKinds[rank]);
            if (number < 0)
                continue;
            // A ttyS name that is not a real port is dropped, without testing the other kinds.
            if (rank == 0 && !isRealSerialPort(entry.path()))
                break;
            std::error_code nodeEc;
            // The name must also exist as a node under devRoot before it is listed.
            if (fs::exists(sources_.devRoot / name, nodeEc))
                found.emplace_back(rank, number, name);
            break;
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (const auto& [rank, number, name] : found)
        paths.push_back((sources_.devRoot / name).string());
    return paths;
}

std::vector<PortEntry> PortResolver::list() const {
    PortMap map = configured();
    std::map<int, std::string> table;
    for (auto& entry : map.entries)
        table.emplace(entry.index, std::move(entry.path));
    std::set<std::string> mapped;
    for (const auto& [index, path] : table)
        mapped.insert(path);
    {
        // Typed ports keep the numbers they were given, unless the map has
        // meanwhile given that number or that path to a port of its own.
        TypedPorts& typed = typedPorts();
        const std::lock_guard lock(typed.mutex);
        for (const auto& [index, path] : typed.ports) {
            // A typed port is dropped if the map already uses its index or its path.
            if (!table.count(index) && mapped.insert(path).second)
                table.emplace(index, path);
        }
    }
    // With an override, the machine scan is skipped, so only the listed ports and typed ports
    // appear.
    if (!overridden()) {
        int next = 0;
        for (auto& device : machineDevices()) {
            if (mapped.count(device))
                continue;
            // Machine devices fill the lowest free indices. If the map has COM1=/dev/ttyUSB0 and
            // the devices are ttyS0 and ttyUSB0, then ttyS0 becomes COM2 and ttyUSB0 is skipped as
            // already mapped.
            while (table.count(next))
                ++next;
            table.emplace(next, std::move(device));
        }
    }
    std::vector<PortEntry> entries;
    entries.reserve(table.size());
    for (auto& [index, path] : table)
        entries.push_back({index, portName(index), std::move(path)});
    return entries;
}

// Rebuilds the whole list on every call, so the answer follows the current map and devices.
std::optional<std::string> PortResolver::path(int index) const {
    if (index < 0)
        return std::nullopt;
    for (auto& entry : list()) {
        if (entry.index == index)
            return std::move(entry.path);
    }
    return std::nullopt;
}

std::optional<std::string> PortResolver::resolve(std::string_view nameOrPath) const {
    const std::string_view text = trim(nameOrPath);
    // An absolute path is returned as typed, without checking that it exists.
    if (!text.empty() && text.front() == '/') {
        if (text.find('\0') != std::string_view::npos)
            return std::nullopt;
        return std::string(text);
    }
    // Also accepts the "\\.\COM10" form and a trailing colon.
    if (const auto index = parsePortName(withoutDevicePrefix(text)))
        return path(*index);
    return std::nullopt;
}

std::vector<PortMap::Problem> PortResolver::problems() const {
    return configured().problems;
}

std::vector<std::string> PortResolver::problemTexts() const {
    const std::string source =
        overridden() ? std::string("FENNICK_PORTS item") : sources_.userMap.string() + " line";
    std::vector<std::string> texts;
    for (const PortMap::Problem& problem : problems())
        texts.push_back(source + " " + std::to_string(problem.line) + ": " + problem.message);
    return texts;
}

std::optional<PortEntry> PortResolver::addPath(std::string_view text, std::string* error,
                                               std::string* note) const {
    const std::string_view path = trim(text);
    // CR and LF are refused because the path becomes one line of the user map.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos ||
        path.find_first_of("\r\n") != std::string_view::npos) {
        if (error)
            *error = "not a device path (it must start with /): " + std::string(path);
        return std::nullopt;
    }
    const std::vector<PortEntry> ports = list();
    for (const PortEntry& entry : ports) {
        // A path that is already listed returns its existing entry, and nothing is written.
        if (entry.path == path)
            return entry;
    }
    // The list is in index order, so the new index is one past the highest, not the lowest free
    // one: with COM1 and COM3 listed, the new port is COM4.
    const int index = ports.empty() ? 0 : ports.back().index + 1;
    {
        TypedPorts& typed = typedPorts();
        const std::lock_guard lock(typed.mutex);
        // The path is recorded before the file write, so the port stays usable for this process
        // even if the write fails.
        typed.ports[index] = std::string(path);
    }
    PortEntry entry{index, portName(index), std::string(path)};
    if (!overridden() && !sources_.userMap.empty()) {
        std::error_code ec;
        // An error here is ignored; appendToMap then fails and reports why.
        fs::create_directories(sources_.userMap.parent_path(), ec);
        const std::string why = appendToMap(sources_.userMap, entry.name + '=' + entry.path);
        // A failed write is reported only through `note`, and the entry is still returned.
        if (!why.empty() && note)
            *note = entry.name + " is kept for this session only: cannot write " +
                    sources_.userMap.string() + ": " + why;
    }
    return entry;
}

}  // namespace platform

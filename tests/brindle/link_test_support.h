#pragma once
// The serial-port library wired to a simulated device on virtual time: port
// index 0 (COM1) is the device, every other index names no port.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_records.h"
#include "link/serial_port_library.h"
#include "platform/clock.h"
#include "sim/device.h"
#include "sim/in_process_port.h"

namespace brindle {

// gtest prints a serial record field by field.
inline void PrintTo(const SerialPortSettings& r, std::ostream* out) {
    *out << "{port " << r.portIndex << ", baud code " << r.baudCode << ", data bits "
         << r.dataBitsIndex << ", parity " << r.parityIndex << ", stop bits " << r.stopBitsIndex
         << ", flow " << r.flowControlIndex << "}";
}

}  // namespace brindle

namespace brindle::test {

// A device whose answers a test writes as a function.
class ScriptedDevice final : public sim::Device {
public:
    using Script = std::function<void(std::string_view, sim::Line&)>;
    explicit ScriptedDevice(Script script = {}) : script_(std::move(script)) {}
    void receive(std::string_view bytes, sim::Line& line) override {
        received += bytes;
        writes.emplace_back(bytes);
        if (script_)
            script_(bytes, line);
    }
    std::string received;
    std::vector<std::string> writes;

private:
    Script script_;
};

inline constexpr const char* kSimPortPath = "sim:COM1";

// `refuses` makes COM1 a port that refuses lines as a driver does (such as
// sim::eightBitsWithoutParityOnly).
struct SimulatedPorts {
    SimulatedPorts(platform::VirtualClock& clock, sim::Device& device,
                   platform::SerialAccess forcedAccess = platform::SerialAccess::ReadWrite,
                   sim::InProcessPort::LineCheck refuses = {})
        : library(
              [this, &clock, &device, forcedAccess, refuses](
                  const std::string& path, const std::optional<platform::SerialSettings>& settings,
                  platform::SerialAccess) -> std::unique_ptr<platform::SerialPort> {
                  ++opens;
                  return std::make_unique<sim::InProcessPort>(
                      clock, device, path, settings.value_or(platform::SerialSettings{}),
                      forcedAccess, refuses);
              },
              [](int index) -> std::optional<std::string> {
                  if (index == 0)
                      return std::string(kSimPortPath);
                  return std::nullopt;
              }) {}

    int opens = 0;
    SerialPortLibrary library;
};

// The serial-port library of a road that needs none: every index names no
// port.
inline SerialPortLibrary noSerialPorts() {
    return SerialPortLibrary(
        [](const std::string&, const std::optional<platform::SerialSettings>&,
           platform::SerialAccess) -> std::unique_ptr<platform::SerialPort> { return nullptr; },
        [](int) -> std::optional<std::string> { return std::nullopt; });
}

// The serial-port library on the real termios layer: port index 0 (COM1) is
// the pseudo-terminal at `path`, every other index names no port.
struct PtyPorts {
    explicit PtyPorts(std::string path)
        : library(
              [](const std::string& device, const std::optional<platform::SerialSettings>& settings,
                 platform::SerialAccess access) {
                  return platform::openSerialPort(device, settings, access);
              },
              [path = std::move(path)](int index) -> std::optional<std::string> {
                  if (index == 0)
                      return path;
                  return std::nullopt;
              }) {}

    SerialPortLibrary library;
};

}  // namespace brindle::test

#pragma once
// USB-HID devices as the programs use them: list the HID interfaces, read
// their product and serial strings and report descriptors, and exchange
// feature reports (byte 0 the report id, the payload after it).
//
// The system bus is hidapi over hidraw, with report descriptors read from
// sysfs; FakeBus holds in-process devices for tests and simulators.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::hid {

// One HID interface found on the bus.
struct DeviceInfo {
    std::string path;  // what open() takes ("/dev/hidraw3" on the system bus)
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// An opened HID interface. Strings are the device's UTF-16 / wide strings
// as characters; nullopt when the device does not give them.
class Device {
public:
    virtual ~Device() = default;

    virtual std::optional<std::u32string> productString() = 0;
    virtual std::optional<std::u32string> serialString() = 0;
    // The raw report descriptor; nullopt when it cannot be read.
    virtual std::optional<std::vector<std::uint8_t>> reportDescriptor() = 0;
    // Sends `report` (byte 0 the report id) as a feature report; true when
    // the device took all of it.
    virtual bool sendFeatureReport(std::span<const std::uint8_t> report) = 0;
    // Requests the feature report whose id is report[0] into `report`; the
    // number of bytes received (report id included), or -1.
    virtual int getFeatureReport(std::span<std::uint8_t> report) = 0;
};

class Bus {
public:
    virtual ~Bus() = default;
    virtual std::vector<DeviceInfo> enumerate() = 0;
    // Opens one interface for reading and writing; null when it cannot.
    virtual std::unique_ptr<Device> open(const DeviceInfo& info) = 0;
};

// The machine's HID interfaces through hidapi (hidraw). Opening a node
// needs read-write access to /dev/hidrawN. hidapi is loaded on the first
// enumerate() or open(); when it cannot be loaded or started, the bus has
// no devices (the first use says why on standard error).
Bus& systemBus();

// The hidapi library the system bus loads (its soname).
extern const char* const kHidapiLibrary;
// A bus like the system bus over the hidapi library `libraryFile` (a name
// the loader searches for, or a path), writing why it cannot be loaded or
// started to `problems` (for tests).
std::unique_ptr<Bus> hidapiBus(std::string libraryFile, std::FILE* problems);

// ---- Report descriptors ----

// A Feature main item that carries a value (variable, not constant, more
// than one bit per field): the usage of its first field and its report id
// (0 when the descriptor has no report ids).
struct FeatureValue {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint8_t reportId = 0;
};

// The first feature value item, in descriptor order, whose usage page is
// vendor-defined (0xFF00-0xFFFF); nullopt when there is none or the
// descriptor is malformed before it.
std::optional<FeatureValue> firstVendorFeatureValue(std::span<const std::uint8_t> descriptor);

// ---- The in-process bus ----

// A device that lives in the process: a simulator, a test's scripted
// device. Called with the bus's lock released, from the caller's thread.
class FakeDevice {
public:
    virtual ~FakeDevice() = default;
    virtual std::optional<std::u32string> productString() = 0;
    virtual std::optional<std::u32string> serialString() = 0;
    virtual std::vector<std::uint8_t> reportDescriptor() = 0;
    virtual bool setFeature(std::span<const std::uint8_t> report) = 0;
    virtual int getFeature(std::span<std::uint8_t> report) = 0;
};

class FakeBus final : public Bus {
public:
    // Adds a device under `path`; the bus shares it with every open handle.
    void add(std::string path, std::shared_ptr<FakeDevice> device, std::uint16_t vendorId = 0,
             std::uint16_t productId = 0);
    // Takes a device off the bus; handles already open keep it but fail.
    void remove(const std::string& path);
    // Makes open() of `path` fail (a node the user may not open).
    void refuseOpen(const std::string& path, bool refuse = true);

    std::vector<DeviceInfo> enumerate() override;
    std::unique_ptr<Device> open(const DeviceInfo& info) override;

private:
    struct Entry {
        DeviceInfo info;
        std::shared_ptr<FakeDevice> device;
        std::shared_ptr<bool> present;
        bool refuseOpen = false;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace platform::hid

// The system HID bus: hidapi's hidraw backend for the devices, sysfs for
// their report descriptors (/sys/class/hidraw/<node>/device/report_descriptor).

#include <fcntl.h>
#include <hidapi.h>
#include <unistd.h>

#include <array>
#include <cwchar>
#include <mutex>

#include "platform/hid.h"
#include "unique_fd.h"

namespace platform::hid {

namespace {

// The largest descriptor the kernel keeps (HID_MAX_DESCRIPTOR_SIZE).
constexpr std::size_t kMaxDescriptorSize = 4096;
// Wide characters asked of a string: 253 bytes as the devices count them.
constexpr std::size_t kMaxStringChars = 127;

bool initHidapi() {
    static const bool ok = hid_init() == 0;
    return ok;
}

std::optional<std::u32string> wideString(int (*get)(hid_device*, wchar_t*, size_t),
                                         hid_device* dev) {
    std::array<wchar_t, kMaxStringChars + 1> buffer{};
    if (get(dev, buffer.data(), buffer.size()) != 0)
        return std::nullopt;
    std::u32string out;
    for (std::size_t i = 0; i < buffer.size() && buffer[i] != 0; ++i)
        out.push_back(static_cast<char32_t>(buffer[i]));
    return out;
}

std::optional<std::vector<std::uint8_t>> sysfsDescriptor(const std::string& devicePath) {
    const auto slash = devicePath.rfind('/');
    const std::string node = devicePath.substr(slash == std::string::npos ? 0 : slash + 1);
    if (node.rfind("hidraw", 0) != 0 || node.find("..") != std::string::npos)
        return std::nullopt;
    const std::string path = "/sys/class/hidraw/" + node + "/device/report_descriptor";
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return std::nullopt;
    std::vector<std::uint8_t> out(kMaxDescriptorSize + 1);
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMaxDescriptorSize)
        return std::nullopt;
    out.resize(got);
    return out;
}

class HidapiDevice final : public Device {
public:
    HidapiDevice(hid_device* dev, std::string path) : dev_(dev), path_(std::move(path)) {}
    ~HidapiDevice() override { hid_close(dev_); }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    std::optional<std::u32string> productString() override {
        return wideString(hid_get_product_string, dev_);
    }
    std::optional<std::u32string> serialString() override {
        return wideString(hid_get_serial_number_string, dev_);
    }
    std::optional<std::vector<std::uint8_t>> reportDescriptor() override {
        return sysfsDescriptor(path_);
    }
    bool sendFeatureReport(std::span<const std::uint8_t> report) override {
        return !report.empty() && hid_send_feature_report(dev_, report.data(), report.size()) ==
                                      static_cast<int>(report.size());
    }
    int getFeatureReport(std::span<std::uint8_t> report) override {
        return report.empty() ? -1 : hid_get_feature_report(dev_, report.data(), report.size());
    }

private:
    hid_device* dev_;
    std::string path_;
};

class HidapiBus final : public Bus {
public:
    std::vector<DeviceInfo> enumerate() override {
        std::vector<DeviceInfo> out;
        if (!initHidapi())
            return out;
        std::lock_guard lock(mutex_);
        hid_device_info* list = hid_enumerate(0, 0);
        for (const hid_device_info* d = list; d != nullptr; d = d->next) {
            if (d->path != nullptr)
                out.push_back(DeviceInfo{d->path, d->vendor_id, d->product_id});
        }
        hid_free_enumeration(list);
        return out;
    }
    std::unique_ptr<Device> open(const DeviceInfo& info) override {
        if (!initHidapi())
            return nullptr;
        std::lock_guard lock(mutex_);
        hid_device* dev = hid_open_path(info.path.c_str());
        if (dev == nullptr)
            return nullptr;
        return std::make_unique<HidapiDevice>(dev, info.path);
    }

private:
    std::mutex mutex_;  // hidapi's enumeration is not thread-safe
};

}  // namespace

Bus& systemBus() {
    static HidapiBus bus;
    return bus;
}

}  // namespace platform::hid

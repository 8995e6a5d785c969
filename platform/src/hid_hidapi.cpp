// The system HID bus: hidapi's hidraw backend for the devices, sysfs for
// their report descriptors (/sys/class/hidraw/<node>/device/report_descriptor).
// hidapi is loaded on the bus's first use, not linked: most runs of the
// programs never touch a HID device, and the library (with libudev behind
// it) would be mapped and relocated at every start.

#include <fcntl.h>
#include <hidapi.h>
#include <unistd.h>

#include <array>
#include <cwchar>
#include <mutex>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/dynamic_library.h"
#include "platform/hid.h"
#include "unique_fd.h"

namespace platform::hid {

const char* const kHidapiLibrary = HIDAPI_SONAME;

namespace {

// Every hidapi function the bus calls.
#define PLATFORM_HIDAPI_FUNCTIONS(X) \
    X(hid_init)                      \
    X(hid_error)                     \
    X(hid_enumerate)                 \
    X(hid_free_enumeration)          \
    X(hid_open_path)                 \
    X(hid_close)                     \
    X(hid_get_product_string)        \
    X(hid_get_serial_number_string)  \
    X(hid_send_feature_report)       \
    X(hid_get_feature_report)

struct Hidapi {
    PLATFORM_LIBRARY_FUNCTIONS(PLATFORM_HIDAPI_FUNCTIONS)
};

// The largest descriptor the kernel keeps (HID_MAX_DESCRIPTOR_SIZE).
constexpr std::size_t kMaxDescriptorSize = 4096;
// Wide characters asked of a string: 253 bytes as the devices count them.
constexpr std::size_t kMaxStringChars = 127;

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

// hidapi's wide text as UTF-8 (empty for null).
std::string utf8(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        appendUtf8(out, static_cast<char32_t>(*text));
    }
    return out;
}

// Starts hidapi; when it does not start, hidapi's own reason.
std::optional<StartFailure> startHidapi(const Hidapi& api) {
    if (api.hid_init() == 0)
        return std::nullopt;
    return StartFailure{"hid_init", utf8(api.hid_error(nullptr))};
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
    HidapiDevice(std::shared_ptr<const Hidapi> api, hid_device* dev, std::string path)
        : api_(std::move(api)), dev_(dev), path_(std::move(path)) {}
    ~HidapiDevice() override { api_->hid_close(dev_); }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    std::optional<std::u32string> productString() override {
        return wideString(api_->hid_get_product_string, dev_);
    }
    std::optional<std::u32string> serialString() override {
        return wideString(api_->hid_get_serial_number_string, dev_);
    }
    std::optional<std::vector<std::uint8_t>> reportDescriptor() override {
        return sysfsDescriptor(path_);
    }
    bool sendFeatureReport(std::span<const std::uint8_t> report) override {
        return !report.empty() &&
               api_->hid_send_feature_report(dev_, report.data(), report.size()) ==
                   static_cast<int>(report.size());
    }
    int getFeatureReport(std::span<std::uint8_t> report) override {
        return report.empty() ? -1
                              : api_->hid_get_feature_report(dev_, report.data(), report.size());
    }

private:
    std::shared_ptr<const Hidapi> api_;
    hid_device* dev_;
    std::string path_;
};

class HidapiBus final : public Bus {
public:
    HidapiBus(std::string libraryFile, std::FILE* problems)
        : libraryFile_(std::move(libraryFile)), problems_(problems) {}

    std::vector<DeviceInfo> enumerate() override {
        std::vector<DeviceInfo> out;
        const Hidapi* api = started();
        if (!api)
            return out;
        std::lock_guard lock(mutex_);
        hid_device_info* list = api->hid_enumerate(0, 0);
        for (const hid_device_info* d = list; d != nullptr; d = d->next) {
            if (d->path != nullptr)
                out.push_back(DeviceInfo{d->path, d->vendor_id, d->product_id});
        }
        api->hid_free_enumeration(list);
        return out;
    }
    std::unique_ptr<Device> open(const DeviceInfo& info) override {
        if (!started())
            return nullptr;
        std::lock_guard lock(mutex_);
        hid_device* dev = api_->hid_open_path(info.path.c_str());
        if (dev == nullptr)
            return nullptr;
        return std::make_unique<HidapiDevice>(api_, dev, info.path);
    }

private:
    // hidapi, loaded and started on the first call from any thread; null
    // when it cannot be loaded or cannot start (said once on problems_): the
    // bus then has no devices.
    const Hidapi* started() {
        std::call_once(started_, [this] {
            api_ = loadFunctions<Hidapi>(libraryFile_, problems_, startHidapi);
        });
        return api_.get();
    }

    std::string libraryFile_;
    std::FILE* problems_;
    std::once_flag started_;
    std::shared_ptr<const Hidapi> api_;
    std::mutex mutex_;  // hidapi's enumeration is not thread-safe
};

}  // namespace

std::unique_ptr<Bus> hidapiBus(std::string libraryFile, std::FILE* problems) {
    return std::make_unique<HidapiBus>(std::move(libraryFile), problems);
}

Bus& systemBus() {
    static HidapiBus bus(kHidapiLibrary, stderr);
    return bus;
}

}  // namespace platform::hid

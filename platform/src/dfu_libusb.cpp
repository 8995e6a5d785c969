// The DFU seam on libusb-1.0: lists the interfaces of class 0xFE, subclass
// 1 (application specific, firmware upgrade), opens one, claims it and
// sends the class requests as control transfers. libusb is loaded when the
// bus is first asked for, not linked: only a firmware download needs it,
// and the library (with libudev behind it) would be mapped and relocated at
// every start of the program.

#include <libusb.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "platform/dfu.h"
#include "platform/dynamic_library.h"

namespace platform::usb {

// LIBUSB_SONAME names the shared library that is loaded at run time.
const char* const kLibusbLibrary = LIBUSB_SONAME;

namespace {

// Every libusb function the bus calls.
#define PLATFORM_LIBUSB_FUNCTIONS(X)        \
    X(libusb_init)                          \
    X(libusb_error_name)                    \
    X(libusb_exit)                          \
    X(libusb_get_device_list)               \
    X(libusb_free_device_list)              \
    X(libusb_get_bus_number)                \
    X(libusb_get_port_numbers)              \
    X(libusb_get_device_descriptor)         \
    X(libusb_get_active_config_descriptor)  \
    X(libusb_get_config_descriptor)         \
    X(libusb_free_config_descriptor)        \
    X(libusb_open)                          \
    X(libusb_close)                         \
    X(libusb_set_auto_detach_kernel_driver) \
    X(libusb_claim_interface)               \
    X(libusb_release_interface)             \
    X(libusb_get_string_descriptor_ascii)   \
    X(libusb_control_transfer)

// Has one callable member for each function in the list, so every libusb call goes through the
// loaded library.
struct Libusb {
    PLATFORM_LIBRARY_FUNCTIONS(PLATFORM_LIBUSB_FUNCTIONS)
};

constexpr std::uint8_t kDfuClass = 0xFE;
constexpr std::uint8_t kDfuSubclass = 0x01;
constexpr std::uint8_t kFunctionalType = 0x21;
// The time limit, in milliseconds, for each control transfer.
constexpr unsigned kTimeoutMs = 5000;

// A started libusb: the library's functions and its context, shared by the
// bus and every interface it opens.
struct Context {
    // Keeps the loaded functions alive for as long as the context exists.
    std::shared_ptr<const Libusb> usb;
    libusb_context* ctx;
    Context(std::shared_ptr<const Libusb> library, libusb_context* started)
        : usb(std::move(library)), ctx(started) {}
    // libusb_exit runs when the last bus or interface holding this context lets go. Copying is
    // deleted so that it runs only once.
    ~Context() { usb->libusb_exit(ctx); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

// "USB:<bus>-<port>.<port>...:<interface>", upper-cased: stable while the
// device stays in its socket.
std::string devicePath(const Libusb& usb, libusb_device* dev, int interfaceNumber) {
    std::uint8_t ports[8];
    // The port count is negative on a libusb error, and then the loop adds no ports. For example,
    // bus 1, ports 2 and 3, interface 0 gives "USB:1-2.3:0".
    const int n = usb.libusb_get_port_numbers(dev, ports, sizeof ports);
    std::string path = "USB:" + std::to_string(usb.libusb_get_bus_number(dev)) + "-";
    for (int i = 0; i < n; ++i)
        path += (i ? "." : "") + std::to_string(ports[i]);
    path += ":" + std::to_string(interfaceNumber);
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return path;
}

struct DfuAltInfo {
    int interfaceNumber = -1;
    DfuFunctional functional;
    // The entries follow the order of the matching alternate settings, and alternateName uses that
    // position as the alternate number.
    std::vector<std::uint8_t> stringIndexes;  // per alternate setting
};

// The DFU interface of a device's active configuration, if it has one.
std::optional<DfuAltInfo> findDfuInterface(const Libusb& usb, libusb_device* dev) {
    libusb_config_descriptor* config = nullptr;
    // Falls back to configuration 0 when no active configuration can be read.
    if (usb.libusb_get_active_config_descriptor(dev, &config) != 0 &&
        usb.libusb_get_config_descriptor(dev, 0, &config) != 0)
        return std::nullopt;
    std::optional<DfuAltInfo> found;
    // Stops after the first interface that has a DFU alternate, but collects all of that
    // interface's DFU alternates.
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const auto& itf = config->interface[i];
        for (int a = 0; a < itf.num_altsetting; ++a) {
            const auto& alt = itf.altsetting[a];
            if (alt.bInterfaceClass != kDfuClass || alt.bInterfaceSubClass != kDfuSubclass)
                continue;
            if (!found) {
                found.emplace();
                found->interfaceNumber = alt.bInterfaceNumber;
            }
            found->stringIndexes.push_back(alt.iInterface);
            // The functional descriptor follows the interface descriptor.
            const auto* extra = alt.extra;
            // Walks the descriptors in extra, each starting with its length and type bytes. A
            // length below 2 or one running past the end stops the walk. A later functional
            // descriptor overwrites an earlier one.
            for (int at = 0; extra && at + 2 <= alt.extra_length;) {
                const int len = extra[at];
                if (len < 2 || at + len > alt.extra_length)
                    break;
                if (extra[at + 1] == kFunctionalType && len >= 7) {
                    found->functional.attributes = extra[at + 2];
                    found->functional.detachTimeoutMs =
                        static_cast<std::uint16_t>(extra[at + 3] | extra[at + 4] << 8);
                    found->functional.transferSize =
                        static_cast<std::uint16_t>(extra[at + 5] | extra[at + 6] << 8);
                    // The version is read only when the descriptor is at least 9 bytes long.
                    if (len >= 9)
                        found->functional.dfuVersion =
                            static_cast<std::uint16_t>(extra[at + 7] | extra[at + 8] << 8);
                }
                at += len;
            }
        }
    }
    // Freed on every path where a descriptor was obtained.
    usb.libusb_free_config_descriptor(config);
    return found;
}

// Owns a claimed, open handle. The destructor releases the interface and closes the handle, and
// the shared context keeps libusb_exit from running before that.
class LibusbInterface final : public DfuInterface {
public:
    LibusbInterface(std::shared_ptr<Context> ctx, libusb_device_handle* handle, DfuAltInfo info)
        : ctx_(std::move(ctx)), handle_(handle), info_(std::move(info)) {}
    ~LibusbInterface() override {
        ctx_->usb->libusb_release_interface(handle_, info_.interfaceNumber);
        ctx_->usb->libusb_close(handle_);
    }
    DfuFunctional functional() const override { return info_.functional; }
    std::string alternateName(std::uint8_t alt) override {
        // Returns an empty string for an unknown alternate or one without a string index. Longer
        // text is cut to the 256-byte buffer.
        if (alt >= info_.stringIndexes.size() || info_.stringIndexes[alt] == 0)
            return {};
        unsigned char text[256];
        const int n = ctx_->usb->libusb_get_string_descriptor_ascii(
            handle_, info_.stringIndexes[alt], text, sizeof text);
        return n > 0 ? std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(n))
                     : std::string();
    }
    TransferResult controlOut(DfuRequest request, std::uint16_t value,
                              std::span<const std::uint8_t> data) override {
        // The const_cast is needed only for libusb's signature; an OUT transfer reads the buffer.
        return transfer(LIBUSB_ENDPOINT_OUT, request, value, const_cast<std::uint8_t*>(data.data()),
                        data.size());
    }
    TransferResult controlIn(DfuRequest request, std::uint16_t value,
                             std::span<std::uint8_t> data) override {
        return transfer(LIBUSB_ENDPOINT_IN, request, value, data.data(), data.size());
    }

private:
    // Sends a class request addressed to the interface, with the interface number as wIndex. The
    // length must fit in 16 bits. A stall maps to Stall, which DfuDevice::download follows with a
    // status read, and a vanished device maps to Gone.
    TransferResult transfer(std::uint8_t direction, DfuRequest request, std::uint16_t value,
                            std::uint8_t* data, std::size_t length) {
        if (length > 0xFFFF)
            return {TransferCode::Error, 0};
        const int r = ctx_->usb->libusb_control_transfer(
            handle_,
            static_cast<std::uint8_t>(direction | LIBUSB_REQUEST_TYPE_CLASS |
                                      LIBUSB_RECIPIENT_INTERFACE),
            static_cast<std::uint8_t>(request), value,
            static_cast<std::uint16_t>(info_.interfaceNumber), data,
            static_cast<std::uint16_t>(length), kTimeoutMs);
        if (r >= 0)
            return {TransferCode::Ok, static_cast<std::size_t>(r)};
        if (r == LIBUSB_ERROR_PIPE)
            return {TransferCode::Stall, 0};
        if (r == LIBUSB_ERROR_NO_DEVICE)
            return {TransferCode::Gone, 0};
        return {TransferCode::Error, 0};
    }

    std::shared_ptr<Context> ctx_;
    libusb_device_handle* handle_;
    DfuAltInfo info_;
};

class LibusbBus final : public DfuBus {
public:
    explicit LibusbBus(std::shared_ptr<Context> ctx) : ctx_(std::move(ctx)) {}

    // The visitor returns false, so every device with a DFU interface is listed with its path and
    // IDs.
    std::vector<DfuDeviceInfo> list() override {
        std::vector<DfuDeviceInfo> out;
        forEach([&](libusb_device* dev, const DfuAltInfo& info) {
            libusb_device_descriptor d{};
            usb().libusb_get_device_descriptor(dev, &d);
            out.push_back({devicePath(usb(), dev, info.interfaceNumber), d.idVendor, d.idProduct});
            return false;
        });
        return out;
    }

    std::unique_ptr<DfuInterface> open(const std::string& path) override {
        std::unique_ptr<DfuInterface> opened;
        // The walk stops at the first matching path even when opening or claiming fails, and then
        // the result is null.
        forEach([&](libusb_device* dev, const DfuAltInfo& info) {
            if (devicePath(usb(), dev, info.interfaceNumber) != path)
                return false;
            libusb_device_handle* handle = nullptr;
            if (usb().libusb_open(dev, &handle) != 0)
                return true;
            // The kernel driver is detached automatically so that claiming the interface can
            // succeed.
            usb().libusb_set_auto_detach_kernel_driver(handle, 1);
            if (usb().libusb_claim_interface(handle, info.interfaceNumber) != 0) {
                usb().libusb_close(handle);
                return true;
            }
            opened = std::make_unique<LibusbInterface>(ctx_, handle, info);
            return true;
        });
        return opened;
    }

private:
    const Libusb& usb() const { return *ctx_->usb; }

    // Visits only devices that have a DFU interface, and stops when visit returns true. The list
    // is freed with unref set; an opened handle holds its own reference to its device.
    template <typename F>
    void forEach(F&& visit) {
        libusb_device** devices = nullptr;
        const auto n = usb().libusb_get_device_list(ctx_->ctx, &devices);
        for (ssize_t i = 0; i < n; ++i) {
            const auto info = findDfuInterface(usb(), devices[i]);
            if (info && visit(devices[i], *info))
                break;
        }
        // A negative n means no list was allocated, so there is nothing to free.
        if (n >= 0)
            usb().libusb_free_device_list(devices, 1);
    }

    std::shared_ptr<Context> ctx_;
};

// libusb loaded and started; null when it cannot be loaded or does not
// start, `problems` then saying why.
std::shared_ptr<Context> startLibusb(const std::string& file, std::FILE* problems) {
    // libusb_init runs as the start step of loading and fills ctx through the captured reference.
    // A failure is reported as the call's name and libusb's error name.
    libusb_context* ctx = nullptr;
    std::shared_ptr<const Libusb> usb = loadFunctions<Libusb>(
        file, problems, [&ctx](const Libusb& library) -> std::optional<StartFailure> {
            const int result = library.libusb_init(&ctx);
            if (result == 0)
                return std::nullopt;
            return StartFailure{"libusb_init", library.libusb_error_name(result)};
        });
    if (!usb)
        return nullptr;
    return std::make_shared<Context>(std::move(usb), ctx);
}

std::unique_ptr<DfuBus> busOver(std::shared_ptr<Context> ctx) {
    // A null context gives a null bus.
    return ctx ? std::make_unique<LibusbBus>(std::move(ctx)) : nullptr;
}

}  // namespace

std::unique_ptr<DfuBus> libusbDfuBus() {
    // Loaded and started once, by the first call from any thread; every bus
    // shares the one context.
    static const std::shared_ptr<Context> ctx = startLibusb(kLibusbLibrary, stderr);
    return busOver(ctx);
}

// Each call starts its own context from the given file, reporting to problems. The context ends
// when its bus and every interface opened from it are gone.
std::unique_ptr<DfuBus> libusbDfuBus(const std::string& libraryFile, std::FILE* problems) {
    return busOver(startLibusb(libraryFile, problems));
}

}  // namespace platform::usb

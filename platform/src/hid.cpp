#include "platform/hid.h"

#include <algorithm>

namespace platform::hid {

// ---- Report descriptor parser ----
//
// Short items only matter here: a prefix byte (size in bits 0-1 with 3
// meaning 4 bytes, type in bits 2-3, tag in bits 4-7) and up to four data
// bytes, little-endian. Long items (prefix 0xFE) are skipped whole.

namespace {

enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

constexpr std::uint8_t kTagFeature = 0xB;
constexpr std::uint8_t kTagUsagePage = 0x0;
constexpr std::uint8_t kTagReportSize = 0x7;
constexpr std::uint8_t kTagReportId = 0x8;
constexpr std::uint8_t kTagPush = 0xA;
constexpr std::uint8_t kTagPop = 0xB;
constexpr std::uint8_t kTagUsage = 0x0;
constexpr std::uint8_t kTagUsageMinimum = 0x1;

constexpr std::uint32_t kConstantBit = 0x01;
constexpr std::uint32_t kVariableBit = 0x02;
constexpr std::size_t kMaxPushDepth = 16;

struct Globals {
    std::uint16_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint8_t reportId = 0;
};

}  // namespace

std::optional<FeatureValue> firstVendorFeatureValue(std::span<const std::uint8_t> d) {
    Globals globals;
    std::vector<Globals> stack;
    // The first usage of the coming main item: (page or 0 for the global
    // page, usage), taken from Usage or Usage Minimum.
    bool haveUsage = false;
    std::uint32_t firstUsage = 0;
    bool usageHasPage = false;

    std::size_t i = 0;
    while (i < d.size()) {
        const std::uint8_t prefix = d[i];
        if (prefix == 0xFE) {  // long item: size, tag, data
            if (i + 2 >= d.size())
                return std::nullopt;
            i += 3 + std::size_t{d[i + 1]};
            continue;
        }
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > d.size())
            return std::nullopt;
        std::uint32_t data = 0;
        for (std::size_t k = 0; k < size; ++k)
            data |= std::uint32_t{d[i + 1 + k]} << (8 * k);
        const auto type = static_cast<std::uint8_t>((prefix >> 2) & 3);
        const auto tag = static_cast<std::uint8_t>(prefix >> 4);
        i += 1 + size;

        if (type == kGlobal) {
            switch (tag) {
                case kTagUsagePage:
                    globals.usagePage = static_cast<std::uint16_t>(data);
                    break;
                case kTagReportSize:
                    globals.reportSize = data;
                    break;
                case kTagReportId:
                    globals.reportId = static_cast<std::uint8_t>(data);
                    break;
                case kTagPush:
                    if (stack.size() >= kMaxPushDepth)
                        return std::nullopt;
                    stack.push_back(globals);
                    break;
                case kTagPop:
                    if (stack.empty())
                        return std::nullopt;
                    globals = stack.back();
                    stack.pop_back();
                    break;
                default:
                    break;
            }
        } else if (type == kLocal) {
            if ((tag == kTagUsage || tag == kTagUsageMinimum) && !haveUsage) {
                haveUsage = true;
                firstUsage = data;
                usageHasPage = size == 4;
            }
        } else if (type == kMain) {
            if (tag == kTagFeature && haveUsage && (data & kConstantBit) == 0 &&
                (data & kVariableBit) != 0 && globals.reportSize > 1) {
                const auto page =
                    usageHasPage ? static_cast<std::uint16_t>(firstUsage >> 16) : globals.usagePage;
                if ((page & 0xFF00) == 0xFF00) {
                    return FeatureValue{page, static_cast<std::uint16_t>(firstUsage & 0xFFFF),
                                        globals.reportId};
                }
            }
            // Local items apply to the next main item only.
            haveUsage = false;
            usageHasPage = false;
        }
    }
    return std::nullopt;
}

// ---- The in-process bus ----

namespace {

class FakeHandle final : public Device {
public:
    FakeHandle(std::shared_ptr<FakeDevice> device, std::shared_ptr<bool> present)
        : device_(std::move(device)), present_(std::move(present)) {}

    std::optional<std::u32string> productString() override {
        return *present_ ? device_->productString() : std::nullopt;
    }
    std::optional<std::u32string> serialString() override {
        return *present_ ? device_->serialString() : std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> reportDescriptor() override {
        if (!*present_)
            return std::nullopt;
        return device_->reportDescriptor();
    }
    bool sendFeatureReport(std::span<const std::uint8_t> report) override {
        return *present_ && !report.empty() && device_->setFeature(report);
    }
    int getFeatureReport(std::span<std::uint8_t> report) override {
        return *present_ && !report.empty() ? device_->getFeature(report) : -1;
    }

private:
    std::shared_ptr<FakeDevice> device_;
    std::shared_ptr<bool> present_;
};

}  // namespace

void FakeBus::add(std::string path, std::shared_ptr<FakeDevice> device, std::uint16_t vendorId,
                  std::uint16_t productId) {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{DeviceInfo{std::move(path), vendorId, productId}, std::move(device),
                             std::make_shared<bool>(true)});
}

void FakeBus::remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](Entry& e) {
        if (e.info.path != path)
            return false;
        *e.present = false;
        return true;
    });
}

void FakeBus::refuseOpen(const std::string& path, bool refuse) {
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_) {
        if (e.info.path == path)
            e.refuseOpen = refuse;
    }
}

std::vector<DeviceInfo> FakeBus::enumerate() {
    std::lock_guard lock(mutex_);
    std::vector<DeviceInfo> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_)
        out.push_back(e.info);
    return out;
}

std::unique_ptr<Device> FakeBus::open(const DeviceInfo& info) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.info.path == info.path; });
    if (it == entries_.end() || it->refuseOpen)
        return nullptr;
    return std::make_unique<FakeHandle>(it->device, it->present);
}

}  // namespace platform::hid

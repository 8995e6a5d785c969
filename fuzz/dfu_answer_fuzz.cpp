// Fuzzes what a DFU device answers: the memory-layout string of its
// alternate setting, the identity block it uploads (and the version read
// from it) and the status replies that pace a download. Whatever comes,
// the readers stay inside the bytes they got, a layout describes only the
// memory it names, and every wait the device asks for is bounded.
//
// Input: a byte choosing the model and the device's DFU version, then the
// layout string (a piece), then the answers to the requests in the order
// they come: a byte per request (refused, gone, failed, or how many bytes
// follow less 3), then those bytes.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/interaction.h"
#include "firmware/dfu_road.h"
#include "firmware/firmware_texts.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/dfu.h"

namespace {

using namespace platform::usb;

constexpr int kModels[] = {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};

class ScriptedInterface final : public DfuInterface {
public:
    ScriptedInterface(fuzz::Input& in, bool dfuse, std::string layout)
        : in_(in), dfuse_(dfuse), layout_(std::move(layout)) {}
    DfuFunctional functional() const override {
        DfuFunctional f;
        f.transferSize = 64;
        f.dfuVersion = dfuse_ ? 0x011A : 0x0110;
        return f;
    }
    std::string alternateName(std::uint8_t) override { return layout_; }
    TransferResult controlOut(DfuRequest, std::uint16_t,
                              std::span<const std::uint8_t> data) override {
        const unsigned code = in_.take();
        if (code < 3)
            return {static_cast<TransferCode>(code + 1), 0};
        return {TransferCode::Ok, data.size()};
    }
    TransferResult controlIn(DfuRequest, std::uint16_t, std::span<std::uint8_t> data) override {
        const unsigned code = in_.take();
        if (code < 3)
            return {static_cast<TransferCode>(code + 1), 0};
        const std::size_t n = std::min<std::size_t>({code - 3, data.size(), in_.size});
        std::copy_n(in_.data, n, data.begin());
        in_.data += n;
        in_.size -= n;
        return {TransferCode::Ok, n};
    }

private:
    fuzz::Input& in_;
    bool dfuse_;
    std::string layout_;
};

class ScriptedBus final : public DfuBus {
public:
    ScriptedBus(fuzz::Input& in, bool dfuse, std::string layout)
        : in_(in), dfuse_(dfuse), layout_(std::move(layout)) {}
    std::vector<DfuDeviceInfo> list() override { return {{"USB:1-1:0", 0x0483, 0xDF11}}; }
    std::unique_ptr<DfuInterface> open(const std::string&) override {
        return std::make_unique<ScriptedInterface>(in_, dfuse_, layout_);
    }

private:
    fuzz::Input& in_;
    bool dfuse_;
    std::string layout_;
};

void checkLayout(const MemoryLayout& layout) {
    for (const MemorySegment& s : layout.segments) {
        fuzz::check(s.end() <= 0x100000000ull);
        const MemorySegment* found = layout.find(s.start);
        if (s.pageCount > 0 && s.pageSize > 0)
            fuzz::check(found && found->start <= s.start && s.start < found->end());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in{data, size};
    const unsigned choice = in.take();
    const int model = kModels[choice % std::size(kModels)];
    const bool dfuse = choice & 0x80;
    const std::string layout(in.takePiece());
    if (const auto parsed = parseMemoryLayout(layout))
        checkLayout(*parsed);

    platform::VirtualClock clock;
    brindle::RecordingInteraction ui;
    ScriptedBus bus(in, dfuse, layout);
    brindle::firmware::DfuDownload download(bus, clock, ui, brindle::firmware::firmwareTexts());
    fuzz::check(download.findDevicePath());
    download.readMapping();
    if (download.mapping())
        checkLayout(*download.mapping());
    for (const bool forFileCheck : {true, false}) {
        if (const auto version = download.identityVersion(model, forFileCheck))
            fuzz::check(version->size() <= 16);
    }
    if (const auto block = download.identityBlock0())
        fuzz::check(block->size() == 16);

    // A download paced by the status replies: every wait is one the device
    // asked for, and all of them together stay within the bounds given.
    ScriptedInterface itf(in, dfuse, layout);
    DfuDevice device(itf, clock);
    const auto start = clock.elapsed();
    const std::array<std::uint8_t, 8> block{1, 2, 3, 4, 5, 6, 7, 8};
    if (device.bringToIdle()) {
        (void)device.setAddress(0x08000000);
        (void)device.download(2, block, std::chrono::seconds(30));
        (void)device.download(3, {}, std::chrono::seconds(30));
        (void)device.leave(0x08000000);
    }
    fuzz::check(clock.elapsed() - start <= std::chrono::seconds(5 * 30 + 1));
    return 0;
}

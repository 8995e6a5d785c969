// The image a firmware file gives the DFU road; apart from the road so that
// the file readers can be fuzzed alone.

#include "firmware/dfu_road.h"
#include "firmware/firmware_checks.h"

namespace brindle::firmware {

std::uint64_t DfuImage::size() const {
    std::uint64_t n = 0;
    for (const auto& s : segments)
        n += s.data.size();
    return n;
}

DfuFileRead dfuImageFromFile(std::span<const std::uint8_t> file, const DfuFileTarget& target) {
    const auto refused = [](DfuFileFault fault) { return DfuFileRead{std::nullopt, fault}; };
    const auto read = platform::usb::readDfuFile(file);
    // A DFU file whose suffix or DfuSe structure does not hold is damaged;
    // its bytes never go to the device as a plain image.
    if (!read.content || read.content->damagedSuffix)
        return refused(DfuFileFault::Damaged);
    const auto& content = *read.content;
    // The suffix names the device the file was built for.
    if (content.suffix && target.device &&
        !platform::usb::suffixFitsDevice(*content.suffix, target.device->vendorId,
                                         target.device->productId))
        return refused(DfuFileFault::OtherDevice);
    DfuImage image;
    if (content.dfuse) {
        if (content.targets.empty())
            return refused(DfuFileFault::NoPayload);
        const auto& t = content.targets.front();
        for (const auto& e : t.elements) {
            if (!e.data.empty())
                image.segments.push_back({e.address, {e.data.begin(), e.data.end()}});
        }
        if (image.segments.empty())
            return refused(DfuFileFault::NoPayload);
        image.addressed = true;
        image.version = t.name.substr(0, 8);
        return {std::move(image), DfuFileFault::None};
    }
    // The maker's file, prefix and suffix removed: the same tests as on the
    // serial roads before any of it is taken.
    const auto bin = content.payload;
    if (target.tests == DfuFileTests::Model) {
        const auto check = checkFirmwareFileForModel(bin, target.kind, target.model);
        if (check.verdict != FileVerdict::Passed)
            return refused(DfuFileFault::WrongModel);
        image.version = check.downloadVersion;
    }
    const auto place = payloadPlace(target.model, target.kind, bin.size(), target.currentVersion);
    if (!place)
        return refused(DfuFileFault::NoPayload);
    const auto data =
        bin.subspan(static_cast<std::size_t>(place->start), static_cast<std::size_t>(place->size));
    image.segments.push_back(
        {static_cast<std::uint32_t>(place->start), {data.begin(), data.end()}});
    return {std::move(image), DfuFileFault::None};
}

}  // namespace brindle::firmware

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

std::optional<DfuImage> dfuImageFromFile(std::span<const std::uint8_t> file, int model, int kind,
                                         std::string_view currentVersion) {
    const auto read = platform::usb::readDfuFile(file);
    // A DFU file whose suffix or DfuSe structure does not hold is damaged;
    // its bytes never go to the device as a plain image.
    if (!read.content || read.content->damagedSuffix)
        return std::nullopt;
    const auto& content = *read.content;
    DfuImage image;
    if (content.dfuse) {
        if (content.targets.empty())
            return std::nullopt;
        const auto& target = content.targets.front();
        for (const auto& e : target.elements) {
            if (!e.data.empty())
                image.segments.push_back({e.address, {e.data.begin(), e.data.end()}});
        }
        if (image.segments.empty())
            return std::nullopt;
        image.addressed = true;
        image.version = target.name.substr(0, 8);
        return image;
    }
    const auto bin = content.payload;
    const auto place = payloadPlace(model, kind, bin.size(), currentVersion);
    if (!place)
        return std::nullopt;
    if (const auto texts = fileTextPlaces(kind, model);
        texts && texts->version.end() <= bin.size()) {
        const auto* p = reinterpret_cast<const char*>(bin.data() + texts->version.offset);
        std::string version(p, texts->version.length);
        image.version = version.substr(0, version.find('\0'));
    }
    const auto data =
        bin.subspan(static_cast<std::size_t>(place->start), static_cast<std::size_t>(place->size));
    image.segments.push_back(
        {static_cast<std::uint32_t>(place->start), {data.begin(), data.end()}});
    return image;
}

}  // namespace brindle::firmware

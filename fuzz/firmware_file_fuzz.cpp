// Whatever a firmware file, package or DFU file holds, the readers stay
// inside its bytes, and what they accept is consistent with the file.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "firmware/dfu_road.h"
#include "firmware/firmware_checks.h"
#include "firmware/firmware_package.h"
#include "platform/dfu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    using namespace brindle::firmware;

    // Packages are read as models 20 and 17. Every image must lie inside the file, and so must
    // each payload with index 1 to 4. The size is compared with what remains after the offset, so
    // offset plus size is never formed and cannot wrap.
    for (const int model : {20, 17}) {
        const auto read = readFirmwarePackage(file, model);
        if (!read.package)
            continue;
        for (const auto& image : read.package->images) {
            if (image.offset > size || image.size > size - image.offset)
                std::abort();
        }
        for (int i = 1; i <= 4; ++i) {
            const auto p = lumivoImagePayload(*read.package, i);
            if (p && (p->offset > size || p->size > size - p->offset))
                std::abort();
        }
    }

    // The file check runs only to exercise its bounds, its verdict ignored. Any payload place
    // found for a file of this size must be non-empty and inside it.
    for (const int kind : {1, 2, 3, 4, 6, 7}) {
        for (const int model : {0, 7, 13, 14, 17, 18, 20, 24}) {
            (void)checkFirmwareFile(file, kind, model, model);
            const auto p = payloadPlace(model, kind, size, "1.XX");
            if (p && (p->start > size || p->size > size - p->start || p->size == 0))
                std::abort();
        }
    }
    (void)xandrelFileVersion(file);

    const auto dfu = platform::usb::readDfuFile(file);
    // Each element of an accepted DFU file must have its data within the input buffer itself.
    if (dfu.content) {
        for (const auto& t : dfu.content->targets) {
            for (const auto& e : t.elements) {
                if (e.data.data() < data || e.data.data() + e.data.size() > data + size)
                    std::abort();
            }
        }
    }
    // The DFU road: a maker's file it takes passed its model's file tests,
    // and a file whose suffix names another device is never taken.
    const platform::usb::DfuDeviceInfo device{"USB:1-1:0", 0x1234, 0xDF00};
    for (const int model : {14, 17, 20, 21}) {
        for (const auto tests : {DfuFileTests::Model, DfuFileTests::IdsOnly}) {
            // Both test levels are tried against a device with vendor 0x1234 and product 0xDF00. A
            // taken image whose file suffix names other ids aborts.
            const auto read = dfuImageFromFile(file, {model, kKindDfu, "", device, tests});
            if (!read.image)
                continue;
            if (dfu.content && dfu.content->suffix &&
                !platform::usb::suffixFitsDevice(*dfu.content->suffix, device.vendorId,
                                                 device.productId))
                std::abort();
            // Only images read with model tests and without an address must have a payload that
            // passes the model check; addressed images and IdsOnly reads are exempt.
            if (tests == DfuFileTests::Model && !read.image->addressed &&
                checkFirmwareFileForModel(dfu.content->payload, kKindDfu, model).verdict !=
                    FileVerdict::Passed)
                std::abort();
        }
    }
    return 0;
}

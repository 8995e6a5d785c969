/*
 * Moves the serial port record and the optional image settings between a ProfileStore and memory.
 * The serial values are read and written through one table of member pointers, so load and save
 * handle the same six names in the same order, and loading range-checks each value.
 * MemoryProfileStore keeps ints and texts in two separate maps keyed by section and name.
 */
#include "app/profile.h"

#include <array>

namespace brindle {
namespace {

constexpr std::string_view kFormatSection = "Format";
constexpr std::string_view kImageSection = "Image Path";

// Each value with the range it may take; anything outside (a damaged or
// hand-edited profile) leaves the record's own value.
struct SerialValue {
    const char* name;
    std::int32_t SerialPortSettings::*field;
    std::int32_t min;
    std::int32_t max;
};
// Adding a row here adds the value to both loading and saving; min and max are inclusive.
constexpr std::array<SerialValue, 6> kSerialValues{{
    {"Port", &SerialPortSettings::portIndex, 0, 255},  // COM1 to COM256
    {"Baud", &SerialPortSettings::baudCode, 0, 13},
    {"Data", &SerialPortSettings::dataBitsIndex, 0, 1},
    {"Parity", &SerialPortSettings::parityIndex, 0, 2},
    {"Stop", &SerialPortSettings::stopBitsIndex, 0, 1},
    {"Flow", &SerialPortSettings::flowControlIndex, 0, 2},
}};

}  // namespace

void loadProfileSettings(const ProfileStore& profile, SerialPortSettings& serial,
                         ImageSettings* image) {
    for (const SerialValue& v : kSerialValues) {
        const auto value = profile.readInt(kFormatSection, v.name);
        // An absent value, or one outside min..max such as Baud 14, leaves the field as it was.
        if (value && *value >= v.min && *value <= v.max)
            serial.*(v.field) = *value;
    }
    if (image == nullptr)
        return;
    image->imagePath = profile.readText(kImageSection, "ImagePath").value_or(std::string());
    // An over-long path is dropped rather than cut, so no partial path is kept.
    if (image->imagePath.size() > kMaxProfilePath)
        image->imagePath.clear();
    if (auto autoSave = profile.readInt(kImageSection, "AutoSave")) {
        image->autoSaveImage = *autoSave != 0;
    }
}

void saveProfileSettings(ProfileStore& profile, const SerialPortSettings& serial,
                         const ImageSettings* image) {
    for (const SerialValue& v : kSerialValues)
        profile.writeInt(kFormatSection, v.name, serial.*(v.field));
    if (image == nullptr)
        return;
    profile.writeText(kImageSection, "ImagePath", image->imagePath);
    profile.writeInt(kImageSection, "AutoSave", image->autoSaveImage ? 1 : 0);
}

std::optional<std::int32_t> MemoryProfileStore::readInt(std::string_view section,
                                                        std::string_view name) const {
    // Since ints and texts use separate maps, the same section and name can hold one of each.
    auto it = ints_.find(Key(section, name));
    if (it == ints_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> MemoryProfileStore::readText(std::string_view section,
                                                        std::string_view name) const {
    auto it = texts_.find(Key(section, name));
    if (it == texts_.end())
        return std::nullopt;
    return it->second;
}

void MemoryProfileStore::writeInt(std::string_view section, std::string_view name,
                                  std::int32_t value) {
    // operator[] inserts a new entry or overwrites the old one.
    ints_[Key(section, name)] = value;
}

void MemoryProfileStore::writeText(std::string_view section, std::string_view name,
                                   std::string_view value) {
    texts_[Key(section, name)] = std::string(value);
}

}  // namespace brindle

#include "app/profile.h"

#include <array>

namespace brindle {
namespace {

constexpr std::string_view kFormatSection = "Format";
constexpr std::string_view kImageSection = "Image Path";

struct SerialValue {
    const char* name;
    std::int32_t SerialPortSettings::*field;
};
constexpr std::array<SerialValue, 6> kSerialValues{{
    {"Port", &SerialPortSettings::portIndex},
    {"Baud", &SerialPortSettings::baudCode},
    {"Data", &SerialPortSettings::dataBitsIndex},
    {"Parity", &SerialPortSettings::parityIndex},
    {"Stop", &SerialPortSettings::stopBitsIndex},
    {"Flow", &SerialPortSettings::flowControlIndex},
}};

}  // namespace

void loadProfileSettings(const ProfileStore& profile, SerialPortSettings& serial,
                         ImageSettings* image) {
    for (const SerialValue& v : kSerialValues) {
        if (auto value = profile.readInt(kFormatSection, v.name))
            serial.*(v.field) = *value;
    }
    if (image == nullptr)
        return;
    image->imagePath = profile.readText(kImageSection, "ImagePath").value_or(std::string());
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
    ints_[Key(section, name)] = value;
}

void MemoryProfileStore::writeText(std::string_view section, std::string_view name,
                                   std::string_view value) {
    texts_[Key(section, name)] = std::string(value);
}

}  // namespace brindle

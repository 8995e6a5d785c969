#pragma once
// The user profile values that the settings document loads at construction
// and saves at destruction: the serial record (section "Format") and the
// Imaging window's image settings (section "Image Path"). The program keeps
// the profile with QSettings; the document sees only this interface.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/settings_records.h"

namespace brindle {

class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    // nullopt when the value is absent.
    virtual std::optional<std::int32_t> readInt(std::string_view section,
                                                std::string_view name) const = 0;
    virtual std::optional<std::string> readText(std::string_view section,
                                                std::string_view name) const = 0;
    virtual void writeInt(std::string_view section, std::string_view name, std::int32_t value) = 0;
    virtual void writeText(std::string_view section, std::string_view name,
                           std::string_view value) = 0;
};

// Owned by the application; loaded and saved by the document.
struct ImageSettings {
    std::string imagePath;
    bool autoSaveImage = false;
};

// The longest path a profile value may hold (the system's PATH_MAX).
inline constexpr std::size_t kMaxProfilePath = 4096;

// Absent serial values, and values outside their ranges (port index 0-255,
// baud code 0-13, data bits 0-1, parity 0-2, stop bits 0-1, flow 0-2),
// leave the record's value; an absent image path, or one longer than
// kMaxProfilePath, gives an empty path; an absent auto-save flag leaves it (present: true if
// nonzero). Without image settings only the serial record is loaded.
void loadProfileSettings(const ProfileStore& profile, SerialPortSettings& serial,
                         ImageSettings* image);
// Writes all the values, whether or not they changed.
void saveProfileSettings(ProfileStore& profile, const SerialPortSettings& serial,
                         const ImageSettings* image);

// A profile held in memory, for tests and tools.
class MemoryProfileStore final : public ProfileStore {
public:
    std::optional<std::int32_t> readInt(std::string_view section,
                                        std::string_view name) const override;
    std::optional<std::string> readText(std::string_view section,
                                        std::string_view name) const override;
    void writeInt(std::string_view section, std::string_view name, std::int32_t value) override;
    void writeText(std::string_view section, std::string_view name,
                   std::string_view value) override;

    bool empty() const { return ints_.empty() && texts_.empty(); }

private:
    using Key = std::pair<std::string, std::string>;
    std::map<Key, std::int32_t> ints_;
    std::map<Key, std::string> texts_;
};

}  // namespace brindle

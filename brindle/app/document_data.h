#pragma once
// The settings document's data: one flat, copyable record holding every
// setting of the model being edited, its raw device blocks and the defaults
// snapshot. `CBrindleDoc` (document.h) adds the path, title, modified flag
// and profile binding around it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/settings_records.h"

namespace brindle {

inline constexpr const char* kDefaultDocumentName = "Sample1";
inline constexpr const char* kCurrentVersionText = "Ver2.25";

// The general groups, string settings and symbology records come from the
// base; their field tables are in settings_fields.h.
struct DocumentData : SettingsRecords {
    // Sets the version and name texts and the size words of the imager
    // records; everything else starts zero or empty.
    DocumentData();

    std::int32_t modelIndex = 0;  // 0-26
    std::string versionText;
    std::string documentName;
    std::string thirdText;

    SerialPortSettings serialPortSettings;

    // Xandrel model: the imager records, the 106 option words of its pages
    // and the four data-formatting texts (at most 511 bytes each, no zero
    // byte: they live in 512-byte zero-terminated fields).
    ImagerRegion imagerRegion;
    std::array<std::int32_t, kImagerOptionWords> imagerOptions{};
    std::string outputSequenceString;  // "SEQBLK" form
    std::string prefixString;          // "PREBK2"
    std::string suffixString;          // "SUFBK2"
    std::string dataFormatString;      // "DFMBK3"

    DataRules dataRules;

    // Allocated (zero-filled) the first time a document of their model gets
    // its defaults, then kept for the document's life.
    std::optional<LumivoModelBlock> lumivoModelBlock;
    std::optional<ZentroModelBlock> zentroModelBlock;
    std::optional<SsiValueBlock> ssiValueBlock;
    std::optional<MoltenaImageBlock> moltenaImageBlock;

    // A copy of the model's defaults; only the fields whose table entry says
    // so are copied (settings_fields.h, FieldInfo::inSnapshot).
    SettingsRecords settingsSnapshot;

    SettingsRecords& records() { return *this; }
    const SettingsRecords& records() const { return *this; }

    bool operator==(const DocumentData&) const = default;
};

}  // namespace brindle

#pragma once
// The model catalogue: the display name and enable flag of each of the 27
// scanner models, indexed by ModelIndex. Read once at start-up from scan.ini
// in the installation folder; without the file every model is offered under
// its built-in name.

#include <QString>
#include <array>
#include <string>
#include <string_view>

#include "app/model_set.h"

namespace brindle {

// The key word of each model in scan.ini, in ModelIndex order.
extern const std::array<std::string_view, kModelCount> kModelKeyWords;

// scan.ini holds two short lines per model.
inline constexpr std::size_t kMaxScanIniSize = 256 * 1024;

struct ModelCatalogue {
    // Display names are Windows-1252 byte strings, kept exactly as read.
    std::array<std::string, kModelCount> ModelNameTable;
    std::array<int, kModelCount> ModelEnableTable{};

    // Every model enabled under its key word (model 15 as "Voskar " with a
    // trailing blank): the catalogue when scan.ini is missing.
    static ModelCatalogue builtIn();
    // The catalogue read from the text of scan.ini.
    static ModelCatalogue fromIniText(std::string_view text);
    // scan.ini in `folder` (which ends with a separator); builtIn() when
    // there is none. A file that is there but is no regular file, is over
    // kMaxScanIniSize or cannot be read also gives builtIn(), and `problem`
    // the message to show ("%1" marking the name, given in `file`).
    static ModelCatalogue load(const QString& folder, std::string* problem = nullptr,
                               std::string* file = nullptr);

    bool isEnabled(int model) const;
    // The lowest enabled model; model 0 when none is enabled.
    int startModel() const;
    // The display name of `model`; empty outside 0-26.
    const std::string& displayName(int model) const;
};

// The value of `key` in the text of scan.ini: the characters behind the first
// occurrence of the key, anywhere in the text, up to the next CR or LF or the
// end of the text; "" when the key does not occur. The value is not trimmed.
std::string LookupIniValue(std::string_view text, std::string_view key);

// The decimal number at the start of `text` the way atoi reads it (leading
// blanks, an optional sign, the leading digits; 0 when there are none).
// Values beyond the 32-bit range saturate.
int parseLeadingInt(std::string_view text);

}  // namespace brindle

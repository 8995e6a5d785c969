#pragma once
// Pelloran's profile: "pelloran.ini" under the company key in the user's
// configuration folder.

#include <QSettings>
#include <memory>
#include <optional>

#include "guarded_settings.h"
#include "line_settings.h"

namespace pelloran {

// Opens the profile. When a file it would be read from is not a regular file
// or is too large, an empty profile that keeps nothing stands in and
// `problem` (when given) says why.
std::unique_ptr<QSettings> openProfile(std::optional<fennick::SettingsProblem>* problem);

// The port and the line settings the profile keeps. A missing port gives
// "COM1"; an index outside its table (a damaged profile) gives the
// default.
struct ProfileLine {
    QString port;
    LineSettings line;
};
ProfileLine readProfileLine(QSettings& profile);
void writeProfileLine(QSettings& profile, const ProfileLine& values);

}  // namespace pelloran

#include "profile.h"

#include <QCoreApplication>

namespace pelloran {

std::unique_ptr<QSettings> openProfile(std::optional<fennick::SettingsProblem>* problem) {
    const QString company = QStringLiteral("OSTRAVEN SOFTWARE");
    const QString program = QStringLiteral("pelloran");
    if (problem)
        *problem = fennick::settingsProblem(QSettings::UserScope, company, program);
    return fennick::openGuardedSettings(QSettings::UserScope, company, program);
}

}  // namespace pelloran

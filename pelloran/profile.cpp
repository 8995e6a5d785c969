/*
 * Opens the user-scope profile through fennick's guarded settings, and reads and writes the port
 * name and four line-setting indexes stored directly under it. Each index read back is checked
 * against the size of its table and replaced by the LineSettings default when it does not fit.
 * Writing syncs at once.
 */
#include "profile.h"

#include <QCoreApplication>

namespace pelloran {

// The problem is worked out before the profile is opened, and only when the caller passed
// somewhere to put it.
std::unique_ptr<QSettings> openProfile(std::optional<fennick::SettingsProblem>* problem) {
    const QString company = QStringLiteral("OSTRAVEN SOFTWARE");
    const QString program = QStringLiteral("pelloran");
    if (problem)
        *problem = fennick::settingsProblem(QSettings::UserScope, company, program);
    return fennick::openGuardedSettings(QSettings::UserScope, company, program);
}

namespace {

// Profile values, directly under the program's profile.
const QString kPortKey = QStringLiteral("Port");
const QString kBaudKey = QStringLiteral("Baud rate");
const QString kParityKey = QStringLiteral("Parity");
const QString kDataBitsKey = QStringLiteral("Databit");
const QString kStopBitsKey = QStringLiteral("Stop bit");

// The fallback is used when the value is not an integer, is negative or is not below count. With
// count 3, a stored 7 gives the fallback.
int readIndex(QSettings& profile, const QString& key, int fallback, std::size_t count) {
    bool ok = false;
    const int value = profile.value(key, fallback).toInt(&ok);
    return ok && value >= 0 && static_cast<std::size_t>(value) < count ? value : fallback;
}

}  // namespace

ProfileLine readProfileLine(QSettings& profile) {
    const LineSettings defaults;
    ProfileLine values;
    values.port = profile.value(kPortKey, QStringLiteral("COM1")).toString();
    values.line.baud = readIndex(profile, kBaudKey, defaults.baud, kBaudRates.size());
    values.line.parity = readIndex(profile, kParityKey, defaults.parity, kParityNames.size());
    values.line.dataBits = readIndex(profile, kDataBitsKey, defaults.dataBits, kDataBits.size());
    values.line.stopBits =
        readIndex(profile, kStopBitsKey, defaults.stopBits, kStopBitNames.size());
    return values;
}

void writeProfileLine(QSettings& profile, const ProfileLine& values) {
    profile.setValue(kPortKey, values.port);
    profile.setValue(kBaudKey, values.line.baud);
    profile.setValue(kParityKey, values.line.parity);
    profile.setValue(kDataBitsKey, values.line.dataBits);
    profile.setValue(kStopBitsKey, values.line.stopBits);
    // sync() pushes the values to storage now, rather than at some later time.
    profile.sync();
}

}  // namespace pelloran

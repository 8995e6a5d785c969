#pragma once
// QSettings over INI files that are first checked to be regular files of a
// sane size that hold no value QSettings would rebuild from a binary stream,
// with no lock file in the way: QSettings itself opens them (and its lock
// files) blocking and reads them whole, so a FIFO in their place would hang
// the program and an endless file would fill memory,
// and a damaged streamed value can make it allocate without bound or build
// an object that needs a screen.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace fennick {

// A profile holds a few dozen short values.
inline constexpr std::size_t kMaxSettingsFileSize = 1024 * 1024;
// A lock file holds a process id, a program's and a machine's name.
inline constexpr std::size_t kMaxLockFileSize = 4096;

// Why the settings of a program cannot be used: the message ("%1" marking
// the file) and the file's name as the system's bytes.
struct SettingsProblem {
    std::string text;
    std::string file;
};

// The INI files QSettings reads for a company and program: the program's and
// the company's file, in the user's folder and then, as fallbacks, in the
// system's (only the system's for the system scope).
QStringList settingsFiles(QSettings::Scope scope, const QString& company, const QString& program);

// Whether INI text holds a value that QSettings reads through its binary
// stream reader ("@Variant(...)", "@DateTime(...)"). These programs keep
// only numbers and texts, which QSettings never writes that way.
bool holdsStreamedValue(std::span<const std::uint8_t> text);

// Why one settings file cannot be used: it is not a regular file, is too
// large or holds a streamed value, or the lock file QSettings takes before
// it writes ("<file>.lock") is there and is not a small regular file. A
// file that does not exist is no problem.
std::optional<SettingsProblem> settingsFileProblem(const QString& file);

// The first problem of those files.
std::optional<SettingsProblem> settingsProblem(QSettings::Scope scope, const QString& company,
                                               const QString& program);

// The settings, or, when settingsProblem() finds a problem, an empty set
// that keeps nothing.
std::unique_ptr<QSettings> openGuardedSettings(QSettings::Scope scope, const QString& company,
                                               const QString& program);

}  // namespace fennick

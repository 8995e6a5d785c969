/*
 * Reads and writes the per-user profile and the machine settings through QSettings, and derives
 * from them the installation folder, the interface language, the main window's size and the
 * recent-file list. Each free function opens its own QSettings for one read or write, so nothing
 * stays open between calls. QSettingsProfileStore instead keeps one instance for as long as the
 * store lives. Profile entries are addressed as "Section/Name" paths, built by key() for the store
 * and spelled out as literals elsewhere, so both reach the same entries. RecentFileList holds its
 * paths in memory, and load and save move them to and from a QSettings the caller passes in.
 */
#include "app/qt_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "app/language.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {
namespace {

// Entered with beginGroup by load and save, so each entry's full key is this group, a slash and
// FileN.
constexpr char kRecentSection[] = "Recent File List";

// Joins section and name with '/', which QSettings reads as a group path, so readInt("Settings",
// "Multilingual") reaches the same entry as the literal "Settings/Multilingual" in languageCodeIn.
// Each view is decoded with its explicit size, because a string_view need not end in a null.
QString key(std::string_view section, std::string_view name) {
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) +
           QLatin1Char('/') + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Compares paths by the file they name. canonicalFilePath resolves links and ".." but is empty
// when the file does not exist, and then the cleaned absolute path is used. So "a/../b.x" and
// "b.x" in the same current folder give one key, even after the file is gone.
QString sameFileKey(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

}  // namespace

// Always loaded in English, whatever the interface language, so the profile's name does not change
// when the user switches language.
QString profileApplicationName() {
    return res::loadString(res::str::kAppTitle, res::Language::English);
}

// The machine settings are found under this suffixed name, so they are kept apart from the
// profile's unsuffixed name.
QString machineKeyName() {
    return profileApplicationName() + QStringLiteral(" V2.22");
}

// Each call returns a new object owned by the caller. QSettings writes pending changes when that
// object is synced or destroyed.
std::unique_ptr<QSettings> openProfile() {
    return fennick::openGuardedSettings(QSettings::UserScope, QString::fromLatin1(kCompanyKey),
                                        profileApplicationName());
}

// Uses system scope with a different company key and the suffixed name, so this file is separate
// from the user's profile.
std::unique_ptr<QSettings> openMachineSettings() {
    return fennick::openGuardedSettings(QSettings::SystemScope,
                                        QString::fromLatin1(kMachineCompanyKey), machineKeyName());
}

// Passes the same scope, company and name as openProfile, so a problem reported here concerns the
// very file openProfile would read.
std::optional<SettingsProblem> profileProblem() {
    return fennick::settingsProblem(QSettings::UserScope, QString::fromLatin1(kCompanyKey),
                                    profileApplicationName());
}

std::optional<SettingsProblem> machineSettingsProblem() {
    return fennick::settingsProblem(QSettings::SystemScope, QString::fromLatin1(kMachineCompanyKey),
                                    machineKeyName());
}

// Example: with no MAINPATH, a dataFolder "/opt/app/data" holding scan.ini gives "/opt/app/data/".
// If that folder holds neither scan.ini nor scan.bmp, a current folder "/home/build" gives
// "/home/build/".
QString mainPathIn(QSettings& machine, const QString& dataFolder, const QString& currentFolder) {
    QString path = machine.value(QStringLiteral("MAINPATH")).toString();
    if (path.isEmpty())
        path = isInstallationFolder(dataFolder) ? dataFolder : currentFolder;
    // Keeps the result ending in '/': the slash is added only when missing, so "C:/x/" is returned
    // unchanged.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString resolveMainPath() {
    // Without an application object (a tool, a test) the program's folder
    // is unknown, and so is its data folder.
    const QString dataFolder = QCoreApplication::instance()
                                   ? installedDataFolder(QCoreApplication::applicationDirPath())
                                   : QString();
    // An empty dataFolder fails isInstallationFolder. Without an application object the result is
    // therefore MAINPATH when it is set, else the current folder.
    return mainPathIn(*openMachineSettings(), dataFolder, QDir::currentPath());
}

QString installedDataRelativePath() {
    return QStringLiteral(FENNICK_DATA_RELATIVE);
}

// cleanPath folds the "../" of the relative part: a programDir "/usr/bin" with "../share/x" gives
// "/usr/share/x".
QString installedDataFolder(const QString& programDir) {
    return QDir::cleanPath(programDir + QLatin1Char('/') + installedDataRelativePath());
}

// An empty name would make QDir look in the current folder, so it is rejected first. Either file
// counts only if it is a regular file, so a folder named scan.ini does not qualify.
bool isInstallationFolder(const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    return QFileInfo(dir.filePath(QStringLiteral("scan.ini"))).isFile() ||
           QFileInfo(dir.filePath(QStringLiteral("scan.bmp"))).isFile();
}

int loadLanguageCode() {
    return languageCodeIn(*openProfile());
}

// If the value is absent, the default 0 converts with ok true, and 0 is kept only if some choice
// has code 0. A text such as "abc" sets ok to false and gives kLanguageAutoCode. Code 2 is
// returned as it is.
int languageCodeIn(QSettings& profile) {
    bool ok = false;
    const int code = profile.value(QStringLiteral("Settings/Multilingual"), 0).toInt(&ok);
    const auto choices = languageChoices();
    // Code 2 is an older program's and restores nothing; any other code the
    // menu does not know is taken as Auto.
    const bool known =
        code == 2 || std::any_of(choices.begin(), choices.end(),
                                 [code](const LanguageChoice& c) { return c.code == code; });
    return ok && known ? code : kLanguageAutoCode;
}

// Writes the code without the check languageCodeIn makes, so an unknown code saved here reads back
// as Auto.
void saveLanguageCode(int code) {
    openProfile()->setValue(QStringLiteral("Settings/Multilingual"), code);
}

// Both values come from one profile object. A stored zero or negative width or height counts as
// absent, so no empty size is returned.
std::optional<QSize> loadWindowSize() {
    const auto profile = openProfile();
    bool wide = false;
    bool high = false;
    const int width = profile->value(QStringLiteral("Settings/WindowWidth")).toInt(&wide);
    const int height = profile->value(QStringLiteral("Settings/WindowHeight")).toInt(&high);
    if (!wide || !high || width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}

// Any non-zero number counts as maximised, a hand-edited 2 as much as 1.
bool loadWindowMaximized() {
    bool number = false;
    const int maximized =
        openProfile()->value(QStringLiteral("Settings/WindowMaximized")).toInt(&number);
    return number && maximized != 0;
}

// Writes width, height and the flag through one QSettings object; the flag is always stored as 1
// or 0.
void saveWindowSize(QSize size, bool maximized) {
    const auto profile = openProfile();
    profile->setValue(QStringLiteral("Settings/WindowWidth"), size.width());
    profile->setValue(QStringLiteral("Settings/WindowHeight"), size.height());
    profile->setValue(QStringLiteral("Settings/WindowMaximized"), maximized ? 1 : 0);
}

// The default store opens the user profile. The other constructor takes any QSettings, for example
// one over a test file, and owns it from then on.
QSettingsProfileStore::QSettingsProfileStore() : settings_(openProfile()) {}

QSettingsProfileStore::QSettingsProfileStore(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

// An absent key gives an invalid QVariant and nullopt. A present non-numeric text such as "x"
// fails toInt and also gives nullopt, so a caller cannot tell the two apart.
std::optional<std::int32_t> QSettingsProfileStore::readInt(std::string_view section,
                                                           std::string_view name) const {
    const QVariant v = settings_->value(key(section, name));
    bool ok = false;
    const int value = v.toInt(&ok);
    if (!v.isValid() || !ok)
        return std::nullopt;
    return value;
}

// Only absence gives nullopt; a present empty value gives an empty string. toStdString encodes the
// text as UTF-8, which mirrors writeText's fromUtf8.
std::optional<std::string> QSettingsProfileStore::readText(std::string_view section,
                                                           std::string_view name) const {
    const QVariant v = settings_->value(key(section, name));
    if (!v.isValid())
        return std::nullopt;
    return v.toString().toStdString();
}

void QSettingsProfileStore::writeInt(std::string_view section, std::string_view name,
                                     std::int32_t value) {
    settings_->setValue(key(section, name), value);
}

// Decodes the UTF-8 bytes into a QString, so the INI file holds text rather than raw bytes;
// readText reverses the step.
void QSettingsProfileStore::writeText(std::string_view section, std::string_view name,
                                      std::string_view value) {
    settings_->setValue(key(section, name),
                        QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

// Example with capacity 3 and files [b, a, c]: add(a) drops the old a and prepends it, giving [a,
// b, c]. Then add(d) gives [d, a, b, c], and the loop below trims it to [d, a, b]. Only the first
// older entry of the same file is dropped.
void RecentFileList::add(const QString& path) {
    const QString key = sameFileKey(path);
    for (int i = 0; i < files_.size(); ++i)
        if (sameFileKey(files_[i]) == key) {
            files_.removeAt(i);
            break;
        }
    // Stores the absolute path, not the canonical key, so a file opened through a link is listed
    // under the link's name.
    files_.prepend(QFileInfo(path).absoluteFilePath());
    while (files_.size() > capacity_)
        files_.removeLast();
}

// Out-of-range indices, negative ones included, are ignored.
void RecentFileList::remove(int index) {
    if (index >= 0 && index < files_.size())
        files_.removeAt(index);
}

// Replaces the list: it is cleared first, then File1 to File<capacity> are read in order. Empty or
// over-long entries are skipped without leaving a gap, so an empty File1 and a File2 of "x" give
// ["x"]. Entries are otherwise kept as stored.
void RecentFileList::load(QSettings& profile) {
    files_.clear();
    profile.beginGroup(QString::fromLatin1(kRecentSection));
    for (int i = 1; i <= capacity_; ++i) {
        const QString path = profile.value(QStringLiteral("File%1").arg(i)).toString();
        if (!path.isEmpty() && static_cast<std::size_t>(path.size()) <= kMaxProfilePath)
            files_.append(path);
    }
    profile.endGroup();
}

// Touches every slot from File1 to File<capacity>. Slots past the list are removed, so saving 2
// files with capacity 10 deletes any File3 to File10 left by an earlier save.
void RecentFileList::save(QSettings& profile) const {
    profile.beginGroup(QString::fromLatin1(kRecentSection));
    for (int i = 1; i <= capacity_; ++i) {
        const QString name = QStringLiteral("File%1").arg(i);
        if (i <= files_.size())
            profile.setValue(name, files_[i - 1]);
        else
            profile.remove(name);
    }
    profile.endGroup();
}

}  // namespace brindle

#include "app/qt_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "app/language.h"
#include "platform/file.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {
namespace {

constexpr char kRecentSection[] = "Recent File List";

QString key(std::string_view section, std::string_view name) {
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) +
           QLatin1Char('/') + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString sameFileKey(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

}  // namespace

QString profileApplicationName() {
    return res::loadString(res::str::kAppTitle, res::Language::English);
}

QString machineKeyName() {
    return profileApplicationName() + QStringLiteral(" V2.22");
}

namespace {

// The INI files QSettings reads for a company and program: the program's and
// the company's file, in the user's folder and then, as fallbacks, in the
// system's (only the system's for the system scope).
QStringList iniFiles(QSettings::Scope scope, const QString& company, const QString& program) {
    // QSettings names the folder of a scope only through a file name: ask
    // for one of a company that does not exist.
    const QString probe = QStringLiteral("fennick-folder-probe");
    QStringList files;
    for (const QSettings::Scope s : {QSettings::UserScope, QSettings::SystemScope}) {
        if (s == QSettings::UserScope && scope == QSettings::SystemScope)
            continue;
        QString folder = QSettings(QSettings::IniFormat, s, probe, probe).fileName();
        folder.chop(probe.size() * 2 + 5);  // "<probe>/<probe>.ini"
        files << folder + company + QLatin1Char('/') + program + QStringLiteral(".ini")
              << folder + company + QStringLiteral(".ini");
    }
    return files;
}

std::optional<SettingsProblem> settingsProblem(QSettings::Scope scope, const QString& company,
                                               const QString& program) {
    for (const QString& file : iniFiles(scope, company, program)) {
        const std::string name = QFile::encodeName(file).toStdString();
        const platform::FileContents check =
            platform::inspectRegularFile(name, kMaxProfileFileSize);
        if (check.status == platform::FileStatus::NotRegular ||
            check.status == platform::FileStatus::TooLarge) {
            return SettingsProblem{
                "The settings file \"%1\" cannot be read: " + check.reason(kMaxProfileFileSize) +
                    ". Settings are not kept until it is removed.",
                name};
        }
    }
    return std::nullopt;
}

std::unique_ptr<QSettings> openSettings(QSettings::Scope scope, const QString& company,
                                        const QString& program) {
    if (settingsProblem(scope, company, program))
        return std::make_unique<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, scope, company, program);
}

}  // namespace

std::unique_ptr<QSettings> openProfile() {
    return openSettings(QSettings::UserScope, QString::fromLatin1(kCompanyKey),
                        profileApplicationName());
}

std::unique_ptr<QSettings> openMachineSettings() {
    return openSettings(QSettings::SystemScope, QString::fromLatin1(kMachineCompanyKey),
                        machineKeyName());
}

std::optional<SettingsProblem> profileProblem() {
    return settingsProblem(QSettings::UserScope, QString::fromLatin1(kCompanyKey),
                           profileApplicationName());
}

std::optional<SettingsProblem> machineSettingsProblem() {
    return settingsProblem(QSettings::SystemScope, QString::fromLatin1(kMachineCompanyKey),
                           machineKeyName());
}

QString resolveMainPath() {
    QString path = openMachineSettings()->value(QStringLiteral("MAINPATH")).toString();
    if (path.isEmpty())
        path = QDir::currentPath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

int loadLanguageCode() {
    return languageCodeIn(*openProfile());
}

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

void saveLanguageCode(int code) {
    openProfile()->setValue(QStringLiteral("Settings/Multilingual"), code);
}

QSettingsProfileStore::QSettingsProfileStore() : settings_(openProfile()) {}

QSettingsProfileStore::QSettingsProfileStore(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

std::optional<std::int32_t> QSettingsProfileStore::readInt(std::string_view section,
                                                           std::string_view name) const {
    const QVariant v = settings_->value(key(section, name));
    bool ok = false;
    const int value = v.toInt(&ok);
    if (!v.isValid() || !ok)
        return std::nullopt;
    return value;
}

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

void QSettingsProfileStore::writeText(std::string_view section, std::string_view name,
                                      std::string_view value) {
    settings_->setValue(key(section, name),
                        QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

void RecentFileList::add(const QString& path) {
    const QString key = sameFileKey(path);
    for (int i = 0; i < files_.size(); ++i)
        if (sameFileKey(files_[i]) == key) {
            files_.removeAt(i);
            break;
        }
    files_.prepend(QFileInfo(path).absoluteFilePath());
    while (files_.size() > capacity_)
        files_.removeLast();
}

void RecentFileList::remove(int index) {
    if (index >= 0 && index < files_.size())
        files_.removeAt(index);
}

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

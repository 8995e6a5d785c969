#include "guarded_settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <utility>

#include "platform/file.h"

namespace fennick {
namespace {

// Settings kept in a file of a private temporary folder that is removed with
// them: reads find nothing and writes are discarded. (QSettings over a
// device such as /dev/null would replace the device with a file on sync.)
class DiscardingSettings final : public QSettings {
    Q_OBJECT

public:
    explicit DiscardingSettings(
        std::unique_ptr<QTemporaryDir> folder = std::make_unique<QTemporaryDir>())
        : QSettings(folder->filePath(QStringLiteral("discarded.ini")), QSettings::IniFormat),
          folder_(std::move(folder)) {}
    // QSettings writes what is pending as it is destroyed, after the folder
    // has gone, and would make the folder again: write it while the folder
    // is there, to be removed with it.
    ~DiscardingSettings() override { sync(); }

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

}  // namespace

QStringList settingsFiles(QSettings::Scope scope, const QString& company, const QString& program) {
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
    for (const QString& file : settingsFiles(scope, company, program)) {
        const std::string name = QFile::encodeName(file).toStdString();
        const platform::FileContents check =
            platform::inspectRegularFile(name, kMaxSettingsFileSize);
        if (check.status == platform::FileStatus::NotRegular ||
            check.status == platform::FileStatus::TooLarge) {
            return SettingsProblem{
                "The settings file \"%1\" cannot be read: " + check.reason(kMaxSettingsFileSize) +
                    ". Settings are not kept until it is removed.",
                name};
        }
    }
    return std::nullopt;
}

std::unique_ptr<QSettings> openGuardedSettings(QSettings::Scope scope, const QString& company,
                                               const QString& program) {
    if (settingsProblem(scope, company, program))
        return std::make_unique<DiscardingSettings>();
    return std::make_unique<QSettings>(QSettings::IniFormat, scope, company, program);
}

}  // namespace fennick

#include "guarded_settings.moc"

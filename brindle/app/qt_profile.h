#pragma once
// The per-user profile and the machine settings of Brindle, as INI files
// through QSettings: the profile under the company key "OSTRAVEN SOFTWARE",
// the machine settings (the installation folder) in system scope under
// "VELMORA".

#include <QSettings>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "app/profile.h"
#include "guarded_settings.h"

namespace brindle {

inline constexpr char kCompanyKey[] = "OSTRAVEN SOFTWARE";
inline constexpr char kMachineCompanyKey[] = "VELMORA";

// The application name under the company key: the title, "Fennick".
QString profileApplicationName();
// The machine key's application name: the title followed by " V2.22".
QString machineKeyName();

// The profile and the machine settings. When a file QSettings would read for
// them is not a regular file or is over kMaxProfileFileSize (a FIFO there
// would hang the program), an empty profile that keeps nothing stands in.
std::unique_ptr<QSettings> openProfile();
std::unique_ptr<QSettings> openMachineSettings();

inline constexpr std::size_t kMaxProfileFileSize = fennick::kMaxSettingsFileSize;

// Why the profile or the machine settings cannot be used.
using SettingsProblem = fennick::SettingsProblem;
std::optional<SettingsProblem> profileProblem();
std::optional<SettingsProblem> machineSettingsProblem();

// The installation folder, always ending with "/": "MAINPATH" of the
// machine settings when it is set; else the installed data folder
// `dataFolder` when it holds what an installation folder holds; else
// `currentFolder` (the build tree is run from its program's folder).
QString mainPathIn(QSettings& machine, const QString& dataFolder, const QString& currentFolder);
// The same for this program: its machine settings, its own data folder and
// the current folder.
QString resolveMainPath();

// Where an installation keeps Brindle's data folder relative to the
// program's folder ("../share/fennick" for <prefix>/bin/brindle).
QString installedDataRelativePath();
// The data folder of a program in `programDir`.
QString installedDataFolder(const QString& programDir);
// Whether `folder` holds what Brindle reads from an installation folder at
// start-up: the model list scan.ini or the start-up picture scan.bmp.
bool isInstallationFolder(const QString& folder);

// Profile section "Settings", value "Multilingual": the interface language.
// A code the Language menu does not know gives kLanguageAutoCode.
int loadLanguageCode();
int languageCodeIn(QSettings& profile);
void saveLanguageCode(int code);

// Profile section "Settings", values "WindowWidth" and "WindowHeight": the
// main window's size when it was last closed, out of maximised where it
// was closed maximised; nullopt when either is absent or not a positive
// number. "WindowMaximized": 1 when it was closed maximised; absent, or
// not a number, it was not.
std::optional<QSize> loadWindowSize();
bool loadWindowMaximized();
void saveWindowSize(QSize size, bool maximized);

// The profile seen by the settings document. Texts are kept as UTF-8 (they
// are file paths).
class QSettingsProfileStore final : public ProfileStore {
public:
    // Opens the user profile.
    QSettingsProfileStore();
    explicit QSettingsProfileStore(std::unique_ptr<QSettings> settings);

    std::optional<std::int32_t> readInt(std::string_view section,
                                        std::string_view name) const override;
    std::optional<std::string> readText(std::string_view section,
                                        std::string_view name) const override;
    void writeInt(std::string_view section, std::string_view name, std::int32_t value) override;
    void writeText(std::string_view section, std::string_view name,
                   std::string_view value) override;

private:
    std::unique_ptr<QSettings> settings_;
};

// The recent-file list of the File menu: the newest first, at most
// `capacity` paths; kept in the profile section "Recent File List" as
// "File1", "File2", ...
class RecentFileList {
public:
    explicit RecentFileList(int capacity = 10) : capacity_(capacity) {}

    // Puts `path` first, dropping an older entry of the same file.
    void add(const QString& path);
    void remove(int index);
    const QStringList& files() const { return files_; }
    int capacity() const { return capacity_; }

    void load(QSettings& profile);
    void save(QSettings& profile) const;

private:
    int capacity_;
    QStringList files_;
};

}  // namespace brindle

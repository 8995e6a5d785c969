#pragma once
// The per-user profile and the machine settings of Brindle, as INI files
// through QSettings: the profile under the company key "OSTRAVEN SOFTWARE",
// the machine settings (the installation folder) in system scope under
// "VELMORA".

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

namespace brindle {

inline constexpr char kCompanyKey[] = "OSTRAVEN SOFTWARE";
inline constexpr char kMachineCompanyKey[] = "VELMORA";

// The application name under the company key: the title, "Fennick".
QString profileApplicationName();
// The machine key's application name: the title followed by " V2.22".
QString machineKeyName();

std::unique_ptr<QSettings> openProfile();
std::unique_ptr<QSettings> openMachineSettings();

// The installation folder: "MAINPATH" of the machine settings, else the
// current folder; always ending with "/".
QString resolveMainPath();

// Profile section "Settings", value "Multilingual": the interface language.
int loadLanguageCode();
void saveLanguageCode(int code);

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

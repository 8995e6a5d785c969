// Fuzzes the profile readers with any INI text: the settings document's
// serial record and image settings, the recent-file list and the interface
// language. Whatever the profile holds, every value taken is in its range.
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/profile.h"
#include "app/qt_profile.h"

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

QString scratchFile() {
    const QByteArray folder = qgetenv("TMPDIR").isEmpty() ? "/tmp" : qgetenv("TMPDIR");
    return QString::fromLocal8Bit(folder) + QStringLiteral("/profile-fuzz-%1.ini").arg(getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString path = scratchFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    {
        auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        const int language = brindle::languageCodeIn(*settings);
        check(language >= 0 && language <= 5);
        brindle::RecentFileList recent;
        recent.load(*settings);
        check(recent.files().size() <= recent.capacity());
        for (const QString& file : recent.files())
            check(!file.isEmpty() &&
                  static_cast<std::size_t>(file.size()) <= brindle::kMaxProfilePath);

        brindle::QSettingsProfileStore store(std::move(settings));
        brindle::SerialPortSettings serial;
        brindle::ImageSettings image;
        brindle::loadProfileSettings(store, serial, &image);
        check(serial.portIndex >= 0 && serial.portIndex <= 255);
        check(serial.baudCode >= 0 && serial.baudCode <= 13);
        check(serial.dataBitsIndex >= 0 && serial.dataBitsIndex <= 1);
        check(serial.parityIndex >= 0 && serial.parityIndex <= 2);
        check(serial.stopBitsIndex >= 0 && serial.stopBitsIndex <= 1);
        check(serial.flowControlIndex >= 0 && serial.flowControlIndex <= 2);
        check(image.imagePath.size() <= brindle::kMaxProfilePath);
    }
    QFile::remove(path);
    return 0;
}

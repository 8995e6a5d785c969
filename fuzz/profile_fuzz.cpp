// Fuzzes the profile readers with any INI text: the settings document's
// serial record and image settings, the recent-file list and the interface
// language. Whatever a profile the guard passes holds, every value taken is
// in its range.
#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/profile.h"
#include "app/qt_profile.h"
#include "fuzz_support.h"
#include "guarded_settings.h"
#include "scratch_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::writeScratchIni("profile-fuzz", data, size);
    // The programs open a settings file only once the guard has passed it.
    if (!fennick::settingsFileProblem(path)) {
        auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        const int language = brindle::languageCodeIn(*settings);
        fuzz::check(language >= 0 && language <= 5);
        brindle::RecentFileList recent;
        recent.load(*settings);
        fuzz::check(recent.files().size() <= recent.capacity());
        for (const QString& file : recent.files())
            fuzz::check(!file.isEmpty() &&
                        static_cast<std::size_t>(file.size()) <= brindle::kMaxProfilePath);

        brindle::QSettingsProfileStore store(std::move(settings));
        brindle::SerialPortSettings serial;
        brindle::ImageSettings image;
        brindle::loadProfileSettings(store, serial, &image);
        fuzz::check(serial.portIndex >= 0 && serial.portIndex <= 255);
        fuzz::check(serial.baudCode >= 0 && serial.baudCode <= 13);
        fuzz::check(serial.dataBitsIndex >= 0 && serial.dataBitsIndex <= 1);
        fuzz::check(serial.parityIndex >= 0 && serial.parityIndex <= 2);
        fuzz::check(serial.stopBitsIndex >= 0 && serial.stopBitsIndex <= 1);
        fuzz::check(serial.flowControlIndex >= 0 && serial.flowControlIndex <= 2);
        fuzz::check(image.imagePath.size() <= brindle::kMaxProfilePath);
    }
    QFile::remove(path);
    return 0;
}

// Fuzzes the INI files a machine or a user keeps beside the programs: the
// machine settings of Brindle (the installation folder, "MAINPATH"), the
// SDK's Talvane.ini and Pelloran's profile. Whatever a file holds, each
// value taken from a file the guard passes is in its range.
#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/qt_profile.h"
#include "fuzz_support.h"
#include "guarded_settings.h"
#include "profile.h"
#include "scratch_ini.h"
#include "session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const talvane::MachineSettings m =
        talvane::ParseMachineSettings({reinterpret_cast<const char*>(data), size});
    for (const std::int64_t t : m.timeouts)
        fuzz::check(t >= -1 && t < 0xFFFFFFFFLL);

    const QString path = fuzz::writeScratchIni("machine-ini-fuzz", data, size);
    // The programs open a settings file only once the guard has passed it.
    if (!fennick::settingsFileProblem(path)) {
        QSettings settings(path, QSettings::IniFormat);
        const QString mainPath = brindle::mainPathIn(settings, QString(), QStringLiteral("/"));
        fuzz::check(mainPath.endsWith(QLatin1Char('/')));

        const pelloran::ProfileLine line = pelloran::readProfileLine(settings);
        const auto inTable = [](int index, const auto& table) {
            return index >= 0 && static_cast<std::size_t>(index) < table.size();
        };
        fuzz::check(inTable(line.line.baud, pelloran::kBaudRates));
        fuzz::check(inTable(line.line.parity, pelloran::kParityNames));
        fuzz::check(inTable(line.line.dataBits, pelloran::kDataBits));
        fuzz::check(inTable(line.line.stopBits, pelloran::kStopBitNames));
        // The settings the port is opened with come from the tables.
        (void)pelloran::toSerialSettings(line.line);
    }
    QFile::remove(path);
    return 0;
}

// Brindle: the scanner configuration program.
#include <QApplication>
#include <QFile>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/about_dialog.h"
#include "app/application.h"
#include "app/qt_profile.h"
#include "command_line.h"
#include "platform/ports.h"
#include "shell/shell.h"
#include "shell/view_printing.h"

namespace {

constexpr std::string_view kInstallationFolderOption = "--installation-folder";

const std::array<platform::CommandOption, 1> kOptions{{
    {kInstallationFolderOption, {}, "print the installation folder (of scan.ini) and exit"},
}};

}  // namespace

int main(int argc, char** argv) {
    char version[48];
    std::snprintf(version, sizeof version, "brindle (Fennick) %.2f", brindle::kProgramVersion);
    const platform::ProgramUsage usage{
        "brindle", "brindle [OPTION]... [FILE]",
        "Configures handheld barcode scanners; FILE is a settings file (*.kbf) to open\n"
        "(after \"--\" when its name starts with \"-\"). Qt's own options (-platform,\n"
        "-display, -style, ...) are taken as Qt documents them.\n",
        version, kOptions};
    fennick::ProgramCommandLine line(argc, argv, usage, 1);
    if (const auto code = line.answer())
        return *code;
    if (line.has(kInstallationFolderOption)) {
        // No window, so no display is needed; the application object gives
        // the program's own folder, beside which an installation keeps its
        // data folder.
        const QCoreApplication core(line.qtArgc(), line.qtArgv());
        std::printf("%s\n", QFile::encodeName(brindle::resolveMainPath()).constData());
        return 0;
    }
    const auto qapp = fennick::startApplication<QApplication>(line);
    if (!qapp)
        return 1;
    // Mistakes in the user's port map are seen at once, not only in the
    // port dialogs.
    platform::reportPortProblems(platform::PortResolver(), "brindle", stderr);
    // File names stay the system's bytes: QApplication::arguments() would
    // decode them and lose any name that is not valid text.
    const std::vector<std::filesystem::path> arguments(line.files().begin(), line.files().end());
    brindle::CBrindleApp app;
    brindle::BrindleShell shell(app);
    if (!shell.InitInstance(arguments))
        return 1;
    new brindle::ViewPrinting(shell, *shell.view());  // the view's print side, its child
    return QApplication::exec();
}

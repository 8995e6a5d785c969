// Brindle: the scanner configuration program.
#include <QApplication>
#include <QFile>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/qt_profile.h"
#include "command_line.h"
#include "platform/ports.h"
#include "shell/shell.h"
#include "shell/view_printing.h"

namespace {

using fennick::kHelpOption;
constexpr std::string_view kInstallationFolderOption = "--installation-folder";

constexpr char kUsage[] =
    "Usage: brindle [FILE]\n"
    "Configures handheld barcode scanners; FILE is a settings file (*.kbf) to open.\n"
    "\n"
    "  --installation-folder  print the installation folder (scan.ini, scan.bmp) and exit\n"
    "  --help                 print this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
    if (const std::string_view option =
            fennick::findTextOption(argc, argv, {kHelpOption, kInstallationFolderOption});
        !option.empty()) {
        if (option == kHelpOption) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // No window, so no display is needed; the application object gives
        // the program's own folder, beside which an installation keeps its
        // data folder.
        const QCoreApplication core(argc, argv);
        std::printf("%s\n", QFile::encodeName(brindle::resolveMainPath()).constData());
        return 0;
    }
    // Mistakes in the user's port map are seen at once, not only in the
    // port dialogs.
    platform::reportPortProblems(platform::PortResolver(), "brindle", stderr);
    QApplication qapp(argc, argv);  // takes out the arguments meant for Qt
    // File names stay the system's bytes: QApplication::arguments() would
    // decode them and lose any name that is not valid text.
    std::vector<std::filesystem::path> arguments(argv + 1, argv + argc);
    brindle::CBrindleApp app;
    brindle::BrindleShell shell(app);
    if (!shell.InitInstance(arguments))
        return 1;
    new brindle::ViewPrinting(shell, *shell.view());  // the view's print side, its child
    return QApplication::exec();
}

// Brindle: the scanner configuration program.
#include <QApplication>
#include <filesystem>
#include <vector>

#include "app/application.h"
#include "platform/ports.h"
#include "shell/shell.h"
#include "shell/view_printing.h"

int main(int argc, char** argv) {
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

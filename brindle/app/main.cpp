// Brindle: the scanner configuration program.
#include <QApplication>

#include "app/application.h"
#include "app/shell.h"
#include "platform/ports.h"
#include "print/view_printing.h"

int main(int argc, char** argv) {
    // Mistakes in the user's port map are seen at once, not only in the
    // port dialogs.
    platform::reportPortProblems(platform::PortResolver(), "brindle", stderr);
    QApplication qapp(argc, argv);
    brindle::CBrindleApp app;
    brindle::BrindleShell shell(app);
    if (!shell.InitInstance(QApplication::arguments().mid(1)))
        return 1;
    new brindle::ViewPrinting(shell, *shell.view());  // the view's print side, its child
    return QApplication::exec();
}

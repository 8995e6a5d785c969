// Brindle: the scanner configuration program.
#include <QApplication>

#include "app/application.h"
#include "app/shell.h"
#include "print/view_printing.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    brindle::CBrindleApp app;
    brindle::BrindleShell shell(app);
    if (!shell.InitInstance(QApplication::arguments().mid(1)))
        return 1;
    new brindle::ViewPrinting(shell, *shell.view());  // the view's print side, its child
    return QApplication::exec();
}

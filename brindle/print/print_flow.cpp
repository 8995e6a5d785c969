/*
 * Runs print setup, printing and preview over one printer that the object keeps. print() lays the
 * printout out so that the dialog's page range runs from 1 to the page count, then
 * printWithoutDialog() prints whatever range the accepted dialog left on the printer. The preview
 * windows draw the printout through their paintRequested signal.
 */
#include "print/print_flow.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>

#include "print/printout.h"

namespace brindle {

PrintFlow::PrintFlow(QWidget* parent) : parent_(parent) {}

void PrintFlow::printSetup() {
    QPageSetupDialog dialog(&printer_, parent_);
    dialog.exec();
}

bool PrintFlow::print(Printout& printout) {
    const int pages = printout.layout(metricsOf(printer_));
    QPrintDialog dialog(&printer_, parent_);
    dialog.setMinMax(1, pages);
    dialog.setFromTo(1, pages);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    return printWithoutDialog(printout) > 0;
}

int PrintFlow::printWithoutDialog(Printout& printout) {
    // Any print range other than PageRange passes 0 and 0, which printPages takes as the first and
    // last pages.
    const bool range = printer_.printRange() == QPrinter::PageRange;
    return printPages(printout, printer_, range ? printer_.fromPage() : 0,
                      range ? printer_.toPage() : 0);
}

void PrintFlow::preview(Printout& printout) {
    QPrintPreviewDialog* dialog = createPreview(printout);
    dialog->exec();
    delete dialog;
}

QPrintPreviewDialog* PrintFlow::createPreview(Printout& printout) {
    auto* dialog = new QPrintPreviewDialog(&printer_, parent_);
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [&printout](QPrinter* printer) { printPages(printout, *printer); });
    return dialog;
}

}  // namespace brindle

#include "print/print_runner.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <memory>

#include "print/printout.h"

namespace brindle {

PrintRunner::PrintRunner(QPrinter& printer, QWidget* parent) : printer_(printer), parent_(parent) {}

bool PrintRunner::print(Printout& printout) {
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

int PrintRunner::printWithoutDialog(Printout& printout) {
    const bool range = printer_.printRange() == QPrinter::PageRange;
    return printPages(printout, printer_, range ? printer_.fromPage() : 0,
                      range ? printer_.toPage() : 0);
}

void PrintRunner::preview(Printout& printout) {
    const std::unique_ptr<QPrintPreviewDialog> dialog(createPreview(printout));
    dialog->exec();
}

QPrintPreviewDialog* PrintRunner::createPreview(Printout& printout) {
    auto* dialog = new QPrintPreviewDialog(&printer_, parent_);
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [&printout](QPrinter* printer) { printPages(printout, *printer); });
    return dialog;
}

}  // namespace brindle

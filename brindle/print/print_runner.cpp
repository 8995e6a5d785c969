#include "print/print_runner.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <memory>

#include "app/interaction.h"
#include "app/qt_interaction.h"
#include "print/preview_keys.h"
#include "print/printout.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

std::string printFailureText(const QPrinter& printer) {
    if (!printer.outputFileName().isEmpty()) {
        return "The printout could not be written to " + toBytes(printer.outputFileName()) +
               ". Check that the folder exists and that you may write there.";
    }
    const QString name = printer.printerName();
    return "The printer " + (name.isEmpty() ? std::string("(none chosen)") : toBytes(name)) +
           " could not be used; nothing was printed.";
}

PrintRunner::PrintRunner(QPrinter& printer, QWidget* parent, Interaction& ui)
    : printer_(printer), parent_(parent), ui_(ui) {}

void PrintRunner::reportFailure(const QPrinter& printer) {
    ui_.message(printFailureText(printer), res::loadStringBytes(res::str::kAppTitle),
                MessageIcon::Error);
}

bool PrintRunner::print(Printout& printout) {
    const int pages = printout.layout(metricsOf(printer_));
    QPrintDialog dialog(&printer_, parent_);
    dialog.setMinMax(1, pages);
    dialog.setFromTo(1, pages);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    if (printWithoutDialog(printout) > 0)
        return true;
    reportFailure(printer_);
    return false;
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
    // The preview draws through here, and so does its Print button.
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [this, &printout](QPrinter* printer) {
                         if (printPages(printout, *printer) == 0)
                             reportFailure(*printer);
                     });
    prepareForKeys(*dialog);
    return dialog;
}

}  // namespace brindle

#include "print/print_runner.h"

#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <memory>

#include "app/interaction.h"
#include "app/qt_interaction.h"
#include "app/save_failure.h"
#include "platform/file.h"
#include "print/preview_keys.h"
#include "print/printout.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

namespace {

// Whether `printer` writes a PDF file now, rather than drawing a preview of
// one.
bool writesFile(QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() &&
           printer.paintEngine()->type() == QPaintEngine::Pdf;
}

// Prints pages `from` to `to` (from 1; 0 for the first or the last) on
// `printer`; the page count, or 0 (with the link in `failure` where the
// file was not saved through one).
int printOn(Printout& printout, QPrinter& printer, int from, int to, std::string& failure) {
    failure.clear();
    if (!writesFile(printer))
        return printPages(printout, printer, from, to);
    // Qt's PDF printer would open the file itself, through any link on its
    // path: the PDF is made in memory and saved as every file is. A link
    // that was not followed is named; the system's refusals keep the advice
    // on the folder.
    platform::FileWriteResult written;
    const int pages =
        savePdf(printout, printer.outputFileName(),
                {printer.pageLayout(), printer.resolution(), printer.docName(), printer.creator()},
                from, to, written);
    if (!written.refusedLink.empty())
        failure = saveFailureText(written);
    return pages;
}

}  // namespace

std::string printFailureText(const QPrinter& printer, const std::string& reason) {
    if (!printer.outputFileName().isEmpty()) {
        const std::string file = toBytes(printer.outputFileName());
        if (!reason.empty())
            return "The printout could not be written to " + file + ": " + reason + ".";
        return "The printout could not be written to " + file +
               ". Check that the folder exists and that you may write there.";
    }
    const QString name = printer.printerName();
    return "The printer " + (name.isEmpty() ? std::string("(none chosen)") : toBytes(name)) +
           " could not be used; nothing was printed.";
}

PrintRunner::PrintRunner(QPrinter& printer, QWidget* parent, Interaction& ui)
    : printer_(printer), parent_(parent), ui_(ui) {}

void PrintRunner::reportFailure(const QPrinter& printer) {
    ui_.message(printFailureText(printer, failure_), res::loadStringBytes(res::str::kAppTitle),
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
    return printOn(printout, printer_, range ? printer_.fromPage() : 0,
                   range ? printer_.toPage() : 0, failure_);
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
                         if (printOn(printout, *printer, 0, 0, failure_) == 0)
                             reportFailure(*printer);
                     });
    prepareForKeys(*dialog);
    return dialog;
}

}  // namespace brindle

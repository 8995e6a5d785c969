#include "print/print_runner.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <memory>

#include "app/interaction.h"
#include "app/qt_interaction.h"
#include "app/save_failure.h"
#include "print/preview_keys.h"
#include "print/print_dialog_check.h"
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
// `printer`; the page count, or 0 (with why in `written` where a file was
// not saved).
int printOn(Printout& printout, QPrinter& printer, int from, int to,
            platform::FileWriteResult& written) {
    written = {};
    if (!writesFile(printer))
        return printPages(printout, printer, from, to);
    // Qt's PDF printer would open the file itself, through any link on its
    // path: the PDF is made in memory and saved as every file is.
    return savePdf(
        printout, printer.outputFileName(),
        {printer.pageLayout(), printer.resolution(), printer.docName(), printer.creator()}, from,
        to, written);
}

std::string appTitle() {
    return res::loadStringBytes(res::str::kAppTitle);
}

}  // namespace

PrintRunner::PrintRunner(QPrinter& printer, QWidget* parent, Interaction& ui)
    : printer_(printer), parent_(parent), ui_(ui) {}

void PrintRunner::reportFailure(const QPrinter& printer) {
    if (!printer.outputFileName().isEmpty()) {
        // A PDF that was not saved; where nothing says why, its drawing
        // failed.
        const std::string text = failure_.ok() ? saveFailureText("The printout could not be drawn")
                                               : saveFailureText(failure_);
        ui_.fileMessage(text, QFile::encodeName(printer.outputFileName()).toStdString(), appTitle(),
                        MessageIcon::Warning);
        return;
    }
    const QString name = printer.printerName();
    ui_.message("The printer " + (name.isEmpty() ? std::string("(none chosen)") : toBytes(name)) +
                    " could not be used; nothing was printed.",
                appTitle(), MessageIcon::Error);
}

bool PrintRunner::mayPrintTo(const QString& path) {
    const std::string file = QFile::encodeName(path).toStdString();
    bool exists = false;
    const platform::FileWriteResult found = platform::checkSaveTarget(file, exists);
    if (!found.ok()) {
        ui_.fileMessage(saveFailureText(found), file, appTitle(), MessageIcon::Warning);
        return false;
    }
    return !exists ||
           ui_.askYesNo(fileNameText(QFile::encodeName(QFileInfo(path).fileName()).toStdString()) +
                            " already exists.\nDo you want to replace it?",
                        appTitle(), MessageIcon::Question);
}

PrintRunner::Outcome PrintRunner::printOver(QWidget* parent, Printout& printout) {
    const int pages = printout.layout(metricsOf(printer_));
    QPrintDialog dialog(&printer_, parent);
    dialog.setMinMax(1, pages);
    dialog.setFromTo(1, pages);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialogMade)
        dialogMade(dialog);
    // Print checks a file as the save will follow it, in place of Qt's own
    // check. Where that cannot be, the dialog offers printers alone, whose
    // check tests no file; without a printer there is nothing to offer.
    if (!takeOverFileCheck(dialog, [this](const QString& path) { return mayPrintTo(path); })) {
        const bool printers = !QPrinterInfo::availablePrinterNames().isEmpty();
        ui_.message(printToFileRefusedText(printers ? "Choose a printer."
                                                    : "No printer is installed: nothing was "
                                                      "printed."),
                    appTitle(), MessageIcon::Warning);
        if (!printers)
            return Outcome::Cancelled;
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    }
    if (dialog.exec() != QDialog::Accepted)
        return Outcome::Cancelled;
    if (printWithoutDialog(printout) > 0)
        return Outcome::Printed;
    reportFailure(printer_);
    return Outcome::Failed;
}

bool PrintRunner::print(Printout& printout) {
    return printOver(parent_, printout) == Outcome::Printed;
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
    // The preview draws through here; a print from it is saved as a print
    // is (printOn), should anything ask the preview to print itself.
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [this, &printout](QPrinter* printer) {
                         if (printOn(printout, *printer, 0, 0, failure_) == 0)
                             reportFailure(*printer);
                     });
    // Its Print button would run a print dialog of Qt's own, which tests the
    // file itself and whose page range the preview does not print: it runs
    // print()'s dialog and print instead, over the preview, which closes
    // once that dialog was accepted, as it does with Qt's. The button is
    // the tool bar's action that runs the preview's private slot _q_print().
    if (auto* bar = dialog->findChild<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            if (QObject::disconnect(action, SIGNAL(triggered(bool)), dialog, SLOT(_q_print()))) {
                QObject::connect(action, &QAction::triggered, dialog, [this, dialog, &printout] {
                    if (printOver(dialog, printout) != Outcome::Cancelled)
                        dialog->accept();
                });
            }
        }
    }
    // Should the button not be found so, Qt's own print dialog opens over
    // the preview: it gets the same file check, or is closed saying why.
    guardPrintDialogsOver(
        *dialog, [this](const QString& path) { return mayPrintTo(path); },
        [this] {
            ui_.message(printToFileRefusedText("Nothing was printed."), appTitle(),
                        MessageIcon::Warning);
        });
    prepareForKeys(*dialog);
    return dialog;
}

}  // namespace brindle

#include "print/print_runner.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>
#include <memory>

#include "app/interaction.h"
#include "app/qt_interaction.h"
#include "app/save_failure.h"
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

void PrintRunner::checkFileOnPrint(QPrintDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    if (buttons == nullptr)
        return;
    // Qt tests the output file of "Print to File (PDF)" as Print is pressed
    // (its line edit "filename" enabled): it opens the file for appending,
    // through any link on the path, creating it where it was not, and
    // removes it by its path again. That check is taken off the button and
    // the save's own check runs instead, writing nothing; for a printer,
    // where Qt's check tests no file, Qt's check runs as it would.
    QObject::disconnect(buttons, &QDialogButtonBox::accepted, &dialog, nullptr);
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [this, &dialog, file] {
        if (file != nullptr && !file->isEnabled()) {
            if (!QMetaObject::invokeMethod(&dialog, "_q_checkFields"))
                dialog.accept();
            return;
        }
        // The path as the dialog gives it to the printer: a relative one
        // is taken from the home folder.
        QString path = file != nullptr ? file->text() : QString();
        if (QDir::isRelativePath(path))
            path = QDir::homePath() + QDir::separator() + path;
        if (file == nullptr || mayPrintTo(path))
            dialog.accept();
    });
}

PrintRunner::Outcome PrintRunner::printOver(QWidget* parent, Printout& printout) {
    const int pages = printout.layout(metricsOf(printer_));
    QPrintDialog dialog(&printer_, parent);
    dialog.setMinMax(1, pages);
    dialog.setFromTo(1, pages);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    checkFileOnPrint(dialog);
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
    // once that dialog was accepted, as it does with Qt's.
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
    prepareForKeys(*dialog);
    return dialog;
}

}  // namespace brindle

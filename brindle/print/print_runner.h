#pragma once
// Runs a printout through the print dialog to the printer, or into the print
// preview window. Both lay the printout out for the same printer and draw it
// with the same calls, so the preview shows what the printer prints.
//
// A print to a file (PDF) is saved as every file is (savePdf): nothing
// creates, opens, removes or renames a file on any other road. Qt's print
// dialog would test the file itself when Print is pressed, opening it for
// appending through any link on its path and removing it again by name; here
// the dialog's Print button checks the path as the save will follow it,
// writing nothing (print_dialog_check.h), and the preview's Print button
// runs the same dialog. Where Qt's dialog is not built as that relies on,
// the dialog offers printers alone and the user is told why.
//
// A printer or file that can't be written (a PDF to a folder without write
// permission or through another user's link, a printer that refuses the
// job) is reported through the interaction seam, never passed over: a file
// with the message of every failed save (saveFailureText).

#include <functional>

#include "platform/file.h"

class QPrinter;
class QString;
class QPrintDialog;
class QPrintPreviewDialog;
class QWidget;

namespace brindle {

class Interaction;
class Printout;

class PrintRunner {
public:
    // The printer is the program's, kept from one job to the next (print
    // setup and the print dialog change it). Failures are reported to `ui`.
    PrintRunner(QPrinter& printer, QWidget* parent, Interaction& ui);

    // Lays the printout out for the printer, offers the print dialog with its
    // page range and prints the chosen pages. False when the user cancels or
    // the printer can't be written (which is reported).
    bool print(Printout& printout);

    // Shows the printout in the print preview window (modal); its Print
    // button offers the print dialog as print() does and prints the chosen
    // pages, and the window closes once that dialog was accepted.
    void preview(Printout& printout);

    // Prints the range that the printer's settings choose, without a dialog.
    // Returns the printout's page count, 0 when the printer cannot be used.
    int printWithoutDialog(Printout& printout);

    // The preview window for a printout, not yet shown, ready for keys and
    // for assistive technology (prepareForKeys()); the caller owns it.
    QPrintPreviewDialog* createPreview(Printout& printout);

    // Called with each print dialog print() makes, before its Print button
    // is given the file check: a test changes the dialog there as another
    // version of Qt could build it.
    std::function<void(QPrintDialog&)> dialogMade;

private:
    enum class Outcome { Cancelled, Printed, Failed };
    // print() with the dialog over `parent`.
    Outcome printOver(QWidget* parent, Printout& printout);
    // Whether a PDF may be saved to `path` (absolute): refused with the
    // save's message where the save would fail before writing, asked when
    // a file is there.
    bool mayPrintTo(const QString& path);
    void reportFailure(const QPrinter& printer);

    QPrinter& printer_;
    QWidget* parent_;
    Interaction& ui_;
    platform::FileWriteResult failure_;  // why the last print to a file failed
};

}  // namespace brindle

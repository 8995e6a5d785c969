#pragma once
// Runs a printout through the print dialog to the printer, or into the print
// preview window. Both lay the printout out for the same printer and draw it
// with the same calls, so the preview shows what the printer prints.

//
// A printer or file that can't be written (a PDF to a folder without write
// permission or through another user's link, a printer that refuses the
// job) is reported through the interaction seam, never passed over.

#include <string>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace brindle {

class Interaction;
class Printout;

// What the user is told when the printer can't be written: the file for a
// print to a file (PDF), with `reason` where one is known, else the
// printer's name.
std::string printFailureText(const QPrinter& printer, const std::string& reason = {});

class PrintRunner {
public:
    // The printer is the program's, kept from one job to the next (print
    // setup and the print dialog change it). Failures are reported to `ui`.
    PrintRunner(QPrinter& printer, QWidget* parent, Interaction& ui);

    // Lays the printout out for the printer, offers the print dialog with its
    // page range and prints the chosen pages. False when the user cancels or
    // the printer can't be written (which is reported).
    bool print(Printout& printout);

    // Shows the printout in the print preview window (modal); printing from
    // it reports a failure the same way.
    void preview(Printout& printout);

    // Prints the range that the printer's settings choose, without a dialog.
    // Returns the printout's page count, 0 when the printer cannot be used.
    int printWithoutDialog(Printout& printout);

    // The preview window for a printout, not yet shown, ready for keys and
    // for assistive technology (prepareForKeys()); the caller owns it.
    QPrintPreviewDialog* createPreview(Printout& printout);

private:
    void reportFailure(const QPrinter& printer);

    QPrinter& printer_;
    QWidget* parent_;
    Interaction& ui_;
    std::string failure_;  // why the last print to a file failed, where known
};

}  // namespace brindle

#pragma once
// Runs a printout through the print dialog to the printer, or into the print
// preview window. Both lay the printout out for the same printer and draw it
// with the same calls, so the preview shows what the printer prints.

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace brindle {

class Printout;

class PrintRunner {
public:
    // The printer is the program's, kept from one job to the next (print
    // setup and the print dialog change it).
    PrintRunner(QPrinter& printer, QWidget* parent);

    // Lays the printout out for the printer, offers the print dialog with its
    // page range and prints the chosen pages. False when the user cancels.
    bool print(Printout& printout);

    // Shows the printout in the print preview window (modal).
    void preview(Printout& printout);

    // Prints the range that the printer's settings choose, without a dialog.
    // Returns the printout's page count, 0 when the printer cannot be used.
    int printWithoutDialog(Printout& printout);

    // The preview window for a printout, not yet shown; the caller owns it.
    QPrintPreviewDialog* createPreview(Printout& printout);

private:
    QPrinter& printer_;
    QWidget* parent_;
};

}  // namespace brindle

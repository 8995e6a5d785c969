#pragma once
// The print and preview flow of the view: a printout goes through the print
// dialog to the printer, or into the print preview window. Both lay the
// printout out for the same printer and draw it with the same calls, so the
// preview shows what the printer prints.

#include <QPrinter>

class QPrintPreviewDialog;
class QWidget;

namespace brindle {

class Printout;

class PrintFlow {
public:
    explicit PrintFlow(QWidget* parent = nullptr);

    // The printer of every job, kept from one job to the next (print setup
    // and the print dialog change it).
    QPrinter& printer() { return printer_; }

    // Print setup: page and printer choice, no printing.
    void printSetup();

    // Lays the printout out for the printer, offers the print dialog with its
    // page range and prints the chosen pages. False when the user cancels.
    bool print(Printout& printout);

    // Shows the printout in the print preview window (modal).
    void preview(Printout& printout);

    // Prints the chosen range of the printer's settings, without a dialog.
    // Returns the printout's page count, 0 when the printer cannot be used.
    int printWithoutDialog(Printout& printout);

    // The preview window for a printout, not yet shown; the caller owns it.
    QPrintPreviewDialog* createPreview(Printout& printout);

private:
    QWidget* parent_;
    QPrinter printer_{QPrinter::HighResolution};
};

}  // namespace brindle

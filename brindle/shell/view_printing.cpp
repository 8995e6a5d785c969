/*
 * Carries out the view's print and preview requests. The constructor connects the view's
 * printRequested signal to run. run first rebuilds the command lists, which may refuse the run. It
 * then builds the printout chosen by the view's PrintAllGroups and BarcodeSheetMode flags and
 * passes it to runner_, which setRunner can replace.
 */
#include "shell/view_printing.h"

#include "app/interaction.h"
#include "app/qt_interaction.h"
#include "print/barcode_sheet_printout.h"
#include "print/print_runner.h"
#include "print/settings_report_printout.h"
#include "res/ids.h"
#include "res/strings.h"
#include "shell/main_frame.h"
#include "shell/shell.h"

namespace brindle {

ViewPrinting::ViewPrinting(BrindleShell& shell, CBrindleView& view)
    : QObject(&view), shell_(shell), view_(view) {
    setObjectName(QStringLiteral("ViewPrinting"));
    // A fresh PrintRunner is built for each run from the shell's printer, frame and interaction as
    // they stand then; any flow other than Print goes to preview.
    runner_ = [this](PrintFlow flow, Printout& printout) {
        PrintRunner runner(shell_.printer(), shell_.frame(), shell_.ui());
        if (flow == PrintFlow::Print) {
            runner.print(printout);
        } else {
            runner.preview(printout);
        }
    };
    connect(&view, &CBrindleView::printRequested, this, &ViewPrinting::run);
}

bool ViewPrinting::OnPreparePrinting() {
    CommandLists& lists = view_.commandLists();
    BuildCommandLists(shell_.documents().document(), lists);
    // Refusal needs all three at once: with either flag set, empty lists still print.
    if (view_.PrintAllGroups == 0 && view_.BarcodeSheetMode == 0 && lists.allEmpty()) {
        shell_.ui().message(res::loadStringBytes(res::str::kNoParametersToPrint),
                            res::loadStringBytes(res::str::kAppTitle), MessageIcon::Warning);
        return false;
    }
    return true;
}

std::unique_ptr<Printout> ViewPrinting::makePrintout() const {
    if (view_.BarcodeSheetMode == 0) {
        return std::make_unique<SettingsReportPrintout>(
            shell_.documents().document(), view_.PrintAllGroups != 0, &view_.ReportPageTable);
    }
    return std::make_unique<BarcodeSheetPrintout>(shell_.documents().document(),
                                                  toBytes(shell_.documentTitle()));
}

void ViewPrinting::run(PrintFlow flow) {
    // When preparation refuses, its warning has already been shown and nothing reaches the runner.
    if (!OnPreparePrinting()) {
        return;
    }
    if (const std::unique_ptr<Printout> printout = makePrintout()) {
        runner_(flow, *printout);
    }
}

}  // namespace brindle

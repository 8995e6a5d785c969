/*
 * Routes the view's print requests. run first checks that there is something to print, then builds
 * a printout and hands it to runner_, which prints or previews it through a PrintRunner made for
 * that call.
 */
#include "print/view_printing.h"

#include "app/cp1252.h"
#include "app/interaction.h"
#include "app/main_frame.h"
#include "app/shell.h"
#include "print/barcode_sheet_printout.h"
#include "print/print_runner.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

// Parented to the view, so Qt deletes this object along with it.
ViewPrinting::ViewPrinting(BrindleShell& shell, CBrindleView& view)
    : QObject(&view), shell_(shell), view_(view) {
    setObjectName(QStringLiteral("ViewPrinting"));
    runner_ = [this](PrintFlow flow, Printout& printout) {
        PrintRunner runner(shell_.printer(), shell_.frame());
        if (flow == PrintFlow::Print) {
            runner.print(printout);
        } else {
            runner.preview(printout);
        }
    };
    connect(&view, &CBrindleView::printRequested, this, &ViewPrinting::run);
}

bool ViewPrinting::OnPreparePrinting() {
    BuildCommandLists(shell_.documents().document(), lists_);
    // Printing is refused, with a warning, only when neither the all-groups report nor the barcode
    // sheet is chosen and every command list is empty.
    if (view_.PrintAllGroups == 0 && view_.BarcodeSheetMode == 0 && lists_.allEmpty()) {
        shell_.ui().message(res::loadStringBytes(res::str::kNoParametersToPrint),
                            res::loadStringBytes(res::str::kAppTitle), MessageIcon::Warning);
        return false;
    }
    return true;
}

std::unique_ptr<Printout> ViewPrinting::makePrintout() const {
    // Only barcode-sheet mode yields a printout; otherwise run stops after the checks and prints
    // nothing.
    if (view_.BarcodeSheetMode == 0) {
        return nullptr;
    }
    const QString title = shell_.documentTitle();
    // The title reaches the sheet as Windows-1252 bytes, and characters without a byte become '?'.
    const std::u16string_view utf16(reinterpret_cast<const char16_t*>(title.utf16()),
                                    static_cast<std::size_t>(title.size()));
    return std::make_unique<BarcodeSheetPrintout>(shell_.documents().document(),
                                                  utf16ToCp1252(utf16));
}

void ViewPrinting::run(PrintFlow flow) {
    if (!OnPreparePrinting()) {
        return;
    }
    if (const std::unique_ptr<Printout> printout = makePrintout()) {
        runner_(flow, *printout);
    }
}

}  // namespace brindle

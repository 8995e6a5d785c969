#pragma once
// The print side of the view's print and preview commands. The view sets its
// two flags and asks for a run; this prepares the run (the command lists and
// the refusal of an empty "Selected" report), makes the printout that the
// flags choose and hands it to the print dialog or the preview window.

#include <QObject>
#include <functional>
#include <memory>

#include "link/command_lists.h"
#include "shell/brindle_view.h"

namespace brindle {

class BrindleShell;
class Printout;

class ViewPrinting : public QObject {
    Q_OBJECT

public:
    // Serves the runs that `view` asks for; a child of the view. The program
    // creates it once the shell has started.
    ViewPrinting(BrindleShell& shell, CBrindleView& view);

    // Rebuilds the command lists from the document. A report of the selected
    // groups (neither flag set) with all five lists empty shows "No
    // parameters setting in scanner." and is refused.
    bool OnPreparePrinting();

    // The printout that the view's flags choose: the programming-barcode
    // sheet, or the settings report of every section or of the selected
    // groups; the report keeps the view's page table up to date.
    std::unique_ptr<Printout> makePrintout() const;

    // One print or preview run with the view's flags as they stand.
    void run(PrintFlow flow);

    // What a run does with its printout; by default the print dialog and the
    // printer, or the preview window. Tests replace it.
    using Runner = std::function<void(PrintFlow, Printout&)>;
    void setRunner(Runner runner) { runner_ = std::move(runner); }

    // The program's command lists, which the view owns.
    const CommandLists& commandLists() const { return view_.commandLists(); }

private:
    BrindleShell& shell_;
    CBrindleView& view_;
    Runner runner_;
};

}  // namespace brindle

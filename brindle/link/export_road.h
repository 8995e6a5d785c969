#pragma once
// What every export road shares: how it ends the Export dialog and the
// texts of its messages.

#include <string>

namespace brindle {

// How an export ends the Export dialog.
enum class ExportOutcome {
    Completed,  // the dialog ends with IDOK
    Failed,     // the dialog ends with IDCANCEL
    StayOpen,   // the dialog stays open; Export may be pressed again
};

// The dialog result of an outcome that ends the dialog (IDOK 1, IDCANCEL 2);
// 0 for StayOpen.
constexpr int dialogResult(ExportOutcome outcome) {
    switch (outcome) {
        case ExportOutcome::Completed:
            return 1;
        case ExportOutcome::Failed:
            return 2;
        case ExportOutcome::StayOpen:
            break;
    }
    return 0;
}

// The texts of the export messages, in the interface language.
struct ExportTexts {
    std::string dataExport;       // caption of the failures
    std::string noCommandToSend;  // all five command lists are empty
    std::string deviceNotReady;   // the scanner does not answer
    std::string errorCommand;     // caption of a line the scanner refuses
    std::string exportComplete;   // plain message of success
    std::string exportFailed;     // plain message of a failed USB-HID export
    std::string appTitle;         // caption of the plain messages
    // The cradle and Moltena roads report under the import caption.
    std::string dataImport;    // their caption
    std::string errorMessage;  // a block the Moltena does not confirm
    std::string packageError;  // an SSI packet never acknowledged
};

// The texts from the string table in the current interface language.
ExportTexts exportTexts();

}  // namespace brindle

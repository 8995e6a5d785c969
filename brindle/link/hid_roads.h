#pragma once
// Where the USB-HID transfers meet their callers: the links the Export and
// Import dialogs take, and File > New's offer to fill a new document from a
// connected scanner.

#include <functional>
#include <string>

#include "app/document_data.h"
#include "app/interaction.h"
#include "link/export_session.h"
#include "link/hid_link.h"
#include "link/import_session.h"
#include "platform/clock.h"

namespace brindle {

// The Export dialog's USB-HID link on `scanners`; `chooseScanner` shows the
// scanner list (CHIDList1) and gives the index chosen.
HidExportLink hidExportLink(HidScanners& scanners, platform::Clock& clock,
                            std::function<int()> chooseScanner);
// The Import dialog's.
HidImportLink hidImportLink(HidScanners& scanners, platform::Clock& clock);

// Runs one transfer on the scanner at `index` of the list.
int runHidExport(HidScanners& scanners, platform::Clock& clock, HidExportWriter writer,
                 const DocumentData& doc, int index, Interaction& ui);
int runHidImport(HidScanners& scanners, platform::Clock& clock, HidImportReader reader,
                 DocumentData& doc, int index, Interaction& ui);

// File > New's offer, after the new model's defaults are in the document.
struct NewDocumentImport {
    Interaction& ui;
    std::string appTitle;
    std::function<int(int model)> enumerateScanners;
    std::function<int()> chooseScanner;  // the scanner list: the index chosen
    std::function<int(HidImportReader, DocumentData&, int index, Interaction&)> read;
    // The serial import of Lumivo and Zentro: host port setup, then the
    // Import dialog.
    std::function<void(int model)> importOverSerial;
};

// For models 15, 17 and 18-26: finds the model's USB-HID scanners and
// offers "Import from HID Device?"; Yes reads the one found, or the one
// chosen in the list when there are several, with HidImportImageSettings
// (models 23 and 24) or HidImportSettings, and says how it went. Without a
// scanner, Lumivo and Zentro offer "Import from Device?" over RS-232.
// True when the USB-HID import filled the document (a failed one leaves it
// as it was).
bool OfferImportAfterNew(DocumentData& doc, const NewDocumentImport& offer);

}  // namespace brindle

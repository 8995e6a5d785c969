/*
 * Binds HidScanners and a clock into the callbacks the Export and Import dialogs use. Each run
 * selects a scanner index and drives one HidSettingsTransfer. It also makes File > New's offer to
 * import from a connected scanner. The lambdas hold references, so the scanners and clock must
 * outlive the returned links.
 */
#include "link/hid_roads.h"

#include "link/hid_transfer.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

namespace {

std::string appTitle() {
    return res::loadStringBytes(res::str::kAppTitle);
}

}  // namespace

int runHidExport(HidScanners& scanners, platform::Clock& clock, HidExportWriter writer,
                 const DocumentData& doc, int index, Interaction& ui) {
    scanners.setSelected(index);
    HidSettingsTransfer transfer(scanners, clock, ui, appTitle());
    switch (writer) {
        case HidExportWriter::AllSettings:
            return transfer.HidExportSettings(doc);
        case HidExportWriter::ChangedSettings:
            return transfer.HidExportChangedSettings(doc);
        case HidExportWriter::None:
            break;
    }
    // HidExportWriter::None sends nothing and reports -1, like an unknown writer.
    return -1;
}

int runHidImport(HidScanners& scanners, platform::Clock& clock, HidImportReader reader,
                 DocumentData& doc, int index, Interaction& ui) {
    scanners.setSelected(index);
    HidSettingsTransfer transfer(scanners, clock, ui, appTitle());
    switch (reader) {
        case HidImportReader::Settings:
            return transfer.HidImportSettings(doc);
        case HidImportReader::ImageSettings:
            return transfer.HidImportImageSettings(doc);
        case HidImportReader::None:
            break;
    }
    return -1;
}

HidExportLink hidExportLink(HidScanners& scanners, platform::Clock& clock,
                            std::function<int()> chooseScanner) {
    return {
        [&scanners](int model) {
            // Only the export link resets the selection to the first scanner before enumerating;
            // the import link keeps the previous index.
            scanners.setSelected(0);
            return scanners.EnumerateHidScanners(model);
        },
        std::move(chooseScanner),
        [&scanners, &clock](HidExportWriter writer, DocumentData& doc, int index, Interaction& ui) {
            return runHidExport(scanners, clock, writer, doc, index, ui);
        },
    };
}

HidImportLink hidImportLink(HidScanners& scanners, platform::Clock& clock) {
    return {
        [&scanners](int model) { return scanners.EnumerateHidScanners(model); },
        [&scanners, &clock](HidImportReader reader, DocumentData& doc, int index, Interaction& ui) {
            return runHidImport(scanners, clock, reader, doc, index, ui);
        },
    };
}

bool OfferImportAfterNew(DocumentData& doc, const NewDocumentImport& offer) {
    const int model = doc.modelIndex;
    // Accepts 15 and 17 through 26; model 16 and every other model get no offer.
    if (model != 15 && (model < 17 || model > 26))
        return false;
    // Without an enumerate callback, no scanner counts as found.
    const int found = offer.enumerateScanners ? offer.enumerateScanners(model) : 0;
    if (found < 1) {
        // The serial route needs a Yes and a callback. The function still returns false, because
        // nothing was imported over USB-HID.
        if ((model == 17 || model == 19) &&
            offer.ui.askYesNo("Import from Device?", offer.appTitle, MessageIcon::None) &&
            offer.importOverSerial)
            offer.importOverSerial(model);
        return false;
    }
    if (!offer.ui.askYesNo("Import from HID Device?", offer.appTitle, MessageIcon::None))
        return false;
    // The list is shown only when there is more than one scanner; a single scanner is index 0.
    const int index = found > 1 && offer.chooseScanner ? offer.chooseScanner() : 0;
    const HidImportReader reader =
        model == 23 || model == 24 ? HidImportReader::ImageSettings : HidImportReader::Settings;
    int result = -1;
    {
        // The wait cursor ends with this block, before the outcome message appears.
        WaitCursor wait(offer.ui);
        result = offer.read ? offer.read(reader, doc, index, offer.ui) : -1;
    }
    // Only a result of 0 counts as success.
    offer.ui.message(result == 0 ? "Data import complete!!!" : "Data import fail!!!",
                     offer.appTitle, MessageIcon::None);
    return result == 0;
}

}  // namespace brindle

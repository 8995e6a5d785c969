#pragma once
// The Import dialog's logic: the USB-HID question, the choice of road by
// model and link, and the steps the serial roads share (open the port from
// the document's serial record). The dialog (import_dialog.h) shows it and
// runs OnImport off the user-interface thread.
//
// An import reads into a copy of the document; the copy is handed back only
// when the import ran to its end, so a failed import leaves the document as
// it was (applyImport puts a finished import into the program's document).
//
// The RS-232 roads (command-line models, parameter image, the Moltena
// block, Lumivo and Zentro) are built in; the imager SDK road is handed in
// with setRoad, the USB-HID link through HidImportLink.

#include <functional>
#include <map>
#include <string>

#include "app/document_data.h"
#include "app/interaction.h"
#include "link/serial_link.h"

namespace brindle {

class CBrindleDoc;

enum class ImportRoad {
    CommandLines,    // RS-232 group queries
    ParameterImage,  // RS-232 image dump
    MoltenaBlock,
    LumivoZentro,
    ImagerSdk,
    UsbHid,
};

// Which USB-HID routine reads a model's settings.
enum class HidImportReader { None, Settings, ImageSettings };

struct ImportModelRoute {
    ImportRoad road;  // the road when USB-HID is not used
    HidImportReader hidReader;
};

// The route of ModelIndex 0-26; model 0's for any other value.
const ImportModelRoute& importRoute(int model);

// The texts of the import messages, in the interface language.
struct ImportTexts {
    std::string dataImport;       // caption of the failures
    std::string deviceNotReady;   // the scanner does not answer
    std::string cantDump;         // a query the scanner does not confirm
    std::string errorMessage;     // its caption
    std::string importComplete;   // plain message of success
    std::string importFailed;     // plain message of a failed USB-HID import
    std::string appTitle;         // caption of the plain messages
};
ImportTexts importTexts();

// How an import ended and what it did.
enum class ImportOutcome {
    Completed,  // the dialog ends with IDOK
    Failed,     // the dialog ends with IDCANCEL
};
constexpr int dialogResult(ImportOutcome outcome) {
    return outcome == ImportOutcome::Completed ? 1 : 2;
}

struct ImportResult {
    ImportOutcome outcome = ImportOutcome::Failed;
    bool wroteFields = false;  // the imported settings replace the document's
    bool reset = false;        // the document was reset for the import (new title)
};

// The USB-HID link as the Import dialog uses it. Unset members stand for a
// program without USB-HID: no scanner is ever found.
struct HidImportLink {
    std::function<int(int model)> enumerateScanners;
    // Reads the settings of scanner `index` into the document, telling `ui`
    // what went wrong; 0 on success.
    std::function<int(HidImportReader, DocumentData&, int index, Interaction& ui)> read;
};

class ImportSession {
public:
    struct Environment {
        SerialPortLibrary& port;
        platform::Clock& clock;
        Interaction& ui;
        ImportTexts texts;
        HidImportLink hid;
        // The display name of a model (the model catalogue's).
        std::function<std::string(int model)> modelName;
        // Told the name the dialog shows as soon as a road identifies the
        // scanner, on the thread the import runs on.
        std::function<void(const std::string& name)> deviceNamed = {};
    };

    // A road handed in: reads into the copy, reports through the session.
    using Road = std::function<ImportResult(ImportSession&, DocumentData& work)>;

    // Copies the document. For model 15 and models from 17 on it looks for
    // USB-HID scanners: several give "More than one scanners are found! Only
    // one at a time is supported." and the serial road; one gives "Import
    // from HID Device?", whose Yes takes the USB-HID road.
    ImportSession(Environment environment, const DocumentData& document, std::string deviceName);

    void setRoad(ImportRoad road, Road run) { roads_[road] = std::move(run); }
    ImportRoad chosenRoad() const;

    // Runs the import under the wait cursor.
    ImportResult OnImport();

    // The settings read (the whole document as it would be after the import).
    const DocumentData& imported() const { return work_; }
    // The name the dialog shows; the command-line road replaces it with the
    // identified model's (and tells deviceNamed) once the scanner has named
    // itself, and it stands whatever follows.
    const std::string& deviceName() const { return deviceName_; }
    bool useHid() const { return useHid_; }
    SerialLink& link() { return link_; }
    Interaction& ui() { return env_.ui; }
    const ImportTexts& texts() const { return env_.texts; }

    // The progress bar's end on each road.
    static int progressMaximum(ImportRoad road);

private:
    ImportResult runUsbHid();
    ImportResult runSerial(ImportRoad road);

    Environment env_;
    SerialLink link_;
    DocumentData work_;
    std::string deviceName_;
    bool useHid_ = false;
    std::map<ImportRoad, Road> roads_;
};

// Puts a finished import into the program's document: the settings read,
// marked modified; after a reset, no path and the title of the document's
// name. Nothing happens when the import wrote nothing.
void applyImport(CBrindleDoc& document, const ImportSession& session, const ImportResult& result);

}  // namespace brindle

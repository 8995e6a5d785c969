#pragma once
// The Export dialog's logic: its two ways of being built, the USB-HID
// question, the choice of road by model and link, and the steps every
// RS-232 road shares (open the port from the serial record, refuse empty
// command lists). The dialog (export_dialog.h) shows it and runs OnExport
// off the user-interface thread.
//
// The RS-232 roads (command lines, parameter image, the Lumivo and Zentro
// cradles, the Moltena) are built in; the imager SDK road is handed in with
// setRoad, the USB-HID link through HidExportLink.
//
// An RS-232 export that moves the scanner to another line (its RS-232 row,
// sent as a command line or inside the image, or the RS-232 bytes of a
// cradle's or the Moltena's block) leaves the serial record on that line,
// so that the next export or import reaches the scanner; the port index
// stays. So does the imager SDK road (xandrel_export.h). The record changes
// on the export's thread, while the dialog that started it waits.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/document_data.h"
#include "app/interaction.h"
#include "link/command_line_export.h"
#include "link/command_lists.h"
#include "link/export_road.h"
#include "link/serial_link.h"

namespace brindle {

enum class ExportRoad {
    CommandLines,                // RS-232 command lines
    ParameterImage,              // RS-232 parameter image
    ParameterImageFromDocument,  // RS-232 parameter image rebuilt from the document
    LumivoCradle,
    ZentroCradle,
    Moltena,
    ImagerSdk,
    UsbHid,
};

// Which USB-HID routine writes a model's settings.
enum class HidExportWriter { None, AllSettings, ChangedSettings };

// How the Export dialog serves one model.
struct ExportModelRoute {
    bool documentConstructor;  // built with the document (else the serial record)
    bool hidPossible;          // the USB-HID question is asked
    HidExportWriter hidWriter;
    ExportRoad road;  // the road when USB-HID is not used
};

// The route of ModelIndex 0-26; model 0's for any other value.
const ExportModelRoute& exportRoute(int model);

// The USB-HID link as the Export dialog uses it. Unset members stand for a
// program without USB-HID: no scanner is ever found.
struct HidExportLink {
    // Fills the scanner list with the connected scanners of the model; how many.
    std::function<int(int model)> enumerateScanners;
    // The scanner list dialog: the index the user chose.
    std::function<int()> chooseScanner;
    // Writes the document's settings to scanner `index`, telling `ui` what
    // went wrong; 0 on success.
    std::function<int(HidExportWriter, DocumentData&, int index, Interaction& ui)> write;
};

class ExportSession {
public:
    // What the session works with; every reference must outlive it.
    struct Environment {
        SerialPortLibrary& port;
        platform::Clock& clock;
        Interaction& ui;
        const CommandLists& lists;
        ExportTexts texts;
        HidExportLink hid;
    };

    using Road = std::function<ExportOutcome(ExportSession&)>;

    // Built with the serial record (models 0-9, 11-14 and 16): no document,
    // no USB-HID. The record must outlive the session.
    ExportSession(Environment environment, SerialPortSettings* serialSettings, int model,
                  std::string deviceName);
    // Built with the document (models 10, 15, 17 and 18-26): the serial
    // record is the document's. For the models that can use USB-HID it looks
    // for their scanners and, when it finds any, asks "Export to HID
    // Device?"; Yes picks the first scanner, or the one chosen in the
    // scanner list when there are several.
    ExportSession(Environment environment, DocumentData* document, std::string deviceName,
                  int model);

    void setRoad(ExportRoad road, Road run) { roads_[road] = std::move(run); }

    // The road OnExport takes.
    ExportRoad chosenRoad() const;

    // Runs the export under the wait cursor. A road that has not been
    // provided ends the export as failed, without a message.
    ExportOutcome OnExport();

    int model() const { return model_; }
    const std::string& deviceName() const { return deviceName_; }
    DocumentData* document() const { return document_; }
    SerialPortSettings* serialSettings() const { return serialSettings_; }
    bool useHid() const { return useHid_; }
    int hidSelectedScanner() const { return hidSelectedScanner_; }
    SerialLink& link() { return link_; }
    Interaction& ui() { return env_.ui; }
    const ExportTexts& texts() const { return env_.texts; }
    const CommandLists& lists() const { return env_.lists; }

private:
    ExportOutcome runUsbHid();
    ExportOutcome runSerial(ExportRoad road);
    ExportOutcome runProvided(ExportRoad road);
    // Moves the serial record to the line the scanner went to, when the
    // record can hold it.
    void followScanner(const std::optional<ScannerLineSettings>& newLine);

    Environment env_;
    SerialLink link_;
    DocumentData* document_ = nullptr;
    SerialPortSettings* serialSettings_ = nullptr;
    int model_ = 0;
    std::string deviceName_;
    bool useHid_ = false;
    int hidSelectedScanner_ = 0;
    std::map<ExportRoad, Road> roads_;
};

}  // namespace brindle

/*
 * Picks an export road for each ModelIndex from a fixed table and runs it. A session is built
 * either with a serial record or with a document, and only the document form can ask the USB-HID
 * question; chosenRoad combines the constructor form, that answer and the table. OnExport
 * dispatches to USB-HID, to the shared RS-232 steps of runSerial, to the cradle/Moltena road, or
 * to a road handed in through setRoad. An RS-232 road that reports a new scanner line passes it to
 * followScanner, which rewrites the serial record so that later transfers reach the scanner.
 */
#include "link/export_session.h"

#include <optional>

#include "link/command_line_export.h"
#include "link/cradle_road.h"
#include "link/param_image_export.h"

namespace brindle {

namespace {

using R = ExportRoad;
using H = HidExportWriter;

// The fields in order: built with the document, USB-HID question asked, USB-HID writer, and the
// road used without USB-HID.
constexpr ExportModelRoute kSerialLines{false, false, H::None, R::CommandLines};
constexpr ExportModelRoute kSerialImage{false, false, H::None, R::ParameterImage};
constexpr ExportModelRoute kHidAllImage{true, true, H::AllSettings, R::ParameterImage};
constexpr ExportModelRoute kHidChangedImage{true, true, H::ChangedSettings, R::ParameterImage};
constexpr ExportModelRoute kHidChangedRebuilt{true, true, H::ChangedSettings,
                                              R::ParameterImageFromDocument};

// Indexed directly by ModelIndex; exportRoute bounds its index by this array's size.
constexpr std::array<ExportModelRoute, 27> kRoutes = {{
    kSerialLines,                                   // 0
    kSerialLines,                                   // 1
    kSerialLines,                                   // 2
    kSerialLines,                                   // 3
    kSerialLines,                                   // 4
    kSerialLines,                                   // 5
    kSerialLines,                                   // 6
    kSerialLines,                                   // 7
    kSerialLines,                                   // 8
    kSerialLines,                                   // 9
    {true, false, H::None, R::ImagerSdk},           // 10 Xandrel
    kSerialLines,                                   // 11
    kSerialLines,                                   // 12
    kSerialImage,                                   // 13
    kSerialImage,                                   // 14
    kHidChangedRebuilt,                             // 15
    kSerialImage,                                   // 16
    {true, true, H::AllSettings, R::LumivoCradle},  // 17 Lumivo
    kHidAllImage,                                   // 18
    {true, true, H::AllSettings, R::ZentroCradle},  // 19 Zentro
    kHidChangedRebuilt,                             // 20
    kHidChangedImage,                               // 21
    kHidAllImage,                                   // 22
    kHidChangedImage,                               // 23
    kHidChangedImage,                               // 24
    {true, true, H::AllSettings, R::Moltena},       // 25 Moltena
    kHidAllImage,                                   // 26
}};

// The three roads whose work runSerial does. Without a document, chosenRoad falls back to
// CommandLines for any other road.
bool isSerialRoad(ExportRoad road) {
    return road == R::CommandLines || road == R::ParameterImage ||
           road == R::ParameterImageFromDocument;
}

}  // namespace

const ExportModelRoute& exportRoute(int model) {
    // An out-of-range value, such as -1 or 27, gives model 0's route, which is serial command
    // lines.
    if (model < 0 || model >= static_cast<int>(kRoutes.size()))
        return kRoutes[0];
    return kRoutes[static_cast<std::size_t>(model)];
}

ExportSession::ExportSession(Environment environment, SerialPortSettings* serialSettings, int model,
                             std::string deviceName)
    : env_(std::move(environment)),
      link_(env_.port, env_.clock),
      serialSettings_(serialSettings),
      model_(model),
      deviceName_(std::move(deviceName)) {}

// serialSettings_ points into the document, so followScanner changes the document's own record; a
// null document leaves it null.
ExportSession::ExportSession(Environment environment, DocumentData* document,
                             std::string deviceName, int model)
    : env_(std::move(environment)),
      link_(env_.port, env_.clock),
      document_(document),
      serialSettings_(document ? &document->serialPortSettings : nullptr),
      model_(model),
      deviceName_(std::move(deviceName)) {
    // No question is asked when the model cannot use USB-HID or the program has no enumerator.
    // useHid_ then stays false and the table's RS-232 road is used.
    if (!exportRoute(model_).hidPossible || !env_.hid.enumerateScanners)
        return;
    const int found = env_.hid.enumerateScanners(model_);
    if (found < 1)
        return;
    // Answering No keeps the RS-232 road even though scanners were found.
    if (!env_.ui.askYesNo("Export to HID Device?", env_.texts.appTitle, MessageIcon::None)) {
        return;
    }
    useHid_ = true;
    hidSelectedScanner_ = 0;
    // With one scanner, or without a chooser, index 0 is used.
    if (found > 1 && env_.hid.chooseScanner)
        hidSelectedScanner_ = env_.hid.chooseScanner();
}

ExportRoad ExportSession::chosenRoad() const {
    // Model 17 built with the serial record, for example, does not have a serial road, so it gets
    // CommandLines. The same fallback keeps the cradle road, which dereferences document_, from
    // being reached without a document.
    if (document_ == nullptr) {
        // Built with the serial record: one of the RS-232 roads.
        const ExportRoad road = exportRoute(model_).road;
        return isSerialRoad(road) ? road : R::CommandLines;
    }
    if (useHid_)
        return R::UsbHid;
    return exportRoute(model_).road;
}

ExportOutcome ExportSession::OnExport() {
    WaitCursor wait(env_.ui);
    const ExportRoad road = chosenRoad();
    if (road == R::UsbHid)
        return runUsbHid();
    if (isSerialRoad(road))
        return runSerial(road);
    if (road == R::LumivoCradle || road == R::ZentroCradle || road == R::Moltena) {
        CradleExport cradle(link_, env_.ui, env_.texts);
        const ExportOutcome outcome = cradle.run(*document_);
        // Called even after a failure; it does nothing unless the cradle confirmed a block during
        // this run.
        followScanner(cradle.newLine());
        return outcome;
    }
    return runProvided(road);
}

void ExportSession::followScanner(const std::optional<ScannerLineSettings>& newLine) {
    // The next export or import must reach the scanner where it now is.
    if (!newLine || serialSettings_ == nullptr)
        return;
    // recordForLine gives nothing when the record cannot hold the line, and the record then stays
    // as it was.
    if (const auto followed = recordForLine(*serialSettings_, *newLine))
        *serialSettings_ = *followed;
}

ExportOutcome ExportSession::runUsbHid() {
    // The result is -1 without a writer or a document. Any result other than 0 shows exportFailed,
    // yet the outcome is Completed either way, so the dialog closes with IDOK.
    const int result = env_.hid.write && document_
                           ? env_.hid.write(exportRoute(model_).hidWriter, *document_,
                                            hidSelectedScanner_, env_.ui)
                           : -1;
    env_.ui.message(result == 0 ? env_.texts.exportComplete : env_.texts.exportFailed,
                    env_.texts.appTitle, MessageIcon::None);
    return ExportOutcome::Completed;
}

ExportOutcome ExportSession::runSerial(ExportRoad road) {
    const bool opened =
        serialSettings_ != nullptr && openPortWithRecord(env_.port, *serialSettings_);
    // Empty lists are checked before the result of opening the port. With no commands the port is
    // closed and Completed is returned even if the port failed to open.
    if (env_.lists.allEmpty()) {
        env_.port.PortClose_Entry();
        env_.ui.message(env_.texts.noCommandToSend, env_.texts.dataExport, MessageIcon::Error);
        return ExportOutcome::Completed;
    }
    if (!opened) {
        // No scanner can answer on a port that did not open: fail at once,
        // naming the line where the port itself refused it.
        const std::string why = portFailureText(env_.port, env_.texts.deviceNotReady);
        env_.port.PortClose_Entry();
        env_.ui.message(why, env_.texts.dataExport, MessageIcon::Error);
        return ExportOutcome::Failed;
    }
    // Only the road chosen by road runs. document_ is null here for models 13, 14 and 16 when they
    // are built with the serial record.
    ExportOutcome outcome;
    std::optional<ScannerLineSettings> newLine;
    if (road == R::CommandLines) {
        CommandLineExport lines(link_, env_.ui, env_.texts);
        outcome = lines.run(env_.lists, *serialSettings_);
        newLine = lines.newLine();
    } else {
        ParamImageExport image(link_, env_.ui, env_.texts);
        outcome = image.run(env_.lists, *serialSettings_, model_, document_);
        newLine = image.newLine();
    }
    followScanner(newLine);
    return outcome;
}

ExportOutcome ExportSession::runProvided(ExportRoad road) {
    const auto it = roads_.find(road);
    // A road that was never set, or was set to an empty function, closes the port and fails
    // without a message.
    if (it == roads_.end() || !it->second) {
        env_.port.PortClose_Entry();
        return ExportOutcome::Failed;
    }
    return it->second(*this);
}

}  // namespace brindle

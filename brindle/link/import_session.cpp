/*
 * Maps each model to its import road and USB-HID reader, and runs one import into a working copy
 * of the document. The constructor copies the document and, for model 15 and models from 17 on,
 * may switch to USB-HID after asking the user. OnImport then picks the road, sets the progress
 * range and dispatches to the USB-HID reader, a serial road or a road handed in with setRoad. The
 * USB-HID and serial roads read into a further copy that replaces the working copy only on
 * success; a road handed in gets the working copy itself. applyImport moves the working copy into
 * the program's document when the result says fields were written.
 */
#include "link/import_session.h"

#include <array>

#include "app/document.h"
#include "link/command_line_import.h"
#include "link/cradle_road.h"
#include "link/param_image_import.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

namespace {

using R = ImportRoad;
using H = HidImportReader;

constexpr ImportModelRoute kLines{R::CommandLines, H::None};
constexpr ImportModelRoute kImage{R::ParameterImage, H::None};
constexpr ImportModelRoute kImageOrHidImage{R::ParameterImage, H::ImageSettings};
constexpr ImportModelRoute kImageOrHid{R::ParameterImage, H::Settings};

// Indexed by ModelIndex. For example, model 15 reads a parameter image over RS-232, or uses the
// ImageSettings reader when the user chooses USB-HID.
constexpr std::array<ImportModelRoute, 27> kRoutes = {{
    kLines,                          // 0
    kLines,                          // 1
    kLines,                          // 2
    kLines,                          // 3
    kLines,                          // 4
    kLines,                          // 5
    kLines,                          // 6
    kLines,                          // 7
    kLines,                          // 8
    kLines,                          // 9
    {R::ImagerSdk, H::None},         // 10 Xandrel
    kLines,                          // 11
    kLines,                          // 12
    kImage,                          // 13
    kImage,                          // 14
    kImageOrHidImage,                // 15
    kImage,                          // 16
    {R::LumivoZentro, H::Settings},  // 17 Lumivo
    kImageOrHid,                     // 18
    {R::LumivoZentro, H::Settings},  // 19 Zentro
    kImageOrHidImage,                // 20
    kImageOrHid,                     // 21
    kImageOrHid,                     // 22
    kImageOrHidImage,                // 23
    kImageOrHidImage,                // 24
    {R::MoltenaBlock, H::Settings},  // 25 Moltena
    {R::CommandLines, H::Settings},  // 26
}};

constexpr int kCommandLineProgressEnd = 41;
constexpr int kImageProgressEnd = 46;
constexpr int kOtherProgressEnd = 40;

}  // namespace

const ImportModelRoute& importRoute(int model) {
    // Any index outside 0-26, such as -1 or 27, gets model 0's route: command lines and no USB-HID
    // reader.
    if (model < 0 || model >= static_cast<int>(kRoutes.size()))
        return kRoutes[0];
    return kRoutes[static_cast<std::size_t>(model)];
}

ImportTexts importTexts() {
    ImportTexts t;
    t.dataImport = res::loadStringBytes(res::str::kDataImportCaption);
    t.deviceNotReady = res::loadStringBytes(res::str::kDeviceNotReady);
    t.cantDump = res::loadStringBytes(res::str::kCantDumpParameters);
    t.errorMessage = res::loadStringBytes(res::str::kErrorMessageCaption);
    t.appTitle = res::loadStringBytes(res::str::kAppTitle);
    // Written into the program, not taken from the string table.
    t.importComplete = "Data import complete!!!";
    t.importFailed = "Data import fail!!!";
    return t;
}

// These ends are 41 for command lines, 46 for the parameter image and 40 for every other road,
// USB-HID included.
int ImportSession::progressMaximum(ImportRoad road) {
    switch (road) {
        case R::CommandLines:
            return kCommandLineProgressEnd;
        case R::ParameterImage:
            return kImageProgressEnd;
        default:
            return kOtherProgressEnd;
    }
}

ImportSession::ImportSession(Environment environment, const DocumentData& document,
                             std::string deviceName)
    : env_(std::move(environment)),
      link_(env_.port, env_.clock),
      work_(document),
      deviceName_(std::move(deviceName)) {
    const int model = work_.modelIndex;
    // Only model 15 or models from 17 on, and only when an enumerator is set. For example, model
    // 16 returns here, while model 20 goes on to the search.
    if ((model != 15 && model < 17) || !env_.hid.enumerateScanners)
        return;
    const int found = env_.hid.enumerateScanners(model);
    // A count of 0 or below asks nothing; useHid_ stays false and the table's road is used.
    if (found > 1) {
        env_.ui.message("More than one scanners are found! Only one at a time is supported.",
                        env_.texts.appTitle, MessageIcon::None);
    } else if (found == 1) {
        useHid_ =
            env_.ui.askYesNo("Import from HID Device?", env_.texts.appTitle, MessageIcon::None);
    }
}

ImportRoad ImportSession::chosenRoad() const {
    // A Yes to the USB-HID question overrides the model's road.
    return useHid_ ? R::UsbHid : importRoute(work_.modelIndex).road;
}

ImportResult ImportSession::OnImport() {
    // The wait cursor stays up for the whole import, because the road runs inside this call.
    WaitCursor wait(env_.ui);
    const ImportRoad road = chosenRoad();
    // The range is set before the road starts, so the road's progress reports fall within it.
    env_.ui.beginProgress({}, progressMaximum(road));
    if (road == R::UsbHid)
        return runUsbHid();
    // CommandLines, ParameterImage, MoltenaBlock and LumivoZentro all go through runSerial.
    if (road != R::ImagerSdk)
        return runSerial(road);
    const auto it = roads_.find(road);
    // With no road handed in, or an empty one, the result is the default: Failed, with nothing
    // written and no message from here.
    if (it == roads_.end() || !it->second)
        return {};
    return it->second(*this, work_);
}

ImportResult ImportSession::runUsbHid() {
    const HidImportReader reader = importRoute(work_.modelIndex).hidReader;
    DocumentData read = work_;
    // With no read function set, -1 is used and the read counts as failed.
    const int result = env_.hid.read ? env_.hid.read(reader, read, 0, env_.ui) : -1;
    const bool ok = result == 0;
    env_.ui.message(ok ? env_.texts.importComplete : env_.texts.importFailed, env_.texts.appTitle,
                    MessageIcon::None);
    if (ok)
        work_ = std::move(read);
    // The outcome is Completed even when the read failed, so the dialog closes with IDOK.
    // wroteFields carries the result, and applyImport leaves the document alone on a failure.
    return {ImportOutcome::Completed, ok, false};
}

ImportResult ImportSession::runSerial(ImportRoad road) {
    const SerialPortSettings record = work_.serialPortSettings;
    if (!openPortWithRecord(env_.port, record)) {
        // No scanner can answer on a port that did not open: fail at once,
        // naming the line where the port itself refused it.
        const std::string why = portFailureText(env_.port, env_.texts.deviceNotReady);
        // The port is closed even though opening it failed.
        env_.port.PortClose_Entry();
        env_.ui.message(why, env_.texts.dataImport, MessageIcon::Error);
        return {};
    }
    DocumentData read = work_;
    // The scanner's name stands once it is identified, whatever follows.
    const auto named = [this](const std::string& name) {
        deviceName_ = name;
        if (env_.deviceNamed)
            env_.deviceNamed(name);
    };
    // The road is chosen in an immediately invoked lambda so that result can stay const. The
    // default branch serves ParameterImage, and the Moltena and Lumivo/Zentro roads share
    // CradleImport.
    const ImportResult result = [&] {
        switch (road) {
            case R::CommandLines:
                return CommandLineImport(link_, env_.ui, env_.texts, env_.modelName)
                    .run(read, record, named);
            case R::MoltenaBlock:
            case R::LumivoZentro:
                return CradleImport(link_, env_.ui, env_.texts).run(read, record);
            default:
                return ParamImageImport(link_, env_.ui, env_.texts).run(read, record);
        }
    }();
    if (result.outcome == ImportOutcome::Completed) {
        // Only a completed serial road replaces the working copy; any other outcome leaves it as
        // the constructor copied it.
        work_ = std::move(read);
    } else if (read.modelIndex != work_.modelIndex) {
        // The road showed the identified model in the scanner pane; the
        // failed copy is dropped, so the pane names the document's again.
        env_.ui.setSelectedScanner(work_.modelIndex);
    }
    return result;
}

void applyImport(CBrindleDoc& document, const ImportSession& session, const ImportResult& result) {
    // Also returns for a completed USB-HID run whose read failed, since wroteFields is false.
    if (result.outcome != ImportOutcome::Completed || !result.wroteFields)
        return;
    // The whole document data is replaced by the session's copy, not merged into it.
    document.data() = session.imported();
    if (result.reset) {
        document.SetPathName({});
        document.SetTitle(document.documentName);
    }
    document.SetModifiedFlag(true);
}

}  // namespace brindle

#include "link/xandrel_export.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <talvane.h>

#include "app/imager_options.h"
#include "link/serial_link.h"
#include "link/xandrel_tables.h"

namespace brindle {

namespace {

namespace opt = imager_option;
using namespace xandrel;

// One step of the menu commands: a fixed command, a menu setting (by its
// export tag) or a progress position. A step runs when its gate word (a
// group or symbology flag) is set; -1 runs always.
struct Step {
    enum Kind { Fixed, Setting, Progress } kind;
    std::string_view text;  // the command, or the tag
    int gate = -1;
    int progress = 0;
};

constexpr Step fixed(std::string_view command, int gate = -1) {
    return {Step::Fixed, command, gate};
}
constexpr Step set(std::string_view tag, int gate) {
    return {Step::Setting, tag, gate};
}
constexpr Step progress(int position) {
    return {Step::Progress, {}, -1, position};
}
constexpr int symbology(int flag) {
    return opt::kFirstSymbologyFlag + flag;
}

constexpr int kPs = opt::kPrefixSuffixGroupFlag, kDf = opt::kDataFormatGroupFlag,
              kImg = opt::kImageTransferGroupFlag, kDev = opt::kDeviceSettingsGroupFlag,
              kScan = opt::kScanningOptionsGroupFlag, kCom = opt::kCommunicationsGroupFlag;

constexpr Step kSteps[] = {
    fixed("PRECA2.", kPs),
    set("PREBK2", kPs),
    set("PRE_EN", kPs),
    fixed("SUFCA2.", kPs),
    set("SUFBK2", kPs),
    set("SUF_EN", kPs),
    fixed("DFMCA3.", kDf),
    set("DFMBK3", kDf),
    set("DFM_EN", kDf),
    progress(30),
    set("CBRCCT", symbology(0)),
    set("E13ISB", symbology(8)),
    set("OCRENA", symbology(32)),
    set("EANEMU", symbology(26)),
    progress(40),
    set("C39DCP", symbology(3)),
    set("128DCP", symbology(2)),
    set("C93DCP", symbology(4)),
    set("PDFDCP", symbology(20)),
    set("COMDCP", symbology(22)),
    set("AZTDCP", symbology(28)),
    set("IDMDCP", symbology(30)),
    set("IMGVGA", kImg),
    set("IMGCOR", kImg),
    set("IMGEDG", kImg),
    set("IMGHIS", kImg),
    progress(50),
    set("IMGJQF", kImg),
    set("IMGGAM", kImg),
    set("IMGWNL", kImg),
    set("IMGWNR", kImg),
    set("IMGWNT", kImg),
    set("IMGWNB", kImg),
    set("IMGMAR", kImg),
    set("IMGSUB", kImg),
    set("IMGUSH", kImg),
    set("IMGHST", kImg),
    set("IMGINF", kImg),
    set("IMGFMT", kImg),
    progress(60),
    set("IMGXFR", kImg),
    set("IMGROT", kImg),
    set("SNPSTY", kImg),
    set("SNPLED", kImg),
    set("SNPDEL", kImg),
    set("SNPTRY", kImg),
    set("SNPWHT", kImg),
    set("SNPEXP", kImg),
    set("SNPGAN", kImg),
    set("SNPPCT", kImg),
    set("SNPBEP", kImg),
    set("SNPTRG", kImg),
    set("SCNAIM", kDev),
    progress(70),
    set("TRGPTO", kDev),
    set("DLYRRD", kDev),
    set("DLYGRD", kDev),
    set("TRGPCK", kDev),
    set("TRGPMS", kDev),
    set("PWRLDC", kDev),
    set("VIDREV", kScan),
    set("SCNLED", kScan),
    set("ROTATN", kScan),
    progress(80),
    set("DLYCHR", kScan),
    set("DLYFNC", kScan),
    set("DLYMSG", kScan),
    set("BEPRPT", kScan),
    set("BEPFQ1", kScan),
    set("BEPLED", kScan),
    set("RMVFNC", kScan),
    set("BEPBEP", kScan),
    progress(90),
    fixed("SHWNRD0."),
    fixed("DECHDR0."),
    set("232BAD", kCom),
    set("232WRD", kCom),
    set("232CTS", kCom),
    set("232XON", kCom),
    set("232ACK", kCom),
    set("USBCTS", kCom),
    set("USBACK", kCom),
    set("TERMID", kCom),
};

bool flagSet(const DocumentData& doc, int word) {
    return word < 0 || doc.imagerOptions[static_cast<std::size_t>(word)] != 0;
}

// Room for the engine's reply to any command the SDK sends (it refuses a
// message of 1020 bytes or more): the command echoed, its status bytes and
// the closing ".".
constexpr std::size_t kReplyRoom = 1024;

}  // namespace

ExportOutcome XandrelExport::run(DocumentData& doc, const SerialPortSettings& serial) {
    line_ = serial;
    lineMoved_ = false;
    lineAtStake_ = serial;
    fillConnectionRecord(serial, doc);
    const std::uint32_t connected = sdk_.kvxConnect(static_cast<std::uint32_t>(serial.portIndex),
                                                    doc.imagerRegion.connectionConfig);
    if (connected != 0) {
        log_ << "Connect Failed: " << sdk_.kvxGetErrorMessage(connected) << '\n';
        return fail();
    }
    lineAtStake_.reset();
    if (!writeItems(doc) || !sendMenuCommands(doc))
        return fail();
    ui_.setProgress(100);
    sdk_.kvxDisconnect();
    ui_.message(texts_.exportComplete, texts_.appTitle, MessageIcon::None);
    return ExportOutcome::Completed;
}

bool XandrelExport::writeItems(DocumentData& doc) {
    bool symbologyChanged = false;
    for (const ItemRow& item : items()) {
        const ImagerSdk::Record record = itemRecord(doc, item.item);
        bool write = flagSet(doc, item.exportGate);
        if (item.rule == MaskRule::Fixed) {
            if (write)
                record[1] = item.mask;
        } else if (item.rule == MaskRule::Symbology) {
            // The flagged symbologies' sub-records, all fields.
            for (int flag = 0; flag < 33; ++flag) {
                if (!flagSet(doc, symbology(flag)))
                    continue;
                for (const int sub : symbologySubRecords(flag)) {
                    record[static_cast<std::size_t>(subRecordMaskWord(sub))] = -1;
                    symbologyChanged = true;
                }
            }
            write = symbologyChanged;
        }
        if (write) {
            if (const std::uint32_t code = sdk_.kvxWriteConfigItem(item.item, record); code != 0) {
                log_ << "KVX_CONFIG: " << sdk_.kvxGetErrorMessage(code) << '\n';
                return false;
            }
            // The sequence mode's blocks travel as the stored sequence text.
            if (item.item == 9 && !doc.outputSequenceString.empty() &&
                !sendMenuCommand(doc.outputSequenceString))
                return false;
        }
        if (item.exportProgressAfter != 0)
            ui_.setProgress(item.exportProgressAfter);
    }
    return true;
}

bool XandrelExport::sendMenuCommands(const DocumentData& doc) {
    for (const Step& step : kSteps) {
        if (step.kind == Step::Progress) {
            ui_.setProgress(step.progress);
            continue;
        }
        if (!flagSet(doc, step.gate))
            continue;
        if (step.kind == Step::Fixed) {
            if (!sendMenuCommand(step.text))
                return false;
            continue;
        }
        const MenuRow* row = menuRow(step.text);
        const auto command = row ? menuCommand(*row, doc) : std::nullopt;
        // A code page or OCR mode without a command fails before anything
        // is sent for it.
        if (!command)
            return false;
        // An empty stored text is not sent.
        if (row->form == Form::Text && command->empty())
            continue;
        // The line the command moves the engine to, where it is a line
        // command.
        const SerialPortSettings asked = recordAfterLineCommand(line_, step.text, doc);
        const bool movesLine = asked != line_;
        const bool sent = sendMenuCommand(*command);
        // The SDK's port follows a line command the engine took; the record
        // follows it too, so the next connection starts where the engine is.
        // It does also where this port could not follow (the SDK then fails
        // the command): the engine is there all the same.
        if (engineTook_ && movesLine) {
            line_ = asked;
            lineMoved_ = true;
        }
        if (!sent) {
            // A line this port cannot carry is not sent at all: the failure
            // names it.
            if (movesLine)
                lineAtStake_ = asked;
            return false;
        }
    }
    return true;
}

bool XandrelExport::sendMenuCommand(std::string_view text) {
    // The SDK delivers the engine's answer as it came, also when it fails
    // the command after it (a line this port cannot take). A setting the
    // engine refused or does not know, or bytes that are no answer, did not
    // take, and the export must not say it did.
    // The SDK's result says what the engine did with the command: taken,
    // or taken where the PC's port could not follow the line it moved.
    const MenuExchange sent = exchangeMenuCommand(sdk_, text, kReplyRoom);
    engineTook_ = sent.sdkCode == 0 || sent.sdkCode == ImagerSdk::kLineTakenNotFollowed;
    if (sent.sdkCode != 0) {
        log_ << "ErrorMessage: " << sdk_.kvxGetErrorMessage(sent.sdkCode) << " (" << text << ")\n";
        return false;
    }
    return true;
}

void provideImagerSdkRoad(ExportSession& session, ImagerSdk& sdk, std::ostream& log) {
    session.setRoad(ExportRoad::ImagerSdk, [&sdk, &log](ExportSession& s) {
        if (s.document() == nullptr || s.serialSettings() == nullptr)
            return ExportOutcome::Failed;
        XandrelExport road(sdk, s.ui(), s.texts(), log, &s.link().port());
        const ExportOutcome outcome = road.run(*s.document(), *s.serialSettings());
        // Failed or not, the next export or import must reach the engine
        // on the line it took.
        if (const auto followed = road.followedRecord())
            *s.serialSettings() = *followed;
        return outcome;
    });
}

ExportOutcome XandrelExport::fail() {
    sdk_.kvxDisconnect();
    // Once the SDK has let the port go, the port is asked whether it takes
    // the line the road failed on.
    const std::string refusal =
        hostPort_ && lineAtStake_ ? hostLineRefusal(*hostPort_, *lineAtStake_) : std::string();
    ui_.message(refusal.empty() ? texts_.deviceNotReady : refusal, texts_.dataExport,
                MessageIcon::Error);
    return ExportOutcome::Failed;
}

}  // namespace brindle

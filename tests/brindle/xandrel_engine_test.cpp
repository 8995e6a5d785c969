// The Xandrel roads through the real imager SDK (libtalvane.so) to the
// engine simulator on a pseudo-terminal: a full export, an import into a
// fresh document, and the failures with their boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string_view>

#include "app/imager_options.h"
#include "app/model_defaults.h"
#include "app/settings_file.h"
#include "link/export_session.h"
#include "link/import_session.h"
#include "link/talvane_sdk.h"
#include "link/xandrel_export.h"
#include "link/xandrel_import.h"
#include "link/xandrel_tables.h"
#include "link_test_support.h"
#include "platform/clock.h"
#include "talvane.h"
#include "xandrel_engine_support.h"

namespace brindle {
namespace {

namespace opt = imager_option;
using namespace xandrel;

class XandrelEngine : public ::testing::Test {
protected:
    void TearDown() override { sdk.kvxDisconnect(); }

    ExportOutcome exportDocument(DocumentData& doc) {
        return XandrelExport(sdk, ui, exportTexts_, log, &hostPort.library)
            .run(doc, doc.serialPortSettings);
    }
    ImportResult importInto(DocumentData& doc) {
        return XandrelImport(sdk, ui, importTexts_, clock, log, &hostPort.library).run(doc);
    }
    // The export as the Export dialog runs it: the session hands the road
    // the document's serial record, which follows the engine's line.
    ExportOutcome exportThroughSession(DocumentData& doc) {
        const CommandLists lists;
        ExportSession session({hostPort.library, clock, ui, lists, exportTexts_, {}}, &doc,
                              "Xandrel", 10);
        provideImagerSdkRoad(session, sdk, log);
        return session.OnExport();
    }

    test::EngineOnCom1 bench;
    // The host port the roads ask after a failure whether it takes a line.
    test::PtyPorts hostPort{bench.path()};
    sim::EngineDevice& engine = bench.engine;
    TalvaneSdk sdk;
    RecordingInteraction ui;
    ExportTexts exportTexts_ = exportTexts();
    ImportTexts importTexts_ = importTexts();
    platform::VirtualClock clock;
    std::ostringstream log;
};

DocumentData model10() {
    return test::xandrelDocument();
}

std::int32_t& option(DocumentData& doc, int word) {
    return doc.imagerOptions[static_cast<std::size_t>(word)];
}

// A word of an item's record, by its byte offset in the SDK's record.
std::int32_t& field(DocumentData& doc, std::uint32_t item, std::size_t offset) {
    return itemRecord(doc, item)[offset / 4];
}

using Message = RecordingInteraction::Event;
Message box(const std::string& text, const std::string& caption, MessageIcon icon) {
    return {RecordingInteraction::Kind::Message, text, caption, icon, 0};
}

// Changes a document as the engine holds it into one with every group and
// symbology flag set, texts in every field and settings away from the
// engine's own, through every special form. Settings that an item field and
// a menu word share are left alone (the menu command, sent after the items,
// would win).
void setEveryFlagAndChangeSettings(DocumentData& doc) {
    for (int w = 0; w < opt::kMenuCBRCCT; ++w)
        option(doc, w) = 1;
    doc.outputSequenceString = "SEQBLK62999941FFFF.";
    doc.prefixString = "PREBK2995C80.";
    doc.suffixString = "SUFBK2990D|9A0D0A.";
    doc.dataFormatString = "DFMBK3099999F10D.";
    option(doc, opt::kPrefixEnabled) = 1;
    option(doc, opt::kSuffixEnabled) = 0;
    option(doc, opt::kDataFormatterState) = 2;
    option(doc, opt::kMenuE13ISB) = 1;
    option(doc, opt::kMenuEANEMU) = 2;
    option(doc, opt::kMenuC39DCP) = 25;
    option(doc, opt::kMenu128DCP) = 10;
    option(doc, opt::kMenuPDFDCP) = 17;
    option(doc, opt::kMenuCOMDCP) = 32;
    option(doc, opt::kMenuIDMDCP) = 0;
    option(doc, opt::kMenuIMGCOR) = 1;
    option(doc, opt::kMenuIMGMAR) = 12;
    option(doc, opt::kMenuIMGHST) = 1;
    option(doc, opt::kMenuIMGXFR) = 1;
    option(doc, opt::kMenuSNPPCT) = 40;
    option(doc, opt::kMenuSNPBEP) = 1;
    option(doc, opt::kMenuTRGPTO) = 2500;
    option(doc, opt::kMenuDLYRRD) = 300;
    option(doc, opt::kMenuTRGPCK) = 1;
    option(doc, opt::kMenuVIDREV) = 1;
    option(doc, opt::kMenuROTATN) = 2;
    option(doc, opt::kMenuDLYCHR) = 15;
    option(doc, opt::kMenuBEPFQ1) = 2700;
    option(doc, opt::kMenuBEPBEP) = 1;
    option(doc, opt::kMenuTERMID) = 3;  // "TERMID000.": the serial interface the link needs
    option(doc, opt::kMenuRMVFNC) = 1;
    // SEMI font: the menu word and the OCR sub-record's mode are one engine
    // setting (OCRENA), which the import reads into both.
    option(doc, opt::kMenuOCRENA) = 5;
    field(doc, 5, offsetof(SymbologyConfig, ocr) + offsetof(OcrRecord, mode)) = 5;
    option(doc, opt::kMenu232Handshake) = 2;
    option(doc, opt::kMenuUSBCTS) = 1;
    // Item fields of their own.
    field(doc, 0, offsetof(BeeperConfig, beeperVolume)) = 1;
    // The trigger and power items share the engine's trigger time-out.
    field(doc, 1, offsetof(TriggerConfig, triggerTimeout)) = 12000;
    field(doc, 3, offsetof(PowerConfig, triggerTimeout)) = 12000;
    field(doc, 2, offsetof(DecoderConfig, decodeMethod)) = 2;
    field(doc, 2, offsetof(DecoderConfig, centerWindowLeft)) = 30;
    field(doc, 3, offsetof(PowerConfig, rs232LowPowerTimeout)) = 90;
    field(doc, 5, offsetof(SymbologyConfig, code39) + offsetof(SymbologyRecord, maxLength)) = 30;
    field(doc, 5, offsetof(SymbologyConfig, qrCode) + offsetof(SymbologyRecord, flags)) = 0;
    field(doc, 7, offsetof(ImageAcquisitionConfig, frameRate)) = 15;
    field(doc, 9, offsetof(SequenceModeConfig, sequenceEnable)) = 2;
}

// Where the roads are not each other's inverse, by the roads' own
// mappings: the imported document takes the exported one's value there.
// Not met by this document, and not inverse either: texts longer than 256
// bytes (the import keeps the first 256), flag words other than 0 and 1
// (sent as 0), three-way words other than 0-2 (sent as 2), a terminal id
// word outside 0-3 (sent as "000", read back as 3), menuIMGXFR -1 (sent as
// 0), an empty stored text (not sent; the engine's text comes back), item
// fields that share an engine setting with a menu word but disagree with it
// (the menu command, sent after the items, wins), values the engine
// refuses, and menu232BAD away from the host's speed (the link is lost).
void takeWhatDoesNotComeBack(const DocumentData& exported, DocumentData& imported) {
    auto copyField = [&](std::uint32_t item, std::size_t offset) {
        field(imported, item, offset) = field(const_cast<DocumentData&>(exported), item, offset);
    };
    // The group and symbology flags choose what the export sends; the
    // engine does not hold them.
    for (int w = 0; w < opt::kMenuCBRCCT; ++w)
        option(imported, w) = exported.imagerOptions[static_cast<std::size_t>(w)];
    // Read-only fields: the engine's values, not the document's.
    copyField(2, offsetof(DecoderConfig, maxMessageSize));
    copyField(7, offsetof(ImageAcquisitionConfig, aimerCycle));
    copyField(8, offsetof(ImageTransferConfig, bitsPerPixel));
    // Host-side fields the engine does not hold.
    copyField(3, offsetof(PowerConfig, powerEvent));
    copyField(3, offsetof(PowerConfig, powerWindow));
    copyField(7, offsetof(ImageAcquisitionConfig, reserved));
    copyField(7, offsetof(ImageAcquisitionConfig, captureOption));
    // The flip field is written as "IMGROT" 2 or 0 and comes back as the
    // menu word's rotation.
    copyField(8, offsetof(ImageTransferConfig, flipImage));
    // The sequence blocks travel as the sequence text; the import reads the
    // mode field only.
    for (std::size_t w = 3; w < kAllItemsLayout[8].sizeBytes / 4u; ++w)
        itemRecord(imported, 9)[w] = itemRecord(const_cast<DocumentData&>(exported), 9)[w];
    // The import reads the OCR sub-record too, but its mask comes back as
    // the engine's reply sets it (the import sets all ones in the masks of
    // the other sub-records only), and an empty text comes back in the
    // quoted form the record keeps its texts in, two double quotes. The
    // export sets the masks of the flagged sub-records only.
    const auto symbologyIn = itemRecord(const_cast<DocumentData&>(exported), 5);
    const auto symbologyOut = itemRecord(imported, 5);
    const auto ocr = static_cast<std::size_t>(ocrSubRecord());
    symbologyOut[ocr + offsetof(OcrRecord, mask) / 4] =
        symbologyIn[ocr + offsetof(OcrRecord, mask) / 4];
    for (const std::size_t text : {offsetof(OcrRecord, templateText), offsetof(OcrRecord, groupG),
                                   offsetof(OcrRecord, groupH), offsetof(OcrRecord, checkChars)}) {
        auto* back = reinterpret_cast<char*>(&symbologyOut[ocr]) + text;
        const auto* sent = reinterpret_cast<const char*>(&symbologyIn[ocr]) + text;
        if (sent[0] == '\0' && std::string_view(back) == "\"\"")
            std::fill_n(back, 2, '\0');
    }
    for (const int sub : importedSymbologySubRecords()) {
        const auto mask = static_cast<std::size_t>(subRecordMaskWord(sub));
        symbologyOut[mask] = symbologyIn[mask];
    }
}

TEST_F(XandrelEngine, FullExportThenImportIntoAFreshDocumentGivesTheSameFile) {
    // The engine's own settings in a model-10 document, then changed.
    DocumentData exported = model10();
    ASSERT_EQ(importInto(exported).outcome, ImportOutcome::Completed) << log.str();
    setEveryFlagAndChangeSettings(exported);
    ui.clear();
    ASSERT_EQ(exportDocument(exported), ExportOutcome::Completed) << log.str();
    EXPECT_EQ(ui.messages(), (std::vector<Message>{box("Data export complete!!!",
                                                       exportTexts_.appTitle, MessageIcon::None)}));
    EXPECT_EQ(engine.value("C39DCP"), "75");
    EXPECT_EQ(engine.value("IMGXFR"), "2");
    EXPECT_EQ(engine.value("232XON"), "1");
    EXPECT_EQ(engine.value("232ACK"), "0");
    EXPECT_EQ(engine.value("TRGSTO"), "12000");
    EXPECT_EQ(engine.value("SUFBK2"), "990D|9A0D0A");
    EXPECT_EQ(engine.value("DECHDR"), "0");
    // "Remove Function Codes" reached the engine under the tag it knows.
    EXPECT_EQ(engine.value("RMVFNC"), "1");
    EXPECT_EQ(engine.value("OCRENA"), "5");

    ui.clear();
    DocumentData imported = model10();
    ASSERT_EQ(importInto(imported).outcome, ImportOutcome::Completed) << log.str();
    EXPECT_EQ(ui.messages(), (std::vector<Message>{box("Data import complete!!!",
                                                       importTexts_.appTitle, MessageIcon::None)}));
    EXPECT_EQ(log.str(), "");

    EXPECT_EQ(option(imported, opt::kMenuRMVFNC), 1);
    EXPECT_EQ(option(imported, opt::kMenuOCRENA), 5);
    takeWhatDoesNotComeBack(exported, imported);
    // Name the first words that differ, then compare the files.
    for (std::size_t w = 0; w < exported.imagerOptions.size(); ++w)
        EXPECT_EQ(imported.imagerOptions[w], exported.imagerOptions[w]) << "option word " << w;
    for (std::size_t w = 0; w < exported.imagerRegion.allItems.size(); ++w)
        EXPECT_EQ(imported.imagerRegion.allItems[w], exported.imagerRegion.allItems[w])
            << "all-items word " << w;
    EXPECT_EQ(imported.imagerRegion.connectionConfig, exported.imagerRegion.connectionConfig);
    EXPECT_EQ(imported.outputSequenceString, exported.outputSequenceString);
    EXPECT_EQ(imported.prefixString, exported.prefixString);
    EXPECT_EQ(imported.suffixString, exported.suffixString);
    EXPECT_EQ(imported.dataFormatString, exported.dataFormatString);
    EXPECT_TRUE(writeSettingsFile(imported) == writeSettingsFile(exported));
}

// A word format the host's port cannot carry (a pseudo-terminal has 8 data
// bits and no parity only): the SDK does not send it, so the engine keeps
// its own and the serial record with it; the export says it failed. The
// rate before it, which the port carries, moved both. The export that
// completes, with the profile, Host RS-232 Setup and the import after it,
// is serial_dialogs_test's; the other word formats are xandrel_road_test's.
TEST_F(XandrelEngine, AWordFormatThePortCannotCarryReachesNeitherEngineNorRecord) {
    DocumentData doc = model10();  // the host at 115200 8N1, as the engine
    option(doc, opt::kCommunicationsGroupFlag) = 1;
    option(doc, opt::kMenu232BAD) = 5;  // 9600
    option(doc, opt::kMenu232WRD) = 5;  // 8E1
    option(doc, opt::kMenuTERMID) = 3;  // the serial interface the link needs
    EXPECT_EQ(exportThroughSession(doc), ExportOutcome::Failed);
    EXPECT_EQ(ui.messages(),
              (std::vector<Message>{box("The port COM1 cannot be set to 9600 bit/s, 8 data bits, "
                                        "even parity, 1 stop bit: the device does not take even "
                                        "parity.",
                                        exportTexts_.dataExport, MessageIcon::Error)}));
    EXPECT_EQ(engine.rate(), 9600u);
    EXPECT_EQ(engine.value("232WRD"), "2");
    EXPECT_EQ(doc.serialPortSettings, (SerialPortSettings{0, 7, 1, 0, 0, 0}));
}

// An engine that refuses the rate and answers with the one it holds, with
// ACK: the rate was not taken, so neither the host's port nor the serial
// record moves to it, and the export fails.
TEST_F(XandrelEngine, ARateAnsweredWithAnotherValueLeavesTheRecord) {
    engine.setRange("232BAD", 9, 12);
    engine.setAnswerRule([](std::string_view body, const std::string& answer) {
        return sim::EngineDevice::Answer{body.starts_with("232BAD5") ? "232BAD9\x06." : answer, {}};
    });
    DocumentData doc = model10();  // the host at 115200 8N1, as the engine
    const SerialPortSettings before = doc.serialPortSettings;
    option(doc, opt::kCommunicationsGroupFlag) = 1;
    option(doc, opt::kMenu232BAD) = 5;  // 9600
    option(doc, opt::kMenuTERMID) = 3;
    EXPECT_EQ(exportThroughSession(doc), ExportOutcome::Failed);
    EXPECT_EQ(ui.messages(),
              (std::vector<Message>{box("Device not ready.", "Data Export", MessageIcon::Error)}));
    EXPECT_EQ(engine.rate(), 115200u);
    EXPECT_EQ(doc.serialPortSettings, before);
}

// An engine that answers a line command with its tag and ACK alone, or
// echoes it without a status byte, took it: the SDK follows it, and so does
// the record (to 9600 bit/s), by the SDK's result.
TEST_F(XandrelEngine, ALineTheSdkFollowsMovesTheRecord) {
    for (const char* answered : {"232BAD\x06.", "232BAD5."}) {
        SCOPED_TRACE(answered);
        ASSERT_TRUE(engine.setRate(115200));
        engine.setAnswerRule([&](std::string_view body, const std::string& answer) {
            return sim::EngineDevice::Answer{body.starts_with("232BAD5") ? answered : answer, {}};
        });
        DocumentData doc = model10();  // the host at 115200 8N1, as the engine
        option(doc, opt::kCommunicationsGroupFlag) = 1;
        option(doc, opt::kMenu232BAD) = 5;  // 9600
        option(doc, opt::kMenuTERMID) = 3;
        exportThroughSession(doc);
        EXPECT_EQ(engine.rate(), 9600u);
        EXPECT_EQ(doc.serialPortSettings.baudCode, 7) << "the record follows the engine";
    }
}

// A setting the engine does not know, or a value it refuses, did not take:
// the export says so instead of "Data export complete!!!".
TEST_F(XandrelEngine, ASettingTheEngineRefusesOrDoesNotKnowFailsTheExport) {
    struct Case {
        const char* name;
        int word;
        std::int32_t value;
        const char* forget;  // a tag the engine does not know; null: none
        std::string log;
    };
    // The engine forgets for good: that case comes last.
    const Case cases[] = {
        {"value out of range", opt::kMenuBEPFQ1, 20000, nullptr,
         "ErrorMessage: Menu Command Failed (BEPFQ120000.)\n"},
        {"unknown tag", opt::kMenuBEPBEP, 1, "BEPBEP",
         "ErrorMessage: Unsupported Function. (BEPBEP1.)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.forget)
            engine.forget(c.forget);
        ui.clear();
        log.str("");
        DocumentData doc = model10();
        option(doc, opt::kScanningOptionsGroupFlag) = 1;
        option(doc, c.word) = c.value;
        EXPECT_EQ(exportDocument(doc), ExportOutcome::Failed);
        EXPECT_EQ(
            ui.messages(),
            (std::vector<Message>{box("Device not ready.", "Data Export", MessageIcon::Error)}));
        EXPECT_EQ(log.str(), c.log);
        EXPECT_EQ(sdk.kvxEngineConnected(), 0u);
    }
}

// An item field the engine refuses did not take either: the export reports
// it as it reports a refused menu command, not "Data export complete!!!".
TEST_F(XandrelEngine, AnItemValueTheEngineRefusesFailsTheExport) {
    DocumentData doc = model10();
    field(doc, 2, offsetof(DecoderConfig, printWeight)) = 99;
    EXPECT_EQ(exportDocument(doc), ExportOutcome::Failed);
    EXPECT_EQ(ui.messages(),
              (std::vector<Message>{box("Device not ready.", "Data Export", MessageIcon::Error)}));
    EXPECT_EQ(log.str(), "KVX_CONFIG: Menu Command Failed\n");
    EXPECT_EQ(engine.value("PRTWGT"), engine.defaultValue("PRTWGT")) << "the engine kept its own";
    EXPECT_EQ(sdk.kvxEngineConnected(), 0u);
}

// The OCR texts of the document's symbology record.
std::string ocrText(DocumentData& doc, std::size_t offset) {
    const auto record = itemRecord(doc, 5);
    const char* sub = reinterpret_cast<const char*>(record.data() + ocrSubRecord());
    return std::string(sub + offset);
}

// The import reads the OCR texts with the rest of the symbology record, so
// every later export that writes the record sends them back; texts as long
// as their fields take (the engine holds them without the quotes the SDK
// sends them in) go back whole, with OCR itself unticked.
TEST_F(XandrelEngine, FullLengthOcrTextsReadFromTheEngineGoBackWhole) {
    std::string templateText;
    for (int i = 0; i < 255; ++i)
        templateText += static_cast<char>('A' + i % 26);
    const std::pair<const char*, std::string> texts[] = {{"OCRTMP", templateText},
                                                         {"OCRGPG", std::string(255, 'g')},
                                                         {"OCRGPH", std::string(255, 'h')},
                                                         {"OCRCHK", std::string(63, 'c')}};
    for (const auto& [tag, text] : texts)
        engine.setValue(tag, text);
    DocumentData doc = model10();
    ASSERT_EQ(importInto(doc).outcome, ImportOutcome::Completed) << log.str();
    EXPECT_EQ(ocrText(doc, offsetof(OcrRecord, templateText)), templateText);
    EXPECT_EQ(ocrText(doc, offsetof(OcrRecord, checkChars)), std::string(63, 'c'));
    EXPECT_EQ(itemRecord(doc, 5)[static_cast<std::size_t>(subRecordMaskWord(ocrSubRecord()))], 488);

    option(doc, opt::kFirstSymbologyFlag + 3) = 1;  // Code 39; OCR stays unticked
    ASSERT_EQ(exportDocument(doc), ExportOutcome::Completed) << log.str();
    const auto commands = engine.commands();
    const std::string sentTemplate = "OCRTMP\"" + templateText + "\"";
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [&](const std::string& c) {
        return c.find(sentTemplate) != std::string::npos;
    }));
    for (const auto& [tag, text] : texts)
        EXPECT_EQ(engine.value(tag), text) << tag;
    EXPECT_EQ(log.str(), "");
}

// The OCR modes past the first four reach the engine (the whole round trip
// of mode 5 is in the full export above).
TEST_F(XandrelEngine, OcrModesFourAndFiveReachTheEngine) {
    for (const std::int32_t mode : {4, 5}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        DocumentData doc = model10();
        option(doc, opt::kFirstSymbologyFlag + 32) = 1;  // OCR
        option(doc, opt::kMenuOCRENA) = mode;
        ASSERT_EQ(exportDocument(doc), ExportOutcome::Completed) << log.str();
        EXPECT_EQ(engine.value("OCRENA"), std::to_string(mode));
    }
}

// A record whose line the host port does not take (a pseudo-terminal has
// no parity): the connection of either road fails, and its box names the
// port and the line. The session hands the roads its port.
TEST_F(XandrelEngine, AConnectionOnALineTheHostPortRefusesNamesIt) {
    DocumentData doc = model10();
    doc.serialPortSettings = {0, 13, 0, 1, 0, 0};  // 115200 bit/s, 7E1
    const std::string wordFormat = engine.value("232WRD");
    const CommandLists lists;
    ExportSession exporting({hostPort.library, clock, ui, lists, exportTexts_, {}}, &doc, "Xandrel",
                            10);
    provideImagerSdkRoad(exporting, sdk, log);
    EXPECT_EQ(exporting.OnExport(), ExportOutcome::Failed);
    ImportSession importing({hostPort.library, clock, ui, importTexts_, {}, {}}, doc, "Xandrel");
    provideImagerSdkRoad(importing, sdk, log);
    EXPECT_EQ(importing.OnImport().outcome, ImportOutcome::Failed);
    const std::string refusal =
        "The port COM1 cannot be set to 115200 bit/s, 7 data bits, even parity, 1 stop bit: the "
        "device does not take 7 data bits.";
    EXPECT_EQ(ui.messages(),
              (std::vector<Message>{box(refusal, "Data Export", MessageIcon::Error),
                                    box(refusal, "Data Import", MessageIcon::Error)}));
    EXPECT_EQ(engine.value("232WRD"), wordFormat) << "the engine stays on its line";
    EXPECT_FALSE(hostPort.library.isOpen());
}

TEST_F(XandrelEngine, AnEngineThatDoesNotAnswerFailsBothRoadsWithTheirBoxes) {
    engine.setMode(sim::EngineDevice::Mode::Silent);
    DocumentData doc = model10();
    EXPECT_EQ(exportDocument(doc), ExportOutcome::Failed);
    const DocumentData before = doc;
    EXPECT_EQ(importInto(doc).outcome, ImportOutcome::Failed);
    EXPECT_TRUE(doc == before);
    EXPECT_EQ(ui.messages(),
              (std::vector<Message>{box("Device not ready.", "Data Export", MessageIcon::Error),
                                    box("Device not ready.", "Data Import", MessageIcon::Error)}));
    EXPECT_EQ(log.str().find("Connect Failed: "), 0u) << log.str();
}

TEST_F(XandrelEngine, ARefusedQueryFailsTheImportAndARefusedItemTheExport) {
    engine.forget("IMGHST");
    DocumentData doc = model10();
    // The engine answers "IMGHST?." with ENQ.
    EXPECT_EQ(importInto(doc).outcome, ImportOutcome::Failed);
    // A damaged record: the SDK refuses its size.
    itemRecord(doc, 2)[0] = 60;
    EXPECT_EQ(exportDocument(doc), ExportOutcome::Failed);
    EXPECT_EQ(ui.messages(),
              (std::vector<Message>{
                  box("Can't dump the parameters.", "Error Message", MessageIcon::Error),
                  box("Device not ready.", "Data Export", MessageIcon::Error)}));
    // The import's query, which the SDK says the engine does not know; the
    // export's item.
    EXPECT_EQ(log.str(),
              "ErrorMessage: Unsupported Function.\nKVX_CONFIG: Structure Size Mismatch\n")
        << log.str();
    EXPECT_EQ(sdk.kvxEngineConnected(), 0u);
}

}  // namespace
}  // namespace brindle

// The Xandrel export and import roads against a recording imager SDK.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/imager_options.h"
#include "app/model_defaults.h"
#include "imager_sdk_fake.h"
#include "link/export_session.h"
#include "link/talvane_sdk.h"
#include "link/xandrel_export.h"
#include "link/xandrel_import.h"
#include "link/xandrel_tables.h"
#include "link_test_support.h"
#include "platform/clock.h"

namespace brindle {
namespace {

namespace opt = imager_option;
using test::RecordingImagerSdk;
using namespace xandrel;

// Builds a document for model index 10 and applies that model's defaults, so each test starts from
// the same option words, item records and serial record. Each call returns a new document, so
// tests never share one.
DocumentData model10() {
    DocumentData doc;
    doc.modelIndex = 10;
    applyModelDefaults(doc);
    return doc;
}

// Gives a writable reference to one option word by its opt:: index. A test can set a menu value or
// flag in place before a run and read the word back after an import.
std::int32_t& option(DocumentData& doc, int word) {
    return doc.imagerOptions[static_cast<std::size_t>(word)];
}

// Writes value into every option word below opt::kMenuCBRCCT. The table test shows that word is
// the lowest menu word, so only the group and symbology flags change and the menu settings keep
// the model's defaults.
void setAllFlags(DocumentData& doc, std::int32_t value) {
    for (int w = 0; w < opt::kMenuCBRCCT; ++w)
        option(doc, w) = value;
}

// Reaches one word of a configuration item's record inside the document, so a test can see what an
// export left in the document's own records.
std::int32_t& itemWord(DocumentData& doc, std::uint32_t item, std::size_t word) {
    return itemRecord(doc, item)[word];
}

// The progress positions a road set, in order.
std::vector<int> progressOf(const RecordingInteraction& ui) {
    // Keeps only Progress events, in the order the road reported them. Comparing the whole vector
    // then catches a missing, repeated or reordered step.
    std::vector<int> out;
    for (const auto& e : ui.events())
        if (e.kind == RecordingInteraction::Kind::Progress)
            out.push_back(e.value);
    return out;
}

// Holds everything one export needs and records. Because the road is built inside run, each run
// gets a new road object, while the SDK's call list and the log build up across runs of the same
// ExportRun.
struct ExportRun {
    RecordingImagerSdk sdk;
    RecordingInteraction ui;
    ExportTexts texts = exportTexts();
    // The road writes a line here for each SDK failure it reports. Tests compare the whole text,
    // so an empty string means nothing failed.
    std::ostringstream log;

    ExportOutcome run(DocumentData& doc) {
        // The serial settings are passed alongside the document they belong to, so the connection
        // record comes from doc.serialPortSettings as it stands at the call.
        return XandrelExport(sdk, ui, texts, log).run(doc, doc.serialPortSettings);
    }
    // The one command sent for a tag; empty when none was.
    std::string sentFor(std::string_view tag) const {
        // Scans every sent command and keeps the last one whose text starts with the tag. A tag
        // sent twice yields its later command, and an unsent tag yields the empty string that the
        // failure cases expect.
        std::string found;
        for (const std::string& s : sdk.sent())
            if (s.starts_with(tag))
                found = s;
        return found;
    }
    std::vector<int> progress() const { return progressOf(ui); }
};

// Like ExportRun, but the import also takes a VirtualClock, so a test can read the time the import
// spent waiting, as the 72-settings test does.
struct ImportRun {
    RecordingImagerSdk sdk;
    RecordingInteraction ui;
    ImportTexts texts = importTexts();
    platform::VirtualClock clock;
    std::ostringstream log;

    ImportResult run(DocumentData& doc) {
        // The result carries the outcome and, as the failure tests check, whether any document
        // field was written.
        return XandrelImport(sdk, ui, texts, clock, log).run(doc);
    }
    std::vector<int> progress() const { return progressOf(ui); }
};

using Message = RecordingInteraction::Event;
// Builds the Message event a road is expected to show. The trailing 0 fills the event's value
// field, the same field progressOf reads for Progress events.
Message box(const std::string& text, const std::string& caption, MessageIcon icon) {
    return {RecordingInteraction::Kind::Message, text, caption, icon, 0};
}

// ---------------------------------------------------------------- export

TEST(XandrelExport, AllFlagsClearWritesItems2_7_8AndTheTwoClosingCommands) {
    // With every flag clear, the road still writes items 2, 7 and 8 and sends the two closing
    // commands, so these go out whatever the user ticked.
    ExportRun r;
    DocumentData doc = model10();
    setAllFlags(doc, 0);
    ASSERT_EQ(r.run(doc), ExportOutcome::Completed);

    // Makes one string per SDK call, adding the item number for writes and the text for sends.
    // This checks the order across connect, write, send and disconnect in one comparison.
    std::vector<std::string> calls;
    for (const auto& c : r.sdk.calls)
        calls.push_back(c.what + (c.what == "write" ? " " + std::to_string(c.number) : "") +
                        (c.what == "send" ? " " + c.text : ""));
    EXPECT_EQ(calls, (std::vector<std::string>{"connect", "write 2", "write 7", "write 8",
                                               "send SHWNRD0.", "send DECHDR0.", "disconnect"}));
    // Word 1 of each written record is its mask word. Items 2, 7 and 8 go with 2047, 4095 and
    // 16383, the same masks the import reads them with.
    const auto writes = r.sdk.only("write");
    EXPECT_EQ(writes[0].record[1], 2047);
    EXPECT_EQ(writes[1].record[1], 4095);
    EXPECT_EQ(writes[2].record[1], 16383);
    // Word 0 is the record's size word, and the export leaves it as the document holds it. The
    // library test shows that a size word running past the record is refused.
    EXPECT_EQ(writes[2].record[0], 76);  // the record as the document keeps it
    // Ten steps of 10 even though only three items were written, so the progress count does not
    // depend on how many flags are set.
    EXPECT_EQ(r.progress(), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(r.ui.messages(), (std::vector<Message>{box("Data export complete!!!",
                                                         r.texts.appTitle, MessageIcon::None)}));
    EXPECT_EQ(r.log.str(), "");
}

// Port index 3 becomes the connect number, and each serial code is mapped into the record. Baud
// code 10 gives 38400, data code 0 gives 7 bits, parity code 2 gives 'O' and stop code 1 gives 2
// bits. The size word is 24 and word 5 is 1.
TEST(XandrelExport, ConnectsWithTheConnectionRecordFilledFromTheSerialRecord) {
    ExportRun r;
    DocumentData doc = model10();
    doc.serialPortSettings = {3, 10, 0, 2, 1, 0};  // COM4, 38400, 7 bits, odd, 2 stop bits
    r.run(doc);
    const auto connect = r.sdk.only("connect").at(0);
    EXPECT_EQ(connect.number, 3u);
    EXPECT_EQ(connect.record, (std::vector<std::int32_t>{24, 38400, 7, 'O', 2, 1}));
}

// fillConnectionRecord always rewrites word 0 to 24 and word 5 to 1, but maps a serial code only
// when it has a meaning. For example, baud code 2 gives 300 with 7 bits, 'E' and 2 stop bits.
// Codes 8, 14 and 0, and negative data, parity and stop codes, leave the defaults' 115200, 8, 'N'
// and 1 untouched.
TEST(XandrelExport, ConnectionRecordLeavesFieldsWithoutAMeaningAsTheyWere) {
    struct Case {
        SerialPortSettings serial;
        std::vector<std::int32_t> record;
    };
    // The record before: a default model-10 document (115200 8N1, RTS 1),
    // its size and RTS words spoilt.
    const Case cases[] = {
        {{0, 13, 1, 0, 0, 0}, {24, 115200, 8, 'N', 1, 1}},
        {{0, 2, 0, 1, 1, 0}, {24, 300, 7, 'E', 2, 1}},
        {{0, 8, 2, 3, 2, 0}, {24, 115200, 8, 'N', 1, 1}},  // code 8 has no speed
        {{0, 11, -1, -1, -1, 0}, {24, 115200, 8, 'N', 1, 1}},
        {{0, 14, 1, 0, 0, 0}, {24, 115200, 8, 'N', 1, 1}},
        {{0, 0, 1, 0, 0, 0}, {24, 115200, 8, 'N', 1, 1}},
    };
    // Each case gets a new document, so a field set by one case cannot hide another case's failure
    // to set it.
    for (const Case& c : cases) {
        DocumentData doc = model10();
        // Spoiling both words proves the fill writes them, rather than the defaults already
        // holding 24 and 1.
        doc.imagerRegion.connectionConfig[0] = 0;
        doc.imagerRegion.connectionConfig[5] = 7;
        fillConnectionRecord(c.serial, doc);
        EXPECT_EQ(std::vector<std::int32_t>(doc.imagerRegion.connectionConfig.begin(),
                                            doc.imagerRegion.connectionConfig.end()),
                  c.record)
            << "baud code " << c.serial.baudCode;
    }
}

// With every flag set, every item but 4 is written in order and the whole menu table follows,
// ending with the terminal id command.
TEST(XandrelExport, EveryFlagSetWritesEveryItemAndSendsTheWholeTable) {
    ExportRun r;
    DocumentData doc = model10();
    setAllFlags(doc, 1);
    doc.prefixString = "PREBK2995C80.";
    doc.suffixString = "SUFBK2990D.";
    doc.dataFormatString = "DFMBK3099999F10D.";
    doc.outputSequenceString = "SEQBLK62999941FFFF.";
    ASSERT_EQ(r.run(doc), ExportOutcome::Completed);
    EXPECT_EQ(r.sdk.itemsOf("write"), (std::vector<std::uint32_t>{0, 1, 2, 3, 5, 6, 7, 8, 9}));
    const auto writes = r.sdk.only("write");
    // These are the masks for items 0, 1, 3 and 9. Because item 4 is skipped, writes[3] is item 3,
    // writes[8] is item 9, writes[4] is item 5 (the symbology record) and writes[5] is item 6.
    EXPECT_EQ(writes[0].record[1], 15);
    EXPECT_EQ(writes[1].record[1], 3);
    EXPECT_EQ(writes[3].record[1], 8191);
    EXPECT_EQ(writes[8].record[1], 1);
    // The serial-port record goes whole, as it was filled.
    EXPECT_EQ(writes[5].record, r.sdk.only("connect")[0].record);
    // Every sub-record flagged: all but the four without a flag of their own.
    const auto& symbology = writes[4].record;
    // Counts the imported sub-records whose mask word is -1, the value the export stores for a
    // flagged sub-record.
    int all = 0;
    for (const int sub : importedSymbologySubRecords())
        all += symbology[static_cast<std::size_t>(subRecordMaskWord(sub))] == -1;
    EXPECT_EQ(all, 41);
    // The OCR sub-record is not among the imported ones, yet the export sets its mask too when
    // every flag is on. The import test expects 0 there.
    EXPECT_EQ(symbology[static_cast<std::size_t>(subRecordMaskWord(ocrSubRecord()))], -1);

    const auto sent = r.sdk.sent();
    // The sequence text right after item 9, then the table: five fixed
    // commands, three stored texts and the 68 settings of the 66 words (the
    // handshake word has three).
    ASSERT_GE(sent.size(), 2u);
    // The output sequence string goes out as set on the document, as the first send, ahead of the
    // prefix, suffix and formatter commands.
    EXPECT_EQ(sent[0], "SEQBLK62999941FFFF.");
    // Prefix, suffix and data formatter each send their CA command, then their stored text, then
    // their enable command.
    EXPECT_EQ(
        std::vector<std::string>(sent.begin() + 1, sent.begin() + 10),
        (std::vector<std::string>{"PRECA2.", "PREBK2995C80.", "PRE_EN1.", "SUFCA2.", "SUFBK2990D.",
                                  "SUF_EN1.", "DFMCA3.", "DFMBK3099999F10D.", "DFM_EN1."}));
    // That makes 77 sends in all, so a table row skipped or sent twice changes the count.
    EXPECT_EQ(sent.size(), 1u + 5u + 3u + 68u);
    EXPECT_EQ(sent.back(), "TERMID130.");  // menuTERMID 2 of the defaults
    // Every menu word went out once, under its export tag.
    for (const MenuRow& row : menuRows()) {
        if (row.form == Form::Text)
            continue;
        EXPECT_FALSE(r.sentFor(row.tag).empty()) << row.tag;
    }
}

// Each case sets all flags, so the word's command is in the table, then puts one value in that
// word. Examples: prefix enable 2 goes out as 0 and image format 0 as 1. Image transfer 1 and 2 go
// out as 2 and 3. Terminal id 0 to 2 go out as 124, 125 and 130, and any other value as 000. The
// code-page words index a list: C39DCP 0 gives 87, 25 gives 75, and 26 is past its end.
TEST(XandrelExport, SpecialFormsOfTheMenuCommands) {
    struct Case {
        int word;
        std::int32_t value;
        std::string_view tag;
        std::string command;  // "" : the export fails before sending it
    };
    const Case cases[] = {
        {opt::kPrefixEnabled, 1, "PRE_EN", "PRE_EN1."},
        {opt::kPrefixEnabled, 2, "PRE_EN", "PRE_EN0."},
        {opt::kMenuE13ISB, 2, "E13ISB", "E13ISB0."},
        {opt::kMenuIMGEDG, -5, "IMGEDG", "IMGEDG-5."},
        {opt::kMenuSNPEXP, 7874, "SNPEXP", "SNPEXP7874."},
        {opt::kDataFormatterState, 0, "DFM_EN", "DFM_EN0."},
        {opt::kDataFormatterState, 1, "DFM_EN", "DFM_EN1."},
        {opt::kDataFormatterState, -3, "DFM_EN", "DFM_EN2."},
        {opt::kMenuCBRCCT, 7, "CBRCCT", "CBRCCT2."},
        {opt::kMenuEANEMU, 1, "EANEMU", "EANEMU1."},
        {opt::kMenuOCRENA, 5, "OCRENA", "OCRENA5."},
        {opt::kMenuOCRENA, 6, "OCRENA", ""},
        {opt::kMenuOCRENA, -1, "OCRENA", ""},
        {opt::kMenuIMGFMT, 0, "IMGFMT", "IMGFMT1."},
        {opt::kMenuIMGXFR, 0, "IMGXFR", "IMGXFR0."},
        {opt::kMenuIMGXFR, 1, "IMGXFR", "IMGXFR2."},
        {opt::kMenuIMGXFR, 2, "IMGXFR", "IMGXFR3."},
        {opt::kMenuTERMID, 0, "TERMID", "TERMID124."},
        {opt::kMenuTERMID, 1, "TERMID", "TERMID125."},
        {opt::kMenuTERMID, 2, "TERMID", "TERMID130."},
        {opt::kMenuTERMID, 3, "TERMID", "TERMID000."},
        {opt::kMenuTERMID, -1, "TERMID", "TERMID000."},
        {opt::kMenuC39DCP, 0, "C39DCP", "C39DCP87."},
        {opt::kMenuC39DCP, 10, "C39DCP", "C39DCP2."},
        {opt::kMenuC39DCP, 25, "C39DCP", "C39DCP75."},
        {opt::kMenuC39DCP, 26, "C39DCP", ""},
        {opt::kMenuC39DCP, -1, "C39DCP", ""},
        {opt::kMenuAZTDCP, 3, "AZTDCP", "AZTDCP90."},
        {opt::kMenuPDFDCP, 17, "PDFDCP", "PDFDCP37."},
        {opt::kMenuCOMDCP, 32, "COMDCP", "COMDCP75."},
        {opt::kMenuCOMDCP, 33, "COMDCP", ""},
        {opt::kMenuRMVFNC, 1, "RMVFNC", "RMVFNC1."},
        {opt::kMenuRMVFNC, 0, "RMVFNC", "RMVFNC0."},
    };
    for (const Case& c : cases) {
        ExportRun r;
        DocumentData doc = model10();
        setAllFlags(doc, 1);
        option(doc, c.word) = c.value;
        const ExportOutcome outcome = r.run(doc);
        // The trace is set after the run, so it labels only the expectations that follow it.
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.value));
        EXPECT_EQ(r.sentFor(c.tag), c.command);
        // An out-of-range value is found only when its command is built, after all nine items were
        // written. So the items still went, and the connection is closed.
        if (c.command.empty()) {
            // Refused before anything was sent for it; the items went.
            EXPECT_EQ(outcome, ExportOutcome::Failed);
            EXPECT_EQ(r.sdk.itemsOf("write").size(), 9u);
            EXPECT_EQ(r.ui.messages(), (std::vector<Message>{box("Device not ready.", "Data Export",
                                                                 MessageIcon::Error)}));
            EXPECT_EQ(r.sdk.calls.back().what, "disconnect");
        } else {
            EXPECT_EQ(outcome, ExportOutcome::Completed);
        }
    }
}

// One handshake word makes three commands. Values 1, 2 and 3 each turn on CTS, XON or ACK alone, 0
// turns all three off, and 9 goes out like 3.
TEST(XandrelExport, HandshakeTriple) {
    const std::pair<std::int32_t, std::vector<std::string>> cases[] = {
        {0, {"232CTS0.", "232XON0.", "232ACK0."}}, {1, {"232CTS1.", "232XON0.", "232ACK0."}},
        {2, {"232CTS0.", "232XON1.", "232ACK0."}}, {3, {"232CTS0.", "232XON0.", "232ACK1."}},
        {9, {"232CTS0.", "232XON0.", "232ACK1."}},
    };
    for (const auto& [value, commands] : cases) {
        ExportRun r;
        DocumentData doc = model10();
        option(doc, opt::kCommunicationsGroupFlag) = 1;
        option(doc, opt::kMenu232Handshake) = value;
        // Plain numbers for rate and word format keep their commands fixed in the tail.
        option(doc, opt::kMenu232BAD) = 9;
        option(doc, opt::kMenu232WRD) = 2;
        ASSERT_EQ(r.run(doc), ExportOutcome::Completed);
        auto sent = r.sdk.sent();
        // The last eight sends are the two line commands, the handshake triple, the two USB
        // commands and the terminal id, which the table sends last.
        std::vector<std::string> tail(sent.end() - 8, sent.end());
        std::vector<std::string> expected{"232BAD9.", "232WRD2."};
        expected.insert(expected.end(), commands.begin(), commands.end());
        expected.insert(expected.end(), {"USBCTS0.", "USBACK0.", "TERMID130."});
        EXPECT_EQ(tail, expected) << value;
    }
}

TEST(XandrelExport, SymbologyFlagsChooseTheSubRecordsOfTheSymbologyItem) {
    {
        // EAN-UCC Emulation has no sub-record: its command, but no item 5.
        ExportRun r;
        DocumentData doc = model10();
        setAllFlags(doc, 0);
        // Only flag 26 is set, and the items stay 2, 7 and 8: item 5 is not written for a ticked
        // symbology that owns no sub-record.
        option(doc, opt::kFirstSymbologyFlag + 26) = 1;
        option(doc, opt::kMenuEANEMU) = 2;
        ASSERT_EQ(r.run(doc), ExportOutcome::Completed);
        EXPECT_EQ(r.sdk.itemsOf("write"), (std::vector<std::uint32_t>{2, 7, 8}));
        EXPECT_EQ(r.sentFor("EANEMU"), "EANEMU2.");
    }
    {
        // Postal Codes: its eleven sub-records, nothing else.
        ExportRun r;
        DocumentData doc = model10();
        setAllFlags(doc, 0);
        option(doc, opt::kFirstSymbologyFlag + 19) = 1;
        ASSERT_EQ(r.run(doc), ExportOutcome::Completed);
        EXPECT_EQ(r.sdk.itemsOf("write"), (std::vector<std::uint32_t>{2, 5, 7, 8}));
        const auto record = r.sdk.only("write")[1].record;
        // Counts -1 words from word 1 on, skipping the size word. Eleven means only this
        // symbology's sub-records were flagged.
        int set = 0;
        for (std::size_t w = 1; w < record.size(); ++w)
            set += record[w] == -1;
        EXPECT_EQ(set, 11);
        EXPECT_EQ(record[static_cast<std::size_t>(subRecordMaskWord(symbologySubRecords(19)[0]))],
                  -1);
        // The masks stay in the document.
        EXPECT_EQ(
            itemWord(doc, 5,
                     static_cast<std::size_t>(subRecordMaskWord(symbologySubRecords(19)[10]))),
            -1);
    }
}

TEST(XandrelExport, EmptyStoredTextsAreNotSent) {
    ExportRun r;
    DocumentData doc = model10();
    setAllFlags(doc, 0);
    option(doc, opt::kPrefixSuffixGroupFlag) = 1;
    option(doc, opt::kOutputSequenceGroupFlag) = 1;
    // With the prefix empty, its stored text is skipped while its CA and enable commands still go.
    // sent[0] being PRECA2. also shows that no sequence text was sent here, unlike when a sequence
    // string is set.
    doc.prefixString.clear();
    doc.suffixString = "SUFBK2990D.";
    ASSERT_EQ(r.run(doc), ExportOutcome::Completed);
    const auto sent = r.sdk.sent();
    EXPECT_EQ(
        std::vector<std::string>(sent.begin(), sent.begin() + 5),
        (std::vector<std::string>{"PRECA2.", "PRE_EN1.", "SUFCA2.", "SUFBK2990D.", "SUF_EN1."}));
    // Item 9 follows from the output-sequence group flag; items 2, 7 and 8 go as always.
    EXPECT_EQ(r.sdk.itemsOf("write"), (std::vector<std::uint32_t>{2, 7, 8, 9}));
}

TEST(XandrelExport, FailuresShowDeviceNotReadyAndDisconnect) {
    {
        // A failed connection writes nothing.
        ExportRun r;
        // The recording SDK returns 4 from connect, and the log shows that code's error text.
        r.sdk.connectResult = 4;
        DocumentData doc = model10();
        setAllFlags(doc, 1);
        EXPECT_EQ(r.run(doc), ExportOutcome::Failed);
        std::vector<std::string> calls;
        for (const auto& c : r.sdk.calls)
            calls.push_back(c.what);
        EXPECT_EQ(calls, (std::vector<std::string>{"connect", "disconnect"}));
        EXPECT_EQ(r.log.str(), "Connect Failed: SDK text 4\n");
        EXPECT_EQ(
            r.ui.messages(),
            (std::vector<Message>{box("Device not ready.", "Data Export", MessageIcon::Error)}));
    }
    {
        // A refused item stops before the next one.
        ExportRun r;
        // Item 3 is refused with 262. Items 0 to 3 were attempted and no menu command was sent,
        // because commands come only after the items.
        r.sdk.itemResults[3] = 262;
        DocumentData doc = model10();
        setAllFlags(doc, 1);
        EXPECT_EQ(r.run(doc), ExportOutcome::Failed);
        EXPECT_EQ(r.sdk.itemsOf("write"), (std::vector<std::uint32_t>{0, 1, 2, 3}));
        EXPECT_TRUE(r.sdk.sent().empty());
        EXPECT_EQ(r.log.str(), "KVX_CONFIG: SDK text 262\n");
        EXPECT_EQ(r.sdk.calls.back().what, "disconnect");
    }
    {
        // A refused menu command stops the rest.
        ExportRun r;
        // The refused command is the one the default image-format value produces. It is the last
        // thing sent, so nothing after it went.
        r.sdk.sendResults["IMGFMT6."] = 4;
        DocumentData doc = model10();
        setAllFlags(doc, 1);
        EXPECT_EQ(r.run(doc), ExportOutcome::Failed);
        EXPECT_EQ(r.sdk.sent().back(), "IMGFMT6.");
        EXPECT_EQ(r.log.str(), "ErrorMessage: SDK text 4 (IMGFMT6.)\n");
        EXPECT_EQ(
            r.ui.messages(),
            (std::vector<Message>{box("Device not ready.", "Data Export", MessageIcon::Error)}));
        EXPECT_EQ(r.sdk.calls.back().what, "disconnect");
    }
}

// The engine's answer to a menu command says whether the setting took: an
// entry it refused (NAK) or does not know (ENQ), or bytes that do not name
// the command's tag (no answer of the engine's), stop the export as a
// refused command does; answers that name it and carry no refusal let it
// go on.
TEST(XandrelExport, AnEngineThatRefusesOrDoesNotKnowASettingFailsTheExport) {
    // Any ';'-separated entry ending in a refusal or unknown status fails, logging 262 or 16. A
    // status byte followed by more text does not end an entry and is ignored. A missing status
    // byte and a lower-case tag pass. An empty or garbled answer, or another tag's answer, logs 4.
    struct Case {
        const char* name;
        std::string answer;  // to "BEPBEP1."
        std::string log;     // "" : the export completes
    };
    const Case cases[] = {
        {"taken", "BEPBEP1\x06.", ""},
        {"refused", "BEPBEP1\x15.", "ErrorMessage: SDK text 262 (BEPBEP1.)\n"},
        {"unknown", "BEPBEP1\x05.", "ErrorMessage: SDK text 16 (BEPBEP1.)\n"},
        {"refused in a second entry", "BEPBEP1\x06;BEPBEP\x15.",
         "ErrorMessage: SDK text 262 (BEPBEP1.)\n"},
        {"a status byte that ends no entry", "BEPBEP1\x15x\x06.", ""},
        {"no status byte", "BEPBEP1.", ""},
        {"the tag in lower case", "bepbep1\x06.", ""},
        {"no answer", "", "ErrorMessage: SDK text 4 (BEPBEP1.)\n"},
        {"garbage", "#garbled#", "ErrorMessage: SDK text 4 (BEPBEP1.)\n"},
        {"another tag", "BEPLED1\x06.", "ErrorMessage: SDK text 4 (BEPBEP1.)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRun r;
        // Answers are keyed by the exact command text, so only BEPBEP1. gets the crafted reply.
        r.sdk.answers["BEPBEP1."] = c.answer;
        DocumentData doc = model10();
        setAllFlags(doc, 1);
        option(doc, opt::kMenuBEPBEP) = 1;
        const ExportOutcome outcome = r.run(doc);
        EXPECT_EQ(r.log.str(), c.log);
        if (c.log.empty()) {
            EXPECT_EQ(outcome, ExportOutcome::Completed);
            EXPECT_EQ(r.ui.messages().back().text, "Data export complete!!!");
        } else {
            // Nothing after the refused command.
            EXPECT_EQ(outcome, ExportOutcome::Failed);
            EXPECT_EQ(r.sdk.sent().back(), "BEPBEP1.");
            EXPECT_EQ(r.ui.messages(), (std::vector<Message>{box("Device not ready.", "Data Export",
                                                                 MessageIcon::Error)}));
            EXPECT_EQ(r.sdk.calls.back().what, "disconnect");
        }
    }
}

// The communications group's line commands move the engine's line; the
// serial record follows each one the engine took (through the session's
// road, as the Export dialog runs it), also when a later command fails, so
// that the next connection starts where the engine is.
TEST(XandrelExport, TheSerialRecordFollowsEveryLineCommandTheEngineTook) {
    // The serial words are port, baud code, data, parity, stop and flow. Rate 5, once taken, moves
    // baud code 6 to 7; word format 5 sets data and parity to 1 and 1; handshake 1 sets flow to 1.
    // If 232WRD5. is refused, the rate has already moved but format and flow stay. If 232BAD5. is
    // refused, nothing moves. ACK/NAK clears a flow of 1, and rate 10 leaves code 6.
    struct Case {
        const char* name;
        std::int32_t baud, wordFormat, handshake;
        std::int32_t flowBefore;
        std::string refused;  // the command the engine answers with NAK
        ExportOutcome outcome;
        SerialPortSettings after;
        std::string unfollowed = {};  // taken by the engine, but the SDK's port can't follow
    };
    constexpr ExportOutcome kDone = ExportOutcome::Completed;
    constexpr ExportOutcome kFailed = ExportOutcome::Failed;
    const Case cases[] = {
        {"9600 8E1 RTS/CTS", 5, 5, 1, 0, "", kDone, {2, 7, 1, 1, 0, 1}},
        {"57600 7O2 Xon/Xoff", 8, 7, 2, 0, "", kDone, {2, 12, 0, 2, 1, 2}},
        {"ACK/NAK turns RTS/CTS off", 9, 2, 3, 1, "", kDone, {2, 13, 1, 0, 0, 0}},
        {"a rate the record has no code for", 10, 3, 0, 0, "", kDone, {2, 6, 0, 1, 0, 0}},
        {"word format refused: rate moved", 5, 5, 1, 0, "232WRD5.", kFailed, {2, 7, 1, 0, 0, 0}},
        {"rate refused: nothing moved", 5, 5, 1, 0, "232BAD5.", kFailed, {2, 6, 1, 0, 0, 0}},
        {"RTS/CTS refused: the rest moved", 5, 5, 1, 0, "232CTS1.", kFailed, {2, 7, 1, 1, 0, 0}},
        {"8E1 the port can't take", 5, 5, 1, 0, "", kFailed, {2, 7, 1, 1, 0, 0}, "232WRD5."},
    };
    // The session needs a serial-port library and a clock. provideImagerSdkRoad makes its export
    // go through the recording SDK and this run's log.
    SerialPortLibrary noPort = test::noSerialPorts();
    platform::VirtualClock clock;
    const CommandLists lists;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRun r;
        DocumentData doc = model10();
        doc.serialPortSettings = {2, 6, 1, 0, 0, c.flowBefore};  // COM3 at 4800 8N1
        option(doc, opt::kCommunicationsGroupFlag) = 1;
        option(doc, opt::kMenu232BAD) = c.baud;
        option(doc, opt::kMenu232WRD) = c.wordFormat;
        option(doc, opt::kMenu232Handshake) = c.handshake;
        // The refused command's answer is the command with NAK placed before its closing '.'.
        if (!c.refused.empty())
            r.sdk.answers[c.refused] = c.refused.substr(0, c.refused.size() - 1) + "\x15.";
        // The engine's ACK shows it took the command, while kLineTakenNotFollowed fails the run
        // after the record has followed it.
        if (!c.unfollowed.empty()) {
            r.sdk.answers[c.unfollowed] = c.unfollowed.substr(0, c.unfollowed.size() - 1) + "\x06.";
            r.sdk.sendResults[c.unfollowed] = ImagerSdk::kLineTakenNotFollowed;
        }
        ExportSession session({noPort, clock, r.ui, lists, r.texts, {}}, &doc, "Xandrel", 10);
        provideImagerSdkRoad(session, r.sdk, r.log);
        EXPECT_EQ(session.OnExport(), c.outcome) << r.log.str();
        EXPECT_EQ(doc.serialPortSettings, c.after);
        // The connection began on the line the user had.
        EXPECT_EQ(r.sdk.only("connect").at(0).record.at(1), 4800);
    }
    {
        // Without the communications group flag, no line command goes, so the record stays as it
        // was.
        SCOPED_TRACE("the communications group not ticked");
        ExportRun r;
        DocumentData doc = model10();
        doc.serialPortSettings = {2, 6, 1, 0, 0, 0};
        option(doc, opt::kMenu232BAD) = 5;
        ExportSession session({noPort, clock, r.ui, lists, r.texts, {}}, &doc, "Xandrel", 10);
        provideImagerSdkRoad(session, r.sdk, r.log);
        EXPECT_EQ(session.OnExport(), ExportOutcome::Completed);
        EXPECT_EQ(doc.serialPortSettings, (SerialPortSettings{2, 6, 1, 0, 0, 0}));
    }
}

// ---------------------------------------------------------------- import

TEST(XandrelImport, ReadsTheItemsWithTheirMasksThenAsksThe72Settings) {
    ImportRun r;
    DocumentData doc = model10();
    ASSERT_EQ(r.run(doc).outcome, ImportOutcome::Completed);
    // The import reads the same nine items a full export writes, each asking for current values
    // with that item's mask in word 1.
    EXPECT_EQ(r.sdk.itemsOf("read"), (std::vector<std::uint32_t>{0, 1, 2, 3, 5, 6, 7, 8, 9}));
    const auto reads = r.sdk.only("read");
    for (const auto& read : reads)
        EXPECT_EQ(read.text, "1");  // current values
    // Masks for items 0 to 3. reads[6], reads[7] and reads[8] are items 7, 8 and 9.
    const std::int32_t masks[] = {15, 3, 2047, 8191};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(reads[i].record[1], masks[i]);
    EXPECT_EQ(reads[6].record[1], 4095);
    EXPECT_EQ(reads[7].record[1], 16383);
    EXPECT_EQ(reads[8].record[1], 1);
    // The 45 sub-records but OCR's, all fields.
    const auto& symbology = reads[4].record;
    for (const int sub : importedSymbologySubRecords())
        EXPECT_EQ(symbology[static_cast<std::size_t>(subRecordMaskWord(sub))], -1);
    EXPECT_EQ(symbology[static_cast<std::size_t>(subRecordMaskWord(ocrSubRecord()))], 0);
    // Item 6 goes as the connection record filled from the serial record, which with the defaults
    // is 115200 8N1.
    EXPECT_EQ(reads[5].record, (std::vector<std::int32_t>{24, 115200, 8, 'N', 1, 1}));

    // There are 72 queries, one per table row as the tag followed by "?.", then DECHDR0. and
    // SHWNRD0., the reverse of the export's closing order.
    const auto sent = r.sdk.sent();
    ASSERT_EQ(sent.size(), 74u);
    EXPECT_EQ(sent[0], "SEQBLK?.");
    EXPECT_EQ(sent[62], "RMVFNC?.");
    EXPECT_EQ(sent[71], "USBACK?.");
    EXPECT_EQ(sent[72], "DECHDR0.");
    EXPECT_EQ(sent[73], "SHWNRD0.");
    EXPECT_EQ(r.sdk.calls.back().what, "disconnect");
    // Sixteen steps: 5 apart through the reads and queries, then 10 apart to the end.
    EXPECT_EQ(r.progress(),
              (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 70, 80, 90, 100}));
    EXPECT_EQ(r.clock.elapsed(), std::chrono::milliseconds(200));
    EXPECT_EQ(r.ui.messages(), (std::vector<Message>{box("Data import complete!!!",
                                                         r.texts.appTitle, MessageIcon::None)}));
}

// The connection sets the engine's line to the record it is given: the
// serial record's line, not one stored in the settings file, so that the
// import leaves the engine where the host's port reaches it.
TEST(XandrelImport, ConnectsOnTheSerialRecordsLine) {
    ImportRun r;
    DocumentData doc = model10();
    doc.serialPortSettings = {1, 9, 0, 1, 1, 0};  // COM2 at 19200 7E2
    // The stored connectionConfig differs from the serial record. The connect record shows it was
    // overwritten from the serial record.
    doc.imagerRegion.connectionConfig = {24, 57600, 8, 'O', 1, 1};
    ASSERT_EQ(r.run(doc).outcome, ImportOutcome::Completed);
    const auto connect = r.sdk.only("connect").at(0);
    EXPECT_EQ(connect.number, 1u);
    EXPECT_EQ(connect.record, (std::vector<std::int32_t>{24, 19200, 7, 'E', 2, 1}));
}

TEST(XandrelImport, SpecialMappingsOfTheAnswers) {
    // A code-page answer maps back to its list index: C39DCP 87 gives 0, 128DCP 75 gives 25 and
    // PDFDCP 37 gives 17. A value absent from the list leaves the word as it was. Image format
    // stores the answer less one. Image transfer 0 and 1 both store 0, and 3 stores 2. Terminal id
    // 124, 125, 130 and 0 give 0, 1, 2 and 3, and 999 leaves the word alone.
    struct Case {
        std::string_view tag;
        std::string answer;  // the value in the engine's answer
        int word;
        std::int32_t before;
        std::int32_t after;
    };
    const Case cases[] = {
        {"PRE_EN", "2", opt::kPrefixEnabled, 0, 2},
        {"IMGEDG", "23", opt::kMenuIMGEDG, 0, 23},
        {"IMGEDG", "", opt::kMenuIMGEDG, 5, 0},  // no digits: 0
        {"C39DCP", "87", opt::kMenuC39DCP, 10, 0},
        {"C39DCP", "3", opt::kMenuC39DCP, 10, 10},  // not in list A
        {"128DCP", "75", opt::kMenu128DCP, 0, 25},
        {"PDFDCP", "37", opt::kMenuPDFDCP, 0, 17},
        {"COMDCP", "87", opt::kMenuCOMDCP, 4, 4},  // not in list B
        {"IMGFMT", "1", opt::kMenuIMGFMT, 5, 0},
        {"IMGFMT", "7", opt::kMenuIMGFMT, 5, 6},
        {"IMGXFR", "0", opt::kMenuIMGXFR, 2, 0},
        {"IMGXFR", "1", opt::kMenuIMGXFR, 2, 0},
        {"IMGXFR", "3", opt::kMenuIMGXFR, 0, 2},
        {"TERMID", "0", opt::kMenuTERMID, 0, 3},
        {"TERMID", "124", opt::kMenuTERMID, 3, 0},
        {"TERMID", "125", opt::kMenuTERMID, 3, 1},
        {"TERMID", "130", opt::kMenuTERMID, 3, 2},
        {"TERMID", "999", opt::kMenuTERMID, 1, 1},
        {"RMVFNC", "1", opt::kMenuRMVFNC, 0, 1},
        {"232BAD", "12", opt::kMenu232BAD, 9, 12},
    };
    for (const Case& c : cases) {
        ImportRun r;
        DocumentData doc = model10();
        option(doc, c.word) = c.before;
        r.sdk.settings[std::string(c.tag)] = c.answer;
        ASSERT_EQ(r.run(doc).outcome, ImportOutcome::Completed) << c.tag;
        EXPECT_EQ(option(doc, c.word), c.after) << c.tag << " " << c.answer;
    }
}

// The three answers fold into one word: ACK wins over XON and XON over CTS, so 1 1 1 gives 3 and 1
// 1 0 gives 2. Starting at 2 shows that 0 0 0 overwrites the word.
TEST(XandrelImport, HandshakeFromTheThreeTags) {
    struct Case {
        std::string cts, xon, ack;
        std::int32_t handshake;
    };
    const Case cases[] = {
        {"0", "0", "0", 0}, {"1", "0", "0", 1}, {"0", "1", "0", 2},
        {"0", "0", "1", 3}, {"1", "1", "1", 3}, {"1", "1", "0", 2},
    };
    for (const Case& c : cases) {
        ImportRun r;
        DocumentData doc = model10();
        option(doc, opt::kMenu232Handshake) = 2;
        r.sdk.settings = {{"232CTS", c.cts}, {"232XON", c.xon}, {"232ACK", c.ack}};
        ASSERT_EQ(r.run(doc).outcome, ImportOutcome::Completed);
        EXPECT_EQ(option(doc, opt::kMenu232Handshake), c.handshake) << c.cts << c.xon << c.ack;
    }
}

// A failed serial query leaves its word unchanged: 232BAD without ACK keeps 9, and the failed
// 232WRD send keeps 2. For the handshake, the refused CTS and the empty ACK count as off, so XON's
// accepted 1 gives 2.
TEST(XandrelImport, TheFiveSerialQueriesMayFailWithoutStoppingTheImport) {
    ImportRun r;
    DocumentData doc = model10();
    option(doc, opt::kMenu232BAD) = 9;
    option(doc, opt::kMenu232WRD) = 2;
    option(doc, opt::kMenu232Handshake) = 1;
    r.sdk.answers["232BAD?."] = "232BAD7";       // no ACK
    r.sdk.sendResults["232WRD?."] = 4;           // the SDK fails
    r.sdk.answers["232CTS?."] = "232CTS1\x15.";  // NAK
    r.sdk.answers["232XON?."] = "232XON1\x06.";
    r.sdk.answers["232ACK?."] = "";
    ASSERT_EQ(r.run(doc).outcome, ImportOutcome::Completed);
    EXPECT_EQ(option(doc, opt::kMenu232BAD), 9);
    EXPECT_EQ(option(doc, opt::kMenu232WRD), 2);
    EXPECT_EQ(option(doc, opt::kMenu232Handshake), 2);
    // The SDK's result for each that failed: no answer, refused, no answer.
    EXPECT_EQ(r.log.str(),
              "ErrorMessage: SDK text 4\nErrorMessage: SDK text 262\n"
              "ErrorMessage: SDK text 4\n");
}

TEST(XandrelImport, ANumericAnswerWithoutItsAckFails) {
    // Unlike the serial queries, a menu answer without ACK directly before its '.' fails the whole
    // import. The cases are: no status byte, a '.' alone, one letter, an empty answer, and ACK
    // with no '.' after it.
    for (const char* answer : {"IMGEDG5", "IMGEDG5.", "I", "", "IMGEDG5\x06"}) {
        ImportRun r;
        DocumentData doc = model10();
        r.sdk.answers["IMGEDG?."] = answer;
        const ImportResult result = r.run(doc);
        EXPECT_EQ(result.outcome, ImportOutcome::Failed);
        EXPECT_FALSE(result.wroteFields);
        EXPECT_EQ(r.ui.messages(),
                  (std::vector<Message>{
                      box("Can't dump the parameters.", "Error Message", MessageIcon::Error)}));
        // The closing commands are not sent; the connection is closed.
        EXPECT_EQ(r.sdk.sent().back(), "IMGEDG?.");
        EXPECT_EQ(r.sdk.calls.back().what, "disconnect");
    }
}

// A stored text ends at the first ACK '.' pair, keeping the '.' and dropping the ACK. An embedded
// NUL ends the text early, and a 306-character answer is cut to 256.
TEST(XandrelImport, TextAnswersEndAtTheirAckDotPairAndReplaceTheWholeText) {
    struct Case {
        std::string answer;
        std::string stored;
    };
    const Case cases[] = {
        {"PREBK2995C80\x06.", "PREBK2995C80."},
        {"PREBK2", "PREBK2"},  // no ACK "." pair: as received, old text gone
        {"PREBK21\x06.2\x06.", "PREBK21."},
        {std::string("PREBK2a\0b\x06.", 11), "PREBK2a"},
        {"PREBK2" + std::string(300, 'A'), "PREBK2" + std::string(250, 'A')},
    };
    for (const Case& c : cases) {
        ImportRun r;
        DocumentData doc = model10();
        // A 407-character old text, longer than any case's result, shows that the new text
        // replaces it rather than overwriting its start.
        doc.prefixString = "PREBK2" + std::string(400, '7') + ".";
        r.sdk.answers["PREBK2?."] = c.answer;
        ASSERT_EQ(r.run(doc).outcome, ImportOutcome::Completed);
        EXPECT_EQ(doc.prefixString, c.stored);
    }
}

TEST(XandrelImport, FailuresShowTheirBoxesAndDisconnect) {
    {
        ImportRun r;
        // Connect fails with 11, and the document stays equal to its copy, so a failed connect
        // writes no field.
        r.sdk.connectResult = 11;
        DocumentData doc = model10();
        const DocumentData before = doc;
        EXPECT_EQ(r.run(doc).outcome, ImportOutcome::Failed);
        std::vector<std::string> calls;
        for (const auto& c : r.sdk.calls)
            calls.push_back(c.what);
        EXPECT_EQ(calls, (std::vector<std::string>{"connect", "disconnect"}));
        EXPECT_TRUE(doc == before);
        EXPECT_EQ(r.log.str(), "Connect Failed: SDK text 11\n");
        EXPECT_EQ(
            r.ui.messages(),
            (std::vector<Message>{box("Device not ready.", "Data Import", MessageIcon::Error)}));
    }
    {
        ImportRun r;
        // Item 7 is refused. Reading stops there, items 8 and 9 are not read and no query is sent.
        r.sdk.itemResults[7] = 4;
        DocumentData doc = model10();
        EXPECT_EQ(r.run(doc).outcome, ImportOutcome::Failed);
        EXPECT_EQ(r.sdk.itemsOf("read"), (std::vector<std::uint32_t>{0, 1, 2, 3, 5, 6, 7}));
        EXPECT_TRUE(r.sdk.sent().empty());
        EXPECT_EQ(r.log.str(), "KVX_CONFIG: SDK text 4\n");
        EXPECT_EQ(r.ui.messages(),
                  (std::vector<Message>{
                      box("Can't dump the parameters.", "Error Message", MessageIcon::Error)}));
        EXPECT_EQ(r.sdk.calls.back().what, "disconnect");
    }
    {
        // A closing command that is not confirmed fails too.
        ImportRun r;
        // SHWNRD0. is answered with NAK, so even the last closing command must be confirmed.
        r.sdk.answers["SHWNRD0."] = "SHWNRD0\x15.";
        DocumentData doc = model10();
        EXPECT_EQ(r.run(doc).outcome, ImportOutcome::Failed);
        EXPECT_EQ(r.sdk.calls.back().what, "disconnect");
    }
}

// ------------------------------------------------------- the shared table

TEST(XandrelTables, EachMenuFormAndItsInverse) {
    // Over the values each form carries, the import's reading of the
    // export's command gives the word back.
    for (const MenuRow& row : menuRows()) {
        // Each row goes round trip: menuCommand builds the export's command, ACK is placed before
        // its '.', and menuAnswerValue with storeAnswer must restore the value. The -99 starting
        // value shows that storeAnswer wrote the word.
        if (row.form == Form::Text || row.form == Form::Handshake)
            continue;
        // Every form tries 0 and 1. Numbers add negatives and large values. Three-way and terminal
        // forms add 2, terminal also 3, OCR goes up to 5, image format adds -1 and 8, image
        // transfer 9. Code-page forms add every index of the row's list.
        std::vector<std::int32_t> values = {0, 1};
        if (row.form == Form::Number)
            values.insert(values.end(), {-7, 2, 7874, 300000});
        if (row.form == Form::Choice3 || row.form == Form::TerminalId ||
            row.form == Form::ImageTransfer)
            values.push_back(2);
        if (row.form == Form::TerminalId)
            values.push_back(3);
        if (row.form == Form::OcrMode)
            values.insert(values.end(), {2, 3, 4, 5});
        if (row.form == Form::ImageFormat)
            values.insert(values.end(), {-1, 8});
        if (row.form == Form::ImageTransfer)
            values.push_back(9);
        for (std::size_t i = 0; i < codePageList(row.form).size(); ++i)
            values.push_back(static_cast<std::int32_t>(i));
        for (const std::int32_t v : values) {
            DocumentData out = model10();
            option(out, row.field) = v;
            const auto command = menuCommand(row, out);
            ASSERT_TRUE(command) << row.tag << " " << v;
            ASSERT_TRUE(command->starts_with(row.tag) && command->ends_with("."));
            const std::string answer = command->substr(0, command->size() - 1) + "\x06.";
            DocumentData in = model10();
            option(in, row.field) = -99;
            storeAnswer(row, *menuAnswerValue(answer), in);
            EXPECT_EQ(option(in, row.field), v) << row.tag;
        }
    }
    // The rows cover the 66 menu words (the handshake word thrice) and the
    // four texts, and no tag twice.
    std::set<int> words;
    std::set<std::string_view> tags;
    for (const MenuRow& row : menuRows()) {
        if (row.form != Form::Text)
            words.insert(row.field);
        tags.insert(row.tag);
    }
    EXPECT_EQ(words.size(), 66u);
    EXPECT_EQ(*words.begin(), opt::kMenuCBRCCT);
    EXPECT_EQ(*words.rbegin(), opt::kMenuSNPTRG);
    EXPECT_EQ(tags.size(), 72u);
}

TEST(XandrelTables, MenuAnswerValues) {
    // A value is read only when the answer ends in ACK '.'. Then no digits give 0, a leading '-'
    // gives a negative, reading stops at the first non-digit, and a value past int32 saturates at
    // 2147483647. A NAK or a missing ACK gives no value.
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"IMGEDG12\x06.", 12},
        {"IMGEDG\x06.", 0},
        {"IMGEDG-3\x06.", -3},
        {"IMGEDG99999999999\x06.", 2147483647},
        {"IMGEDG12x\x06.", 12},
        {"A\x06.", 0},
        {"\x06.", 0},
        {"IMGEDG12\x15.", std::nullopt},
        {"IMGEDG12.", std::nullopt},
        {".", std::nullopt},
    };
    for (const auto& [answer, value] : cases)
        EXPECT_EQ(menuAnswerValue(answer), value) << answer;
}

// ------------------------------------------------------- the real library

TEST(TalvaneSdk, ASizeWordBeyondTheDocumentsRecordIsRefusedBeforeTheLibraryReadsIt) {
    TalvaneSdk sdk;
    DocumentData doc = model10();
    // Not connected: the library answers 14 for a record it may read...
    EXPECT_EQ(sdk.kvxReadConfigItem(1, 8, itemRecord(doc, 8)), 14u);
    EXPECT_EQ(sdk.kvxWriteConfigItem(0, itemRecord(doc, 0)), 14u);
    // ...and a size word that runs past the record never reaches it.
    itemRecord(doc, 0)[0] = 4000;
    EXPECT_EQ(sdk.kvxWriteConfigItem(0, itemRecord(doc, 0)), 260u);
    itemRecord(doc, 0)[0] = -1;
    EXPECT_EQ(sdk.kvxReadConfigItem(1, 0, itemRecord(doc, 0)), 260u);
    // Code 14 has its own message here, unlike the unloaded case, where every code gets the load
    // message.
    EXPECT_EQ(sdk.kvxGetErrorMessage(14), "Imager Not Connected.");
    std::uint32_t length = 7;
    std::array<char, 20> reply{};
    EXPECT_EQ(sdk.kvxSendMessage("SHWNRD0.", reply, length), 14u);
    // Disconnecting without a connection returns 0, not 14.
    EXPECT_EQ(sdk.kvxDisconnect(), 0u);
}

// A library that cannot be loaded, and one that lacks the SDK's functions:
// every call fails with the SDK's own code and nothing reaches the library;
// the message names the library and why.
TEST(TalvaneSdk, WithoutItsLibraryEveryCallFailsAndTheMessageSaysWhy) {
    struct Case {
        const char* library;
        const char* message;
    };
    // One library file cannot be opened, and its message carries the loader's own error text. The
    // other is a real library that has no kvxConnect.
    for (const Case& c : {Case{"libtalvane-nowhere.so.2",
                               "libtalvane-nowhere.so.2 could not be loaded: "
                               "libtalvane-nowhere.so.2: cannot open shared object file"},
                          Case{"libc.so.6", "libc.so.6 lacks kvxConnect: "}}) {
        SCOPED_TRACE(c.library);
        TalvaneSdk sdk(c.library);
        DocumentData doc = model10();
        std::array<std::int32_t, 64> port{};
        // Every entry point returns 275 whatever its arguments, including a null async-methods
        // pointer and a firmware file that does not exist.
        EXPECT_EQ(sdk.kvxConnect(0, port), 275u);
        EXPECT_EQ(sdk.kvxEngineConnected(), 275u);
        EXPECT_EQ(sdk.kvxReadConfigItem(1, 8, itemRecord(doc, 8)), 275u);
        EXPECT_EQ(sdk.kvxWriteConfigItem(0, itemRecord(doc, 0)), 275u);
        std::uint32_t length = 7;
        std::array<char, 20> reply{};
        EXPECT_EQ(sdk.kvxSendMessage("SHWNRD0.", reply, length), 275u);
        // The reply length is set to 0 on failure, so the reply holds nothing.
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(sdk.kvxSetAsyncMethods(nullptr), 275u);
        std::vector<std::uint8_t> buffer(16);
        ImagerSdk::Image image{buffer};
        std::uint32_t type = 0;
        EXPECT_EQ(sdk.kvxAcquireImage(image), 275u);
        EXPECT_EQ(sdk.kvxGetAsyncResult(type, image), 275u);
        std::string decoded;
        EXPECT_EQ(sdk.kvxGetAsyncResult(type, decoded), 275u);
        std::atomic<std::uint32_t> percent = 0;
        EXPECT_EQ(sdk.kvxUpgradeFirmware("/nonexistent.bin", percent), 275u);
        EXPECT_EQ(sdk.kvxCancelIo(), 275u);
        EXPECT_EQ(sdk.kvxDisconnect(), 275u);
        const std::string message = sdk.kvxGetErrorMessage(275);
        EXPECT_TRUE(message.starts_with(c.message)) << message;
        // Without a library, code 14 gets the load message too, rather than "Imager Not
        // Connected.".
        EXPECT_EQ(sdk.kvxGetErrorMessage(14), message);
    }
}

}  // namespace
}  // namespace brindle

// The serial imports against the command-line and image scanner simulators,
// on virtual time, and the Import session's choice of road.

#include "link/import_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <set>

#include "app/model_defaults.h"
#include "command_test_doc.h"
#include "export_test_support.h"
#include "link/command_line_export.h"
#include "link/command_line_import.h"
#include "link/param_image.h"
#include "link/param_image_export.h"
#include "link/param_image_import.h"
#include "sim/command_line_scanner.h"
#include "sim/cradle_scanner.h"
#include "sim/image_scanner.h"

using namespace std::chrono_literals;
using brindle::DocumentData;
using brindle::FieldRef;
using brindle::GroupQuery;
using brindle::ImportOutcome;
using brindle::ImportRoad;
using brindle::ImportSession;
using brindle::MessageIcon;
using brindle::QueryField;
using brindle::RecordId;
using brindle::test::errorBox;
using brindle::test::Event;
using brindle::test::progressOf;
using brindle::test::text;
using brindle::test::word;
using Kind = brindle::RecordingInteraction::Kind;
using Answer = sim::SerialScanner::Answer;

using brindle::test::differingFields;

namespace {

// Tests the serial import of scanner settings: the text and reply parsers, the command-line import
// against the command-line simulator, the parameter-image import against dumps, and the Import
// session's choice of road. ImportBench puts a simulated device behind the port library on a
// virtual clock and records every message. Its importInto builds an ImportSession, runs OnImport
// and keeps the result, the imported document and the device name. Expected documents come from
// the group query and command row tables through roundTripDocument, expectedImport and clearFlags.
// Every wait is measured on virtual time, so timing checks give exact millisecond values.
constexpr int kCommandLineModels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
// The only message a successful serial import shows in these tests; failures show exactly one
// error box instead.
const Event kCompleteBox{Kind::Message, "Data import complete!!!", "Fennick", MessageIcon::None, 0};
// The error box for a scanner that does not answer; the image tests expect it for every kind of
// failure.
const Event kNotReady = errorBox("Device not ready.", "Data Import");
const Event kCantDump = errorBox("Can't dump the parameters.", "Error Message");

// The display name of a model, as the catalogue would give it.
std::string modelName(int model) {
    // Given to the session as its model-name function, so deviceName checks compare against these
    // texts.
    return "Model " + std::to_string(model);
}

// The models the road showed in the status bar's scanner pane, in order;
// it never writes the transient message pane.
std::vector<int> selectedScanners(const brindle::RecordingInteraction& ui) {
    // Collects the SelectedScanner values in the order they were recorded; any Status event fails
    // the calling test through EXPECT_NE.
    std::vector<int> models;
    for (const Event& e : ui.events()) {
        EXPECT_NE(e.kind, Kind::Status) << e.text;
        if (e.kind == Kind::SelectedScanner)
            models.push_back(e.value);
    }
    return models;
}

// An import bench: the device on COM1, virtual time, recorded messages.
struct ImportBench {
    // The member order matters here: clock is declared before ports, so it is built first and can
    // be handed to the simulated ports.
    explicit ImportBench(sim::Device& device) : ports(clock, device) {}

    ImportSession::Environment environment() {
        // The empty braces leave the HID hooks unset; tests that need a USB HID road fill env.hid
        // themselves.
        return {ports.library, clock, ui, brindle::importTexts(), {}, modelName};
    }

    brindle::ImportResult importInto(const DocumentData& doc) {
        // The session lives only inside this call, so its result, imported document and device
        // name are copied into the bench for later checks.
        ImportSession session(environment(), doc, modelName(doc.modelIndex));
        result = session.OnImport();
        imported = session.imported();
        deviceName = session.deviceName();
        return result;
    }

    std::int64_t elapsedMs() const {
        // Counts virtual time only, so the waits the session makes add up without any real delay.
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count();
    }

    platform::VirtualClock clock;
    brindle::test::SimulatedPorts ports;
    brindle::RecordingInteraction ui;
    brindle::ImportResult result;
    DocumentData imported;
    std::string deviceName;
};

// The name a scanner of the model gives in its identity replies.
std::string identityOf(int model) {
    // Indexed by model number 0 to 12; models 13 and above get a name that the identification
    // table shows matches no model.
    static const char* const kNames[] = {"Ozzandel", "Falquin", "Brennock", "Hessaly", "Ulmasket",
                                         "Trovaine", "Sildane", "Pemmick",  "Jorvast", "Cuvenna",
                                         "Xandrel",  "Belquin", "Ostrive"};
    return model < 13 ? kNames[model] : "Tavrik";
}

// The model's import defaults, as a reset leaves them.
DocumentData importDefaults(int model) {
    DocumentData doc;
    doc.modelIndex = model;
    // The defaults depend on modelIndex, so it is set before they are applied.
    brindle::applyImportDefaults(doc);
    return doc;
}

// The fields the queries of a model carry.
std::vector<FieldRef> carriedFields(int model) {
    std::vector<FieldRef> fields;
    // A field counts only when both its query and the field itself list the model.
    for (const GroupQuery& q : brindle::groupQueries()) {
        if (!q.models.contains(model))
            continue;
        for (const QueryField& f : q.fields) {
            if (f.models.contains(model))
                fields.push_back(brindle::commandField(f.record, f.field));
        }
    }
    return fields;
}

// The fields the command lines of a model set.
std::set<std::pair<RecordId, std::string_view>> sentFields(int model) {
    // Holds record and field-name pairs; a set is used so that a field sent by several rows is
    // counted once.
    std::set<std::pair<RecordId, std::string_view>> sent;
    const auto add = [&](RecordId record, const brindle::CommandItem& item) {
        if (!item.models.contains(model))
            return;
        // An item may name a second field; empty names are skipped so they never enter the set.
        for (const std::string_view f : {item.field, item.field2}) {
            if (!f.empty())
                sent.insert({record, f});
        }
    };
    for (const brindle::CommandRow* row : brindle::test::allRows()) {
        if (!row->models.contains(model))
            continue;
        for (const auto& item : row->items)
            add(row->record, item);
        for (const auto& c : row->companions)
            add(c.record, c.item);
    }
    // Supplement items are not tied to a row, so only their own model list filters them.
    for (const auto& s : brindle::supplementItems())
        add(s.record, s.item);
    for (const auto& s : brindle::stringItems()) {
        if (s.models.contains(model))
            sent.insert({s.record, s.field});
    }
    return sent;
}

// Clears what no query carries back: the group flags and `selected` words.
void clearFlags(DocumentData& doc) {
    // Zeroes the flag word of every row, whatever the model, so both sides of a comparison lose
    // the same words.
    for (const brindle::CommandRow* row : brindle::test::allRows())
        word(doc, row->record, row->flag) = 0;
    doc.stringSettings.stringGroupFlag = 0;
    doc.dataRules.dataRulesEnable = 0;
    doc.code45Settings.selected = 0;
}

// A document whose every group is sent with values of its own, in the forms
// a query reads back: escapes in upper case, and fields the lines never
// send zero (a scanner that was never told holds zero there).
DocumentData roundTripDocument(int model) {
    // Starts from a document that sends every group, then narrows it to what a query can bring
    // back.
    DocumentData doc = brindle::test::everyGroupDocument(model);
    brindle::test::setScannerLine(doc, 0, 5, 0, 0, 0);  // the scanner stays at 9600 8N1
    // A value sent as lower-case hexadecimal comes back through its
    // decimal digits only: keep those below 10.
    for (const brindle::CommandRow* row : brindle::test::allRows()) {
        for (const auto& item : row->items) {
            // For example, a value of 37 becomes 7, whose lower-case hex and decimal forms match.
            if (item.form == brindle::ValueForm::HexLower && item.models.contains(model))
                word(doc, row->record, item.field) %= 10;
        }
    }
    const auto sent = sentFields(model);
    for (const FieldRef ref : carriedFields(model)) {
        const auto& info = brindle::fieldInfo(ref);
        // The lookup is by record and field name, the same key that sentFields builds.
        const bool isSent = sent.count({ref.record, std::string_view(info.name)}) > 0;
        if (info.kind == brindle::FieldKind::Text) {
            std::string& t = brindle::textAt(doc.records(), ref);
            // A text the lines never send is cleared, matching a scanner that was never told it.
            if (!isSent)
                t.clear();
            // The bound i + 3 < size keeps both hex digits inside the text; for example "\x0d" has
            // size 4, is checked at i = 0 and becomes "\x0D".
            for (std::size_t i = 0; i + 3 < t.size(); ++i) {
                if (t[i] == '\\' && t[i + 1] == 'x') {
                    t[i + 2] =
                        static_cast<char>(std::toupper(static_cast<unsigned char>(t[i + 2])));
                    t[i + 3] =
                        static_cast<char>(std::toupper(static_cast<unsigned char>(t[i + 3])));
                }
            }
        } else if (!isSent) {
            // A number the lines never send is zeroed, matching what such a scanner holds.
            brindle::wordAt(doc.records(), ref) = 0;
        }
    }
    return doc;
}

// What the import of `exported` into `target` must give: the target reset
// to the import defaults of the exported model, with every field a query
// carries as the exported document has it.
DocumentData expectedImport(const DocumentData& exported, const DocumentData& target) {
    // Starting from the target keeps its port settings and every field that the defaults and
    // queries leave alone.
    DocumentData expected = target;
    // The model is switched before the defaults are applied, so the defaults are those of the
    // exported model, not the target's.
    expected.modelIndex = exported.modelIndex;
    brindle::applyImportDefaults(expected);
    // Copies only the fields the exported model's queries carry; texts and numbers live in
    // separate stores, so each is copied by its kind.
    for (const FieldRef ref : carriedFields(exported.modelIndex)) {
        if (brindle::fieldInfo(ref).kind == brindle::FieldKind::Text)
            brindle::textAt(expected.records(), ref) = brindle::textAt(exported.records(), ref);
        else
            brindle::wordAt(expected.records(), ref) = brindle::wordAt(exported.records(), ref);
    }
    return expected;
}

}  // namespace

// ---- helpers ----

TEST(ImportHelpers, HexPairsToEscapedText) {
    struct Case {
        const char* text;
        std::size_t pairs;
        const char* expected;
    };
    // Each case gives the text, the most pairs to read and the expected escaped text; the cases
    // cover an early zero pair, a non-hex tail, mixed case and a trailing half pair.
    const Case cases[] = {
        {"4142", 2, "AB"},
        {"0D0A00", 3, "\\x0D\\x0A"},
        {"4142OK", 3, "AB"},
        {"41420041", 4, "AB"},
        {"7a3F", 2, "\x7A\x3F"},
        {"2G", 1, " "},  // a second character that is no digit counts 0
        {"8A1b", 2, "\\x8A\\x1b"},
        {"414", 2, "A"},  // only complete pairs
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brindle::HexPairsToEscapedText(c.text, c.pairs), c.expected) << c.text;
}

TEST(ImportHelpers, Numbers) {
    // A text of width 2 reads two hex digits.
    EXPECT_EQ(brindle::HexTextToNumber("1F", 2), 31);
    EXPECT_EQ(brindle::HexTextToNumber("1f", 2), 16);  // lower case counts 0
    EXPECT_EQ(brindle::HexTextToNumber("FF", 2), 255);
    // A missing second digit counts 0: F gives 15 * 16 + 0 = 240.
    EXPECT_EQ(brindle::HexTextToNumber("F", 2), 240);
    EXPECT_EQ(brindle::RadixTextToNumber("1F", 16), 31);
    EXPECT_EQ(brindle::RadixTextToNumber("1f", 16), 31);
    // G counts as 16 here: 16 * 16 + 0 = 256.
    EXPECT_EQ(brindle::RadixTextToNumber("G0", 16), 256);
    EXPECT_EQ(brindle::RadixTextToNumber("", 16), 0);
    EXPECT_EQ(brindle::RadixTextToNumber("7", 16), 7);
    EXPECT_EQ(brindle::RadixTextToNumber("123", 10), 123);
    // RadixDigitValue returns 100 for a character with no value in the radix and for a radix above
    // 36, but 0 for 'x' in radix 10; each case pins one of these.
    EXPECT_EQ(brindle::RadixDigitValue('z', 36), 35);
    EXPECT_EQ(brindle::RadixDigitValue('#', 16), 100);
    EXPECT_EQ(brindle::RadixDigitValue('x', 10), 0);
    EXPECT_EQ(brindle::RadixDigitValue('5', 40), 100);
    EXPECT_EQ(brindle::atoiText("07"), 7);
    // atoiText stops at the first non-digit, so "1E" gives 1.
    EXPECT_EQ(brindle::atoiText("1E"), 1);
    EXPECT_EQ(brindle::atoiText(" 5"), 5);
    EXPECT_EQ(brindle::atoiText("-3"), -3);
    EXPECT_EQ(brindle::atoiText("ab"), 0);
    EXPECT_EQ(brindle::atoiText(""), 0);
    // Long texts saturate instead of overflowing.
    EXPECT_EQ(brindle::atoiText("99999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ(brindle::RadixTextToNumber("FFFFFFFFFF", 16), std::numeric_limits<int>::max());
    EXPECT_EQ(brindle::RadixTextToNumber("7FFFFFFF", 16), std::numeric_limits<int>::max());
    // 16 to the power 6 stays below the int limit, so it is not saturated.
    EXPECT_EQ(brindle::RadixTextToNumber("1000000", 16), 16777216);
}

TEST(ImportHelpers, EscapeReplyTextKeepsAControlByteThatEndsTheField) {
    // A control byte that ends the field is written as an escape.
    const std::uint8_t last[] = {'A', 'B', 0x0D};
    EXPECT_EQ(brindle::EscapeReplyText(last), "AB\\x0D");
    // A zero byte ends the text, so nothing after it is kept.
    const std::uint8_t zero[] = {'A', 0x00, 'B'};
    EXPECT_EQ(brindle::EscapeReplyText(zero), "A");
    // 0x80 is escaped while 0x7F and the space are kept as they are.
    const std::uint8_t high[] = {0x80, 0x7F, 0x20};
    EXPECT_EQ(brindle::EscapeReplyText(high), "\\x80\x7F ");
}

TEST(ImportHelpers, GroupRepliesStayInsideTheBytesReceived) {
    const GroupQuery* seven = nullptr;
    const GroupQuery* prefix = nullptr;
    const GroupQuery* code128 = nullptr;
    // Finds three queries by their exact command text; the ASSERT below stops the test if the
    // table lacks any of them.
    for (const GroupQuery& q : brindle::groupQueries()) {
        if (q.command == ">7?\r")
            seven = &q;
        if (q.command == ">8AA?\r")
            prefix = &q;
        if (q.command == ">D?\r")
            code128 = &q;
    }
    ASSERT_TRUE(seven && prefix && code128);
    DocumentData doc = importDefaults(7);
    // Preset so the check below shows that a field past the end of the reply is set to 0 rather
    // than left as it was.
    doc.scanSettings.isbtConcatenationTimeout = 55;
    // The leading "OK\r" comes before the key character and is skipped.
    brindle::readGroupReply(doc, *seven, "OK\r7010203041E0506");
    EXPECT_EQ(doc.scanSettings.scanningMode, 1);
    EXPECT_EQ(doc.scanSettings.supplementCheckCount, 30);
    EXPECT_EQ(doc.scanSettings.globalMaxCodeLength, 6);
    EXPECT_EQ(doc.scanSettings.isbtConcatenationTimeout, 0);  // beyond the reply
    brindle::readGroupReply(doc, *prefix, "8AA4142OK");
    EXPECT_EQ(doc.stringSettings.prefix, "AB");
    // A reply may carry CR and OK after its hex pairs; the pairs before the zero pair become
    // escaped text.
    brindle::readGroupReply(doc, *prefix, "8AB0D0A00\rOK\r");
    EXPECT_EQ(doc.stringSettings.prefix, "\\x0D\\x0A");
    // No key character: nothing is read.
    doc.scanSettings.scanningMode = 3;
    brindle::readGroupReply(doc, *seven, "OK\r");
    EXPECT_EQ(doc.scanSettings.scanningMode, 3);
    // Code 128 position 25: ISBT on models 5-9, the identifier on the others.
    brindle::readGroupReply(doc, *code128, "D0000000000000000000000010101");
    EXPECT_EQ(doc.code128Settings.isbt, 1);
}

// ---- command-line import ----

// Every command-line model (and model 26): a document exported to the
// simulator comes back into a fresh document of another model as it was,
// apart from what no query carries.
TEST(CommandLineImport, ExportedDocumentComesBack) {
    // Model 26 is added to the command-line models because it exports its image but imports
    // through queries.
    std::vector<int> models(std::begin(kCommandLineModels), std::end(kCommandLineModels));
    models.push_back(26);
    for (const int model : models) {
        SCOPED_TRACE("model " + std::to_string(model));
        // The export and the import use the same simulator, so the import reads back what the
        // export stored in it.
        brindle::test::ExportBench bench;
        DocumentData exported = roundTripDocument(model);
        if (model == 26) {
            // Model 26 exports through its image; its scanner takes the
            // same settings as command lines, all but the texts of the long
            // layout that no query reads back (8AL-8AQ).
            brindle::BuildCommandLists(exported, bench.lists);
            std::string general;
            for (const std::string_view line :
                 brindle::commandLines(bench.lists.GeneralCommandList.text())) {
                // Compares the first four characters as text, so ">8AM" lies between the bounds
                // and is dropped while ">8AA" is kept.
                if (line.substr(0, 4) < ">8AL" || line.substr(0, 4) > ">8AQ")
                    general += std::string(line) + "\r";
            }
            bench.lists.GeneralCommandList.clear();
            bench.lists.GeneralCommandList.append(general);
            // The port must be open with the document's settings before the link can run the
            // lines.
            ASSERT_TRUE(
                brindle::openPortWithRecord(bench.ports.library, exported.serialPortSettings));
            brindle::SerialLink link(bench.ports.library, bench.clock);
            const auto texts = brindle::exportTexts();
            ASSERT_EQ(brindle::CommandLineExport(link, bench.ui, texts)
                          .run(bench.lists, exported.serialPortSettings),
                      brindle::ExportOutcome::Completed);
        } else {
            ASSERT_EQ(bench.exportDocument(exported), brindle::ExportOutcome::Completed);
        }

        // The identity of the scanner selects the model; 26 has none in the
        // table and is imported into a document of its own model.
        const int fresh = model == 26 ? 26 : (model == 3 ? 7 : 3);
        // The identity is set after the export, so only the import's identity query sees it.
        bench.scanner.setIdentity(identityOf(model));
        ImportBench importer(bench.scanner);
        DocumentData target = brindle::test::modelDocument(fresh);
        // The target uses the exported line settings so the import talks to the scanner at its
        // rate.
        target.serialPortSettings = exported.serialPortSettings;
        EXPECT_EQ(importer.importInto(target).outcome, ImportOutcome::Completed);
        EXPECT_EQ(importer.ui.messages(), std::vector<Event>{kCompleteBox});

        // Both sides lose the flag words, which no query carries.
        DocumentData expected = expectedImport(exported, target);
        DocumentData got = importer.imported;
        clearFlags(expected);
        clearFlags(got);
        if (model == 5 || model == 26) {
            // The lines send Code 128 item L as the identifier text on model
            // 5 and as the ISBT flag on 26; the query reads it the other way
            // round, so neither field makes the trip on these two models.
            got.code128Settings.isbt = expected.code128Settings.isbt;
            got.code128Settings.ucc128IdText = expected.code128Settings.ucc128IdText;
        }
        // Compares whole documents; differingFields names the fields that differ so a failure can
        // be read.
        EXPECT_TRUE(got == expected) << differingFields(got, expected);
        // The device name follows the identified model, not the target's.
        EXPECT_EQ(importer.deviceName, modelName(model));
    }
}

// The command-line simulator program starts with these settings: an import
// from them gives an Ozzandel document with the model's defaults, but for
// the group and `selected` flags, which no query carries.
TEST(CommandLineImport, TheSimulatorsOzzandelSettingsAreTheModelsDefaults) {
    sim::CommandLineScanner scanner(brindle::test::scannerAt(9600, nullptr));
    scanner.setIdentity("Ozzandel");
    ASSERT_TRUE(scanner.loadMemory(sim::CommandLineScanner::ozzandelSettings()));
    ImportBench bench(scanner);
    DocumentData doc = brindle::test::modelDocument(0);
    // The second value is the baud code; code 7 goes with 9600 in the timing test below.
    doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
    ASSERT_EQ(bench.importInto(doc).outcome, ImportOutcome::Completed);
    EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kCompleteBox});
    // The import keeps the document's port settings, so they are copied into the expected
    // document.
    DocumentData expected = brindle::test::modelDocument(0);
    expected.serialPortSettings = doc.serialPortSettings;
    DocumentData got = bench.imported;
    clearFlags(expected);
    clearFlags(got);
    EXPECT_TRUE(got == expected) << differingFields(got, expected);
}

TEST(CommandLineImport, IdentificationTable) {
    struct Case {
        std::string identity;
        int model;
    };
    // The last two identities match nothing, so the document's model 2 is kept.
    const Case cases[] = {
        {"Ozzandel", 0}, {"Falquin", 1},  {"Brennock", 2}, {"Hessaly", 3},  {"Ulmasket", 4},
        {"Trovaine", 5}, {"Sildane", 6},  {"Pemmick", 7},  {"Jorvast", 8},  {"Cuvenna", 9},
        {"Belquin", 11}, {"Ostrive", 12}, {"Nimbrel", 14}, {"Kasprel", 18}, {"Voskar ", 15},
        {"Voskar", 2},  // the blank matters: no match, the model stays
        {"Tavrik", 2},  // no match
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        sim::CommandLineScanner scanner(brindle::test::scannerAt(9600, nullptr));
        scanner.setIdentity(c.identity);
        ImportBench bench(scanner);
        DocumentData doc = brindle::test::modelDocument(2);
        doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
        // Set only so that the document differs from the scanner's values.
        doc.code39Settings.maxLength = 77;
        EXPECT_EQ(bench.importInto(doc).outcome, ImportOutcome::Completed);
        EXPECT_EQ(bench.imported.modelIndex, c.model);
        // A reset is reported even when no identity matched.
        EXPECT_TRUE(bench.result.reset);
        EXPECT_EQ(bench.deviceName, modelName(c.model));
        // The pane is given a model exactly once: the identified one or the document's own.
        EXPECT_EQ(selectedScanners(bench.ui), std::vector<int>{c.model});
    }
    // A reply without "/" names nothing.
    EXPECT_EQ(brindle::identifiedModel("OK Pemmick"), std::nullopt);
    EXPECT_EQ(brindle::identifiedModel("OK/x/Pemmick"), 7);
}

TEST(CommandLineImport, SecondVersionTryReadsWithoutIdentification) {
    sim::CommandLineScanner scanner(brindle::test::scannerAt(9600, nullptr));
    scanner.setIdentity("Pemmick");
    // Both identity commands get a garbled reply, so the import goes on without identifying the
    // scanner.
    scanner.addFault({"!OM", Answer::Garbled, std::nullopt, 1});
    scanner.addFault({"!VR", Answer::Garbled, std::nullopt, 1});
    scanner.addFault({"5?", Answer::Refuse, std::nullopt, 1});  // its retry is read
    ImportBench bench(scanner);
    DocumentData doc = brindle::test::modelDocument(2);
    doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
    doc.code39Settings.maxLength = 77;
    doc.indicationSettings.beepLoudness = 3;
    EXPECT_EQ(bench.importInto(doc).outcome, ImportOutcome::Completed);
    // No identification: the document's model stays, with no reset and no pane update.
    EXPECT_EQ(bench.imported.modelIndex, 2);
    EXPECT_FALSE(bench.result.reset);
    EXPECT_EQ(bench.deviceName, modelName(2));
    EXPECT_EQ(selectedScanners(bench.ui), std::vector<int>{});
    EXPECT_EQ(bench.imported.code39Settings.maxLength, 0);  // the scanner's
    // The document's 3 is replaced by what the scanner reports.
    EXPECT_EQ(bench.imported.indicationSettings.beepLoudness, 0);
}

TEST(CommandLineImport, QueryWaitsAt9600And115200) {
    struct Case {
        std::uint32_t rate;
        std::int32_t baudCode;
        std::int64_t identify;
        std::int64_t first;
        std::int64_t later;
    };
    // At 9600 the identity reply waits 2000 ms, the first query 6000 ms and every later one 500
    // ms; at 115200 the waits are 166, 500 and 41 ms.
    for (const Case c : {Case{9600, 7, 2000, 6000, 500}, Case{115200, 13, 166, 500, 41}}) {
        platform::VirtualClock clock;
        sim::CommandLineScanner scanner(brindle::test::scannerAt(c.rate, &clock));
        scanner.setIdentity("Pemmick");
        brindle::test::SimulatedPorts ports(clock, scanner);
        brindle::RecordingInteraction ui;
        DocumentData doc = brindle::test::modelDocument(7);
        doc.serialPortSettings = {0, c.baudCode, 1, 0, 0, 0};
        ImportSession session({ports.library, clock, ui, brindle::importTexts(), {}, modelName},
                              doc, "Pemmick");
        EXPECT_EQ(session.OnImport().outcome, ImportOutcome::Completed);
        // Recovers the moment the virtual clock started, so each arrival is counted from zero.
        const auto origin = clock.now() - clock.elapsed();
        std::vector<std::int64_t> arrivals;
        for (const auto& r : scanner.history()) {
            arrivals.push_back(
                std::chrono::duration_cast<std::chrono::milliseconds>(r.at - origin).count());
        }
        ASSERT_GT(arrivals.size(), 3u);
        EXPECT_EQ(arrivals[0], 0);
        EXPECT_EQ(arrivals[1], c.identify);            // ">1?"
        // The first query's arrival adds its wait to the identity wait: 2000 + 6000 = 8000 ms at
        // 9600.
        EXPECT_EQ(arrivals[2], c.identify + c.first);  // ">2?"
        for (std::size_t i = 3; i < arrivals.size(); ++i)
            EXPECT_EQ(arrivals[i] - arrivals[i - 1], c.later) << i;
        // The session waits one more later-wait after the last query, so the elapsed time ends
        // that much after the last arrival.
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count(),
                  arrivals.back() + c.later);
        // Model 7 sends every query but Q, X... (it sends all of them).
        EXPECT_EQ(scanner.history()[1].line, ">1?");
        const auto progress = progressOf(ui);
        ASSERT_FALSE(progress.empty());
        // Progress ends at the count announced when the bar began, so the bar is full at the end.
        EXPECT_EQ(progress.back(), 41);
        EXPECT_EQ(ui.events()[1], (Event{Kind::ProgressBegin, "", "", MessageIcon::None, 41}));
    }
}

TEST(CommandLineImport, FailuresLeaveTheDocumentAsItWas) {
    struct Case {
        const char* name;
        std::vector<sim::SerialScanner::Fault> faults;
        Event message;
        std::vector<int> selected;  // the models the scanner pane was given, in order
    };
    // Each case names the faults, the one error box expected and the models the pane shows in
    // order.
    const Case cases[] = {
        {"silent scanner", {{"!OM"}}, kNotReady, {}},
        {"unconfirmed, then silent version", {{"!OM", Answer::Refuse}, {"!VR"}}, kNotReady, {}},
        {"never confirmed", {{"!OM", Answer::Refuse}, {"!VR", Answer::Refuse}}, kCantDump, {}},
        // Identified as model 7, then failed: the pane names the document's
        // model 2 again.
        {"stops answering at >5?", {{"5?"}}, errorBox("Device not ready.", ">5?\r"), {7, 2}},
        {"refuses >B? every time", {{"B?", Answer::Refuse}}, kCantDump, {7, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::CommandLineScanner scanner(brindle::test::scannerAt(9600, nullptr));
        scanner.setIdentity("Pemmick");
        for (const auto& f : c.faults)
            scanner.addFault(f);
        ImportBench bench(scanner);
        DocumentData doc = brindle::test::modelDocument(2);
        doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
        doc.code39Settings.maxLength = 77;
        // A copy taken before the import, to prove that a failure changes nothing.
        const DocumentData before = doc;
        EXPECT_EQ(bench.importInto(doc).outcome, ImportOutcome::Failed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{c.message});
        EXPECT_TRUE(bench.imported == before);
        // A failure must not report written fields, and the port is closed afterwards.
        EXPECT_FALSE(bench.result.wroteFields);
        EXPECT_FALSE(bench.ports.library.isOpen());
        // Identified before it failed: the dialog's name is the scanner's.
        if (std::string_view(c.name).find("5?") != std::string_view::npos) {
            EXPECT_EQ(bench.deviceName, modelName(7));
        }
        EXPECT_EQ(selectedScanners(bench.ui), c.selected);
    }
}

// ---- parameter-image import ----

namespace {

// A document of the model whose image values survive the trip.
DocumentData imageFixture(int model) {
    // Each value set here is one the image can hold, so the document comes back unchanged from a
    // dump.
    DocumentData doc = brindle::test::modelDocument(model);
    doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
    doc.stringSettings.prefix = "\\x02AB";
    doc.stringSettings.suffix = "\\x0D\\x0A";
    doc.stringSettings.stringSlot17 = "]C";
    doc.code128Settings.ucc128IdText = "]C";
    for (brindle::DataRuleRow& rule : doc.dataRules.rows)
        rule = {brindle::kRuleOff, 0xFF, 0xFF};
    doc.dataRules.rows[2] = {3, 12, 0xFF};
    doc.code39Settings.codeId = "\\x1D";
    doc.code39Settings.maxLength = 48;
    doc.code11Settings.insertGroupSelect1 = 2;
    doc.code11Settings.insertGroupSelect2 = 3;
    doc.indicationSettings.beepLoudness = 6;
    doc.scanSettings.handcuffAlarmDuration = 9;
    doc.transmissionSettings.dataGroup2Position = 7;
    return doc;
}

sim::ImageScanner::Image imageOf(const DocumentData& doc) {
    brindle::ParamImage image{};
    // The image starts zeroed with its first byte set to 0xFF, then BuildParamImage writes the
    // document's values over it.
    image[0] = 0xFF;
    brindle::BuildParamImage(doc, image);
    return image;
}

// The dump of model 21 written byte by byte, and what it says.
std::string handMadeDump() {
    // The image is 736 bytes; the dump adds "OK\r" before it and a 4-byte trailer after, 743 bytes
    // in all.
    std::string image(736, '\0');
    const auto put = [&](std::size_t at, std::initializer_list<unsigned> bytes) {
        for (const unsigned b : bytes)
            image[at++] = static_cast<char>(b);
    };
    put(0, {0x01, 0x02});                            // interface 1, bluetooth 2
    put(64, {0x01, 0x03, 0x01, 0x07, 0x27, 0x08});   // indication row
    put(96 + 12, {0xF6});                            // handcuff time, signed
    put(112, {0x02, 0x41, 0x42});                    // prefix
    put(124, {0x0D, 0x0A, 0x0D});                    // suffix
    put(286, {0x5D, 0x43});                          // slot 17
    put(288, {0xFF, 0xFF, 0xFF, 0x03, 0x12, 0xFF});  // rules 0 and 1
    put(336, {0x01, 0x00, 0x01, 0x48, 0x04, 0x00, 0x00, 0x4D, 0x00, 0x12});  // row B
    put(368 + 9, {0x93});  // row D: groups -7 and 3
    put(464, {0xFF});      // row J, unsigned
    return "OK\r" + image + "\xAA\x55\xAA\x55";
}

}  // namespace

TEST(ParamImageImport, DumpsOfModels13_15_20_23) {
    // Each of these models reads its dump through the parameter-image road.
    for (const int model : {13, 15, 20, 23}) {
        SCOPED_TRACE("model " + std::to_string(model));
        const DocumentData fixture = imageFixture(model);
        // The scanner holds the fixture's image, so importing into the model's plain document must
        // give the fixture back.
        sim::ImageScanner scanner(model, imageOf(fixture), brindle::test::scannerAt(9600, nullptr));
        ImportBench bench(scanner);
        DocumentData target = brindle::test::modelDocument(model);
        target.serialPortSettings = fixture.serialPortSettings;
        EXPECT_EQ(bench.importInto(target).outcome, ImportOutcome::Completed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kCompleteBox});
        EXPECT_TRUE(bench.result.wroteFields);
        EXPECT_FALSE(bench.result.reset);
        // The fixture's changes came in; everything else the image carries
        // was the model's default in both.
        EXPECT_TRUE(bench.imported == fixture) << differingFields(bench.imported, fixture);
        // Nine progress steps and then the count of 46 announced when the bar began.
        EXPECT_EQ(progressOf(bench.ui), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 46}));
        EXPECT_EQ(bench.ui.events()[1],
                  (Event{Kind::ProgressBegin, "", "", MessageIcon::None, 46}));
        // The whole import takes 4000 ms of virtual time.
        EXPECT_EQ(bench.elapsedMs(), 4000);
        EXPECT_FALSE(bench.ports.library.isOpen());
    }
}

TEST(ParamImageImport, HandMadeDump) {
    const std::string dump = handMadeDump();
    // Answers only the version and dump commands, each after 10 ms; any other line gets no reply.
    brindle::test::ScriptedDevice device([&](std::string_view bytes, sim::Line& line) {
        if (bytes == ">!VR\r")
            line.send(sim::ImageScanner::versionText(21), 10ms);
        if (bytes == ">!DP\r")
            line.send(dump, 10ms);
    });
    ImportBench bench(device);
    DocumentData doc = brindle::test::modelDocument(21);
    doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
    EXPECT_EQ(bench.importInto(doc).outcome, ImportOutcome::Completed);
    const DocumentData& d = bench.imported;
    EXPECT_EQ(d.interfaceSettings.interfaceSelection, 1);
    EXPECT_EQ(d.interfaceSettings.bluetoothConnection, 2);
    EXPECT_EQ(d.indicationSettings.powerOnAlert, 1);
    EXPECT_EQ(d.indicationSettings.ledIndication, 3);
    EXPECT_EQ(d.indicationSettings.beeperIndication, 1);
    EXPECT_EQ(d.indicationSettings.beepLoudness, 7);
    EXPECT_EQ(d.indicationSettings.beepToneFrequency, 27);
    EXPECT_EQ(d.indicationSettings.beepToneDuration, 8);
    // The handcuff byte is read as signed, so it gives a negative value.
    EXPECT_EQ(d.scanSettings.handcuffAlarmDuration, -10);
    EXPECT_EQ(d.stringSettings.prefix, "\\x02AB");
    EXPECT_EQ(d.stringSettings.suffix, "\\x0D\\x0A\\x0D");
    EXPECT_EQ(d.stringSettings.stringSlot17, "]C");
    EXPECT_EQ(d.dataRules.rows[0], (brindle::DataRuleRow{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(d.dataRules.rows[1], (brindle::DataRuleRow{3, 12, 0xFF}));
    // The dump has zeroes there, and they are read as they are.
    EXPECT_EQ(d.dataRules.rows[2], (brindle::DataRuleRow{0, 0, 0}));
    EXPECT_EQ(d.code39Settings.readingEnabled, 1);
    EXPECT_EQ(d.code39Settings.checkDigitVerify, 0);
    EXPECT_EQ(d.code39Settings.checkDigitTransmit, 1);
    EXPECT_EQ(d.code39Settings.maxLength, 48);
    EXPECT_EQ(d.code39Settings.minLength, 4);
    EXPECT_EQ(d.code39Settings.codeId, "M");
    EXPECT_EQ(d.code39Settings.insertGroupSelect1, 1);
    EXPECT_EQ(d.code39Settings.insertGroupSelect2, 2);
    // Both groups come from one byte, the first read as a negative value.
    EXPECT_EQ(d.code128Settings.insertGroupSelect1, -7);
    EXPECT_EQ(d.code128Settings.insertGroupSelect2, 3);
    EXPECT_EQ(d.code128Settings.ucc128IdText, "]C");
    // Row J is unsigned, so 0xFF reads as 255.
    EXPECT_EQ(d.standard25Settings.readingEnabled, 255);
    EXPECT_EQ(d.code11Settings.readingEnabled, 0);
}

TEST(ParamImageImport, FailuresLeaveTheDocumentAsItWas) {
    struct Case {
        const char* name;
        int model;
        std::string version;  // empty: the scanner's own
        std::vector<sim::SerialScanner::Fault> faults;
    };
    // With this pad the second version reply is 3 + 13 + 17 + 3 + 1 = 37 bytes, one above the
    // limit; the first is 16 bytes, one below.
    const std::string pad = "0123456789ABCDEFG";
    const Case cases[] = {
        {"version of 16 bytes", 23, "OK\rFW1 /Halvern\r", {}},
        {"version of 37 bytes", 23, "OK\rFW 1 /Halvern" + pad + "XYZ\r", {}},
        {"a Kasprel scanner for a Voskar document", 15, sim::ImageScanner::versionText(18), {}},
        {"silent version", 13, "", {{"!VR"}}},
        {"dump of 738 bytes", 13, "", {{"!DP", Answer::Short, std::nullopt, -1, 738}}},
        {"garbled dump", 13, "", {{"!DP", Answer::Garbled}}},
        {"silent dump", 20, "", {{"!DP"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ImageScanner scanner(c.model, imageOf(imageFixture(c.model)),
                                  brindle::test::scannerAt(9600, nullptr));
        // An empty version leaves the scanner's own reply in place.
        if (!c.version.empty())
            scanner.setVersion(c.version);
        for (const auto& f : c.faults)
            scanner.addFault(f);
        ImportBench bench(scanner);
        DocumentData doc = brindle::test::modelDocument(c.model);
        doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
        const DocumentData before = doc;
        // Every failing case shows the same not-ready box and leaves the document and port as they
        // were.
        EXPECT_EQ(bench.importInto(doc).outcome, ImportOutcome::Failed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kNotReady});
        EXPECT_TRUE(bench.imported == before);
        EXPECT_FALSE(bench.ports.library.isOpen());
    }
}

// The parameter-image and the Moltena block imports take a version reply of
// 17-36 bytes that names the model anywhere, its first 8 bytes included.
TEST(ImageImports, VersionReplyNamesTheModelAnywhere) {
    struct Shape {
        const char* name;
        // The model's name comes after this head in the reply.
        std::string head;  // before the model's name
        std::size_t size;  // the reply's length, padded with digits and ended by CR
        bool named;        // false: another model's name instead
        bool passes;
    };
    const Shape shapes[] = {
        {"name behind the first 8 bytes", "OK\rFW 2.15 /", 24, true, true},
        {"name inside the first 8 bytes", "OK\rF /", 24, true, true},
        {"name first", "", 20, true, true},
        {"36 bytes", "OK\r", 36, true, true},
        {"16 bytes", "OK\r", 16, true, false},
        {"37 bytes", "OK\r", 37, true, false},
        {"another model named", "OK\rF /", 24, false, false},
    };
    const struct {
        int model;
        std::string name;
    } models[] = {{15, "Voskar "}, {25, "Moltena"}};
    for (const auto& m : models) {
        for (const Shape& shape : shapes) {
            std::string version = shape.head + (shape.named ? m.name : std::string("Kasprel"));
            // Pads with digits picked from the current length until one byte is left for CR; for
            // example "OK\rVoskar " has 10 bytes and is padded to 15 before the CR makes 16.
            while (version.size() + 1 < shape.size)
                version += static_cast<char>('0' + version.size() % 10);
            version += '\r';
            SCOPED_TRACE("model " + std::to_string(m.model) + ", " + shape.name);
            ASSERT_EQ(version.size(), shape.size);
            const auto options = brindle::test::scannerAt(9600, nullptr);
            std::unique_ptr<sim::Device> scanner;
            // Model 25 uses the cradle simulator with a block of its own; the other model uses the
            // image simulator.
            if (m.model == 25) {
                auto cradle = std::make_unique<sim::CradleScanner>(
                    25, std::vector<std::uint8_t>(538, 0x5A), options);
                cradle->setVersion(version);
                scanner = std::move(cradle);
            } else {
                auto image = std::make_unique<sim::ImageScanner>(
                    m.model, imageOf(imageFixture(m.model)), options);
                image->setVersion(version);
                scanner = std::move(image);
            }
            ImportBench bench(*scanner);
            DocumentData doc = brindle::test::modelDocument(m.model);
            doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
            EXPECT_EQ(bench.importInto(doc).outcome,
                      shape.passes ? ImportOutcome::Completed : ImportOutcome::Failed);
            EXPECT_EQ(bench.ui.messages(),
                      std::vector<Event>{shape.passes ? kCompleteBox : kNotReady});
            // A rejected version leaves the document unchanged.
            if (!shape.passes) {
                EXPECT_TRUE(bench.imported == doc);
            }
        }
    }
}

TEST(ParamImageImport, TrailerAndHeader) {
    struct Case {
        const char* name;
        std::string dump;
        bool accepted;
    };
    const std::string good = handMadeDump();
    std::string badTrailer = good;
    // Index 3 + 736 is the first trailer byte, just after the header and image.
    badTrailer[3 + 736] = '\x00';
    std::string noOkInHeader = good;
    // The header no longer starts with OK, and OK is written into the image instead, so an OK
    // found elsewhere is not enough.
    noOkInHeader[0] = 'N';
    noOkInHeader.replace(3 + 140, 2, "OK");
    // Extra bytes appended after the trailer.
    std::string longer = good + std::string(60, '\x11');  // 800 bytes, right trailer
    const Case cases[] = {
        {"whole dump", good, true},
        {"739 bytes, no trailer", good.substr(0, 739), true},
        {"742 bytes, a trailer cut short", good.substr(0, 742), true},
        {"800 bytes", longer, true},
        {"wrong trailer", badTrailer, false},
        {"OK only inside the image", noOkInHeader, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brindle::test::ScriptedDevice device([&](std::string_view bytes, sim::Line& line) {
            if (bytes == ">!VR\r")
                line.send(sim::ImageScanner::versionText(21), 10ms);
            if (bytes == ">!DP\r")
                line.send(c.dump, 10ms);
        });
        ImportBench bench(device);
        DocumentData doc = brindle::test::modelDocument(21);
        doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
        const DocumentData before = doc;
        EXPECT_EQ(bench.importInto(doc).outcome,
                  c.accepted ? ImportOutcome::Completed : ImportOutcome::Failed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{c.accepted ? kCompleteBox : kNotReady});
        // The document changes exactly when the dump is accepted.
        EXPECT_EQ(bench.imported == before, !c.accepted);
    }
}

// ---- the session ----

TEST(ImportSession, RoadsAndTheUsbHidQuestion) {
    struct Case {
        int model;
        int found;
        std::vector<bool> answers;
        ImportRoad road;
        std::vector<Kind> asked;
    };
    // Each case gives the model, how many HID scanners are found, the queued answers, the road
    // expected and the kinds of events recorded.
    const Case cases[] = {
        {14, 1, {}, ImportRoad::ParameterImage, {}},  // below 15: never looked for
        {16, 1, {}, ImportRoad::ParameterImage, {}},
        {15, 2, {}, ImportRoad::ParameterImage, {Kind::Message}},
        {21, 1, {false}, ImportRoad::ParameterImage, {Kind::YesNo}},
        {23, 1, {true}, ImportRoad::UsbHid, {Kind::YesNo}},
        {26, 0, {}, ImportRoad::CommandLines, {}},
        {25, 0, {}, ImportRoad::MoltenaBlock, {}},
        {10, 0, {}, ImportRoad::ImagerSdk, {}},
        {17, 0, {}, ImportRoad::LumivoZentro, {}},
        {4, 0, {}, ImportRoad::CommandLines, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        brindle::test::ScriptedDevice device;
        ImportBench bench(device);
        // Queued answers reply to the session's YesNo questions in order.
        for (const bool a : c.answers)
            bench.ui.queueAnswer(a);
        int enumerated = 0;
        auto env = bench.environment();
        // Counts the calls, so the test can check which models look for HID scanners at all.
        env.hid.enumerateScanners = [&](int) {
            ++enumerated;
            return c.found;
        };
        // The road and the events are checked without calling OnImport, so the question and the
        // search happen before any import runs.
        ImportSession session(env, brindle::test::modelDocument(c.model), "Scanner");
        EXPECT_EQ(session.chosenRoad(), c.road);
        std::vector<Kind> asked;
        for (const auto& e : bench.ui.events())
            asked.push_back(e.kind);
        EXPECT_EQ(asked, c.asked);
        // Only model 15 and models from 17 upward look for HID scanners; model 16 never does, even
        // though one would be found.
        EXPECT_EQ(enumerated > 0, c.model == 15 || c.model >= 17);
        if (c.found > 1) {
            // More than one scanner found: the session warns and keeps the parameter-image road.
            EXPECT_EQ(bench.ui.events()[0].text,
                      "More than one scanners are found! Only one at a time is supported.");
        }
    }
}

TEST(ImportSession, UsbHidReadsIntoACopy) {
    // 0 is the read hook's success; any other value is a failure.
    for (const int result : {0, 5}) {
        brindle::test::ScriptedDevice device;
        ImportBench bench(device);
        bench.ui.queueAnswer(true);
        auto env = bench.environment();
        env.hid.enumerateScanners = [](int) { return 1; };
        brindle::HidImportReader used = brindle::HidImportReader::None;
        // The hook writes into the document it is given; that change reaches the imported document
        // only when the hook returns 0.
        env.hid.read = [&](brindle::HidImportReader reader, DocumentData& doc, int index,
                           brindle::Interaction&) {
            used = reader;
            EXPECT_EQ(index, 0);
            doc.code39Settings.maxLength = 12;
            return result;
        };
        const DocumentData doc = brindle::test::modelDocument(23);
        ImportSession session(env, doc, "Halvern");
        const auto r = session.OnImport();
        // The outcome is Completed in both cases; the result shows only in wroteFields, the
        // document and the final message.
        EXPECT_EQ(r.outcome, ImportOutcome::Completed);
        EXPECT_EQ(used, brindle::HidImportReader::ImageSettings);
        EXPECT_EQ(r.wroteFields, result == 0);
        EXPECT_EQ(session.imported().code39Settings.maxLength,
                  result == 0 ? 12 : doc.code39Settings.maxLength);
        EXPECT_EQ(bench.ui.messages().back().text,
                  result == 0 ? "Data import complete!!!" : "Data import fail!!!");
    }
}

TEST(ImportSession, PortThatDoesNotOpenFailsAtOnce) {
    brindle::test::ScriptedDevice device;
    ImportBench bench(device);
    DocumentData doc = brindle::test::modelDocument(7);
    // The port does not open, so the import fails without waiting any virtual time and without
    // writing a byte.
    doc.serialPortSettings.portIndex = 1;  // names no device
    EXPECT_EQ(bench.importInto(doc).outcome, ImportOutcome::Failed);
    EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kNotReady});
    EXPECT_EQ(bench.elapsedMs(), 0);
    EXPECT_TRUE(device.writes.empty());
}

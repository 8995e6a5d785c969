// The RS-232 command-line export against the command-line scanner simulator,
// on virtual time (and once in real time over a pseudo-terminal).

#include "link/command_line_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/settings_fields.h"
#include "export_test_support.h"
#include "link/command_codes.h"
#include "link/escape_text.h"
#include "sim/pty_runner.h"

using namespace std::chrono_literals;
using brindle::CommandItem;
using brindle::CommandRow;
using brindle::DocumentData;
using brindle::ExportOutcome;
using brindle::MessageIcon;
using brindle::RecordId;
using brindle::ValueForm;
using brindle::test::ExportBench;
using Kind = brindle::RecordingInteraction::Kind;
using Answer = sim::CommandLineScanner::Answer;

using brindle::test::allRows;
using brindle::test::baseDocument;
using brindle::test::errorBox;
using brindle::test::Event;
using brindle::test::everyGroupDocument;
using brindle::test::kCompleteBox;
using brindle::test::progressOf;
using brindle::test::select;
using brindle::test::setScannerLine;
using brindle::test::text;
using brindle::test::word;

namespace {

constexpr int kCommandLineModels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};

std::string bytesOfPairs(std::string_view pairs) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(pairs.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// The bytes a one-unit text cell or a code identifier holds in the scanner.
std::string paddedBytes(const std::string& escapeText, std::size_t width) {
    std::string bytes = brindle::UnescapeHexText(escapeText);
    bytes.resize(width, '\0');
    return bytes;
}

// Checks one item of the document against the scanner's memory, decoding
// what the scanner holds.
void expectItem(const sim::CommandLineScanner& scanner, DocumentData& doc, char group,
                RecordId record, const CommandItem& item) {
    const std::string where = std::string{group, ':', item.letter};
    if (group == '8') {
        EXPECT_EQ(scanner.text(item.letter),
                  brindle::UnescapeHexText(text(doc, record, item.field)))
            << where;
        return;
    }
    const auto stored = scanner.item(group, item.letter);
    ASSERT_TRUE(stored) << where;
    switch (item.form) {
        case ValueForm::Zeros:
            EXPECT_EQ(*stored, "00") << where;
            break;
        case ValueForm::Flag:
            EXPECT_EQ(*stored, word(doc, record, item.field) ? "01" : "00") << where;
            break;
        case ValueForm::UpgradeFlag:
            EXPECT_EQ(*stored, word(doc, record, item.field) ? "03" : "00") << where;
            break;
        case ValueForm::Decimal2:
            EXPECT_EQ(scanner.number(group, item.letter), word(doc, record, item.field)) << where;
            break;
        case ValueForm::Digit:
            EXPECT_EQ(*stored, std::to_string(word(doc, record, item.field)) +
                                   std::to_string(word(doc, record, item.field2)))
                << where;
            break;
        case ValueForm::HexUpper: {
            const auto next = scanner.item(group, static_cast<char>(item.letter + 1));
            ASSERT_TRUE(next) << where;
            EXPECT_EQ(bytesOfPairs(*stored + *next),
                      (std::string{static_cast<char>(word(doc, record, item.field)),
                                   static_cast<char>(word(doc, record, item.field2))}))
                << where;
            break;
        }
        case ValueForm::CodeId:
            EXPECT_EQ(bytesOfPairs(*stored), paddedBytes(text(doc, record, item.field), 2))
                << where;
            break;
        case ValueForm::TextOr00:
        case ValueForm::OneByteText:
            EXPECT_EQ(bytesOfPairs(*stored), paddedBytes(text(doc, record, item.field), 1))
                << where;
            break;
        default:
            ADD_FAILURE() << where << ": a form the line models do not send";
            break;
    }
}

// Every setting the document sends on its model is in the scanner's memory.
void expectScannerHolds(const sim::CommandLineScanner& scanner, DocumentData& doc) {
    const int model = doc.modelIndex;
    for (const CommandRow* row : allRows()) {
        if (!row->models.contains(model))
            continue;
        for (const CommandItem& item : row->items) {
            if (item.models.contains(model))
                expectItem(scanner, doc, row->group, row->record, item);
        }
        for (const auto& c : row->companions) {
            if (c.item.models.contains(model))
                expectItem(scanner, doc, c.group, c.record, c.item);
        }
    }
    for (const auto& s : brindle::supplementItems()) {
        if (s.item.models.contains(model))
            expectItem(scanner, doc, s.group, s.record, s.item);
    }
    for (const auto& item : brindle::stringItems()) {
        if (!item.models.contains(model))
            continue;
        EXPECT_EQ(scanner.text(item.letter),
                  brindle::UnescapeHexText(text(doc, item.record, item.field)))
            << "8A" << item.letter;
    }
}

// A short document of model 3: General holds rows 5 and 6 and the seven
// supplement items (EAN-8 is selected), Symbology row F, Barcode2D row Q,
// then the RS-232 row (staying at 9600 8N1) and the interface row.
DocumentData shortDocument() {
    DocumentData doc = baseDocument(3);
    for (const char group : {'5', '6', 'F', 'Q', '3', '1'})
        select(doc, group);
    setScannerLine(doc, 0, 5, 0, 0, 0);
    word(doc, RecordId::Interface, "interfaceSelection") = 1;
    return doc;
}

}  // namespace

TEST(CommandLineExport, EveryGroupOfEveryModelEndsInTheScanner) {
    for (const int model : kCommandLineModels) {
        SCOPED_TRACE("model " + std::to_string(model));
        ExportBench bench;
        DocumentData doc = everyGroupDocument(model);
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kCompleteBox});

        // Every line arrived once, in order, at the right settings, and was applied.
        const auto lines = bench.linesOfLists();
        EXPECT_EQ(bench.scanner.appliedLines(), lines);
        const auto history = bench.scanner.history();
        ASSERT_EQ(history.size(), lines.size());
        const platform::SerialSettings before{9600};
        const platform::SerialSettings after{115200, 7, platform::Parity::Odd,
                                             platform::StopBits::Two};
        for (std::size_t i = 0; i + 1 < history.size(); ++i)
            EXPECT_EQ(history[i].host, before) << i;
        EXPECT_EQ(history.back().line.substr(0, 3), ">1#");
        EXPECT_EQ(history.back().host, after);
        EXPECT_EQ(bench.scanner.lineSettings(), after);
        EXPECT_FALSE(bench.ports.library.isOpen());

        expectScannerHolds(bench.scanner, doc);

        // 700 ms before the first line; every later line 900 ms after the one
        // before it (one 200 ms try for its "OK", then 700 ms).
        const auto arrivals = bench.arrivalsMs();
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            EXPECT_EQ(arrivals[i], 700 + 900 * static_cast<std::int64_t>(i)) << i;
        }
        EXPECT_EQ(bench.elapsedMs(), arrivals.back());
        if (model == 7) {
            std::printf(
                "full export of model 7 at 9600 bit/s: %zu lines, %lld ms of virtual time\n",
                lines.size(), static_cast<long long>(bench.elapsedMs()));
        }
    }
}

TEST(CommandLineExport, DecodedValuesOfOneDocument) {
    ExportBench bench;
    DocumentData doc = baseDocument(7);
    for (const char group : {'5', '6', 'B', 'D'})
        select(doc, group);
    word(doc, RecordId::Indication, "beepLoudness") = 7;
    word(doc, RecordId::Indication, "beepToneFrequency") = 26;
    word(doc, RecordId::Transmission, "charConversion1From") = 10;
    word(doc, RecordId::Transmission, "charConversion1To") = 255;
    word(doc, RecordId::Code39, "maxLength") = 48;
    text(doc, RecordId::Code39, "codeId") = "M";
    text(doc, RecordId::Code128, "ucc128IdTextB") = "]C1";
    EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
    EXPECT_EQ(bench.scanner.number('5', 'D'), 7);
    EXPECT_EQ(bench.scanner.number('5', 'E'), 26);
    EXPECT_EQ(bench.scanner.item('9', 'M'), "0A");
    EXPECT_EQ(bench.scanner.item('9', 'N'), "FF");
    EXPECT_EQ(bench.scanner.number('B', 'D'), 48);
    EXPECT_EQ(bench.scanner.item('B', 'H'), "4D00");
    EXPECT_EQ(bench.scanner.text('K'), "]C1");
}

TEST(CommandLineExport, ProgressAndWaitsOfAShortDocument) {
    ExportBench bench;
    DocumentData doc = shortDocument();
    EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
    // Nine general lines (+4 up to 28), one symbology line, one 2D line.
    EXPECT_EQ(progressOf(bench.ui),
              (std::vector<int>{4, 8, 12, 16, 20, 24, 28, 28, 28, 28, 32, 92, 94, 95, 98, 100}));
    EXPECT_EQ(bench.ui.events().front().kind, Kind::WaitCursorOn);
    EXPECT_EQ(bench.ui.events().back().kind, Kind::WaitCursorOff);
    EXPECT_EQ(bench.elapsedMs(), 700 + 900 * 12);
    EXPECT_EQ(bench.ports.opens, 1);
}

TEST(CommandLineExport, FailuresEndWithTheirMessages) {
    struct Case {
        const char* name;
        sim::CommandLineScanner::Fault fault;
        ExportOutcome outcome;
        std::vector<Event> messages;  // when no row is refused
        std::int64_t ms;
        std::size_t linesReceived;
        char refusedRow = 0;  // the row shown with the caption "Error Command"
    };
    const std::string deviceNotReady = "Device not ready.";
    const Case cases[] = {
        // The first general line waits 15 tries of 200 ms.
        {"silent first general line",
         {"5#", Answer::Silent},
         ExportOutcome::Failed,
         {errorBox(deviceNotReady, "Data Export")},
         700 + 15 * 200,
         1},
        // A later general line waits 192,000 / 9600 = 20 tries.
        {"silent later general line",
         {"6#", Answer::Silent},
         ExportOutcome::Failed,
         {errorBox(deviceNotReady, "Data Export")},
         900 + 700 + 20 * 200,
         2},
        // A symbology line waits 768,000 / 9600 = 80 tries.
        {"silent symbology line",
         {"F#", Answer::Silent},
         ExportOutcome::Failed,
         {errorBox(deviceNotReady, "Data Export")},
         9 * 900 + 700 + 80 * 200,
         10},
        {"silent RS-232 row",
         {"3#", Answer::Silent},
         ExportOutcome::Failed,
         {errorBox(deviceNotReady, "Data Export")},
         11 * 900 + 700 + 80 * 200,
         12},
        // A supplement item may stay unanswered: it costs its wait, the export goes on.
        {"silent supplement item",
         {"4AJ", Answer::Silent},
         ExportOutcome::Completed,
         {kCompleteBox},
         700 + 900 * 12 + 19 * 200,
         13},
        {"garbled supplement item",
         {"4AK", Answer::Garbled},
         ExportOutcome::Completed,
         {kCompleteBox},
         700 + 900 * 12 + 19 * 200,
         13},
        // Bytes without "OK": the line is written three more times, 1500 ms
        // apart, and shown; the dialog stays open.
        {"garbled general line",
         {"6#", Answer::Garbled},
         ExportOutcome::StayOpen,
         {},
         900 + 700 + 20 * 200 + 3 * 1500,
         5,
         '6'},
        {"refused symbology line",
         {"F#", Answer::Refuse},
         ExportOutcome::StayOpen,
         {},
         9 * 900 + 700 + 80 * 200 + 3 * 1500,
         13,
         'F'},
        // Refused once, accepted when written again.
        {"refused once",
         {"6#", Answer::Refuse, std::nullopt, 1},
         ExportOutcome::Completed,
         {kCompleteBox},
         700 + 900 * 12 + 19 * 200 + 1500,
         14},
        // An answer later than the whole wait counts as none.
        {"too late",
         {"5#", Answer::Ok, 3001ms},
         ExportOutcome::Failed,
         {errorBox(deviceNotReady, "Data Export")},
         700 + 15 * 200,
         1},
        // An answer within the wait is taken at the next try.
        {"late within the wait",
         {"5#", Answer::Ok, 2999ms},
         ExportOutcome::Completed,
         {kCompleteBox},
         700 + 900 * 12 + 14 * 200,
         13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportBench bench;
        bench.scanner.addFault(c.fault);
        DocumentData doc = shortDocument();
        EXPECT_EQ(bench.exportDocument(doc), c.outcome);
        if (c.refusedRow != 0) {
            const std::string line = brindle::buildRowCommand(doc, *brindle::findRow(c.refusedRow));
            EXPECT_EQ(bench.ui.messages(), std::vector<Event>{errorBox(line, "Error Command")});
        } else {
            EXPECT_EQ(bench.ui.messages(), c.messages);
        }
        EXPECT_EQ(bench.elapsedMs(), c.ms);
        EXPECT_EQ(bench.scanner.history().size(), c.linesReceived);
        EXPECT_FALSE(bench.ports.library.isOpen());
        EXPECT_FALSE(bench.ui.waitCursorShown());
    }
}

TEST(CommandLineExport, GarbledLineMayBeExportedAgainWhenTheDialogStaysOpen) {
    ExportBench bench;
    bench.scanner.addFault({"F#", Answer::Garbled, std::nullopt, 4});
    DocumentData doc = shortDocument();
    brindle::BuildCommandLists(doc, bench.lists);
    brindle::ExportSession session(bench.environment(), &doc.serialPortSettings, 3, "Scanner");
    EXPECT_EQ(session.OnExport(), ExportOutcome::StayOpen);
    // Export pressed again: the port is opened anew and everything is sent.
    EXPECT_EQ(session.OnExport(), ExportOutcome::Completed);
    EXPECT_EQ(bench.ports.opens, 2);
    const auto applied = bench.scanner.appliedLines();
    EXPECT_EQ(std::count_if(applied.begin(), applied.end(),
                            [](const std::string& line) { return line.substr(0, 3) == ">F#"; }),
              1);
    EXPECT_EQ(applied.back().substr(0, 3), ">1#");
}

TEST(CommandLineExport, PortProblemsEndAtOnce) {
    {
        // The port does not open (COM2 names no device): no sleeps at all.
        ExportBench bench;
        DocumentData doc = shortDocument();
        doc.serialPortSettings.portIndex = 1;
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Failed);
        EXPECT_EQ(bench.ui.messages(),
                  std::vector<Event>{errorBox("Device not ready.", "Data Export")});
        EXPECT_EQ(bench.elapsedMs(), 0);
    }
    {
        // A flow-control index outside 0-2 opens nothing either.
        ExportBench bench;
        DocumentData doc = shortDocument();
        doc.serialPortSettings.flowControlIndex = 3;
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Failed);
        EXPECT_EQ(bench.ports.opens, 0);
    }
    {
        // A write that fails says so and ends the dialog.
        platform::VirtualClock clock;
        sim::CommandLineScanner scanner;
        brindle::test::SimulatedPorts ports(clock, scanner, platform::SerialAccess::ReadOnly);
        brindle::RecordingInteraction ui;
        brindle::CommandLists lists;
        DocumentData doc = shortDocument();
        brindle::BuildCommandLists(doc, lists);
        brindle::ExportSession session(
            {ports.library, clock, ui, lists, brindle::exportTexts(), {}}, &doc.serialPortSettings,
            3, "Scanner");
        EXPECT_EQ(session.OnExport(), ExportOutcome::Failed);
        EXPECT_EQ(ui.messages(), std::vector<Event>{errorBox("Device not ready.", "Data Export")});
        EXPECT_EQ(clock.elapsed(), 700ms);
        EXPECT_FALSE(ports.library.isOpen());
    }
}

TEST(CommandLineExport, NothingToSend) {
    ExportBench bench;
    DocumentData doc = baseDocument(5);
    EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
    EXPECT_EQ(bench.ui.messages(),
              std::vector<Event>{errorBox("No command to send.", "Data Export")});
    EXPECT_EQ(bench.elapsedMs(), 0);
    EXPECT_FALSE(bench.ports.library.isOpen());
    // Also when the port cannot be opened: the lists are looked at first.
    doc.serialPortSettings.portIndex = 5;
    bench.ui.clear();
    EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
    EXPECT_EQ(bench.ui.messages(),
              std::vector<Event>{errorBox("No command to send.", "Data Export")});
}

TEST(CommandLineExport, InterfaceRowAloneIsSentWithoutWaiting) {
    ExportBench bench;
    bench.scanner.addFault({"1#", Answer::Silent});
    DocumentData doc = baseDocument(9);
    select(doc, '1');
    EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
    EXPECT_EQ(bench.elapsedMs(), 700);
    ASSERT_EQ(bench.scanner.history().size(), 1u);
    EXPECT_EQ(bench.scanner.history()[0].line.substr(0, 3), ">1#");
    EXPECT_EQ(progressOf(bench.ui), (std::vector<int>{28, 92, 95, 98, 100}));
    EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kCompleteBox});
}

TEST(CommandLineExport, PortFollowsTheRs232RowOnlyWhenItCan) {
    struct Case {
        const char* name;
        int flow, baudIndex, parity, dataBits, stopBits;
        platform::SerialSettings portAfter;  // the PC's port when the interface row goes
        bool interfaceUnderstood;
    };
    using platform::FlowControl;
    using platform::Parity;
    using platform::StopBits;
    const Case cases[] = {
        {"38400 8N1", 0, 7, 0, 0, 0, {38400}, true},
        {"57600 7E1 RTS/CTS",
         1,
         8,
         2,
         1,
         0,
         {57600, 7, Parity::Even, StopBits::One, FlowControl::RtsCts},
         true},
        {"1200 8O2 Xon/Xoff",
         2,
         2,
         1,
         0,
         1,
         {1200, 8, Parity::Odd, StopBits::Two, FlowControl::XonXoff},
         true},
        // Flow control 03: the PC's port stays; the scanner has gone to 38400.
        {"flow 03", 3, 7, 0, 0, 0, {9600}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportBench bench;
        DocumentData doc = baseDocument(4);
        for (const char group : {'5', '3', '1'})
            select(doc, group);
        setScannerLine(doc, c.flow, c.baudIndex, c.parity, c.dataBits, c.stopBits);
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
        const auto history = bench.scanner.history();
        ASSERT_EQ(history.size(), 3u);
        EXPECT_EQ(history[2].host, c.portAfter);
        EXPECT_EQ(history[2].noise, !c.interfaceUnderstood);
    }
}

TEST(CommandLineExport, EmptyRs232ListLeavesThePort) {
    ExportBench bench;
    DocumentData doc = baseDocument(2);
    for (const char group : {'5', '1'})
        select(doc, group);
    EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
    EXPECT_EQ(progressOf(bench.ui), (std::vector<int>{4, 28, 92, 95, 98, 100}));
    EXPECT_EQ(bench.scanner.history().back().host, platform::SerialSettings{9600});
}

TEST(ScannerLineSettings, ReadsTheRowsFields) {
    using brindle::ScannerLineSettings;
    struct Case {
        const char* list;
        std::optional<ScannerLineSettings> expected;
    };
    const Case cases[] = {
        {">3#0000000007000000\r", ScannerLineSettings{10, 8, 0, 1, 0, 0}},
        {">3#0100000009010101\r", ScannerLineSettings{13, 7, 2, 2, 1, 0}},
        {">3#0200000008020000\r", ScannerLineSettings{12, 8, 1, 1, 0, 1}},
        {">3#0000000000000000\r", ScannerLineSettings{2, 8, 0, 1, 0, 0}},
        {">3#0000000005030500\r", ScannerLineSettings{7, 5, 3, 1, 0, 0}},  // passed unchanged
        {">3#0300000007000000\r", std::nullopt},                           // flow 03
        {">3#0000000010000000\r", std::nullopt},                           // baud index 10
        {">3#00000000070000\r", std::nullopt},                             // too short
        {">3#0000000007000 00\r", std::nullopt},                           // not a number
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brindle::scannerLineSettings(c.list), c.expected) << c.list;
}

TEST(CommandLines, SplitAtCarriageReturnsWithoutEmptyLines) {
    EXPECT_EQ(brindle::commandLines("\r>8AA41\r\r>8AB42\r"),
              (std::vector<std::string_view>{">8AA41", ">8AB42"}));
    EXPECT_EQ(brindle::commandLines(">5#00"), (std::vector<std::string_view>{">5#00"}));
    EXPECT_TRUE(brindle::commandLines("\r").empty());
}

// The whole road in real time over a pseudo-terminal through the termios
// layer: the scanner simulator at 115200 bit/s on its own terminal, COM1.
class CommandLineExportOnPty : public ::testing::Test {
protected:
    static sim::CommandLineScanner::Options options() {
        auto options = brindle::test::scannerAt(115200, &platform::steadyClock());
        options.checkFraming = false;
        return options;
    }

    ExportOutcome exportDocument(DocumentData& doc) {
        brindle::BuildCommandLists(doc, lists);
        brindle::ExportSession session(
            {ports.library, platform::steadyClock(), ui, lists, brindle::exportTexts(), {}},
            &doc.serialPortSettings, doc.modelIndex, "Scanner");
        return session.OnExport();
    }

    sim::CommandLineScanner scanner{options()};
    sim::PtyRunner runner{scanner};
    brindle::test::PtyPorts ports{runner.path()};
    brindle::RecordingInteraction ui;
    brindle::CommandLists lists;
};

// The scanner's RS-232 row moves both ends to 57600.
TEST_F(CommandLineExportOnPty, ShortDocumentAt115200) {
    DocumentData doc = baseDocument(6);
    for (const char group : {'5', 'B', '3', '1'})
        select(doc, group);
    word(doc, RecordId::Indication, "beepLoudness") = 7;
    setScannerLine(doc, 0, 8, 0, 0, 0);
    doc.serialPortSettings = {0, 13, 1, 0, 0, 0};

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exportDocument(doc), ExportOutcome::Completed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 700ms + 3 * 900ms);
    EXPECT_EQ(ui.messages(), std::vector<Event>{kCompleteBox});

    // The interface row travels after the scanner moved on, and its answer
    // is not waited for: give the scanner a moment to take it.
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (scanner.history().size() < 4 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(10ms);
    }
    const auto history = scanner.history();
    ASSERT_EQ(history.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(history[i].host.baudRate, 115200u) << i;
    EXPECT_EQ(history[3].host.baudRate, 57600u);
    EXPECT_EQ(scanner.appliedLines().size(), 4u);
    EXPECT_EQ(scanner.number('5', 'D'), 7);
    EXPECT_EQ(scanner.lineSettings().baudRate, 57600u);
}

// A terminal has only 8 data bits: when the RS-232 row moves the scanner to
// 7 data bits the PC's port can't follow, and the road says so rather than
// reporting success; the interface row, which the scanner would no longer
// understand, is not sent.
TEST_F(CommandLineExportOnPty, PortThatCannotFollowSaysSo) {
    DocumentData doc = baseDocument(6);
    for (const char group : {'5', '3', '1'})
        select(doc, group);
    setScannerLine(doc, 0, 5, 2, 1, 0);  // 9600, even parity, 7 data bits
    doc.serialPortSettings = {0, 13, 1, 0, 0, 0};

    EXPECT_EQ(exportDocument(doc), ExportOutcome::Completed);
    ASSERT_FALSE(lists.InterfaceCommandList.empty());
    const auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Data Export");
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
    const std::string& text = messages[0].text;
    EXPECT_EQ(text.rfind("The settings were sent, but the scanner now uses 9600 bit/s, 7 data "
                         "bits, even parity, 1 stop bit, and this port can't follow (",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("). The interface setting was not sent."), std::string::npos) << text;
    EXPECT_FALSE(ports.library.isOpen());
    // The serial record holds the scanner's line, for a port that takes it.
    EXPECT_EQ(doc.serialPortSettings, (brindle::SerialPortSettings{0, 7, 0, 1, 0, 0}));
    // The general and RS-232 rows reached the scanner; nothing came after.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(scanner.appliedLines().size(), 2u);
}

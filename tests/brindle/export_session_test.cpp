// The Export dialog's logic: the USB-HID question, the choice of road by
// model and link, and the steps the RS-232 roads share.

#include "link/export_session.h"

#include <gtest/gtest.h>

#include <memory>

#include "export_test_support.h"
#include "link/command_line_export.h"
#include "link/import_session.h"
#include "link/param_image.h"
#include "sim/image_scanner.h"

using brindle::DocumentData;
using brindle::ExportOutcome;
using brindle::ExportRoad;
using brindle::ExportSession;
using brindle::HidExportWriter;
using brindle::MessageIcon;
using brindle::SerialPortSettings;
using brindle::test::ExportBench;
using Event = brindle::RecordingInteraction::Event;
using Kind = brindle::RecordingInteraction::Kind;

namespace {

// A USB-HID link with `found` scanners that records what it is asked.
struct FakeHid {
    explicit FakeHid(int scanners) : found(scanners) {}

    int found;
    int chosen = 1;
    int writeResult = 0;
    int chooseCalls = 0;
    std::vector<std::pair<HidExportWriter, int>> writes;

    brindle::HidExportLink link() {
        return {[this](int) { return found; },
                [this] {
                    ++chooseCalls;
                    return chosen;
                },
                [this](HidExportWriter writer, DocumentData&, int index, brindle::Interaction&) {
                    writes.emplace_back(writer, index);
                    return writeResult;
                }};
    }
};

struct SessionBench : ExportBench {
    ExportSession withDocument(int model, FakeHid& hid) {
        doc = brindle::test::modelDocument(model);
        auto env = environment();
        env.hid = hid.link();
        return ExportSession(env, &doc, "Scanner", model);
    }

    std::vector<Event> questions() const {
        std::vector<Event> asked;
        for (const auto& e : ui.events()) {
            if (e.kind == Kind::YesNo)
                asked.push_back(e);
        }
        return asked;
    }

    DocumentData doc;
};

const Event kHidQuestionYes{Kind::YesNo, "Export to HID Device?", "Fennick", MessageIcon::None, 1};

}  // namespace

TEST(ExportRoutes, RoadOfEveryModel) {
    using R = ExportRoad;
    // clang-format off
    const R expected[27] = {
        R::CommandLines, R::CommandLines, R::CommandLines, R::CommandLines, R::CommandLines,  // 0-
        R::CommandLines, R::CommandLines, R::CommandLines, R::CommandLines, R::CommandLines,  // 5-
        R::ImagerSdk, R::CommandLines, R::CommandLines,                                       // 10-
        R::ParameterImage, R::ParameterImage, R::ParameterImageFromDocument,                  // 13-
        R::ParameterImage, R::LumivoCradle, R::ParameterImage, R::ZentroCradle,               // 16-
        R::ParameterImageFromDocument, R::ParameterImage, R::ParameterImage,                  // 20-
        R::ParameterImage, R::ParameterImage, R::Moltena, R::ParameterImage,                  // 23-
    };
    // clang-format on
    for (int model = 0; model < 27; ++model) {
        const auto& route = brindle::exportRoute(model);
        EXPECT_EQ(route.road, expected[model]) << model;
        // The view builds the dialog with the document exactly for 10, 15, 17 and 18-26,
        // and all of those but 10 may use USB-HID.
        const bool withDocument = model == 10 || model == 15 || model >= 17;
        EXPECT_EQ(route.documentConstructor, withDocument) << model;
        EXPECT_EQ(route.hidPossible, withDocument && model != 10) << model;
    }
    // The changed-settings writer serves 15, 20, 21, 23 and 24.
    for (const int model : {15, 20, 21, 23, 24}) {
        EXPECT_EQ(brindle::exportRoute(model).hidWriter, HidExportWriter::ChangedSettings);
    }
    for (const int model : {17, 18, 19, 22, 25, 26}) {
        EXPECT_EQ(brindle::exportRoute(model).hidWriter, HidExportWriter::AllSettings);
    }
}

TEST(ExportSession, XandrelNeverAsksAboutUsbHid) {
    SessionBench bench;
    FakeHid hid{1};
    const ExportSession session = bench.withDocument(10, hid);
    EXPECT_TRUE(bench.questions().empty());
    EXPECT_EQ(session.chosenRoad(), ExportRoad::ImagerSdk);
}

TEST(ExportSession, NoScannerFoundAsksNothing) {
    SessionBench bench;
    FakeHid hid{0};
    const ExportSession session = bench.withDocument(18, hid);
    EXPECT_TRUE(bench.questions().empty());
    EXPECT_EQ(session.chosenRoad(), ExportRoad::ParameterImage);
}

TEST(ExportSession, OneScannerAndYesExportsToItWithoutTheList) {
    SessionBench bench;
    FakeHid hid{1};
    ExportSession session = bench.withDocument(21, hid);
    EXPECT_EQ(bench.questions(), std::vector<Event>{kHidQuestionYes});
    EXPECT_EQ(hid.chooseCalls, 0);
    EXPECT_EQ(session.chosenRoad(), ExportRoad::UsbHid);

    EXPECT_EQ(session.OnExport(), ExportOutcome::Completed);
    EXPECT_EQ(
        hid.writes,
        (std::vector<std::pair<HidExportWriter, int>>{{HidExportWriter::ChangedSettings, 0}}));
    EXPECT_EQ(bench.ui.messages(), (std::vector<Event>{{Kind::Message, "Data export complete!!!",
                                                        "Fennick", MessageIcon::None, 0}}));
    EXPECT_EQ(bench.ports.opens, 0);
}

TEST(ExportSession, SeveralScannersShowTheList) {
    SessionBench bench;
    FakeHid hid{2};
    hid.chosen = 1;
    ExportSession session = bench.withDocument(22, hid);
    EXPECT_EQ(hid.chooseCalls, 1);
    EXPECT_EQ(session.hidSelectedScanner(), 1);
    session.OnExport();
    EXPECT_EQ(hid.writes,
              (std::vector<std::pair<HidExportWriter, int>>{{HidExportWriter::AllSettings, 1}}));
}

TEST(ExportSession, FailedUsbHidExportStillEndsWithOk) {
    SessionBench bench;
    FakeHid hid{1};
    hid.writeResult = -3;
    ExportSession session = bench.withDocument(15, hid);
    EXPECT_EQ(session.OnExport(), ExportOutcome::Completed);
    EXPECT_EQ(bench.ui.messages(), (std::vector<Event>{{Kind::Message, "Data export fail!!!",
                                                        "Fennick", MessageIcon::None, 0}}));
}

TEST(ExportSession, MoltenaByAnswer) {
    for (const bool yes : {false, true}) {
        SessionBench bench;
        bench.ui.queueAnswer(yes);
        FakeHid hid{1};
        const ExportSession session = bench.withDocument(25, hid);
        EXPECT_EQ(session.chosenRoad(), yes ? ExportRoad::UsbHid : ExportRoad::Moltena);
        EXPECT_EQ(session.useHid(), yes);
    }
}

TEST(ExportSession, ImageModelsShareTheRs232Steps) {
    // Nothing in the lists: "No command to send." for the image road too.
    {
        ExportBench bench;
        DocumentData doc = brindle::test::modelDocument(13);
        ExportSession session(bench.environment(), &doc.serialPortSettings, 13, "Scanner");
        EXPECT_EQ(session.chosenRoad(), ExportRoad::ParameterImage);
        EXPECT_EQ(session.OnExport(), ExportOutcome::Completed);
        EXPECT_EQ(bench.ui.messages(),
                  (std::vector<Event>{{Kind::Message, "No command to send.", "Data Export",
                                       MessageIcon::Error, 0}}));
    }
}

TEST(ExportSession, RoadNotHandedInEndsAsFailedWithThePortClosed) {
    SessionBench bench;
    bench.lists.GeneralCommandList.append(">5#00\r");
    FakeHid hid{0};
    ExportSession session = bench.withDocument(10, hid);
    EXPECT_EQ(session.chosenRoad(), ExportRoad::ImagerSdk);
    EXPECT_EQ(session.OnExport(), ExportOutcome::Failed);
    EXPECT_FALSE(bench.ports.library.isOpen());
    EXPECT_TRUE(bench.ui.messages().empty());
}

// ---- the serial record after an export that moves the scanner ----

namespace {

// A scanner's line in its own codes, as its RS-232 row holds them.
struct LineCodes {
    int flow, baudIndex, parity, dataBits, stopBits;
};

platform::SerialSettings lineOf(const LineCodes& c) {
    platform::SerialSettings s;
    s.baudRate = *sim::SerialScanner::rateOfBaudIndex(c.baudIndex);
    s.dataBits = c.dataBits == 1 ? 7 : 8;
    s.parity = c.parity == 1   ? platform::Parity::Odd
               : c.parity == 2 ? platform::Parity::Even
                               : platform::Parity::None;
    s.stopBits = c.stopBits == 1 ? platform::StopBits::Two : platform::StopBits::One;
    s.flowControl = c.flow == 1   ? platform::FlowControl::RtsCts
                    : c.flow == 2 ? platform::FlowControl::XonXoff
                                  : platform::FlowControl::None;
    return s;
}

// A scanner of `model` on COM1 with the model's defaults on line `line`
// (in its memory too), on virtual time: an image scanner for the image
// models, a command-line scanner that names itself for the others.
struct MovingLineBench {
    MovingLineBench(int model, const LineCodes& line) {
        sim::SerialScanner::Options options;
        options.line = lineOf(line);
        if (brindle::exportRoute(model).road == ExportRoad::CommandLines) {
            auto lines = std::make_unique<sim::CommandLineScanner>(options);
            lines->setIdentity("Ulmasket");
            char row[32];
            std::snprintf(row, sizeof row, "3#%02d000000%02d%02d%02d%02d", line.flow,
                          line.baudIndex, line.parity, line.dataBits, line.stopBits);
            EXPECT_TRUE(lines->loadMemory(row));
            scanner = std::move(lines);
        } else {
            brindle::ParamImage image{};
            image[0] = 0xFF;
            brindle::BuildParamImage(brindle::test::modelDocument(model), image);
            const std::size_t row = brindle::findParamRow('3')->start;
            image[row] = static_cast<std::uint8_t>(line.flow);
            image[row + 4] = static_cast<std::uint8_t>(line.baudIndex);
            image[row + 5] = static_cast<std::uint8_t>(line.parity);
            image[row + 6] = static_cast<std::uint8_t>(line.dataBits);
            image[row + 7] = static_cast<std::uint8_t>(line.stopBits);
            scanner = std::make_unique<sim::ImageScanner>(model, image, options);
        }
        ports = std::make_unique<brindle::test::SimulatedPorts>(clock, *scanner);
    }

    ExportOutcome exportDocument(DocumentData& doc) {
        return brindle::test::exportAsTheViewDoes(ports->library, clock, ui, lists, doc);
    }

    brindle::ImportResult importInto(const DocumentData& doc) {
        const auto name = [](int model) { return "Model " + std::to_string(model); };
        brindle::ImportSession session(
            {ports->library, clock, ui, brindle::importTexts(), {}, name}, doc,
            name(doc.modelIndex));
        return session.OnImport();
    }

    platform::VirtualClock clock;
    std::unique_ptr<sim::SerialScanner> scanner;
    std::unique_ptr<brindle::test::SimulatedPorts> ports;
    brindle::RecordingInteraction ui;
    brindle::CommandLists lists;
};

}  // namespace

// A document at its model's defaults but one indication setting, exported
// to a scanner whose line is not the document's: the scanner takes the
// document's RS-232 row (rebuilt into the image of models 15 and 20, sent as
// a line when the RS-232 group is selected), and the serial record follows
// it, so that the import after it reaches the scanner. Where the scanner
// keeps its line, the record stays as it was, even where it differs from
// the scanner's row in what a line does not check (flow control).
TEST(ExportSession, TheSerialRecordFollowsTheScannersNewLine) {
    struct Case {
        const char* name;
        int model;
        bool rs232Group;
        LineCodes scanner;                     // the scanner's line before
        std::optional<LineCodes> documentRow;  // the model's default when absent
        SerialPortSettings before;
        SerialPortSettings after;
    };
    const Case cases[] = {
        {"Voskar at 4800, the document's row at 115200",
         15,
         false,
         {0, 4, 0, 0, 0},
         std::nullopt,
         {0, 6, 1, 0, 0, 0},
         {0, 13, 1, 0, 0, 0}},
        {"Pulvane at 4800, the document's row at 115200",
         20,
         false,
         {0, 4, 0, 0, 0},
         std::nullopt,
         {0, 6, 1, 0, 0, 0},
         {0, 13, 1, 0, 0, 0}},
        {"an image model told 57600 7E2 RTS/CTS",
         22,
         true,
         {0, 5, 0, 0, 0},
         LineCodes{1, 8, 2, 1, 1},
         {0, 7, 1, 0, 0, 0},
         {0, 12, 0, 1, 1, 1}},
        {"a command-line model told 1200 8O2 Xon/Xoff",
         4,
         true,
         {0, 5, 0, 0, 0},
         LineCodes{2, 2, 1, 0, 1},
         {0, 7, 1, 0, 0, 0},
         {0, 4, 1, 2, 1, 2}},
        {"Voskar rebuilt with the row it has",
         15,
         false,
         {1, 5, 0, 0, 0},
         LineCodes{1, 5, 0, 0, 0},
         {0, 7, 1, 0, 0, 0},
         {0, 7, 1, 0, 0, 0}},
        {"an image model sent no RS-232 row",
         21,
         false,
         {1, 5, 0, 0, 0},
         LineCodes{0, 9, 0, 0, 0},
         {0, 7, 1, 0, 0, 0},
         {0, 7, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovingLineBench bench(c.model, c.scanner);
        DocumentData doc = brindle::test::baseDocument(c.model);
        brindle::test::select(doc, '5');
        brindle::test::word(doc, brindle::RecordId::Indication, "beepLoudness") = 3;
        if (c.rs232Group)
            brindle::test::select(doc, '3');
        if (c.documentRow) {
            const LineCodes& r = *c.documentRow;
            brindle::test::setScannerLine(doc, r.flow, r.baudIndex, r.parity, r.dataBits,
                                          r.stopBits);
        }
        doc.serialPortSettings = c.before;

        ASSERT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{brindle::test::kCompleteBox});
        EXPECT_EQ(doc.serialPortSettings, c.after);

        // The import reaches the scanner with the record.
        bench.ui.clear();
        bench.importInto(doc);
        ASSERT_FALSE(bench.ui.messages().empty());
        EXPECT_EQ(bench.ui.messages().back().text, "Data import complete!!!");
    }
}

// A line the serial record can't hold leaves it; the port stays in every case.
TEST(ScannerLineSettings, TheRecordTakesTheLinesItCanHold) {
    using brindle::ScannerLineSettings;
    const SerialPortSettings record{3, 7, 1, 0, 0, 0};
    struct Case {
        ScannerLineSettings line;
        std::optional<SerialPortSettings> expected;
    };
    const Case cases[] = {
        {{12, 7, 1, 2, 1, 0}, SerialPortSettings{3, 12, 0, 1, 1, 1}},
        {{2, 8, 2, 1, 0, 1}, SerialPortSettings{3, 2, 1, 2, 0, 2}},
        {{13, 8, 0, 1, 0, 0}, SerialPortSettings{3, 13, 1, 0, 0, 0}},
        {{7, 5, 0, 1, 0, 0}, std::nullopt},  // 5 data bits
        {{7, 8, 3, 1, 0, 0}, std::nullopt},  // parity code 3
        {{7, 8, 0, 3, 0, 0}, std::nullopt},  // 3 stop bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(brindle::recordForLine(record, c.line), c.expected)
            << brindle::describeLineSettings(c.line);
}

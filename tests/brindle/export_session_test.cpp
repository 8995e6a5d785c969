// The Export dialog's logic: the USB-HID question, the choice of road by
// model and link, and the steps the RS-232 roads share.

#include "link/export_session.h"

#include <gtest/gtest.h>

#include "export_test_support.h"

using brindle::DocumentData;
using brindle::ExportOutcome;
using brindle::ExportRoad;
using brindle::ExportSession;
using brindle::HidExportWriter;
using brindle::MessageIcon;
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

// The USB-HID questions of the Export and Import dialogs, the scanner list
// dialog and File > New's import offer, through their widgets, with
// simulated scanners on the in-process HID bus.

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/file_new_dialog.h"
#include "export_test_support.h"
#include "link/export_dialog.h"
#include "link/hid_list_dialog.h"
#include "link/hid_roads.h"
#include "link/import_dialog.h"
#include "link/param_image.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "run_tests.h"
#include "shell/brindle_view.h"
#include "shell_test_support.h"
#include "sim/hid_scanner.h"

using brindle::CExportDlg;
using brindle::CHIDList1;
using brindle::CImportDlg;
using brindle::DocumentData;
using brindle::HidScanners;
using brindle::testing::ShellFixture;
using brindle::testing::whenModal;
using Kind = sim::HidScanner::Kind;

namespace {

// Scanners of one model on a bus of their own, on the bench's clock.
struct HidRig {
    // Builds `count` scanners that share the bench's clock, each with the given product text and a
    // serial of "S" plus a letter counting from 'A'. Each goes on the bus as "hid0", "hid1" and so
    // on. For count 2 the serials are SA and SB, which is why the list lines read "Name(SA)" and
    // "Name(SB)". The scanner list is not enumerated here, so each test or link enumerates it for
    // its own model.
    HidRig(platform::Clock& clock, Kind kind, std::u32string product, int count) {
        for (int i = 0; i < count; ++i) {
            devices.push_back(std::make_shared<sim::HidScanner>(
                clock, kind, product, U"S" + std::u32string(1, U'A' + i)));
            bus.add("hid" + std::to_string(i), devices.back());
        }
    }
    // Declared before `list` so that the bus already exists when `list{bus}` is built from it,
    // since members are built in declaration order.
    platform::hid::FakeBus bus;
    std::vector<std::shared_ptr<sim::HidScanner>> devices;
    HidScanners list{bus};
};

// Finds the list widget by the object name its resource id maps to. Qt's findChild gives null when
// no child has that name, and callers use the result without checking, so the dialog must name its
// list box this way.
QListWidget* listBox(CHIDList1* dialog) {
    return dialog->findChild<QListWidget*>(brindle::res::idName(brindle::res::ctl::kHidListBox));
}

// Picks line `row` in the scanner list when it opens and closes it.
void pickInList(int row, QStringList* shown = nullptr) {
    whenModal<CHIDList1>([row, shown](CHIDList1* dialog) {
        QListWidget* list = listBox(dialog);
        // Collects every line as shown, in order, before anything is selected, so a test can check
        // exactly what the user would see.
        if (shown) {
            for (int i = 0; i < list->count(); ++i)
                *shown << list->item(i)->text();
        }
        if (row >= 0)
            list->setCurrentRow(row);
        // Closing rather than accepting is enough: the selection made above is what the caller
        // reads afterwards.
        dialog->close();
    });
}

// Waits for the transfer and gives whether it completed.
template <class D>
bool completed(D& dialog) {
    // The spy is created only after the caller has clicked, so this relies on the transfer ending
    // later from the event loop. A signal sent inside the click itself would be missed, and the
    // wait would then fail after 10 seconds.
    QSignalSpy ended(&dialog, &D::transferEnded);
    EXPECT_TRUE(ended.wait(10000));
    // The first argument of the first transferEnded is the result, and 0 counts as completed. With
    // no signal at all the result is false rather than a crash on an empty spy.
    return !ended.isEmpty() && ended.first().first().toInt() == 0;
}

// Keeps only the texts of the message boxes, in the order they were shown, so that one comparison
// against a list of strings checks both which boxes appeared and their order.
std::vector<std::string> messageTexts(const brindle::RecordingInteraction& ui) {
    std::vector<std::string> out;
    for (const auto& m : ui.messages())
        out.push_back(m.text);
    return out;
}

}  // namespace

TEST(HidListDialog, ShowsOneLinePerScannerAndSelectsTheChosenOne) {
    platform::VirtualClock clock;
    HidRig rig(clock, Kind::Image, U"Voskar ", 2);
    // Enumerating for model 15 finds both scanners because their product text, trailing blank
    // included, matches that model's entry. The list lines drop the blank.
    ASSERT_EQ(rig.list.EnumerateHidScanners(15), 2);
    {
        // The dialog lives in its own block, so it is closed and destroyed before the selection is
        // read back from the scanner list.
        CHIDList1 dialog(rig.list);
        EXPECT_EQ(dialog.windowTitle(), "HID List");
        EXPECT_EQ(dialog.objectName(), brindle::res::idName(brindle::res::dlg::kHidList));
        QListWidget* list = listBox(&dialog);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), "Voskar(SA)");
        EXPECT_EQ(list->item(1)->text(), "Voskar(SB)");
        // The list has no OK or Cancel buttons: closing it is the only way out, and whatever row
        // is current at that point is the choice.
        EXPECT_TRUE(dialog.findChildren<QPushButton*>().isEmpty());
        dialog.show();
        list->setCurrentRow(1);
        dialog.close();
    }
    EXPECT_EQ(rig.list.selected(), 1);
    // This closes the next list without touching any row, so chooseHidScanner sees no selection
    // and falls back to index 0.
    pickInList(-1);
    EXPECT_EQ(brindle::chooseHidScanner(rig.list), 0);  // nothing selected: the first
}

// Asked for while a dialog is open (by that dialog's road or worker), the
// list opens over that dialog rather than over the window it was given.
TEST(HidListDialog, OpensOverTheDialogOnTop) {
    platform::VirtualClock clock;
    HidRig rig(clock, Kind::Image, U"Voskar ", 2);
    ASSERT_EQ(rig.list.EnumerateHidScanners(15), 2);
    QWidget main;
    main.show();
    QDialog asking(&main);
    QWidget* over = nullptr;
    // The outer timer fires only once asking.exec() has started its event loop, so `asking` is the
    // active modal widget when the list is asked for over `main`.
    QTimer::singleShot(0, &asking, [&] {
        // This inner timer fires inside the list's own modal loop. It records whom the list was
        // opened over and closes it, which lets chooseHidScanner return. If the top modal widget
        // is not a list, `over` stays null and the check fails.
        QTimer::singleShot(0, &asking, [&] {
            if (auto* list = qobject_cast<CHIDList1*>(QApplication::activeModalWidget())) {
                over = list->parentWidget();
                list->close();
            }
        });
        brindle::chooseHidScanner(rig.list, &main);
        // Closing `asking` ends its exec, and the test can only go on after that.
        asking.close();
    });
    asking.exec();
    EXPECT_EQ(over, &asking);
}

TEST(ExportDialogHid, TwoScannersShowTheListAndExportToTheChosenOne) {
    brindle::test::ExportBench bench;
    HidRig rig(bench.clock, Kind::Image, U"Kasprel", 2);
    DocumentData doc = brindle::test::modelDocument(18);
    CExportDlg::Services services{bench.ports.library, bench.clock, bench.ui, bench.lists};
    QStringList shown;
    // The chooser runs while the export dialog is being built: it queues the pick of row 1 and
    // then opens the list. This is why the checks just after construction, made before show(),
    // already see row 1 chosen and the two lines shown.
    services.hid = brindle::hidExportLink(rig.list, bench.clock, [&] {
        pickInList(1, &shown);
        return brindle::chooseHidScanner(rig.list);
    });
    CExportDlg dialog(services, &doc, "Kasprel", 18);
    EXPECT_EQ(shown, (QStringList{"Kasprel(SA)", "Kasprel(SB)"}));
    EXPECT_TRUE(dialog.session().useHid());
    EXPECT_EQ(dialog.session().hidSelectedScanner(), 1);
    dialog.show();
    dialog.findChild<QPushButton*>(brindle::res::idName(brindle::res::ctl::kExportButton))->click();
    EXPECT_TRUE(completed(dialog));
    EXPECT_EQ(dialog.result(), 1);
    // The first scanner exchanged no frames at all. The second received seven writes, one for each
    // image chunk of a full export.
    EXPECT_TRUE(rig.devices[0]->frames().empty());
    EXPECT_EQ(rig.devices[1]->written().size(), 7u);
    EXPECT_EQ(messageTexts(bench.ui), std::vector<std::string>{"Data export complete!!!"});
    EXPECT_EQ(bench.ui.events()[0].text, "Export to HID Device?");
}

TEST(ExportDialogHid, AFailedExportSaysSoAndStillEndsWithOk) {
    brindle::test::ExportBench bench;
    HidRig rig(bench.clock, Kind::Image, U"Wimbral ", 1);
    // The third write to the only scanner is refused, so the export fails partway through.
    rig.devices[0]->refuseWrite(3);
    DocumentData doc = brindle::test::modelDocument(21);
    CExportDlg::Services services{bench.ports.library, bench.clock, bench.ui, bench.lists};
    int listShown = 0;
    // The chooser only counts its calls. A count of 0 after construction shows that a single
    // scanner is used without opening the list.
    services.hid = brindle::hidExportLink(rig.list, bench.clock, [&] { return ++listShown; });
    CExportDlg dialog(services, &doc, "Wimbral", 21);
    EXPECT_EQ(listShown, 0);
    dialog.show();
    dialog.findChild<QPushButton*>(brindle::res::idName(brindle::res::ctl::kExportButton))->click();
    // Even a failed export ends with result 0 on transferEnded. The failure appears only in the
    // two message boxes, the connection message first.
    EXPECT_TRUE(completed(dialog));
    EXPECT_EQ(messageTexts(bench.ui),
              (std::vector<std::string>{"Unable to connect to device!", "Data export fail!!!"}));
}

TEST(ExportDialogHid, MoltenaAnsweredNoTakesItsSerialRoad) {
    brindle::test::ExportBench bench;
    HidRig rig(bench.clock, Kind::Moltena, U"Moltena", 1);
    DocumentData doc = brindle::test::modelDocument(25);
    CExportDlg::Services services{bench.ports.library, bench.clock, bench.ui, bench.lists};
    services.hid = brindle::hidExportLink(rig.list, bench.clock, [] { return 0; });
    // The queued "no" answers the HID question asked during construction, and the dialog then
    // settles on the model's serial road.
    bench.ui.queueAnswer(false);
    CExportDlg dialog(services, &doc, "Moltena", 25);
    EXPECT_EQ(dialog.session().chosenRoad(), brindle::ExportRoad::Moltena);
    // Xandrel never asks.
    DocumentData xandrel = brindle::test::modelDocument(10);
    // A dialog for model 10 adds no event to the recording, so the single event is still the one
    // question from the first dialog.
    CExportDlg other(services, &xandrel, "Xandrel", 10);
    EXPECT_EQ(bench.ui.events().size(), 1u);
}

TEST(ImportDialogHid, TwoScannersAreRefusedForTheSerialRoad) {
    brindle::test::ExportBench bench;
    HidRig rig(bench.clock, Kind::Image, U"Halvern/Quesny", 2);
    brindle::CBrindleDoc doc;
    // The model index is set before OnNewDocument, which fills the document for that model.
    doc.modelIndex = 23;
    doc.OnNewDocument();
    // The name lookup gives the same name for any model index, so only the HID link decides what
    // happens here.
    CImportDlg::Services services{bench.ports.library, bench.clock, bench.ui,
                                  [](int) { return std::string("Halvern"); },
                                  brindle::hidImportLink(rig.list, bench.clock)};
    CImportDlg dialog(services, &doc, "Halvern");
    // With two matching scanners the serial road is kept, and the refusal is said once as a
    // message box.
    EXPECT_FALSE(dialog.session().useHid());
    EXPECT_EQ(messageTexts(bench.ui),
              std::vector<std::string>{
                  "More than one scanners are found! Only one at a time is supported."});
}

TEST(ImportDialogHid, OneScannerAnsweredYesIsReadIntoTheDocument) {
    brindle::test::ExportBench bench;
    HidRig rig(bench.clock, Kind::Image, U"Pulvane", 1);
    DocumentData source = brindle::test::modelDocument(20);
    source.code39Settings.maxLength = 29;
    brindle::ParamImage image{};
    // The scanner is loaded with an image built from a document whose code 39 maximum length is
    // 29. Finding 29 in the target document afterwards shows that the import decoded it.
    brindle::BuildParamImage(source, image);
    rig.devices[0]->setImage(image);

    brindle::CBrindleDoc doc;
    doc.modelIndex = 20;
    doc.OnNewDocument();
    CImportDlg::Services services{bench.ports.library, bench.clock, bench.ui,
                                  [](int) { return std::string("Pulvane"); },
                                  brindle::hidImportLink(rig.list, bench.clock)};
    CImportDlg dialog(services, &doc, "Pulvane");
    ASSERT_TRUE(dialog.session().useHid());
    dialog.show();
    dialog.findChild<QPushButton*>(brindle::res::idName(brindle::res::ctl::kImportButton))->click();
    EXPECT_TRUE(completed(dialog));
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(doc.code39Settings.maxLength, 29);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(messageTexts(bench.ui), std::vector<std::string>{"Data import complete!!!"});
}

// ---- File > New ----

namespace {

// Points the program's scanner list at a bus of simulated scanners for one
// test.
struct ProgramBus {
    // Points the program-wide scanner list at the test's bus for as long as this object lives.
    explicit ProgramBus(platform::hid::Bus& bus) { brindle::programHidScanners().setBus(bus); }
    // The list is pointed at an empty bus and enumerated there, so that it forgets every simulated
    // scanner. Only after that does it go back to the system bus, so no real scanner is enumerated
    // during cleanup.
    ~ProgramBus() {
        platform::hid::FakeBus empty;
        brindle::programHidScanners().setBus(empty);
        brindle::programHidScanners().EnumerateHidScanners(0);
        brindle::programHidScanners().setBus(platform::hid::systemBus());
    }
};

// Handles the next File > New dialog. It picks the model by its shown text, where findText gives
// -1 for an unknown name and that clears the selection. It runs `then` before accepting, so that a
// handler `then` queues, such as a list pick, is in place before anything opens after the dialog.
void chooseModel(const QString& name, std::function<void()> then = {}) {
    whenModal<brindle::CFileNew>([name, then](brindle::CFileNew* dialog) {
        auto* combo =
            dialog->findChild<QComboBox*>(brindle::res::idName(brindle::res::ctl::kNewModelCombo));
        combo->setCurrentIndex(combo->findText(name));
        if (then)
            then();
        dialog->accept();
    });
}

}  // namespace

TEST_F(ShellFixture, FileNewImportsFromTheScannerChosenInTheList) {
    ASSERT_TRUE(start());
    HidRig rig(platform::steadyClock(), Kind::Image, U"Kasprel", 2);
    DocumentData source = brindle::test::modelDocument(18);
    source.code39Settings.maxLength = 27;
    brindle::ParamImage image{};
    image[0] = 0xFF;
    brindle::BuildParamImage(source, image);
    rig.devices[1]->setImage(image);
    // Declared after `rig`, so it is destroyed first: the program list is reset while the
    // simulated devices still exist.
    ProgramBus program(rig.bus);

    QStringList shown;
    chooseModel("Kasprel", [&shown] { pickInList(1, &shown); });
    // File > New runs through the chooser dialog, the HID import offer and the list in turn. Each
    // modal step is answered by the handlers queued above.
    run(brindle::res::cmd::kFileNew);
    EXPECT_EQ(doc().modelIndex, 18);
    EXPECT_EQ(shown, (QStringList{"Kasprel(SA)", "Kasprel(SB)"}));
    EXPECT_TRUE(rig.devices[0]->frames().empty());
    EXPECT_EQ(doc().code39Settings.maxLength, 27);
    EXPECT_TRUE(doc().IsModified());
    EXPECT_EQ(messageTexts(ui_), std::vector<std::string>{"Data import complete!!!"});
}

TEST_F(ShellFixture, FileNewOffersTheSerialImportForZentroWithoutAScanner) {
    ASSERT_TRUE(start());
    platform::hid::FakeBus nothing;
    ProgramBus program(nothing);
    // Answers "no" to the serial import offer, so the new document stays unmodified.
    ui_.queueAnswer(false);
    chooseModel("Zentro");
    run(brindle::res::cmd::kFileNew);
    EXPECT_EQ(doc().modelIndex, 19);
    ASSERT_FALSE(ui_.events().empty());
    EXPECT_EQ(ui_.events().back().text, "Import from Device?");
    EXPECT_FALSE(doc().IsModified());

    // A model without a USB-HID link asks nothing.
    ui_.clear();
    chooseModel("Rendach");
    run(brindle::res::cmd::kFileNew);
    EXPECT_EQ(doc().modelIndex, 16);
    EXPECT_TRUE(ui_.events().empty());
}

int main(int argc, char** argv) {
    // The dialogs here are widgets, so this entry point needs a QApplication and not only a GUI
    // application.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return fennick::test::runAllTests();
}

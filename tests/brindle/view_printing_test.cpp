// The print and preview commands of the view, run in a started program.
#include "shell/view_printing.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/interaction.h"
#include "app/qt_profile.h"
#include "link/command_codes.h"
#include "planted_link.h"
#include "print/barcode_sheet_printout.h"
#include "print/settings_report_printout.h"
#include "print_dialog_press.h"
#include "res/ids.h"
#include "res/strings.h"
#include "shell/brindle_view.h"
#include "shell/shell.h"

using namespace brindle;

namespace {

class ViewPrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine_.isValid() && profile_.isValid() && install_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machine_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile_.path());
        QSettings machine(QSettings::IniFormat, QSettings::SystemScope, kMachineCompanyKey,
                          machineKeyName());
        machine.setValue("MAINPATH", install_.path());
        machine.sync();

        app_ = std::make_unique<CBrindleApp>();
        shell_ = std::make_unique<BrindleShell>(*app_, &ui_);
        ASSERT_TRUE(shell_->InitInstance({}));
        view_ = shell_->view();
        printing_ = new ViewPrinting(*shell_, *view_);
    }
    void TearDown() override {
        shell_.reset();
        app_.reset();
    }

    // Records the runs instead of opening the print dialog or the preview.
    void recordRuns() {
        printing_->setRunner([this](PrintFlow flow, Printout& printout) {
            Run run{flow, view_->PrintAllGroups, 0, {}, {}};
            run.pages = printout.layout(DeviceMetrics{600, 4800, 6300});
            if (auto* sheet = dynamic_cast<BarcodeSheetPrintout*>(&printout)) {
                run.groups = sheet->groups();
            }
            if (auto* report = dynamic_cast<SettingsReportPrintout*>(&printout)) {
                run.reportUnits = report->units();
            }
            runs_.push_back(run);
        });
    }

    CBrindleDoc& doc() { return shell_->documents().document(); }

    struct Run {
        PrintFlow flow;
        std::int32_t printAllGroups;
        int pages;
        std::vector<SheetGroup> groups;
        std::vector<ReportUnit> reportUnits;
    };

    QTemporaryDir machine_, profile_, install_;
    RecordingInteraction ui_;
    std::unique_ptr<CBrindleApp> app_;
    std::unique_ptr<BrindleShell> shell_;
    CBrindleView* view_ = nullptr;
    ViewPrinting* printing_ = nullptr;
    std::vector<Run> runs_;
};

}  // namespace

TEST_F(ViewPrintingTest, SelectedReportWithNothingSelectedIsRefused) {
    recordRuns();
    view_->OnPrintSelected();
    view_->OnPreviewSelected();
    const auto messages = ui_.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "No parameters setting in scanner.");
    EXPECT_EQ(messages[0].caption, res::loadStringBytes(res::str::kAppTitle));
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(runs_.empty());

    // "All" and the programming-barcode sheet are never refused.
    ui_.clear();
    view_->OnPrintAll();
    view_->OnPrintBarcodeSheet();
    EXPECT_TRUE(ui_.messages().empty());
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_FALSE(runs_[0].reportUnits.empty());
    EXPECT_EQ(runs_[1].pages, 1);
    EXPECT_TRUE(runs_[1].groups.empty());
}

TEST_F(ViewPrintingTest, PreparationRebuildsTheCommandLists) {
    recordRuns();
    wordAt(doc().records(), commandField(RecordId::Rs232, "rs232GroupFlag")) = 1;
    view_->OnPrintSelected();
    EXPECT_TRUE(ui_.messages().empty());
    EXPECT_FALSE(printing_->commandLists().Rs232CommandList.empty());
    EXPECT_TRUE(printing_->commandLists().GeneralCommandList.empty());
}

TEST_F(ViewPrintingTest, SheetCommandsAndCtrlPUseTheFlagsAsTheyStand) {
    recordRuns();
    wordAt(doc().records(), commandField(RecordId::Code39, "selected")) = 1;
    wordAt(doc().records(), commandField(RecordId::Code39, "maxLength")) = 20;

    view_->OnPrintAll();
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_FALSE(runs_[0].reportUnits.empty());
    runs_.clear();
    view_->OnPreviewBarcodeSheet();
    view_->OnFilePrint();  // Ctrl+P: the sheet again
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_EQ(runs_[0].flow, PrintFlow::Preview);
    EXPECT_EQ(runs_[1].flow, PrintFlow::Print);
    for (const Run& run : runs_) {
        EXPECT_EQ(run.printAllGroups, 1);
        ASSERT_EQ(run.groups.size(), 1u);
        EXPECT_EQ(run.groups[0].heading, "Code 39");
        ASSERT_EQ(run.groups[0].items.size(), 1u);
        EXPECT_EQ(run.groups[0].items[0].command, "BAD20");
    }
}

TEST_F(ViewPrintingTest, PreviewWindowShowsEveryPageOfTheSheet) {
    wordAt(doc().records(), commandField(RecordId::Scan, "scanGroupFlag")) = 1;
    for (const char* field : {"standbyDuration", "doubleReadTimeout", "doubleConfirm",
                              "supplementCheckCount", "globalMinCodeLength", "ctsTrigger"}) {
        wordAt(doc().records(), commandField(RecordId::Scan, field)) += 1;
    }
    BarcodeSheetPrintout expected(doc(), "x");
    const int pages = expected.layout(metricsOf(shell_->printer()));

    // Look at the program's own preview window from inside its event loop.
    int shown = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            auto* widget = dialog->findChild<QPrintPreviewWidget*>();
            widget->updatePreview();
            shown = widget->pageCount();
            dialog->reject();
        }
    });
    timer.start(10);
    view_->OnPreviewBarcodeSheet();
    EXPECT_EQ(shown, pages);
    EXPECT_GE(pages, 1);
}

TEST_F(ViewPrintingTest, ReportRunsWithTheViewsFlagsAndFillsItsPageTable) {
    recordRuns();
    view_->ReportPageTable.fill(-1);
    view_->OnPreviewAll();
    view_->OnFilePrint();  // Ctrl+P: the All report again
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_EQ(runs_[0].flow, PrintFlow::Preview);
    EXPECT_EQ(runs_[1].flow, PrintFlow::Print);
    EXPECT_GE(runs_[0].pages, 2);
    EXPECT_EQ(runs_[0].reportUnits.front().heading, "Interface selection");
    EXPECT_EQ(view_->ReportPageTable[0], 1);
    EXPECT_GT(view_->ReportPageTable[1], 1);
    EXPECT_EQ(view_->ReportPageTable[static_cast<std::size_t>(runs_[1].pages)], 0);

    // The selected groups only.
    wordAt(doc().records(), commandField(RecordId::Rs232, "rs232GroupFlag")) = 1;
    view_->OnPrintSelected();
    ASSERT_EQ(runs_.size(), 3u);
    EXPECT_EQ(runs_[2].printAllGroups, 0);
    EXPECT_EQ(runs_[2].pages, 1);
    ASSERT_EQ(runs_[2].reportUnits.size(), 1u);
    EXPECT_EQ(runs_[2].reportUnits[0].heading, "RS-232");
}

// A print to a file that can't be written (here a PDF in a folder that does
// not exist) is refused as Print is pressed, naming the file, and the print
// dialog stays open for another name.
TEST_F(ViewPrintingTest, PrintToAnUnwritablePdfIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing-folder/report.pdf");
    QPrinter& printer = shell_->printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    brindle::testing::PrintPress press;
    QTimer timer;
    brindle::testing::pressPrintWhenOpen(timer, press);
    view_->OnPrintAll();
    ASSERT_TRUE(press.seen);
    EXPECT_TRUE(press.stayedOpen);
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text, "Unable to save the file \"%1\": No such file or directory.");
    EXPECT_EQ(ui_.messages()[0].file, path.toStdString());
    EXPECT_EQ(ui_.messages()[0].caption, "Fennick");
    EXPECT_EQ(ui_.messages()[0].icon, MessageIcon::Warning);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing-folder")));

    // The same printer to a writable place prints without a word.
    ui_.clear();
    printer.setOutputFileName(dir.filePath("report.pdf"));
    timer.start(5);
    view_->OnPrintAll();
    EXPECT_FALSE(press.stayedOpen);
    EXPECT_TRUE(ui_.messages().empty());
    EXPECT_TRUE(QFile::exists(dir.filePath("report.pdf")));
}

// A print to a PDF file whose path passes through a link that another user
// planted in a shared folder (as /tmp), naming a folder of the user's: from
// the print dialog and from the preview's Print button alike, refused as
// Print is pressed with the link and what it names, and the user's folder
// as it was. The preview draws its pages without writing the file.
TEST_F(ViewPrintingTest, PrintToAPdfThroughAnotherUsersLinkIsRefused) {
    QTemporaryDir dir;
    const fennick::test::Reclaim reclaimed(QFile::encodeName(dir.path()).toStdString());
    const std::filesystem::path mine = QFile::encodeName(dir.filePath("mine")).toStdString();
    std::filesystem::create_directory(mine);
    std::ofstream(mine / "report.pdf") << "mine";
    std::filesystem::path link;
    const std::string why = fennick::test::plantFolderLink(
        QFile::encodeName(dir.filePath("shared")).toStdString(), mine, link);
    if (!why.empty())
        GTEST_SKIP() << why;
    const QString path = QFile::decodeName((link / "report.pdf").c_str());
    QPrinter& printer = shell_->printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    const std::string refused = "Unable to save the file \"%1\": The link \"" + link.string() +
                                "\" points to \"" + mine.string() +
                                "\", but another user owns it in a folder that others can "
                                "write: nothing was saved through it.";
    const auto untouched = [&] {
        std::ifstream in(mine / "report.pdf");
        std::string text;
        std::getline(in, text);
        return text == "mine" &&
               fennick::test::namesIn(mine) == std::vector<std::string>{"report.pdf"};
    };

    brindle::testing::PrintPress press;
    QTimer timer;
    brindle::testing::pressPrintWhenOpen(timer, press);
    view_->OnPrintAll();
    ASSERT_TRUE(press.seen);
    EXPECT_TRUE(press.stayedOpen);
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text, refused);
    EXPECT_EQ(ui_.messages()[0].file, path.toStdString());
    EXPECT_TRUE(untouched());

    ui_.clear();
    press = {};
    int previewPages = 0;
    QTimer preview;
    QObject::connect(&preview, &QTimer::timeout, &preview, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        preview.stop();
        auto* widget = dialog->findChild<QPrintPreviewWidget*>();
        previewPages = widget->pageCount();
        EXPECT_TRUE(ui_.messages().empty()) << "drawing the preview wrote the file";
        QAction* print = nullptr;
        for (QAction* action : dialog->findChild<QToolBar*>()->actions()) {
            if (action->text() == QStringLiteral("Print"))
                print = action;
        }
        ASSERT_NE(print, nullptr);
        timer.start(5);
        print->trigger();
        EXPECT_TRUE(dialog->isVisible()) << "the preview closed though nothing was printed";
        dialog->reject();
    });
    preview.start(5);
    view_->OnPreviewAll();
    EXPECT_GT(previewPages, 0);
    EXPECT_TRUE(press.seen);
    EXPECT_TRUE(press.stayedOpen);
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text, refused);
    EXPECT_TRUE(untouched());
}

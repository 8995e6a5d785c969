#include "print/print_runner.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/interaction.h"
#include "app/qt_interaction.h"
#include "app/save_failure.h"
#include "planted_link.h"
#include "platform/file.h"
#include "print/barcode_sheet_printout.h"
#include "print/print_dialog_check.h"
#include "print_dialog_press.h"

// gtest prints what the tests compare as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace brindle {
inline void PrintTo(const RecordingInteraction::Event& e, std::ostream* out) {
    *out << "{kind " << static_cast<int>(e.kind) << ", \"" << e.text << "\", file \"" << e.file
         << "\", value " << e.value << "}";
}
}  // namespace brindle

using namespace brindle;

namespace {

// A printout that records what the flow asks of it.
class CountingPrintout final : public Printout {
public:
    explicit CountingPrintout(int pages) : pages_(pages) {}
    int layout(const DeviceMetrics& device) override {
        ++layouts;
        lastDevice = device;
        return pages_;
    }
    void paintPage(QPainter&, int page) const override { painted.push_back(page); }

    int layouts = 0;
    DeviceMetrics lastDevice;
    mutable std::vector<int> painted;

private:
    int pages_;
};

}  // namespace

TEST(PrintRunner, PrintsThePageRangeOfThePrinter) {
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    RecordingInteraction ui;
    PrintRunner flow(printer, nullptr, ui);

    CountingPrintout all(3);
    EXPECT_EQ(flow.printWithoutDialog(all), 3);
    EXPECT_EQ(all.painted, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(all.lastDevice.dpi, printer.resolution());
    EXPECT_GT(all.lastDevice.printableHeight, 0);

    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    CountingPrintout range(3);
    flow.printWithoutDialog(range);
    EXPECT_EQ(range.painted, (std::vector<int>{2, 3}));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out.pdf"))));
}

// Without a dialog, a PDF that cannot be saved prints nothing.
TEST(PrintRunner, PrintWithoutDialogToAnUnwritablePdfPrintsNothing) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName("/no/such/folder/sheet.pdf");
    CountingPrintout printout(2);
    RecordingInteraction ui;
    EXPECT_EQ(PrintRunner(printer, nullptr, ui).printWithoutDialog(printout), 0);
    EXPECT_TRUE(ui.events().empty());
}

namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

bool isPdf(const QString& path) {
    return contentsOf(path).startsWith("%PDF-");
}

struct FileCase {
    const char* name;
    const char* typed;      // the output file as typed; "<dir>" stands for the test's folder
    const char* made;       // what is there before: "", "file" (old.pdf holds "old"),
                            // "folder" (sub/), "in the way" (plain.txt), "own link"
    bool answer;            // to a question whether to replace the file
    const char* question;   // asked, or nullptr
    const char* refusal;    // the message ("%1" the file), or nullptr
    const char* printedTo;  // the file that holds the PDF after, or nullptr
};

// What the print dialog's Print button does with each output file, as the
// save will follow the path, before anything is written. A refused file or
// No to the question keeps the dialog open for another name; nothing is
// created, removed or written but the printout.
const FileCase kFileCases[] = {
    {"NewFile", "<dir>/out.pdf", "", true, nullptr, nullptr, "<dir>/out.pdf"},
    {"FileThereYes", "<dir>/old.pdf", "file", true,
     "old.pdf already exists.\nDo you want to replace it?", nullptr, "<dir>/old.pdf"},
    {"FileThereNo", "<dir>/old.pdf", "file", false,
     "old.pdf already exists.\nDo you want to replace it?", nullptr, nullptr},
    {"MissingFolder", "<dir>/none/out.pdf", "", true, nullptr,
     "Unable to save the file \"%1\": No such file or directory.", nullptr},
    {"AFolder", "<dir>/sub", "folder", true, nullptr,
     "Unable to save the file \"%1\": Is a directory.", nullptr},
    {"AFileInTheWay", "<dir>/plain.txt/out.pdf", "in the way", true, nullptr,
     "Unable to save the file \"%1\": Not a directory.", nullptr},
    // The user's own link whose file is not there yet: the file it names
    // takes the printout, and the link stays.
    {"OwnLinkToAMissingFile", "<dir>/links/own.pdf", "own link", true, nullptr, nullptr,
     "<dir>/own-target.pdf"},
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class PrintDialogFile : public ::testing::TestWithParam<FileCase> {};

}  // namespace

TEST_P(PrintDialogFile, PrintChecksTheFileAsTheSaveFollowsIt) {
    const FileCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto at = [&](const char* text) {
        return QString::fromUtf8(text).replace(QStringLiteral("<dir>"), dir.path());
    };
    const std::string made = c.made;
    if (made == "file")
        writeText(dir.filePath("old.pdf"), "old");
    if (made == "folder") {
        ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    }
    if (made == "in the way")
        writeText(dir.filePath("plain.txt"), "plain");
    if (made == "own link") {
        ASSERT_TRUE(QDir(dir.path()).mkdir("links"));
        ASSERT_TRUE(QFile::link("../own-target.pdf", dir.filePath("links/own.pdf")));
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    RecordingInteraction ui;
    ui.queueAnswer(c.answer);
    PrintRunner runner(printer, nullptr, ui);
    CountingPrintout printout(2);
    brindle::testing::PrintPress press;
    QTimer timer;
    brindle::testing::pressPrintWhenOpen(timer, press, at(c.typed));
    const bool printed = runner.print(printout);
    ASSERT_TRUE(press.seen);

    EXPECT_EQ(printed, c.printedTo != nullptr);
    EXPECT_EQ(press.stayedOpen, c.printedTo == nullptr);
    std::vector<RecordingInteraction::Event> expected;
    if (c.question != nullptr) {
        expected.push_back({RecordingInteraction::Kind::YesNo, c.question, "Fennick",
                            MessageIcon::Question, c.answer ? 1 : 0});
    }
    if (c.refusal != nullptr) {
        expected.push_back({RecordingInteraction::Kind::Message, c.refusal, "Fennick",
                            MessageIcon::Warning, 0, QFile::encodeName(at(c.typed)).toStdString()});
    }
    EXPECT_EQ(ui.events(), expected);
    if (c.printedTo != nullptr) {
        EXPECT_TRUE(isPdf(at(c.printedTo)));
        EXPECT_EQ(printout.painted, (std::vector<int>{1, 2}));
    } else {
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
        EXPECT_TRUE(printout.painted.empty());
    }
    if (made == "file" && !c.answer) {
        EXPECT_EQ(contentsOf(dir.filePath("old.pdf")), "old");
    }
    if (made == "own link") {
        EXPECT_TRUE(QFileInfo(dir.filePath("links/own.pdf")).isSymLink())
            << "the link was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PrintDialogFile, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& param) {
                             return std::string(param.param.name);
                         });

// A file typed without a folder goes where the print dialog puts it, in the
// home folder, and is checked there, not in the current folder: here a file
// of that name in the home folder is asked about, and a folder of that name
// in the current folder does not count.
TEST(PrintRunner, PrintDialogTakesARelativeFileFromHome) {
    QTemporaryDir home;
    QTemporaryDir current;
    const QByteArray oldHome = qgetenv("HOME");
    const QString oldCurrent = QDir::currentPath();
    qputenv("HOME", QFile::encodeName(home.path()));
    QDir::setCurrent(current.path());
    const QString name = QStringLiteral("relative.pdf");
    writeText(home.filePath(name), "old");
    ASSERT_TRUE(QDir(current.path()).mkdir(name));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    RecordingInteraction ui;
    CountingPrintout printout(1);
    brindle::testing::PrintPress press;
    QTimer timer;
    brindle::testing::pressPrintWhenOpen(timer, press, name);
    const bool printed = PrintRunner(printer, nullptr, ui).print(printout);
    QDir::setCurrent(oldCurrent);
    qputenv("HOME", oldHome);

    EXPECT_TRUE(printed);
    EXPECT_EQ(ui.events(), (std::vector<RecordingInteraction::Event>{
                               {RecordingInteraction::Kind::YesNo,
                                "relative.pdf already exists.\nDo you want to replace it?",
                                "Fennick", MessageIcon::Question, 1}}));
    EXPECT_EQ(printer.outputFileName(), home.filePath(name));
    EXPECT_TRUE(isPdf(home.filePath(name)));
    EXPECT_TRUE(QDir(current.filePath(name)).isEmpty()) << "the current folder's was written";
}

// What of Qt's print dialog and print preview the file check relies on
// (print_dialog_check.h), on the Qt this is built with: a Qt that builds
// them otherwise fails here, not in a user's hands.
TEST(PrintRunner, QtsPrintDialogsAreBuiltAsTheFileCheckRelies) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(home.filePath("first.pdf"));
    {
        QPrintDialog dialog(&printer);
        // The dialog's own button box, with Print as its Ok button.
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(buttons, nullptr) << "no button box of the dialog's own";
        EXPECT_NE(buttons->button(QDialogButtonBox::Ok), nullptr) << "no Print (Ok) button";
        // Qt's check, a private slot that the box's accepted() runs.
        EXPECT_GE(dialog.metaObject()->indexOfSlot("_q_checkFields()"), 0)
            << "no slot _q_checkFields()";
        // The output file's field, enabled with "Print to File (PDF)" chosen.
        auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(file, nullptr) << "no field named \"filename\"";
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(file->isEnabled()) << "the file field is off with a file chosen";
        EXPECT_EQ(file->text(), home.filePath("first.pdf"));
        // A relative name is given to the printer from the home folder.
        file->setText(QStringLiteral("relative.pdf"));
        dialog.accept();
        EXPECT_EQ(printer.outputFileName(), home.filePath("relative.pdf"));
        EXPECT_EQ(printDialogOutputPath(QStringLiteral("relative.pdf")),
                  home.filePath("relative.pdf"));
        // The check is on the button through one connection by its name,
        // which comes off.
        EXPECT_TRUE(
            QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields())))
            << "Print does not run _q_checkFields() by its name";
    }
    {
        // Without the PrintToFile option the dialog offers no file.
        QPrintDialog dialog(&printer);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.show();
        QApplication::processEvents();
        auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(file->isVisible()) << "a file offered without PrintToFile";
        dialog.reject();
    }
    {
        // The preview's Print: the one action of its tool bar that runs the
        // private slot _q_print().
        QPrintPreviewDialog preview(&printer);
        auto* bar = preview.findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr) << "the preview has no tool bar";
        int printing = 0;
        for (QAction* action : bar->actions()) {
            if (QObject::disconnect(action, SIGNAL(triggered(bool)), &preview, SLOT(_q_print())))
                ++printing;
        }
        EXPECT_EQ(printing, 1) << "tool bar actions that run _q_print()";
    }
    qputenv("HOME", oldHome);
}

namespace {

// Ways another Qt could build its print dialog, each beyond the file check's
// reach.
const struct {
    const char* name;
    std::function<void(QPrintDialog&)> change;
} kOtherDialogs[] = {
    {"a file field of another name",
     [](QPrintDialog& d) {
         d.findChild<QLineEdit*>(QStringLiteral("filename"))->setObjectName("outputFile");
     }},
    {"a check by another road than the slot's name",
     [](QPrintDialog& d) {
         auto* buttons = d.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
         QObject::disconnect(buttons, SIGNAL(accepted()), &d, SLOT(_q_checkFields()));
         QObject::connect(buttons, &QDialogButtonBox::accepted, &d,
                          [&d] { QMetaObject::invokeMethod(&d, "_q_checkFields"); });
     }},
    {"the buttons further down",
     [](QPrintDialog& d) {
         auto* buttons = d.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
         auto* holder = new QWidget(&d);
         buttons->setParent(holder);
     }},
};

}  // namespace

// Where Qt's print dialog is not built as the file check relies on, Print
// to a file is refused, saying why, and Qt's own check never meets a file:
// the dialog offers printers alone, and without a printer it does not open.
TEST(PrintRunner, PrintToAFileIsRefusedWhereQtsDialogIsBuiltOtherwise) {
    const bool printers = !QPrinterInfo::availablePrinterNames().isEmpty();
    for (const auto& other : kOtherDialogs) {
        SCOPED_TRACE(other.name);
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("out.pdf"));
        RecordingInteraction ui;
        PrintRunner runner(printer, nullptr, ui);
        bool offersFile = true;
        runner.dialogMade = [&](QPrintDialog& dialog) {
            other.change(dialog);
            QTimer::singleShot(0, &dialog, [&] {
                offersFile = dialog.testOption(QAbstractPrintDialog::PrintToFile);
                dialog.reject();
            });
        };
        CountingPrintout printout(1);
        EXPECT_FALSE(runner.print(printout));
        const std::string refused = printToFileRefusedText(
            printers ? "Choose a printer." : "No printer is installed: nothing was printed.");
        EXPECT_EQ(
            ui.events(),
            (std::vector<RecordingInteraction::Event>{
                {RecordingInteraction::Kind::Message, refused, "Fennick", MessageIcon::Warning}}));
        EXPECT_FALSE(offersFile && printers) << "the dialog still offers a file";
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "a file was made";
        EXPECT_TRUE(printout.painted.empty());
    }
}

// A print dialog that Qt opens over the preview by itself (as its own Print
// does where its button is not found) gets the file check as it shows;
// one beyond the check's reach is closed each time it shows, saying why.
TEST(PrintRunner, PrintDialogsQtOpensOverThePreviewAreCheckedOrClosed) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    RecordingInteraction ui;
    PrintRunner runner(printer, nullptr, ui);
    CountingPrintout printout(1);
    const std::unique_ptr<QPrintPreviewDialog> preview(runner.createPreview(printout));

    // Within reach: a folder is refused by the save's check, in the
    // program's box, and the dialog stays open for another name.
    {
        QPrintDialog dialog(&printer, preview.get());
        brindle::testing::PrintPress press;
        QTimer timer;
        brindle::testing::pressPrintWhenOpen(timer, press, dir.filePath("sub"));
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_TRUE(press.stayedOpen);
        EXPECT_TRUE(fileCheckTakenOver(dialog));
        EXPECT_EQ(ui.messages().size(), 1u);
        if (!ui.messages().empty()) {
            EXPECT_EQ(ui.messages()[0].text, "Unable to save the file \"%1\": Is a directory.");
        }
    }
    // Beyond it: closed at once, every time it opens. (A dialog still open
    // a second later was not closed: it is then, for the test to go on.)
    ui.clear();
    QPrintDialog dialog(&printer, preview.get());
    kOtherDialogs[0].change(dialog);
    for (int time = 0; time < 2; ++time) {
        QTimer late;
        late.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, &dialog, [&dialog] {
            ADD_FAILURE() << "the dialog stayed open";
            dialog.reject();
        });
        late.start(1000);
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_EQ(ui.events().size(), static_cast<std::size_t>(time + 1));
    }
    EXPECT_EQ(ui.events().back(),
              (RecordingInteraction::Event{RecordingInteraction::Kind::Message,
                                           printToFileRefusedText("Nothing was printed."),
                                           "Fennick", MessageIcon::Warning}));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// With a printer chosen, Print runs Qt's own check of the dialog's fields,
// which tests no file: here it refuses options that cannot go together
// (two pages a sheet, odd pages only) with a box of its own, and the dialog
// stays open. (The file field off stands for a printer: the machine may
// have none. The options are those of Qt's properties dialog and the
// dialog's options pane; a Qt without them skips.)
TEST(PrintRunner, PrintersStillGetQtsOwnCheck) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    RecordingInteraction ui;
    PrintRunner runner(printer, nullptr, ui);
    CountingPrintout printout(1);
    std::string skipped;
    QStringList boxes;
    bool stayedOpen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        timer.stop();
        // Qt's properties dialog, opened once and accepted, holds the pages
        // a sheet.
        QTimer properties;
        QObject::connect(&properties, &QTimer::timeout, &properties, [&] {
            auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (shown != nullptr && shown != dialog)
                shown->accept();
        });
        properties.start(5);
        if (auto* button = dialog->findChild<QPushButton*>(QStringLiteral("properties")))
            button->click();
        properties.stop();
        auto* perSheet = dialog->findChild<QComboBox*>(QStringLiteral("pagesPerSheetCombo"));
        auto* pageSet = dialog->findChild<QComboBox*>(QStringLiteral("pageSetCombo"));
        if (perSheet == nullptr || pageSet == nullptr || perSheet->count() < 2 ||
            pageSet->count() < 2) {
            skipped = "this Qt's print dialog has no pages a sheet and page set to refuse";
            dialog->reject();
            return;
        }
        perSheet->setCurrentIndex(1);
        pageSet->setCurrentIndex(1);
        dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setEnabled(false);
        QTimer qtBoxes;
        QObject::connect(&qtBoxes, &QTimer::timeout, &qtBoxes, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->accept();
            }
        });
        qtBoxes.start(5);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        stayedOpen = dialog->isVisible();
        dialog->reject();
    });
    timer.start(5);
    EXPECT_FALSE(runner.print(printout));
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.size(), 1) << "Qt's check did not run";
    EXPECT_TRUE(boxes[0].startsWith("Options 'Pages Per Sheet' and 'Page Set'"))
        << boxes[0].toStdString();
    EXPECT_TRUE(ui.events().empty());
    EXPECT_TRUE(printout.painted.empty());
}

// A print to a PDF file through another user's link in a shared folder,
// reached past the print dialog's check (a printer's state where Qt's check
// tests no file, no dialog at all, the preview printing itself), is still
// refused as it is saved: nothing is written through the link.
TEST(PrintRunner, PrintsPastTheDialogsCheckAreCheckedAsTheyAreSaved) {
    QTemporaryDir dir;
    const fennick::test::Reclaim reclaimed(QFile::encodeName(dir.path()).toStdString());
    const QString mine = dir.filePath("mine");
    ASSERT_TRUE(QDir(dir.path()).mkdir("mine"));
    std::filesystem::path link;
    const std::string why =
        fennick::test::plantFolderLink(QFile::encodeName(dir.filePath("shared")).toStdString(),
                                       QFile::encodeName(mine).toStdString(), link);
    if (!why.empty())
        GTEST_SKIP() << why;
    const QString path = QFile::decodeName((link / "report.pdf").c_str());
    bool exists = false;
    const std::string refused =
        saveFailureText(platform::checkSaveTarget(QFile::encodeName(path).toStdString(), exists));
    const RecordingInteraction::Event told{
        RecordingInteraction::Kind::Message,  refused, "Fennick", MessageIcon::Warning, 0,
        QFile::encodeName(path).toStdString()};

    for (const char* road : {"a printer's state", "no dialog", "the preview itself"}) {
        SCOPED_TRACE(road);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        RecordingInteraction ui;
        PrintRunner runner(printer, nullptr, ui);
        CountingPrintout printout(1);
        const std::string which = road;
        if (which == "a printer's state") {
            // The file field off, as it is with a printer chosen: Qt's check
            // passes, and the dialog closes.
            QTimer timer;
            bool closed = false;
            QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
                auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                if (dialog == nullptr)
                    return;
                timer.stop();
                dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setEnabled(false);
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                closed = !dialog->isVisible();
                if (!closed)
                    dialog->reject();
            });
            timer.start(5);
            EXPECT_FALSE(runner.print(printout));
            EXPECT_TRUE(closed);
            EXPECT_EQ(ui.messages(), std::vector<RecordingInteraction::Event>{told});
        } else if (which == "no dialog") {
            EXPECT_EQ(runner.printWithoutDialog(printout), 0);
        } else {
            const std::unique_ptr<QPrintPreviewDialog> preview(runner.createPreview(printout));
            preview->findChild<QPrintPreviewWidget*>()->print();
            EXPECT_EQ(ui.messages(), std::vector<RecordingInteraction::Event>{told});
        }
        EXPECT_EQ(fennick::test::namesIn(QFile::encodeName(mine).toStdString()),
                  std::vector<std::string>{})
            << "written through the link";
    }
}

// A PDF the system refuses once the dialog has closed (here a folder put
// in its place while the question whether to replace it was open) is told
// with the system's reason, in the program's boxes, naming the file.
TEST(PrintRunner, PdfTheSystemRefusesIsToldWithTheSystemsReason) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    writeText(path, "old");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    QtInteraction ui(nullptr, nullptr, {});
    QStringList boxes;
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, &answering, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        boxes << box->text();
        if (box->button(QMessageBox::Yes) != nullptr) {
            QFile::remove(path);
            QDir().mkdir(path);
            box->button(QMessageBox::Yes)->click();
        } else {
            box->accept();
        }
    });
    answering.start(5);
    CountingPrintout printout(1);
    brindle::testing::PrintPress press;
    QTimer timer;
    brindle::testing::pressPrintWhenOpen(timer, press, path, true);
    EXPECT_FALSE(PrintRunner(printer, nullptr, ui).print(printout));
    EXPECT_FALSE(press.stayedOpen);
    EXPECT_EQ(boxes, (QStringList{"report.pdf already exists.\nDo you want to replace it?",
                                  "Unable to save the file \"" + path + "\": Is a directory."}));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(PrintRunner, PreviewShowsEveryPageOfThePrintersLayout) {
    QPrinter printer(QPrinter::HighResolution);
    RecordingInteraction ui;
    PrintRunner flow(printer, nullptr, ui);
    SheetGroup group{"Scan", {}};
    for (int i = 0; i < 40; ++i) {
        group.items.push_back({SheetItem::Kind::Beside, {"x"}, "7AB" + std::to_string(i), "", 10});
    }
    BarcodeSheetPrintout printout({group}, "Preview");
    std::unique_ptr<QPrintPreviewDialog> dialog(flow.createPreview(printout));
    dialog->show();
    QApplication::processEvents();
    auto* widget = dialog->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(widget, nullptr);
    widget->updatePreview();
    QApplication::processEvents();

    const int expected = printout.layout(metricsOf(printer));
    EXPECT_GE(expected, 2);
    EXPECT_EQ(widget->pageCount(), expected);
    dialog->close();
}

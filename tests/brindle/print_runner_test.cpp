#include "print/print_runner.h"

#include <QApplication>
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
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/interaction.h"
#include "app/qt_interaction.h"
#include "print/barcode_sheet_printout.h"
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
// home folder, and is checked there.
TEST(PrintRunner, PrintDialogTakesARelativeFileFromHome) {
    const QString name = QStringLiteral("print-runner-test.pdf");
    const QString home = QDir::home().filePath(name);
    QFile::remove(home);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    RecordingInteraction ui;
    CountingPrintout printout(1);
    brindle::testing::PrintPress press;
    QTimer timer;
    brindle::testing::pressPrintWhenOpen(timer, press, name);
    ASSERT_TRUE(PrintRunner(printer, nullptr, ui).print(printout));
    EXPECT_TRUE(ui.events().empty());
    EXPECT_EQ(printer.outputFileName(), home);
    EXPECT_TRUE(isPdf(home));
    QFile::remove(home);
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

#include "print/print_runner.h"

#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/interaction.h"
#include "print/barcode_sheet_printout.h"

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

TEST(PrintRunner, FailureTextNamesTheFileOrThePrinter) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName("/no/such/folder/sheet.pdf");
    EXPECT_EQ(printFailureText(printer),
              "The printout could not be written to /no/such/folder/sheet.pdf. Check that the "
              "folder exists and that you may write there.");
    CountingPrintout printout(2);
    RecordingInteraction ui;
    EXPECT_EQ(PrintRunner(printer, nullptr, ui).printWithoutDialog(printout), 0);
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

// The settings report drawn with real fonts: page bottoms, print against
// preview, and a report kept as a PDF file and a picture with the results.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/document_data.h"
#include "app/interaction.h"
#include "app/model_defaults.h"
#include "app/settings_fields.h"
#include "link/command_codes.h"
#include "print/print_painter.h"
#include "print/print_runner.h"
#include "print/settings_report_printout.h"
#include "test_artefacts.h"

using namespace brindle;
using R = RecordId;

namespace {

// Applies the model's defaults first and only then turns dataRulesEnable on, so the applied
// defaults cannot undo it; in the selected report this flag is what takes the editing-rules block
// (see SelectedReportTakesTheSelectedGroupsOnly).
DocumentData documentOf(int model) {
    DocumentData data;
    data.modelIndex = model;
    applyModelDefaults(data);
    data.dataRules.dataRulesEnable = 1;
    return data;
}

// A model-20 document with a few settings changed and some editing rules.
DocumentData sampleDocument() {
    DocumentData data = documentOf(20);
    // Fields are found by record and field name through commandField; wordAt and textAt hand back
    // writable references into the document's records, so plain assignment changes the setting.
    wordAt(data.records(), commandField(R::Interface, "interfaceSelection")) = 1;
    wordAt(data.records(), commandField(R::Rs232, "baudRate")) = 8;
    // The C++ literal holds a backslash followed by characters, and the report prints string
    // settings as typed without converting escapes.
    textAt(data.records(), commandField(R::Strings, "prefix")) = "\\x02";
    // Rule rows are {operation, a, b}, the same order Doc::rule uses, so these two rows print
    // operation texts instead of the text the defaults leave.
    data.dataRules.rows[0] = {0, 5, 2};
    data.dataRules.rows[1] = {6, 3, 1};
    return data;
}

// Letter with quarter-inch margins.
const DeviceMetrics kLetter600{600, 4800, 6300};
// The same Letter page at 300 dpi: 8 by 10.5 printable inches gives 2400 by 3150, half of each
// figure at 600 dpi (4800 by 6300).
const DeviceMetrics kLetter300{300, 2400, 3150};

}  // namespace

TEST(SettingsReportRender, LineHeightHoldsEveryFontOfTheReport) {
    for (const int dpi : {150, 203, 300, 600}) {
        // The report advances by this fixed step per line, so it must hold the full ascent plus
        // descent of the heading and the text font, or neighbouring lines would overlap at that
        // resolution.
        const int line = reportLineHeight(dpi);
        for (const FontSpec& font : {kReportHeadingFont, kReportTextFont}) {
            const QFontMetrics metrics(printFont(font, dpi));
            EXPECT_GE(line, metrics.ascent() + metrics.descent()) << dpi;
        }
    }
    // Ten points at 600 dpi make a line of about 92 device units.
    EXPECT_NEAR(reportLineHeight(600), 92, 6);
}

TEST(SettingsReportRender, EveryModelsAllReportStaysAboveThePageBottom) {
    for (int model = 0; model < kModelCount; ++model) {
        SettingsReportPrintout printout(documentOf(model), true);
        for (const DeviceMetrics& page : {kLetter600, kLetter300}) {
            SCOPED_TRACE(testing::Message() << "model " << model << " at " << page.dpi);
            // layout returns the page count; the same layout must then be readable through
            // currentLayout with a matching page count.
            const int pages = printout.layout(page);
            const PrintLayout& layout = printout.currentLayout();
            ASSERT_EQ(layout.pageCount(), pages);
            // The page bottom lies half an inch above the printable height: 6300 - 600/2 = 6000 at
            // 600 dpi and 3150 - 300/2 = 3000 at 300 dpi.
            const int bottom = page.printableHeight - page.dpi / 2;
            for (int p = 0; p < pages; ++p) {
                for (const PrintElement& element :
                     layout.pages[static_cast<std::size_t>(p)].elements) {
                    // std::get throws if an element is not a TextElement, so this also pins that
                    // the report draws text only.
                    const auto& text = std::get<TextElement>(element);
                    const QFontMetrics metrics(printFont(text.font, page.dpi));
                    // text.y is taken as the top of the line, so the text's lowest pixel is y plus
                    // ascent plus descent in the real font at this resolution.
                    EXPECT_LE(text.y + metrics.ascent() + metrics.descent(), bottom)
                        << "page " << p + 1 << " \"" << text.text << "\"";
                }
            }
        }
    }
}

TEST(SettingsReportRender, NoInkBelowThePageBottomOnAnyPage) {
    // 150 dpi keeps the pictures small: Letter less its margins.
    const DeviceMetrics page{150, 1200, 1575};
    // 1575 - 150/2 = 1500: any dark pixel in rows 1500 and below counts as ink below the page
    // bottom.
    const int bottom = page.printableHeight - page.dpi / 2;
    for (int model = 0; model < kModelCount; ++model) {
        SettingsReportPrintout printout(documentOf(model), true);
        const int pages = printout.layout(page);
        // At this small page every model's whole report needs at least two pages, so the check
        // also covers pages after the first.
        EXPECT_GE(pages, 2) << model;
        for (int p = 1; p <= pages; ++p) {
            SCOPED_TRACE(testing::Message() << "model " << model << " page " << p);
            // Pages are numbered from 1 here; the picture covers the whole printable height, as
            // the next assertion requires.
            const QImage image = renderPage(printout, p, page);
            ASSERT_EQ(image.height(), page.printableHeight);
            int inkAbove = 0;
            int inkBelow = 0;
            for (int y = 0; y < image.height(); ++y) {
                // Each pixel is read as one byte, so the check relies on renderPage giving an
                // 8-bit image; bytes under 128 count as ink.
                const uchar* line = image.constScanLine(y);
                for (int x = 0; x < image.width(); ++x) {
                    if (line[x] < 128)
                        (y < bottom ? inkAbove : inkBelow) += 1;
                }
            }
            // Requiring ink above the bottom keeps a blank picture from passing the check below.
            EXPECT_GT(inkAbove, 0);
            EXPECT_EQ(inkBelow, 0);
        }
    }
}

namespace {

// Passes the flow's calls on to a report and keeps what each page drew.
class RecordingPrintout final : public Printout {
public:
    // Holds the report by reference, so the report must outlive this recorder.
    explicit RecordingPrintout(SettingsReportPrintout& report) : report_(report) {}
    // Every device the flow lays out for is kept, so the test can compare the last print run with
    // the last preview run.
    int layout(const DeviceMetrics& device) override {
        devices.push_back(device);
        return report_.layout(device);
    }
    // Pages come in 1-based and index the layout 0-based; at() throws on a page the layout lacks.
    // Copying the elements after painting records exactly what this run drew.
    void paintPage(QPainter& painter, int page) const override {
        report_.paintPage(painter, page);
        painted.push_back(
            report_.currentLayout().pages.at(static_cast<std::size_t>(page - 1)).elements);
    }

    std::vector<DeviceMetrics> devices;
    // mutable because paintPage is const in Printout but must still append each painted page.
    mutable std::vector<std::vector<PrintElement>> painted;

private:
    SettingsReportPrintout& report_;
};

}  // namespace

// Prints to a PDF file without a dialog, then previews a second printout of the same document, and
// expects the preview's last pass to draw the same elements page by page.
TEST(SettingsReportRender, PrintAndPreviewDrawTheSame) {
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("report.pdf")));
    RecordingInteraction ui;
    PrintRunner runner(printer, nullptr, ui);
    const DocumentData doc = sampleDocument();

    SettingsReportPrintout printed(doc, true);
    RecordingPrintout printRecord(printed);
    const int pages = runner.printWithoutDialog(printRecord);
    ASSERT_GE(pages, 2);
    ASSERT_EQ(printRecord.painted.size(), static_cast<std::size_t>(pages));

    // A separate printout for the preview, so the preview cannot reuse the layout left behind by
    // printing.
    SettingsReportPrintout previewed(doc, true);
    RecordingPrintout previewRecord(previewed);
    std::unique_ptr<QPrintPreviewDialog> dialog(runner.createPreview(previewRecord));
    dialog->show();
    // Lets the dialog show and its preview widget run a first layout and paint pass before it is
    // searched for.
    QApplication::processEvents();
    auto* widget = dialog->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(widget, nullptr);
    // Forces a fresh paint pass, which is why the recorder may hold more pages than one run.
    widget->updatePreview();
    QApplication::processEvents();
    EXPECT_EQ(widget->pageCount(), pages);
    dialog->close();

    // The preview may have drawn more than once; its last run shows every page.
    ASSERT_GE(previewRecord.painted.size(), static_cast<std::size_t>(pages));
    // Keeps only the last `pages` painted entries, the preview's most recent full pass.
    const std::vector<std::vector<PrintElement>> lastRun(previewRecord.painted.end() - pages,
                                                         previewRecord.painted.end());
    EXPECT_EQ(lastRun, printRecord.painted);
    ASSERT_FALSE(previewRecord.devices.empty());
    // Both runs used the same printer, so their last layouts must have seen the same resolution
    // and printable height.
    EXPECT_EQ(previewRecord.devices.back().dpi, printRecord.devices.back().dpi);
    EXPECT_EQ(previewRecord.devices.back().printableHeight,
              printRecord.devices.back().printableHeight);
}

TEST(SettingsReportRender, LayoutRewritesThePageTable) {
    SettingsReportPrintout::PageTable table;
    // Filling with 7 makes any slot layout fails to rewrite show up in the checks below.
    table.fill(7);
    // Passing the table asks layout to write each page's first entry into it.
    SettingsReportPrintout printout(documentOf(0), true, &table);
    const int pages = printout.layout(kLetter600);
    ASSERT_GE(pages, 2);
    // Page 1 starts at 1 and later entries strictly grow; every slot past the last page must be
    // cleared to 0.
    EXPECT_EQ(table[0], 1);
    for (int p = 1; p < pages; ++p) {
        EXPECT_GT(table[static_cast<std::size_t>(p)], table[static_cast<std::size_t>(p - 1)]);
    }
    for (std::size_t i = static_cast<std::size_t>(pages); i < table.size(); ++i) {
        ASSERT_EQ(table[i], 0) << i;
    }
}

// The report of one document kept as a PDF file and as pictures of its
// pages in the build tree.
TEST(SettingsReportRender, ReportArtefacts) {
    SettingsReportPrintout printout(sampleDocument(), true);
    const QString pdfPath = test::artefactPath(QStringLiteral("settings-report-model20.pdf"));
    // writePdf lays the report out, which is why currentLayout below already holds the page count.
    ASSERT_TRUE(writePdf(printout, pdfPath));
    QFile file(pdfPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    // A PDF file begins with the %PDF header.
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    const int pages = printout.currentLayout().pageCount();
    EXPECT_GE(pages, 2);
    // Page objects are counted as "/Type /Page" followed by a newline, carriage return or space;
    // that trailing character keeps the "/Type /Pages" tree node out of the count.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
              pages);

    for (int page = 1; page <= pages; ++page) {
        // Each page is also saved as a 300 dpi picture, numbered from 1 in the file name.
        const QImage image = renderPage(printout, page, kLetter300);
        EXPECT_TRUE(image.save(
            test::artefactPath(QStringLiteral("settings-report-model20-page%1.png").arg(page))));
    }
}

/*
 * Renders barcode sheet printouts on a small page and reads the images back with a Code 39 reader.
 * The tests check that every character decodes, that each page holds its own items, that a long
 * code narrowed to fit still decodes, that print fonts resolve to a serif of the asked height, and
 * that a written PDF holds one page per laid-out page. The expected codes are sorted before they
 * are compared with what readCode39 returns.
 */
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "print/barcode_sheet_printout.h"
#include "print/print_painter.h"
#include "zbar_reader.h"

using namespace brindle;
using brindle::test::framedWithCheck;
using brindle::test::readCode39;

namespace {

// A small 600-dpi page keeps the images and the decoding quick.
const DeviceMetrics kSmallPage{600, 4800, 3000};

// Takes the vector by value, so the caller's list stays in its own order.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(PrintRender, EveryCode39CharacterDecodes) {
    // 13 + 14 + 16 = 43 characters: the digits, A to Z and "-. $/+%", the whole Code 39 set.
    const std::vector<std::string> commands = {"0123456789ABC", "DEFGHIJKLMNOPQ",
                                               "RSTUVWXYZ-. $/+%"};
    SheetGroup group{"All characters", {}};
    std::vector<std::string> expected;
    for (const std::string& command : commands) {
        group.items.push_back({SheetItem::Kind::Below, {command}, command, command, 10});
        // Each command should decode as framedWithCheck gives it.
        expected.push_back(framedWithCheck(command));
    }
    BarcodeSheetPrintout printout({group}, "Characters");
    EXPECT_EQ(readCode39(renderPage(printout, 1, kSmallPage)), sorted(expected));
}

TEST(PrintRender, EachPageCarriesItsOwnBarcodes) {
    SheetGroup group{"Keyboard", {}};
    std::vector<std::string> commands;
    for (int i = 0; i < 8; ++i) {
        // The commands run 2AC10, 2AC17, … 2AC59, so each is distinct and can be told apart on the
        // page.
        commands.push_back("2AC" + std::to_string(10 + 7 * i));
        group.items.push_back(
            {SheetItem::Kind::Beside, {"Keyboard speed"}, commands.back(), commands.back(), 10});
    }
    BarcodeSheetPrintout printout({group}, "Pages");
    // H = 2500: the heading and items at 700 ... 2450 fill page 1 with six items.
    ASSERT_EQ(printout.layout(kSmallPage), 2);
    std::vector<std::string> page1;
    std::vector<std::string> page2;
    // Items 0 to 5 belong to page 1 and items 6 and 7 to page 2, as the layout above splits them.
    for (int i = 0; i < 8; ++i) {
        (i < 6 ? page1 : page2).push_back(framedWithCheck(commands[static_cast<std::size_t>(i)]));
    }
    EXPECT_EQ(readCode39(renderPage(printout, 1, kSmallPage)), sorted(page1));
    EXPECT_EQ(readCode39(renderPage(printout, 2, kSmallPage)), sorted(page2));
}

TEST(PrintRender, NarrowedBarcodeStillDecodes) {
    // 3 + 24 + 2 = 29 characters, long enough that the bars must narrow.
    const std::string command = "8AJ" + std::string(24, '4') + "5A";
    const SheetItem item{SheetItem::Kind::Below, {"GTIN ID:"}, command, "x", 10};
    BarcodeSheetPrintout printout({{"String settings", {item}}}, "Wide");
    const QImage image = renderPage(printout, 1, kSmallPage);
    // 37 characters with start and stop in the 4000 units right of the label column.
    const auto& elements = printout.currentLayout().pages[0].elements;
    // Checking the alternative first keeps std::get from throwing if the last element is not a
    // barcode.
    ASSERT_TRUE(std::holds_alternative<BarcodeElement>(elements.back()));
    EXPECT_EQ(std::get<BarcodeElement>(elements.back()).narrow, 6);
    EXPECT_EQ(readCode39(image), std::vector<std::string>{framedWithCheck(command)});
}

TEST(PrintRender, FontsResolveToAMetricCompatibleSerif) {
    const QFont title = printFont(FontSpec{200, 700, true}, 600);
    const QFontInfo info(title);
    EXPECT_TRUE(info.family().contains(QStringLiteral("Liberation Serif")) ||
                info.family().contains(QStringLiteral("Times")))
        << info.family().toStdString();
    EXPECT_TRUE(info.bold());
    EXPECT_TRUE(info.underline());
    const QFontMetricsF metrics(title);
    EXPECT_NEAR(metrics.ascent() + metrics.descent(), 200.0, 3.0);
    // The default height is 10 points.
    EXPECT_EQ(printFont(FontSpec{}, 600).pixelSize(), 83);
    // 10 pt at 600 dpi is 83.3 pixels and at 300 dpi is 41.7, rounded to 83 and 42.
    EXPECT_EQ(printFont(FontSpec{}, 300).pixelSize(), 42);
}

TEST(PrintRender, PdfFileHasEveryPage) {
    SheetGroup group{"Scan", {}};
    for (int i = 0; i < 20; ++i) {
        group.items.push_back({SheetItem::Kind::Beside, {"x"}, "7AB" + std::to_string(i), "", 10});
    }
    BarcodeSheetPrintout printout({group}, "Pdf");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.pdf"));
    ASSERT_TRUE(writePdf(printout, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Letter with quarter-inch margins at 600 dpi: 6300 units high, H = 5800:
    // 15 items on page 1, 5 on page 2.
    EXPECT_EQ(printout.currentLayout().pageCount(), 2);
    // The following newline, CR or space keeps "/Type /Pages" out of the count.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
              2);
}

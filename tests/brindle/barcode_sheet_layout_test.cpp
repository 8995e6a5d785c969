/*
 * Checks where layoutBarcodeSheet places the title, page header, group headings, item labels and
 * Code 39 barcodes, on a 600-dpi page and on one at 300 dpi. Each test builds SheetGroups of
 * SheetItems and lays them out against DeviceMetrics. textsOf and barcodesOf then split each
 * PrintPage's element variants by drawing order. The numbers pin down the vertical walk: a heading
 * at 500, a first item 200 below a heading, later items every 350, and a new page once the line
 * reaches H = 5500, where the next item stands at 500.
 */
#include "print/barcode_sheet_layout.h"

#include <gtest/gtest.h>

#include "print/code39.h"

using namespace brindle;

namespace brindle {
// gtest finds this overload by argument-dependent lookup, so it must sit in namespace brindle; a
// failed comparison of TextElement vectors then shows coordinates and text instead of raw bytes.
void PrintTo(const TextElement& t, std::ostream* os) {
    *os << "{" << t.x << ", " << t.y << ", \"" << t.text << "\"}";
}
}  // namespace brindle

namespace {

// Builds a one-line Beside item whose bars and printed text are both the command, with a narrow
// module of 10 print units.
SheetItem beside(const std::string& label, const std::string& command) {
    return SheetItem{SheetItem::Kind::Beside, {label}, command, command, 10};
}

// Keeps the text elements in drawing order: index 0 is the title, 1 the page header, 2 the first
// heading, and later entries are headings and item labels.
std::vector<TextElement> textsOf(const PrintPage& page) {
    std::vector<TextElement> texts;
    for (const PrintElement& e : page.elements) {
        if (const auto* t = std::get_if<TextElement>(&e)) {
            texts.push_back(*t);
        }
    }
    return texts;
}

std::vector<BarcodeElement> barcodesOf(const PrintPage& page) {
    std::vector<BarcodeElement> barcodes;
    for (const PrintElement& e : page.elements) {
        if (const auto* b = std::get_if<BarcodeElement>(&e)) {
            barcodes.push_back(*b);
        }
    }
    return barcodes;
}

// Resolution, line width and page height; at 600 dpi a print unit equals a device unit, so the
// expected positions below read directly.
const DeviceMetrics k600{600, 4800, 6000};  // H = 5500

}  // namespace

TEST(BarcodeSheetLayout, NoGroupGivesOnePageWithTitleAndHeader) {
    const PrintLayout layout = layoutBarcodeSheet({}, "Sample1", k600);
    ASSERT_EQ(layout.pageCount(), 1);
    // The title stands at x 1000 in its own font; the header joins the document name and the page
    // number with two spaces.
    const std::vector<TextElement> expected = {
        {1000, 100, "Scanner Parameter Setting Barcode", FontSpec{200, 700, true}},
        {2000, 300, "Sample1  page 1", FontSpec{0, 700, false}}};
    EXPECT_EQ(textsOf(layout.pages[0]), expected);
}

TEST(BarcodeSheetLayout, FourteenItemsFillThePageAndTheFifteenthOpensTheNext) {
    SheetGroup group{"Keyboard", {}};
    for (int i = 0; i < 15; ++i) {
        group.items.push_back(beside("label", "2AC" + std::to_string(10 + i)));
    }
    const PrintLayout layout = layoutBarcodeSheet({group}, "Doc", k600);
    ASSERT_EQ(layout.pageCount(), 2);

    const auto texts1 = textsOf(layout.pages[0]);
    // Title, header, the group heading and the 14 labels that fit; the 15th label has moved to
    // page 2.
    ASSERT_EQ(texts1.size(), 2u + 1 + 14);
    EXPECT_EQ(texts1[2], (TextElement{500, 500, "Keyboard", kSheetTextFont}));
    const auto barcodes1 = barcodesOf(layout.pages[0]);
    ASSERT_EQ(barcodes1.size(), 14u);
    for (int i = 0; i < 14; ++i) {
        // The first label is 200 below the heading at 500 and each later one is 350 lower; the
        // bars start 40 above the label line and reach 200 down.
        const int line = 700 + 350 * i;
        EXPECT_EQ(texts1[3 + i].x, 800);
        EXPECT_EQ(texts1[3 + i].y, line);
        EXPECT_EQ(barcodes1[i].x, 2500);
        EXPECT_EQ(barcodes1[i].y, line - 40);
        EXPECT_EQ(barcodes1[i].height, 200);
        EXPECT_EQ(barcodes1[i].narrow, 10);
    }
    // The 14th item at 700 + 350 * 13 = 5250 is the last; the next step to 5600 passes H = 5500,
    // so item 15 opens page 2.
    EXPECT_EQ(barcodes1[13].y, 5250 - 40);

    const auto barcodes2 = barcodesOf(layout.pages[1]);
    ASSERT_EQ(barcodes2.size(), 1u);
    EXPECT_EQ(barcodes2[0].y, 500 - 40);
    EXPECT_EQ(barcodes2[0].data, programmingBarcodeData("2AC24"));
    EXPECT_EQ(textsOf(layout.pages[1])[1].text, "Doc  page 2");
}

TEST(BarcodeSheetLayout, BarcodeTextStartsAtTheMiddleSixUnitsBelowTheBars) {
    const PrintLayout layout =
        layoutBarcodeSheet({{"Interface", {beside("Interface-RS232", "1AA01")}}}, "D", k600);
    const auto barcodes = barcodesOf(layout.pages[0]);
    ASSERT_EQ(barcodes.size(), 1u);
    // The bar data is the command framed as "$%-" … "%%" plus one trailing check character.
    EXPECT_EQ(barcodes[0].data, "$%-1AA01%%8");
    EXPECT_EQ(barcodes[0].text, "1AA01");
    // 11 data characters plus start and stop make 13 Code 39 characters of 160 units each at
    // narrow 10, so 2080 wide; the text starts at half of that, 1040 past the bars' x.
    EXPECT_EQ(barcodes[0].textX, 2500 + 1040);
    // The bars start at 660 and are 200 high; the text stands 6 units under their bottom edge.
    EXPECT_EQ(barcodes[0].textY, 700 - 40 + 200 + 6);
}

// At 300 dpi, positions and the narrow module given in print units halve, while the 200 step after
// a heading stays 200 device units.
TEST(BarcodeSheetLayout, HeadingStepIsInDeviceUnitsAtEveryResolution) {
    const DeviceMetrics dpi300{300, 2400, 3000};
    SheetGroup group{"RS232", {beside("a", "3AA01"), beside("b", "3AB05")}};
    const PrintLayout layout = layoutBarcodeSheet({group}, "D", dpi300);
    const auto texts = textsOf(layout.pages[0]);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0].x, 500);  // title at 1000 print units
    EXPECT_EQ(texts[2].y, 250);  // heading at 500 print units
    EXPECT_EQ(texts[3].y, 450);  // + 200 device units
    EXPECT_EQ(texts[4].y, 625);  // + 350 print units = 175 device units
    const auto barcodes = barcodesOf(layout.pages[0]);
    EXPECT_EQ(barcodes[0].narrow, 5);
    EXPECT_EQ(barcodes[0].x, 1250);
}

TEST(BarcodeSheetLayout, HeadingAtTheBottomLeavesItsItemsToTheNextPage) {
    // Headings of empty groups step 200 each: the 25th heading moves the line
    // from 5300 to 5500 = H, so its group's item opens page 2.
    std::vector<SheetGroup> groups(24, SheetGroup{"Empty", {}});
    groups.push_back({"Last", {beside("x", "ZAA01")}});
    // Twenty-four empty headings at 500, 700, … 5100 leave the line at 5300 for "Last".
    const PrintLayout layout = layoutBarcodeSheet(groups, "D", k600);
    ASSERT_EQ(layout.pageCount(), 2);
    const auto texts1 = textsOf(layout.pages[0]);
    EXPECT_EQ(texts1.back(), (TextElement{500, 5300, "Last", kSheetTextFont}));
    EXPECT_TRUE(barcodesOf(layout.pages[0]).empty());
    ASSERT_EQ(barcodesOf(layout.pages[1]).size(), 1u);
    EXPECT_EQ(barcodesOf(layout.pages[1])[0].y, 460);
}

TEST(BarcodeSheetLayout, NoTrailingBlankPage) {
    // Heading 500 -> 700, then 14 items: the last one's step reaches H.
    SheetGroup group{"Scan", {}};
    for (int i = 0; i < 14; ++i) {
        group.items.push_back(beside("l", "7AB" + std::to_string(10 + i)));
    }
    // Only an item still to be placed opens a page, so reaching H after the last item adds no
    // page.
    EXPECT_EQ(layoutBarcodeSheet({group}, "D", k600).pageCount(), 1);
}

// Below items draw their bars at x 800, 150 under the label, and step 500 in all; a Warning item
// draws only its text and steps 350.
TEST(BarcodeSheetLayout, BelowAndWarningItemsTakeTheirOwnSteps) {
    SheetGroup group{
        "String settings",
        {SheetItem{SheetItem::Kind::Below, {"Prefix characters:AB"}, "8AA4142", "AB", 10},
         SheetItem{SheetItem::Kind::Warning,
                   {"Suffix length is over 4 characters. The barcode can't be read"},
                   "",
                   "",
                   10},
         SheetItem{SheetItem::Kind::Below, {"Rule1:"}, "9000502", "Insert", 5}}};
    const PrintLayout layout = layoutBarcodeSheet({group}, "D", k600);
    const auto texts = textsOf(layout.pages[0]);
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[3].y, 700);
    EXPECT_EQ(texts[4].y, 1200);  // 150 + 350 after an item with a barcode
    EXPECT_EQ(texts[5].y, 1550);  // 350 after a warning line
    const auto barcodes = barcodesOf(layout.pages[0]);
    ASSERT_EQ(barcodes.size(), 2u);
    EXPECT_EQ(barcodes[0].x, 800);
    EXPECT_EQ(barcodes[0].y, 850);
    EXPECT_EQ(barcodes[0].text, "AB");
    // Third label at 1550 plus 150; its narrow module of 5 comes from the item itself.
    EXPECT_EQ(barcodes[1].y, 1700);
    EXPECT_EQ(barcodes[1].narrow, 5);
}

// The second line of a two-line label is drawn 100 under the first, as a separate text element.
TEST(BarcodeSheetLayout, SecondLabelLineStandsOneHundredLower) {
    SheetItem item{SheetItem::Kind::Beside,
                   {"Escape sequence transmit", "-GLI protocol"},
                   "XAJ01",
                   "XAJ01",
                   10};
    const auto texts = textsOf(layoutBarcodeSheet({{"Micro PDF417", {item}}}, "D", k600).pages[0]);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[3].y, 700);
    EXPECT_EQ(texts[4].y, 800);
    EXPECT_EQ(texts[4].text, "-GLI protocol");
}

TEST(BarcodeSheetLayout, WideBarcodesNarrowDownOrGiveWayToAWarning) {
    // Below items start at 800: 4000 units remain on a 4800-unit line.
    struct Case {
        int commandLength;
        int narrow;  // 0: the warning line instead
    };
    // For 30: 38 characters of 16 narrow modules each make 608 modules, and 4000 / 608 rounds down
    // to 6.
    const Case cases[] = {
        {17, 10},           // 25 characters with start and stop: 4000 units exactly
        {18, 9},            // 26 characters: 4160 at 10, so 4000 / 416 = 9
        {30, 6},  {42, 5},  // 50 characters: 4000 / 800 = 5
        {43, 0},            // 4000 / 816 = 4, below 5 print units
    };
    for (const Case& c : cases) {
        // The command is "8AJ" padded with '4' to the case's length; the 6 framing characters plus
        // start and stop make commandLength + 8 Code 39 characters.
        const std::string command =
            "8AJ" + std::string(static_cast<std::size_t>(c.commandLength - 3), '4');
        const SheetItem item{SheetItem::Kind::Below, {"GTIN ID:x"}, command, "x", 10};
        const PrintPage page =
            layoutBarcodeSheet({{"String settings", {item}}}, "D", k600).pages[0];
        const auto barcodes = barcodesOf(page);
        if (c.narrow == 0) {
            EXPECT_TRUE(barcodes.empty()) << c.commandLength;
            EXPECT_EQ(textsOf(page).back(),
                      (TextElement{800, 850, "Barcode too wide for the page", kSheetTextFont}));
        } else {
            ASSERT_EQ(barcodes.size(), 1u) << c.commandLength;
            EXPECT_EQ(barcodes[0].narrow, c.narrow) << c.commandLength;
            // Whatever narrow module the layout chose, the bars must end within the 4800-unit
            // line.
            EXPECT_LE(800 + code39Width(c.commandLength + 6, barcodes[0].narrow), 4800);
        }
    }
}

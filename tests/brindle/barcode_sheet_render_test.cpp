// Whole sheets of documents: what each page holds, and what an independent
// decoder reads from the printed pages.
#include <gtest/gtest.h>

#include "app/document_data.h"
#include "app/model_defaults.h"
#include "link/command_codes.h"
#include "print/barcode_sheet_printout.h"
#include "zbar_reader.h"

using namespace brindle;
using brindle::test::framedWithCheck;
using brindle::test::readCode39;
using R = RecordId;

namespace {

// A 600-dpi page 3000 units high (H = 2500) keeps the images small.
const DeviceMetrics kPage{600, 4800, 3000};

struct Doc {
    explicit Doc(int model) {
        data.modelIndex = model;
        applyModelDefaults(data);
    }
    Doc& set(R record, std::string_view field, std::int32_t value) {
        wordAt(data.records(), commandField(record, field)) = value;
        return *this;
    }
    Doc& setText(R record, std::string_view field, std::string text) {
        textAt(data.records(), commandField(record, field)) = std::move(text);
        return *this;
    }
    Doc& select(char group) {
        if (group == '8') {
            return set(R::Strings, kStringGroupFlag, 1);
        }
        if (group == '9') {
            data.dataRules.dataRulesEnable = 1;
            return *this;
        }
        const CommandRow* row = findRow(group);
        return set(row->record, row->flag, 1);
    }
    DocumentData data;
};

// What one page shows: the texts after title and header, in drawing order,
// and the commands of its barcodes.
struct PageContent {
    std::string header;
    std::vector<std::string> texts;
    std::vector<std::string> barcodes;  // the data, check character included
};

PageContent contentOf(const PrintPage& page) {
    PageContent content;
    for (std::size_t i = 0; i < page.elements.size(); ++i) {
        if (const auto* text = std::get_if<TextElement>(&page.elements[i])) {
            if (i == 1) {
                content.header = text->text;
            } else if (i > 1) {
                content.texts.push_back(text->text);
            }
        } else if (const auto* barcode = std::get_if<BarcodeElement>(&page.elements[i])) {
            content.barcodes.push_back(barcode->data);
        }
    }
    return content;
}

struct ExpectedPage {
    std::vector<std::string> texts;
    std::vector<std::string> commands;
};

void checkSheet(const Doc& doc, const std::vector<ExpectedPage>& expected) {
    const DocumentData before = doc.data;
    BarcodeSheetPrintout printout(doc.data, "Sample1");
    ASSERT_EQ(printout.layout(kPage), static_cast<int>(expected.size()));
    for (std::size_t p = 0; p < expected.size(); ++p) {
        const PageContent content = contentOf(printout.currentLayout().pages[p]);
        EXPECT_EQ(content.header, "Sample1  page " + std::to_string(p + 1));
        EXPECT_EQ(content.texts, expected[p].texts) << "page " << p + 1;
        std::vector<std::string> data;
        for (const std::string& command : expected[p].commands) {
            data.push_back(framedWithCheck(command));
        }
        EXPECT_EQ(content.barcodes, data) << "page " << p + 1;

        std::sort(data.begin(), data.end());
        EXPECT_EQ(readCode39(renderPage(printout, static_cast<int>(p + 1), kPage)), data)
            << "page " << p + 1;
    }
    EXPECT_EQ(doc.data, before);
}

}  // namespace

TEST(BarcodeSheetRender, ShortLayoutModel) {
    Doc doc(0);
    doc.select('2').select('3').select('8').select('B');
    doc.set(R::Keyboard, "keyboardLayout", 4)
        .set(R::Keyboard, "keyboardSpeed", 2)
        .set(R::Rs232, "baudRate", 6)
        .setText(R::Strings, "prefix", "AB")
        .set(R::Code39, "maxLength", 20)
        .setText(R::Code39, "codeId", "\\x1d")
        .set(R::Wand, "outputSpeed", 3);  // the wand group is not selected
    // Keyboard 500, items 700 and 1050; RS232 1400, item 1600; strings 1950,
    // the prefix at 2150 takes 500 and breaks the page.
    checkSheet(doc, {{{"Keyboard", "Keyboard layout-Germany", "Keyboard speed-02", "RS232",
                       "Baud rate:19200 BPS", "String settings", "Prefix characters:AB"},
                      {"2AB04", "2AC02", "3AE06", "8AA4142"}},
                     {{"Code 39", "Max. length: 20", "Code ID:\\x1D"}, {"BAD20", "BAH1D"}}});
}

TEST(BarcodeSheetRender, LongLayoutModelWithRules) {
    Doc doc(13);
    doc.select('8').select('9').select('A').select('T');
    doc.setText(R::Strings, "suffix", "\\x0D\\x0A")
        .set(R::Code11, "checkDigitVerify", 3)
        .set(R::DataBar14, "checkDigitTransmit", 1);
    doc.data.dataRules.rows[0] = {0, 5, 2};
    doc.data.dataRules.rows[1] = {2, 1, 3};
    // The Code 11 heading at 2400 ends page 1; its item opens page 2.
    checkSheet(doc, {{{"String settings", "Suffix characters:\\x0D\\x0A", "Morvellan settings",
                       "Rule1:", "Rule2:", "Code 11"},
                      {"8AB0D0A", "9000502", "9120103"}},
                     {{"Checksum with 1 digit and transmission", "RSS-14", "Enable Morvellan"},
                      {"AAB03", "TAC01"}}});
}

TEST(BarcodeSheetRender, ModelWithInvertedCapsLockAndIsbt) {
    Doc doc(7);
    doc.select('2').select('6').select('D');
    doc.set(R::Keyboard, "capsLock", 0)
        .set(R::Transmission, "charConversion1From", 'A')
        .set(R::Transmission, "charConversion1To", 'a')
        .set(R::Code128, "isbt", 1)
        .setText(R::Code128, "ucc128IdTextB", "C");
    // The last item's step reaches H: no blank page follows. The conversion's
    // barcode is narrowed to fit the page width.
    checkSheet(doc, {{{"Keyboard", "Caps lock off", "Transmission", "Character conversion 1 - A a",
                       "Code 128", "Enable ISBT", "UCC/EAN 128 ID: C"},
                      {"2AF00", "9AM4161", "DAL01", "8AK43"}}});
}

// A page filling its controls from the document is not the user's change:
// what the controls emit meanwhile writes nothing through and runs no
// follow rule. Every sheet opened on values a tick or a choice would write
// otherwise, and accepted untouched, keeps them; so does a page whose radio
// groups write through or follow each other.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/document.h"
#include "app/interaction.h"
#include "app/settings_fields.h"
#include "pages/page_table.h"
#include "pages/settings_page.h"
#include "pages/symbology_sheets.h"
#include "sheet_test_support.h"

namespace brindle::pages {
namespace {

using testing::SheetKind;

std::string said(std::int32_t before, std::int32_t after) {
    return ": " + std::to_string(before) + " became " + std::to_string(after);
}

// What differs between two states of a document: each word, text, block
// byte and imager word by its name.
std::vector<std::string> changes(DocumentData& before, DocumentData& after) {
    std::vector<std::string> found;
    for (const RecordInfo& record : settingsRecords()) {
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            const std::string name = std::string(record.key) + "." + record.fields[i].name;
            if (record.fields[i].kind == FieldKind::Text) {
                const std::string& was = record.textRef(before.records(), i);
                const std::string& is = record.textRef(after.records(), i);
                if (was != is)
                    found.push_back(name + ": \"" + was + "\" became \"" + is + "\"");
            } else if (const std::int32_t was = record.wordRef(before.records(), i),
                       is = record.wordRef(after.records(), i);
                       was != is) {
                found.push_back(name + said(was, is));
            }
        }
    }
    const auto bytes = [&](const char* name, std::span<std::uint8_t> was,
                           std::span<std::uint8_t> is) {
        for (std::size_t i = 0; i < was.size() && i < is.size(); ++i) {
            if (was[i] != is[i])
                found.push_back(std::string(name) + " byte " + std::to_string(i) +
                                said(was[i], is[i]));
        }
    };
    bytes("model block", modelBlock(before), modelBlock(after));
    bytes("SSI block", ssiBlock(before), ssiBlock(after));
    const auto words = [&](const char* name, std::span<const std::int32_t> was,
                           std::span<const std::int32_t> is) {
        for (std::size_t i = 0; i < was.size(); ++i) {
            if (was[i] != is[i])
                found.push_back(std::string(name) + " " + std::to_string(i) + said(was[i], is[i]));
        }
    };
    words("imager option", before.imagerOptions, after.imagerOptions);
    words("imager word", before.imagerRegion.allItems, after.imagerRegion.allItems);
    return found;
}

std::string listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// Every byte of the model's blocks a value no tick writes (neither 0 nor 1).
void fillBlocks(DocumentData& doc) {
    for (std::span<std::uint8_t> block : {modelBlock(doc), ssiBlock(doc)}) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<std::uint8_t>(2 + (i * 37) % 250);
    }
}

struct SheetCase {
    const char* name;
    int model;
    SheetKind kind;
    std::function<void(CBrindleDoc&)> prepare;
};

// Ticks that show a flag set otherwise than a tick writes it (a word of 2,
// block bytes of neither 0 nor 1), and a stand mode "ENABLE" beside another
// scanning mode than its rule chooses: every page shown and OK, nothing
// changed.
TEST(PageFilling, SheetsAcceptedUntouchedKeepWhatTheDocumentHolds) {
    const SheetCase cases[] = {
        {"the symbology ticks of a general model, written at once", 7, SheetKind::Linear,
         [](CBrindleDoc& doc) { testing::selectAll(doc, 2); }},
        {"the 2D symbology ticks of a general model", 7, SheetKind::TwoD,
         [](CBrindleDoc& doc) { testing::selectAll(doc, 2); }},
        {"Lumivo's 2D ticks, in its blocks", 17, SheetKind::TwoD, fillBlocks},
        {"Zentro's 2D ticks, in its blocks", 19, SheetKind::TwoD, fillBlocks},
        {"the imager's symbology ticks", 10, SheetKind::Linear,
         [](CBrindleDoc& doc) { doc.imagerOptions.fill(2); }},
        {"the imager's 2D symbology ticks", 10, SheetKind::TwoD,
         [](CBrindleDoc& doc) { doc.imagerOptions.fill(2); }},
        {"the stand mode, whose choice sets the scanning mode", 7, SheetKind::Setup,
         [](CBrindleDoc& doc) {
             doc.scanSettings.scanGroupFlag = 1;
             doc.scanSettings.standMode = 1;
             doc.scanSettings.scanningMode = 1;
         }},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = testing::newDocument(c.model);
        c.prepare(*doc);
        DocumentData before = *doc;
        testing::SheetDriver run;
        run.sheet = testing::buildSheet(c.kind, *doc, run.ui);
        ASSERT_TRUE(run.sheet);
        run.openAll();
        EXPECT_TRUE(changes(before, *doc).empty())
            << "filling the pages wrote:" << listed(changes(before, *doc));
        // OK on the imager's pages sets each mask word by its flag.
        for (int i = 0; i < run.sheet->pageCount(); ++i)
            testing::applyMasks(before, run.sheet->page(i)->table());
        run.sheet->accept();
        ASSERT_EQ(run.sheet->result(), QDialog::Accepted)
            << (run.ui.messages().empty() ? "" : run.ui.messages().front().text);
        EXPECT_TRUE(changes(before, *doc).empty()) << "OK wrote:" << listed(changes(before, *doc));
    }
}

// ---- Radio groups, on a page of their own ----

constexpr int kTargetGroup = 2000;   // radio ids 2001, 2002
constexpr int kSourceGroup = 2010;   // radio ids 2011, 2012
constexpr int kThroughGroup = 2020;  // radio ids 2021, 2022, 2023

ControlSpec radios(int group, std::vector<int> ids, const char* fieldName) {
    ControlSpec c;
    c.id = group;
    c.kind = ControlKind::Radio;
    c.label.base = "Group";
    c.field.base = field(RecordId::Rs232, fieldName);
    c.radioIds = std::move(ids);
    for (std::size_t i = 0; i < c.radioIds.size(); ++i)
        c.items.base.push_back(PageText::owned("Item " + std::to_string(i)));
    return c;
}

// A group that another follows, listed before it (and so filled first); a
// group that every choice of which sets the first one's first item; a group
// written at once whose values are 10, 20 and 30, showing its first item
// for any other.
PageSpec radioPage() {
    PageSpec page;
    page.dialogId = 900;
    SectionSpec section;
    section.controls.push_back(radios(kTargetGroup, {2001, 2002}, "stopBits"));
    ControlSpec source = radios(kSourceGroup, {2011, 2012}, "dataBits");
    source.follows.push_back({-1, kTargetGroup, 0});
    section.controls.push_back(source);
    ControlSpec through = radios(kThroughGroup, {2021, 2022, 2023}, "parity");
    through.valueMap.base = {10, 20, 30};
    through.unmatchedIndex = 0;
    through.writeThrough = true;
    section.controls.push_back(through);
    page.sections.push_back(section);
    return page;
}

TEST(PageFilling, RadioGroupsFilledAreNotChosen) {
    const PageSpec table = radioPage();
    auto doc = testing::newDocument(7);
    doc->rs232Settings.stopBits = 1;
    doc->rs232Settings.dataBits = 1;
    doc->rs232Settings.parity = 7;  // no item's value
    DocumentData before = *doc;
    RecordingInteraction ui;
    SettingsPage page(table, doc->records(), 7, ui);
    page.activate();
    EXPECT_TRUE(qobject_cast<QRadioButton*>(page.control(2002))->isChecked())
        << "the followed group shows what the document holds";
    EXPECT_TRUE(qobject_cast<QRadioButton*>(page.control(2021))->isChecked())
        << "a value without an item shows the first";
    EXPECT_TRUE(changes(before, *doc).empty())
        << "filling the page wrote:" << listed(changes(before, *doc));
    page.commit();
    EXPECT_TRUE(changes(before, *doc).empty()) << "OK wrote:" << listed(changes(before, *doc));

    // The user's choices do write, and run the rule.
    qobject_cast<QRadioButton*>(page.control(2011))->click();
    EXPECT_TRUE(qobject_cast<QRadioButton*>(page.control(2001))->isChecked());
    qobject_cast<QRadioButton*>(page.control(2023))->click();
    EXPECT_EQ(doc->rs232Settings.parity, 30) << "written at once";
    page.commit();
    EXPECT_EQ(doc->rs232Settings.stopBits, 0);
    EXPECT_EQ(doc->rs232Settings.dataBits, 0);
}

}  // namespace
}  // namespace brindle::pages

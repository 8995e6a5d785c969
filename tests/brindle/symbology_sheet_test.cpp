// The symbology sheets through their widgets: which pages and controls each
// model gets, the range checks, what OK writes and what Cancel leaves.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/document.h"
#include "app/interaction.h"
#include "pages/preview.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"
#include "pages/supplementary_dialog.h"
#include "pages/symbology_pages.h"
#include "pages/symbology_sheets.h"
#include "pages/text_normalize.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sheet_test_support.h"
#include "shell/brindle_view.h"
#include "shell_test_support.h"

namespace brindle::pages {
namespace {

using Kind = RecordingInteraction::Kind;

// Tests drive the linear and 2D symbology sheets through their Qt widgets, each built by
// buildSymbologySheet over a document made for one model, with a RecordingInteraction collecting
// every message the sheet raises. Expectations are kept in tables keyed by model, dialog page id
// and control id, and each table row builds its own document and sheet, so no row sees another's
// edits. Each test builds a sheet, opens or activates pages, edits controls, then accepts or
// rejects. Comparing saveToBytes before and after shows what OK writes and what Cancel leaves.
// kTableModels lists the models whose documents get both sheets; models 10, 17, 19 and 25 get
// neither.
const int kTableModels[] = {0, 5, 13, 14, 15, 18, 20, 21, 24, 26};

using testing::items;
using testing::newDocument;
using testing::selectAll;

// Throws instead of returning an empty optional, so a misspelled "record.field" name in a test
// fails at once rather than dereferencing nothing.
FieldRef fieldNamed(std::string_view qualified) {
    auto found = findField(qualified);
    if (!found)
        throw std::logic_error("no field " + std::string(qualified));
    return *found;
}

// Reads the captions in tab index order, so comparing against a QStringList checks the order of
// the pages as well as their names.
QStringList tabCaptions(const SettingsSheet& sheet) {
    QStringList captions;
    for (int i = 0; i < sheet.tabs()->count(); ++i)
        captions << sheet.tabs()->tabText(i);
    return captions;
}

// A sheet of a document, with the page of dialog `id` made active.
struct SheetRun : testing::SheetDriver {
    // Uses the driver's own ui, so run.ui.messages() records every prompt this sheet raises; the
    // result is null for models without this sheet kind, which callers here never pass.
    SheetRun(SymbologySheet which, DocumentData& doc) {
        sheet = buildSymbologySheet(which, doc, ui);
    }
};

// ---- Text rules ----

TEST(PageTexts, CodeIdentifiersKeepTwoCharactersAnEscapeCountingAsOne) {
    // A \x followed by two hex digits counts as one character and its digits are upper-cased. A
    // short or broken escape is cut back to "\x", and "\X" is not an escape. For example, "\x41bc"
    // keeps "\x41" plus "b" and drops "c", and "\x4f1" becomes "\x4F" plus "1".
    const std::pair<const char*, const char*> cases[] = {
        {"\\x4", "\\x"},
        {"\\x4g", "\\x"},
        {"A", "A"},
        {"", ""},
        {"\\xab", "\\xAB"},
        {"\\Xab", "\\X"},
        {"\\x41\\x42", "\\x41\\x42"},
        {"a\\x41", "a\\x41"},
        {"abcd", "ab"},
        {"\\x4f1", "\\x4F1"},
        {"\\x41bc", "\\x41b"},
        {"abc", "ab"},
    };
    // Streams the typed text, so a failing case names its input.
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ(normalizeCodeIdText(typed), kept) << typed;
}

// Unlike code identifiers, a full escape keeps its hex digits' case ("\x1d" stays lower-case), and
// "\x1D2" comes back whole. An incomplete escape ("\x1", "\x1g") shrinks to the lone backslash.
TEST(PageTexts, OneCharacterFieldsKeepAnEscapeAsTyped) {
    const std::pair<const char*, const char*> cases[] = {
        {"\\x1d", "\\x1d"}, {"ab", "a"},     {"", ""},
        {"\\x1", "\\"},     {"\\x1g", "\\"}, {"\\x1D2", "\\x1D2"},
    };
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ(normalizeOneCharText(typed), kept) << typed;
}

// ---- Which pages ----

TEST(SymbologySheets, TabCaptionsByModel) {
    // The fifteen captions that every table model's linear sheet starts with; some models add tabs
    // after them.
    const QStringList first15{
        "Symbologies", "Code 11",       "Code 39",    "Code 93",     "Code 128",
        "Codabar",     "EAN",           "I25",        "Plessey",     "Telepen",
        "UPC",         "Matrix 25 Eur", "China Post", "GS1 DataBar", "Italian Pharmacode"};
    const QStringList twoD{"Symbologies", "PDF-417", "Code-16K", "Micro-PDF"};
    for (int model : kTableModels) {
        auto doc = newDocument(model);
        RecordingInteraction ui;
        auto linear = buildSymbologySheet(SymbologySheet::Linear, *doc, ui);
        QStringList expected = first15;
        // Models up to 12 add both the composite and Code 4 && 5 tabs, while 15, 18 and 20 add
        // only the composite tab. Models 13, 14, 21, 24 and 26 keep just the fifteen; the 2D sheet
        // is the same for every model.
        if (model <= 12) {
            expected << "EAN.UCC composite"
                     << "Code 4 && Code 5";
        } else if (model == 15 || model == 18 || model == 20) {
            expected << "EAN.UCC composite";
        }
        ASSERT_TRUE(linear);
        EXPECT_EQ(tabCaptions(*linear), expected) << model;
        EXPECT_EQ(linear->windowTitle(), "Linear Barcode setup");
        auto sheet2D = buildSymbologySheet(SymbologySheet::TwoD, *doc, ui);
        ASSERT_TRUE(sheet2D);
        EXPECT_EQ(tabCaptions(*sheet2D), twoD) << model;
        EXPECT_EQ(sheet2D->windowTitle(), "2D Barcode");
        // OK and Cancel are found by object name from res::idName of ids 1 and 2.
        EXPECT_EQ(linear->findChild<QPushButton*>(res::idName(1))->text(), "&OK");
        EXPECT_EQ(linear->findChild<QPushButton*>(res::idName(2))->text(), "Cancel");
    }
    // The imager and raw-block models have sheets of their own.
    for (int model : {10, 17, 19, 25}) {
        // These models' documents yield a null sheet of either kind.
        auto doc = newDocument(model);
        RecordingInteraction ui;
        EXPECT_FALSE(buildSymbologySheet(SymbologySheet::Linear, *doc, ui)) << model;
        EXPECT_FALSE(buildSymbologySheet(SymbologySheet::TwoD, *doc, ui)) << model;
    }
}

// Every bound control names a field of the tables; every number field has a range.
TEST(SymbologySheets, EveryControlIsBoundToAField) {
    // One model-0 document serves both sheet kinds; each SheetRun builds a new sheet over it.
    auto doc = newDocument(0);
    for (auto which : {SymbologySheet::Linear, SymbologySheet::TwoD}) {
        SheetRun run(which, *doc);
        for (int i = 0; i < run.sheet->pageCount(); ++i) {
            // Each page is activated in turn before its table's controls are read.
            run.sheet->setActivePage(i);
            for (const SectionSpec& section : run.sheet->page(i)->table().sections) {
                for (const ControlSpec& c : section.controls) {
                    QWidget* w = run.sheet->page(i)->control(c.id);
                    ASSERT_NE(w, nullptr);
                    EXPECT_EQ(w->objectName(), res::idName(c.id));
                    // Buttons and the preview carry no "field" property, so only their object name
                    // is checked.
                    if (c.kind == ControlKind::Button || c.kind == ControlKind::Preview)
                        continue;
                    const QString name = w->property("field").toString();
                    EXPECT_TRUE(findField(name.toStdString())) << c.id;
                    if (c.kind == ControlKind::Number) {
                        // Every Number control must carry a "maximum" property; its value is
                        // checked in the range test.
                        EXPECT_TRUE(w->property("maximum").isValid()) << name.toStdString();
                    }
                }
            }
        }
    }
}

// ---- Control rules by model, keyed from the pages' tables ----

struct ControlRow {
    // The dialog id of the page holding the control.
    int model;
    int page;
    // The control id; when the page has no bound control with this id, the row describes a label
    // and only `shown` is checked.
    int control;
    bool shown;
    bool enabled;  // with every symbology selected
    // Null skips the label-text check.
    const char* label = nullptr;
    // Empty skips the combo-box item check.
    QStringList items = {};
};

TEST(SymbologySheets, ControlsByModel) {
    // Plain two-state list shared by many rows.
    const QStringList de{"Disable", "Enable"};
    const QStringList combined{"Disable/Disable", "Disable/Enable", "Enable/Enable"};
    // The EAN supplement list has eight items for model 5 and five for model 0.
    const QStringList supp8{"None",       "2 digits",      "5 digits",       "2,5 digits",
                            "UCC/EAN128", "2, UCC/EAN128", "5, UCC/EAN 128", "All"};
    const QStringList supp5{"None", "2 digits", "5 digits", "UCC/EAN128", "Auto detection"};
    // One row per model, page and control; a control id can carry a different label and list on
    // different models, such as 1044 on the Code 39 page.
    const std::vector<ControlRow> rows{
        // Code 39: check-digit pair.
        {0, 157, 1044, true, true, "Check-sum &verification", de},
        {0, 157, 1126, true, true, "Check-sum &transmission", de},
        {14, 157, 1044, true, true, "CkSm Transmit/Verify", combined},
        {14, 157, 1126, true, true, "Morvellan", de},
        {21, 157, 1044, true, true, "Morvellan", de},
        {21, 157, 1126, true, true, "CkSm Transmit/Verify", combined},
        {26, 157, 1044, true, true, "Check-sum &verification", de},
        // Code 11.
        {0,
         188,
         1044,
         true,
         true,
         "Check-sum &verification",
         {"Disable", "One digit", "Two digits"}},
        {14,
         188,
         1044,
         true,
         true,
         "CkSm Transmit/Verify",
         {"Disable/Disable", "Disable/One Digital", "Disable/Two Digitals", "Enable/One Digital",
          "Enable/Two Digitals"}},
        {24, 188, 1044, true, true, "Morvellan", de},
        {24,
         188,
         1126,
         true,
         true,
         "CkSm Transmit/Verify",
         {"Disable/Disable", "Disable/1 digit", "Disable/2 digits", "Enable/1 digit",
          "Enable/2 digits"}},
        // Code 128.
        {0, 159, 1049, true, false, "ISBT", de},
        {5, 159, 1049, true, true, "ISBT", de},
        {18, 159, 1048, true, true, "&Append", de},
        {20,
         159,
         1048,
         true,
         true,
         "Append/FNC4 Control",
         {"Disable/Enable", "Enable/Disable", "Disable/Ignore", "Enable/Ignore"}},
        {20, 159, 1044, true, true, "CkSm Transmit/Verify", combined},
        // EAN.
        {0, 151, 1044, true, true, "Supplement digits", supp5},
        {5, 151, 1044, true, true, "Supplement digits", supp8},
        {0, 151, 1050, true, true, "Truncation/Expansion", {"None", "Truncate leading zero"}},
        {5,
         151,
         1050,
         true,
         true,
         "Truncation/Expansion",
         {"None", "Truncate leading zero", "Expand to EAN 13"}},
        {0, 151, 1106, true, false, "ISBN ID"},
        {13, 151, 1106, true, true, "ISBN ID"},
        {0, 151, 1581, true, true},
        {15, 151, 1581, true, false},
        {13, 151, 1582, true, true},
        {14, 151, 1048, true, true, "CkSum Transmit", de},
        {14, 151, 1126, true, true, "Morvellan", de},
        {26, 151, 1049, true, true, "CkSum Transmit", de},
        {21, 151, 1048, true, true, "Morvellan", de},
        {21, 151, 1126, true, true, "Check-sum transmission", de},
        // UPC.
        {0, 155, 1049, true, true, "Truncation/Expansion", {"None", "Truncate leading zero"}},
        {0, 155, 1050, true, true, "Truncation/Expansion", {"None", "Truncate leading zero"}},
        {5,
         155,
         1050,
         true,
         true,
         "Truncation/Expansion",
         {"None", "Truncate leading zero", "Expand to EAN 13", "Expand to UPCA"}},
        {13, 155, 1044, true, false, "ChkSm Transmit", de},
        {14, 155, 1044, true, true, "ChkSm Transmit", de},
        {26, 155, 1044, true, true, "Check-sum verification", de},
        {15, 155, 1582, true, false},
        // I25.
        {0, 152, 1045, true, false, "Check-sum verification", de},
        {5, 152, 1045, true, true, "Check-sum verification", de},
        {0, 152, 1049, false, true},
        {13, 152, 1049, true, true, "Morvellan", de},
        {5, 152, 1118, true, false, "Fix length1"},
        {26, 152, 1118, true, true, "Fix length1"},
        {21, 152, 1126, true, true, "CkSm Transmit/Verify", combined},
        {15, 152, 1044, true, true, "CkSm Transmit/Verify", combined},
        // Plessey.
        {0,
         153,
         1044,
         true,
         true,
         "Check-sum verification",
         {"Disable", "Mod 10", "Mod 10/10", "Mod 11/10"}},
        {14,
         153,
         1044,
         true,
         true,
         "CkSm Transmit/Verify",
         {"N/Disable", "N/Mod10", "N/Mod10,10", "N/Mod11,10", "Y/Mod10", "Y/Mod10,10",
          "Y/Mod11,10"}},
        {14, 153, 1109, true, true, "CkSm Transmit/Verify", combined},
        {21, 153, 1044, true, true, "Morvellan", de},
        // Telepen.
        {20, 189, 1109, true, true, "CkSm Transmit/Verify", combined},
        {24, 189, 1127, true, true, "CkSm Transmit/Verify", combined},
        // China Post, Italian Pharmacode.
        {0, 190, 1044, false, true},
        {14, 190, 1044, true, true, "Morvellan", de},
        {26, 192, 1045, false, true},
        {24, 192, 1045, true, true, "Morvellan", de},
        // GS1 DataBar.
        {0, 191, 1100, true, true},
        {15, 191, 1100, true, false},
        {15, 191, 1120, true, true},
        {20, 191, 1120, true, false},
        {20, 191, 1110, true, true},
        {26, 191, 1110, true, false},
        {5, 191, 1171, true, true},
        {14, 191, 1046, true, true, "Morvellan", de},
        {0, 191, 1046, true, true, "Checksum Transmission", de},
        {0, 191, 1049, false, true},
        {18, 191, 1049, true, true, "Morvellan", de},
        // EAN.UCC composite.
        {5, 241, 1100, true, true},
        {20, 241, 1100, true, false},
        {18, 241, 1100, true, true},
        {5, 241, 1126, false, true},
        {20, 241, 1126, true, true, "Morvellan", de},
        // Code 4 & Code 5.
        {0, 144, 1044, true, true, "Data Transmit Format", {"Hex", "Decimal"}},
        // 2D pages.
        {0, 162, 1044, true, false, "Escape sequence transmit", de},
        {5, 162, 1044, true, true, "Escape sequence transmit", de},
        {0,
         240,
         1044,
         true,
         true,
         "Escape sequence transmit",
         {"None", "GLI protocol", "ECI protocol"}},
        {15, 162, 1126, true, true, "Morvellan", de},
        {18, 179, 1126, true, true, "Morvellan", de},
        {20, 240, 1126, false, true},
        // Enable pages.
        {0, 184, 1161, true, false},
        {13, 184, 1161, true, false},
        {14, 184, 1161, true, true},
        {14, 184, 1178, true, false},
        {15, 184, 1178, true, true},
        {26, 184, 1178, true, true},
        {5, 184, 1195, true, false},
        {18, 185, 1084, true, true},
        {18, 185, 1086, true, true},
        {20, 185, 1084, true, false},
        {20, 185, 1086, true, false},
        {20, 185, 1085, true, true},
    };
    // Every row gets a new document with all symbologies selected, so `enabled` is measured under
    // that condition.
    for (const ControlRow& row : rows) {
        SCOPED_TRACE("model " + std::to_string(row.model) + " page " + std::to_string(row.page) +
                     " control " + std::to_string(row.control));
        auto doc = newDocument(row.model);
        selectAll(*doc);
        // Pages 185, 162, 179 and 240 belong to the 2D sheet, and every other page belongs to the
        // linear sheet.
        const bool twoD = row.page == 185 || row.page == 162 || row.page == 179 || row.page == 240;
        SheetRun run(twoD ? SymbologySheet::TwoD : SymbologySheet::Linear, *doc);
        // Opening the page makes it the active tab before its widgets are inspected.
        SettingsPage& page = run.open(row.page);
        QWidget* w = page.control(row.control);
        // No bound control under this id: look it up as a QLabel by object name and check only its
        // visibility.
        if (w == nullptr) {
            // A label id: its text and visibility.
            auto* label = page.findChild<QLabel*>(res::idName(row.control));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(!label->isHidden(), row.shown);
            continue;
        }
        EXPECT_EQ(!w->isHidden(), row.shown);
        // Enabled state is compared only for shown controls; hidden rows carry enabled=true as a
        // placeholder.
        if (row.shown) {
            EXPECT_EQ(w->isEnabled(), row.enabled);
        }
        if (row.label != nullptr) {
            QLabel* label = page.labelOf(row.control);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), row.label);
        }
        if (!row.items.isEmpty()) {
            EXPECT_EQ(items(qobject_cast<QComboBox*>(w)), row.items);
        }
    }
}

// ---- Ranges ----

// The highest number each field accepts, as the records' tables give it.
int expectedHigh(RecordId record, std::string_view name, int model) {
    // Name rules come before record rules, so insert-group, fixed-length and truncation fields get
    // their own limits whatever their record. Code lengths then depend on record and model. For
    // example, DataBarLimited on model 20 gives 99, because the 21–23 test applies, while any
    // other record on model 20 falls through to 64.
    if (name == "insertGroupSelect1" || name == "insertGroupSelect2")
        return 4;
    if (name == "fixedLength1" || name == "fixedLength2")
        return 100;
    if (name == "truncateLeading")
        return record == RecordId::Code39 ? 20 : 15;
    if (name == "truncateEnding")
        return 15;
    // Code lengths.
    if (record == RecordId::DataBar14 || record == RecordId::DataBarExpanded ||
        record == RecordId::EanUcc)
        return 99;
    if (record == RecordId::DataBarLimited)
        return model >= 21 && model <= 23 ? 64 : 99;
    return model >= 20 && model <= 23 ? 64 : 99;
}

TEST(SymbologySheets, EveryRangeAcceptsItsHighAndRefusesOneMore) {
    // Counts the number fields actually tested; the final lower bound catches a loop that silently
    // skipped everything.
    int checked = 0;
    for (int model : kTableModels) {
        auto doc = newDocument(model);
        selectAll(*doc);
        for (auto which : {SymbologySheet::Linear, SymbologySheet::TwoD}) {
            SheetRun run(which, *doc);
            for (int i = 0; i < run.sheet->pageCount(); ++i) {
                run.sheet->setActivePage(i);
                SettingsPage& page = *run.sheet->page(i);
                for (const SectionSpec& section : page.table().sections) {
                    for (const ControlSpec& c : section.controls) {
                        auto* edit = qobject_cast<QLineEdit*>(page.control(c.id));
                        // The kind test comes first, so `edit` is only dereferenced for Number
                        // controls. Disabled edits are skipped because, with everything selected,
                        // only the model itself disables them.
                        if (c.kind != ControlKind::Number || !edit->isEnabled())
                            continue;
                        // Resolves the control's field for this model; the dereference relies on
                        // every enabled number control having one.
                        const FieldRef f = *c.field.forModel(model);
                        const int hi = expectedHigh(f.record, fieldInfo(f).name, model);
                        SCOPED_TRACE(qualifiedName(f) + " model " + std::to_string(model));
                        const QString old = edit->text();
                        edit->setText(QString::number(hi));
                        // Cleared after the in-range check, so exactly the refusal message is
                        // counted next.
                        run.ui.clear();
                        EXPECT_TRUE(page.validate());
                        edit->setText(QString::number(hi + 1));
                        EXPECT_FALSE(page.validate());
                        ASSERT_EQ(run.ui.messages().size(), 1u);
                        // The refusal names the same upper bound, confirming the range test and
                        // the message agree.
                        EXPECT_EQ(
                            run.ui.messages()[0].text,
                            "Please enter an integer between 0 and " + std::to_string(hi) + ".");
                        EXPECT_EQ(run.ui.messages()[0].caption, "Fennick");
                        // Restores the text, because validate() checks the whole page and a
                        // leftover out-of-range value would fail the next control's in-range
                        // check.
                        edit->setText(old);
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 800);
}

// With no symbology selected, every input control of the symbology pages is
// disabled (their labels are not); the enable pages stay usable.
TEST(SymbologySheets, UnselectedSymbologiesDisableTheirPages) {
    // Clears every symbology's selected flag.
    for (int model : kTableModels) {
        auto doc = newDocument(model);
        selectAll(*doc, 0);
        for (auto which : {SymbologySheet::Linear, SymbologySheet::TwoD}) {
            SheetRun run(which, *doc);
            // Starts at 1, skipping page 0, the enable page, which must stay usable.
            for (int i = 1; i < run.sheet->pageCount(); ++i) {
                run.sheet->setActivePage(i);
                SettingsPage& page = *run.sheet->page(i);
                for (const SectionSpec& section : page.table().sections) {
                    for (const ControlSpec& c : section.controls) {
                        EXPECT_FALSE(page.control(c.id)->isEnabled())
                            << model << " " << page.table().dialogId << " " << c.id;
                        if (QLabel* label = page.labelOf(c.id)) {
                            EXPECT_TRUE(label->isEnabled());
                        }
                    }
                }
            }
            // The Code 39 tick on the linear enable page stays enabled; the check is waived for
            // the 2D sheet.
            EXPECT_TRUE(run.sheet->page(0)->control(1084)->isEnabled() ||
                        which == SymbologySheet::TwoD);
        }
    }
}

TEST(SymbologySheets, AnOutOfRangeValueKeepsTheTabAndTheSheetOpen) {
    // On model 20 the Matrix 2 of 5 length limit is 64 (see expectedHigh), so 65 is one over.
    auto doc = newDocument(20);
    selectAll(*doc);
    SheetRun run(SymbologySheet::Linear, *doc);
    run.get<QLineEdit>(res::dlg::kMatrix25Page, 1100)->setText("65");
    const int matrix = run.sheet->tabs()->currentIndex();
    // Switching tabs is refused while the active page is invalid, so the current index does not
    // move.
    run.sheet->setActivePage(1);
    EXPECT_EQ(run.sheet->tabs()->currentIndex(), matrix);
    run.sheet->accept();
    EXPECT_EQ(run.sheet->result(), QDialog::Rejected);
    // Two messages: one from the refused tab switch and one from the refused OK.
    EXPECT_EQ(run.ui.messages().size(), 2u);
    // Compared with a new model-20 document, since the refused OK must write nothing.
    EXPECT_EQ(doc->matrix25Settings.maxLength, newDocument(20)->matrix25Settings.maxLength);
}

// A value a file brought in that the page would refuse never locks the
// sheet while its control is disabled or hidden, and is carried unchanged.
TEST(SymbologySheets, HiddenOrDisabledValuesAreCarriedUnchanged) {
    auto doc = newDocument(7);
    selectAll(*doc);
    // Each of these values is one the page would refuse, set where its control cannot be edited on
    // model 7.
    doc->dataBar14Settings.maxLength = 250;       // disabled on model 7
    doc->chinaPostSettings.morvellanEnabled = 9;  // hidden on model 7
    doc->code39Settings.selected = 0;
    doc->code39Settings.truncateLeading = 77;  // page disabled
    // Snapshot taken before the sheet exists, so any write by opening or OK would show up.
    const auto before = doc->saveToBytes();
    SheetRun run(SymbologySheet::Linear, *doc);
    // Opening each page loads its controls, so OK has to handle these values rather than skip
    // unloaded pages.
    run.open(res::dlg::kDataBarPage);
    run.open(res::dlg::kChinaPostPage);
    run.open(res::dlg::kCode39Page);
    run.sheet->accept();
    EXPECT_EQ(run.sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(run.ui.messages().empty());
    EXPECT_EQ(doc->saveToBytes(), before);
}

// Leaving a field: text fields are shortened, number fields are checked.
TEST(SymbologySheets, LeavingAFieldNormalisesItsTextOrChecksItsNumber) {
    auto doc = newDocument(0);
    selectAll(*doc);
    doc->code39Settings.codeId = "WXYZ";  // from a file: kept until the field is left
    SheetRun run(SymbologySheet::Linear, *doc);
    // Sends a FocusOut event straight to the widget, going through the same handler as tabbing
    // away without needing a shown window.
    auto leave = [](QWidget* w) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    };
    auto* codeId = run.get<QLineEdit>(res::dlg::kCode39Page, 1105);
    EXPECT_EQ(codeId->text(), "WXYZ");
    leave(codeId);
    // "WXYZ" is cut to two characters by the code-identifier rule.
    EXPECT_EQ(codeId->text(), "WX");
    codeId->setText("\\x4fab");
    leave(codeId);
    // The escape counts as one character and is upper-cased, so only "a" follows it.
    EXPECT_EQ(codeId->text(), "\\x4Fa");
    auto* separator = run.get<QLineEdit>(res::dlg::kCode128Page, 1107);
    // The field separator follows the one-character rule, so a full escape stays and "ab" becomes
    // "a".
    separator->setText("\\x1d");
    leave(separator);
    EXPECT_EQ(separator->text(), "\\x1d");
    separator->setText("ab");
    leave(separator);
    EXPECT_EQ(separator->text(), "a");
    auto* leading = run.get<QLineEdit>(res::dlg::kCode128Page, 1103);
    // 16 is one over the Code 128 truncateLeading limit of 15.
    leading->setText("16");
    leave(leading);
    ASSERT_EQ(run.ui.messages().size(), 1u);
    EXPECT_EQ(run.ui.messages()[0].text, "Please enter an integer between 0 and 15.");
    // Empty text draws the plain integer prompt, with no range.
    leading->setText("");
    leave(leading);
    ASSERT_EQ(run.ui.messages().size(), 2u);
    EXPECT_EQ(run.ui.messages()[1].text, "Please enter an integer.");
    // A valid value is needed before OK; otherwise accept would be refused as in the out-of-range
    // test.
    leading->setText("15");
    run.sheet->accept();
    // OK stores the normalised texts, not what was first typed.
    EXPECT_EQ(doc->code39Settings.codeId, "\\x4Fa");
    EXPECT_EQ(doc->code128Settings.fieldSeparator, "a");
    EXPECT_EQ(doc->code128Settings.truncateLeading, 15);
}

// ---- OK and Cancel ----

TEST(SymbologySheets, OkWritesExactlyTheEditedFields) {
    auto doc = newDocument(0);
    selectAll(*doc);
    doc->code93Settings.checkDigitVerify = 7;  // no item of its list
    SheetRun run(SymbologySheet::Linear, *doc);
    run.get<QLineEdit>(res::dlg::kCode39Page, 1101)->setText("42");
    run.get<QComboBox>(res::dlg::kCode39Page, 1045)->setCurrentIndex(1);
    run.get<QLineEdit>(res::dlg::kCode39Page, 1105)->setText("\\x4fZZ");
    run.get<QCheckBox>(res::dlg::kEanPage, 1089)->click();
    run.get<QLineEdit>(res::dlg::kI25Page, 1122)->setText("3");
    // Opening the Code 93 page with 7, a value outside its list, must not turn it into a list
    // index on OK.
    run.open(res::dlg::kCode93Page);  // shown, untouched
    run.open(res::dlg::kUpcPage);
    run.sheet->accept();
    ASSERT_EQ(run.sheet->result(), QDialog::Accepted);

    // Built separately by applying exactly the five edits to a new document, so comparing bytes
    // shows that no other field moved.
    auto expected = newDocument(0);
    selectAll(*expected);
    expected->code93Settings.checkDigitVerify = 7;
    expected->code39Settings.maxLength = 42;
    expected->code39Settings.format = 1;
    expected->code39Settings.codeId = "\\x4FZ";
    // Clicking the check box flips the EAN-13 reading flag, whatever its starting value.
    expected->ean13Settings.readingEnabled = expected->ean13Settings.readingEnabled ? 0 : 1;
    expected->interleaved25Settings.insertGroupSelect1 = 3;
    EXPECT_EQ(doc->saveToBytes(), expected->saveToBytes());
}

TEST(SymbologySheets, CancelAfterEditsOnSeveralPagesChangesNothing) {
    for (int model : {0, 21}) {
        auto doc = newDocument(model);
        // Both symbologies are selected so their pages are enabled and the edits take effect.
        doc->code39Settings.selected = 1;
        doc->ean8Settings.selected = 1;
        const auto before = doc->saveToBytes();
        SheetRun run(SymbologySheet::Linear, *doc);
        run.get<QCheckBox>(res::dlg::kLinearSymbologies, 1085)->click();  // Code 93 ticked
        run.get<QCheckBox>(res::dlg::kLinearSymbologies, 1084)->click();  // Code 39 cleared
        run.get<QCheckBox>(res::dlg::kLinearSymbologies, 1084)->click();  // and ticked again
        run.get<QLineEdit>(res::dlg::kCode39Page, 1101)->setText("12");
        run.get<QComboBox>(res::dlg::kEanPage, 1044)->setCurrentIndex(2);
        run.get<QLineEdit>(res::dlg::kCode93Page, 1103)->setText("5");
        EXPECT_EQ(doc->code93Settings.selected, 1);  // written through at once
        run.sheet->reject();
        // Reject has to undo the enable page's direct writes as well as leave the page edits
        // unwritten.
        EXPECT_EQ(doc->saveToBytes(), before) << model;
    }
}

TEST(SymbologySheets, EnablePageWritesThroughAndTheOtherPagesFollow) {
    auto doc = newDocument(5);
    // Starts with Code 39 unselected, so its page's number field is disabled.
    doc->code39Settings.selected = 0;
    SheetRun run(SymbologySheet::Linear, *doc);
    auto* tick = run.get<QCheckBox>(res::dlg::kLinearSymbologies, 1084);
    EXPECT_FALSE(run.get<QLineEdit>(res::dlg::kCode39Page, 1101)->isEnabled());
    run.open(res::dlg::kLinearSymbologies);
    // The tick writes to the document at once and enables both the Code 39 control and its label
    // on page 2.
    tick->click();
    EXPECT_EQ(doc->code39Settings.selected, 1);
    EXPECT_TRUE(run.get<QLineEdit>(res::dlg::kCode39Page, 1101)->isEnabled());
    EXPECT_TRUE(run.sheet->page(2)->labelOf(1101)->isEnabled());
    run.open(res::dlg::kLinearSymbologies);
    // A second click clears the flag and disables the page again.
    tick->click();
    EXPECT_FALSE(run.get<QLineEdit>(res::dlg::kCode39Page, 1101)->isEnabled());
    // Ticked and OK with its page never shown: the flag stays, nothing else moves.
    tick->click();
    auto expected = newDocument(5);
    expected->code39Settings.selected = 1;
    // A second sheet over the same document, accepted without showing any page. The document must
    // differ from a new one only by the flag the first sheet's tick left behind.
    SheetRun fresh(SymbologySheet::Linear, *doc);
    fresh.sheet->accept();
    EXPECT_EQ(doc->saveToBytes(), expected->saveToBytes());
    // The 2D enable page puts its flags back on Cancel.
    auto doc2 = newDocument(18);
    const auto before = doc2->saveToBytes();
    SheetRun twoD(SymbologySheet::TwoD, *doc2);
    // The 2D enable page also writes through immediately: Micro-PDF is selected before any OK.
    twoD.get<QCheckBox>(res::dlg::k2DSymbologies, 1086)->click();
    EXPECT_EQ(doc2->microPdfSettings.selected, 1);
    twoD.sheet->reject();
    EXPECT_EQ(doc2->saveToBytes(), before);
}

// ---- Check-digit pairs ----

struct PairCase {
    // The two combo ids on the page, the indexes to choose, the record prefix for field lookup and
    // the stored values expected after OK.
    int model;
    int page;
    int upper;
    int lower;
    int upperIndex;
    int lowerIndex;
    const char* record;
    int verify;    // expected checkDigitVerify after OK
    int transmit;  // expected checkDigitTransmit after OK
};

TEST(SymbologySheets, CheckDigitPairStyles) {
    // Models 21 to 24 swap the stored fields: for model 21 on Code 39, upper index 1 lands in
    // transmit and lower index 2 lands in verify. In the combined-style rows shown, verify takes
    // the upper index, as with Code 11's index 4 giving verify 4. In the plain rows, the upper box
    // maps straight to verify.
    const PairCase cases[] = {
        // Models 21-24: the upper box is the Morvellan flag, the lower the mode.
        {21, res::dlg::kCode39Page, 1044, 1126, 1, 2, "code39Settings", 2, 1},
        {22, res::dlg::kCode39Page, 1044, 1126, 0, 1, "code39Settings", 1, 0},
        {23, res::dlg::kPlesseyPage, 1044, 1126, 1, 6, "msiPlesseySettings", 6, 1},
        {22, res::dlg::kUpcPage, 1109, 1127, 1, 0, "upcESettings", 0, 1},
        // Models 13-16, 18-20: the upper box is the combined mode.
        {14, res::dlg::kCode11Page, 1044, 1126, 4, 1, "code11Settings", 4, 1},
        {14, res::dlg::kPlesseyPage, 1044, 1126, 6, 0, "msiPlesseySettings", 6, 0},
        {20, res::dlg::kMatrix25Page, 1044, 1126, 2, 1, "matrix25Settings", 2, 1},
        // Other models: verification above, transmission below.
        {0, res::dlg::kPlesseyPage, 1044, 1126, 3, 1, "msiPlesseySettings", 3, 1},
        {0, res::dlg::kUpcPage, 1109, 1127, 1, 0, "upcESettings", 1, 0},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " page " + std::to_string(c.page));
        auto doc = newDocument(c.model);
        selectAll(*doc);
        // The upper box shows what the record's exchanged field holds.
        const std::string rec = c.record;
        // Verify 1 and transmit 0 are distinct, so the boxes' starting indexes show which field
        // each box reads.
        wordAt(doc->records(), fieldNamed(rec + ".checkDigitVerify")) = 1;
        wordAt(doc->records(), fieldNamed(rec + ".checkDigitTransmit")) = 0;
        SheetRun run(SymbologySheet::Linear, *doc);
        auto* upper = run.get<QComboBox>(c.page, c.upper);
        auto* lower = run.get<QComboBox>(c.page, c.lower);
        // On exchanged models the upper box reads transmit (0) and the lower reads verify (1);
        // elsewhere it is the reverse.
        const bool exchanged = c.model >= 21 && c.model <= 24;
        EXPECT_EQ(upper->currentIndex(), exchanged ? 0 : 1);
        EXPECT_EQ(lower->currentIndex(), exchanged ? 1 : 0);
        upper->setCurrentIndex(c.upperIndex);
        lower->setCurrentIndex(c.lowerIndex);
        run.sheet->accept();
        EXPECT_EQ(wordAt(doc->records(), fieldNamed(rec + ".checkDigitVerify")), c.verify);
        EXPECT_EQ(wordAt(doc->records(), fieldNamed(rec + ".checkDigitTransmit")), c.transmit);
    }
}

// ---- Code 128 identifier ----

TEST(SymbologySheets, Code128IdentifierGoesToTheModelsField) {
    // Pairs each model with the field its Code 128 identifier edit is bound to; models 5 and 13
    // share one field, and models 15 and 21 share another.
    const std::pair<int, const char*> cases[] = {
        {5, "code128Settings.ucc128IdText"},  {7, "code128Settings.ucc128IdTextB"},
        {13, "code128Settings.ucc128IdText"}, {15, "stringSettings.stringSlot17"},
        {21, "stringSettings.stringSlot17"},
    };
    // Each candidate field holds a different text, so the text shown in the edit identifies the
    // bound field.
    const std::map<std::string, std::string> held{{"code128Settings.ucc128IdText", "a"},
                                                  {"code128Settings.ucc128IdTextB", "b"},
                                                  {"stringSettings.stringSlot17", "c"}};
    for (const auto& [model, routed] : cases) {
        SCOPED_TRACE(model);
        auto doc = newDocument(model);
        selectAll(*doc);
        for (const auto& [name, text] : held)
            textAt(doc->records(), fieldNamed(name)) = text;
        SheetRun run(SymbologySheet::Linear, *doc);
        auto* id = run.get<QLineEdit>(res::dlg::kCode128Page, 1100);
        EXPECT_EQ(id->text().toStdString(), held.at(routed));
        // "XY" is typed without leaving the field, yet OK stores only "X" in the bound field and
        // leaves the other two as they were.
        id->setText("XY");
        run.sheet->accept();
        for (const auto& [name, text] : held)
            EXPECT_EQ(textAt(doc->records(), fieldNamed(name)), name == routed ? "X" : text)
                << name;
    }
}

// ---- Supplement dialog ----

TEST(SymbologySheets, SupplementDialogWritesAtOnceAndOutlivesACancel) {
    auto doc = newDocument(0);
    selectAll(*doc);
    SheetRun run(SymbologySheet::Linear, *doc);
    auto* button = run.get<QPushButton>(res::dlg::kEanPage, res::ctl::kSupplementaryLeft);
    EXPECT_EQ(button->text(), "Supplementary");
    // The handler is installed before the click that opens the modal dialog, so the dialog is
    // driven while the click is running.
    testing::whenModal<CSupplementary>([](CSupplementary* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "EAN/UPC Supplementary");
        auto* prefix977 = dialog->findChild<QCheckBox*>(res::idName(1584));
        ASSERT_NE(prefix977, nullptr);
        EXPECT_EQ(prefix977->text(), "Prefix 977 Enable");
        prefix977->click();
        dialog->accept();
    });
    button->click();
    // Written as soon as the supplementary dialog is accepted, before the sheet's own OK.
    EXPECT_EQ(doc->wandSettings.supplementPrefix977, 1);
    // A second dialog, cancelled, writes nothing.
    testing::whenModal<CSupplementary>([](CSupplementary* dialog) {
        dialog->findChild<QCheckBox*>(res::idName(1580))->click();
        dialog->reject();
    });
    // The UPC page's right-hand button opens the same dialog; rejecting it leaves
    // auto-discrimination at 0.
    run.get<QPushButton>(res::dlg::kUpcPage, res::ctl::kSupplementaryRight)->click();
    EXPECT_EQ(doc->wandSettings.supplementAutoDiscrimination, 0);
    run.sheet->reject();
    // Cancelling the sheet does not undo what the accepted supplementary dialog wrote.
    EXPECT_EQ(doc->wandSettings.supplementPrefix977, 1);
}

// ---- Preview control ----

TEST(PreviewControl, MessageModeDrawsRedTextWithoutAFrame) {
    CPreview preview;
    preview.resize(300, 60);
    // Mode 4 is the message mode; SetMode returns 1 here.
    EXPECT_EQ(preview.SetMode(4), 1);
    // In message mode an empty SetText returns a zero size and leaves the sample text unchanged.
    EXPECT_EQ(preview.SetText(""), QSize(0, 0));
    EXPECT_EQ(preview.previewText(), "AaBbCcDd");
    preview.SetText("Please select barcode type before setting the parameters.");
    const QImage image = preview.grab().toImage();
    int red = 0;
    // Counts strongly red pixels, each of which must lie at row 5 or below, so the text is drawn
    // below the top edge.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                ++red;
                EXPECT_GE(y, 5);
            }
        }
    }
    EXPECT_GT(red, 50);
    // No black frame at the edges.
    EXPECT_NE(image.pixelColor(0, 30), QColor(Qt::black));
}

TEST(PreviewControl, BitmapModeWithoutABitmapShowsPreviewOnGrey) {
    CPreview preview;
    preview.resize(200, 50);
    EXPECT_EQ(preview.SetMode(1), 1);
    const QImage image = preview.grab().toImage();
    // With no bitmap the background is the grey 0xC0C0C0.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0xC0, 0xC0, 0xC0));
    int dark = 0;
    // More than four dark pixels along the middle row show that text is drawn over the grey.
    for (int x = 0; x < image.width(); ++x)
        dark += image.pixelColor(x, 25).lightness() < 100 ? 1 : 0;
    EXPECT_GT(dark, 4);
    // The font sample measures its text; SetText hands back that extent.
    CPreview sample;
    sample.resize(200, 50);
    // The control is painted once through grab() before SetText is asked for the extent.
    sample.grab();
    EXPECT_GT(sample.SetText("x").width(), 0);
}

TEST(PreviewControl, EnablePagesShowTheHint) {
    auto doc = newDocument(0);
    SheetRun run(SymbologySheet::Linear, *doc);
    auto* preview = run.get<CPreview>(res::dlg::kLinearSymbologies, res::ctl::kPreview);
    // The enable page's preview starts in message mode, showing the selection hint.
    EXPECT_EQ(preview->mode(), 4);
    EXPECT_EQ(preview->previewText(), "Please select barcode type before setting the parameters.");
}

// ---- Setup menu ----

class SetupMenu : public testing::ShellFixture {};

TEST_F(SetupMenu, LinearAndTwoDSetupMarkTheDocumentModifiedOnOkOnly) {
    ASSERT_TRUE(start());
    for (int command : {res::cmd::kLinearBarcodesSetup, res::cmd::kBarcode2DSetup}) {
        // Model 18, then OnNewDocument, so each command starts from a new document of that model.
        doc().modelIndex = 18;
        doc().OnNewDocument();
        const auto before = doc().saveToBytes();
        // Cancel leaves the document unmodified and byte-identical.
        testing::whenModal<SettingsSheet>([](SettingsSheet* sheet) { sheet->reject(); });
        shell_->view()->onCommand(command);
        EXPECT_FALSE(doc().IsModified());
        EXPECT_EQ(doc().saveToBytes(), before);
        testing::whenModal<SettingsSheet>([](SettingsSheet* sheet) { sheet->accept(); });
        shell_->view()->onCommand(command);
        // OK marks the document modified even though no field changed, as the equal bytes show.
        EXPECT_TRUE(doc().IsModified());
        EXPECT_EQ(doc().saveToBytes(), before);
    }
}

}  // namespace
}  // namespace brindle::pages

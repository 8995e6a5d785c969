// The model-family pages of Lumivo (17), Zentro (19) and Moltena (25)
// through their widgets: the pages as data, every block binding both ways,
// OK and Cancel, and the Setup menu.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "app/document.h"
#include "app/imager_options.h"
#include "app/interaction.h"
#include "models/model_sheets.h"
#include "models/moltena_pages.h"
#include "models/xandrel_pages.h"
#include "pages/block_binding.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"
#include "pages/symbology_sheets.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sheet_test_support.h"
#include "shell_test_support.h"

namespace brindle::models {
namespace {

using pages::BlockBinding;
using pages::BlockKind;
using pages::ControlKind;
using pages::ControlSpec;
using pages::SettingsPage;
using pages::SettingsSheet;
using pages::SymbologySheet;

// Selects which sheet SheetRun builds: the linear symbology sheet, the 2D symbology sheet, or the
// scanner setup sheet.
enum class Sheet { Linear, TwoD, Setup };

using testing::applyMasks;
using testing::items;
using testing::leave;
using testing::newDocument;

// Any kind other than BlockKind::Ssi yields the document's model block.
std::span<std::uint8_t> bytesOf(DocumentData& doc, BlockKind kind) {
    return kind == BlockKind::Ssi ? pages::ssiBlock(doc) : pages::modelBlock(doc);
}

// Reads a little-endian 16-bit word: the byte at offset is the low half and the next byte the high
// half. For example, bytes 0x58 and 0x02 read as 600.
int word(std::span<const std::uint8_t> block, int offset) {
    return block[static_cast<std::size_t>(offset)] |
           (block[static_cast<std::size_t>(offset) + 1] << 8);
}

// Writes a 16-bit little-endian word, the inverse of word. For example, 2048 is stored as 0x00
// then 0x08. The casts keep only bits 0-15 of value.
void setWord(std::span<std::uint8_t> block, int offset, int value) {
    block[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value & 0xFF);
    block[static_cast<std::size_t>(offset) + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The imager's length words brought into their pages' ranges, so that
// enabling a group does not leave a stored length the page refuses.
void fitImagerLengths(DocumentData& doc) {
    // Both the linear and the 2D page tables are scanned, since imager length controls can sit on
    // either.
    std::vector<const pages::PageSpec*> pageTables = xandrelLinearPages();
    for (const pages::PageSpec* pageTable : xandrel2DPages())
        pageTables.push_back(pageTable);
    for (const pages::PageSpec* pageTable : pageTables) {
        for (const auto& section : pageTable->sections) {
            for (const ControlSpec& c : section.controls) {
                // Only number fields bound to an imager word are clamped. The range is
                // dereferenced, so such a control is expected to carry one.
                if (c.kind != ControlKind::Number || !c.imager)
                    continue;
                std::int32_t& word =
                    doc.imagerRegion.allItems[static_cast<std::size_t>(c.imager->index)];
                // For example, a stored 0 with a page range of 1 to 80 becomes 1, and a stored
                // 3000 with 1 to 2048 becomes 2048. In-range words are unchanged.
                word = std::clamp(word, c.range->lo, c.range->hi);
            }
        }
    }
}

// Builds the chosen sheet on `doc`, with the driver's ui collecting messages. The sheet works on
// the document it is given, so tests read results from `doc` after accept or reject.
struct SheetRun : testing::SheetDriver {
    SheetRun(DocumentData& doc, Sheet which) {
        switch (which) {
            case Sheet::Linear:
                sheet = models::buildSymbologySheet(SymbologySheet::Linear, doc, ui);
                break;
            case Sheet::TwoD:
                sheet = models::buildSymbologySheet(SymbologySheet::TwoD, doc, ui);
                break;
            case Sheet::Setup:
                sheet = models::buildScannerSetupSheet(doc, ui);
                break;
        }
    }
};

// Clicks only when the box is in the wrong state. The change then goes through the same click path
// a user takes, and asking for the current state is a no-op.
void setChecked(QCheckBox* box, bool on) {
    if (box->isChecked() != on)
        box->click();
}

// Each model's three sheets must carry the given window title and tab captions in order. The
// captions are joined with '|' so that a missing, extra or reordered tab fails in one comparison.
TEST(ModelSheets, PagesAndCaptions) {
    struct Expect {
        int model;
        Sheet sheet;
        const char* caption;
        QStringList tabs;
    };
    const QStringList caldrixLinear{
        "Code 11/39/93",    "128",        "EAN", "UPC", "Codabar/MSI", "All 2 of 5",
        "Pharmacy/Databar", "Postal Code"};
    const QStringList caldrix2D{"Symbologies", "Stack Linears", "2D Symbologies", "OCR"};
    const QStringList blockSetup{
        "Interface Selection", "HID Keyboard", "RS-232", "Indication", "MISC",
        "Morvellan",           "String"};
    const Expect table[] = {
        {17, Sheet::Linear, "Linear Barcode setup", caldrixLinear},
        {19, Sheet::Linear, "Linear Barcode setup", caldrixLinear},
        {17, Sheet::TwoD, "Scanner Setup", caldrix2D},
        {19, Sheet::TwoD, "Scanner Setup", caldrix2D},
        {17, Sheet::Setup, "Scanner Setup", blockSetup},
        {19, Sheet::Setup, "Scanner Setup", blockSetup},
        {25, Sheet::Setup, "Scanner Setup", blockSetup},
        {25,
         Sheet::Linear,
         "Linear Barcode setup",
         {"Code 11/39/93", "Code 128/GS1 128", "EAN-8/EAN-13", "UPC-A/UPC-E",
          "Standard/Discrete/Interleaved 2 of 5", "Matrix/NEC 2 of 5", "MSI/Codabar",
          "Postal Code"}},
        {25, Sheet::TwoD, "2D Barcode", {"Codablock", "2D Postal Code", "2D Barcode", "GS1"}},
    };
    for (const Expect& e : table) {
        // A new document per row, so no row depends on another's edits.
        auto doc = newDocument(e.model);
        SheetRun run(*doc, e.sheet);
        ASSERT_TRUE(run.sheet) << e.model;
        EXPECT_EQ(run.sheet->windowTitle(), e.caption) << e.model;
        EXPECT_EQ(run.tabs().join("|"), e.tabs.join("|")) << e.model;
    }
}

// Controls as data, keyed from the pages' tables.
TEST(ModelSheets, ControlsByModel) {
    // One control of one page for one model: whether it is shown and enabled, and optionally its
    // label and combo items. A null label or empty items list skips that check.
    struct Row {
        int model;
        Sheet sheet;
        int page;
        int control;
        bool shown;
        bool enabled;
        const char* label = nullptr;
        QStringList items = {};
    };
    const QStringList onOff{"Disable", "Enable"};
    const Row rows[] = {
        {17, Sheet::Linear, 406, 1086, true, true, "Transmit Check Digital"},
        {19, Sheet::Linear, 406, 1142, true, true, "Tcode 39 enable"},
        {17, Sheet::Linear, 410, 1044, true, true, "Concatenation", {"Disable", "Enable", "Auto"}},
        {17, Sheet::Linear, 410, 1102, true, true, "Concatenation Redundancy"},
        {19, Sheet::Linear, 412, 1044, true, true, "Bookland ISBN", {"ISBN-10", "ISBN-13"}},
        {17,
         Sheet::Linear,
         413,
         1048,
         true,
         true,
         "Preamble",
         {"Disable", "Sys. char.", "Sys. char. & Country code"}},
        {17,
         Sheet::Linear,
         413,
         1045,
         true,
         true,
         "Supplement",
         {"Ignore", "Enable.", "Auto", "Smart mode", "378/379 mode", "978/979 mode",
          "414/419/434/439 mode", "977 mode", "491 mode"}},
        {17,
         Sheet::Linear,
         416,
         1045,
         true,
         true,
         "Check Digit Algorithm",
         {"Mod 10/11", "Mod 10/10"}},
        {19, Sheet::Linear, 417, 1088, true, true, "Convert to EAN-13"},
        {17, Sheet::Linear, 418, 1092, true, true, "Convert to UPC/EAN"},
        {17, Sheet::Linear, 419, 1090, true, true, "Korean 3 of 5"},
        {17,
         Sheet::TwoD,
         421,
         1126,
         true,
         true,
         "OCR-B Decode",
         {"Full ASCII", "Banking", "Limited", "Travel Document Ver. 1", "Passport",
          "ISBN 10-digits", "ISBN 13-digits", "Travel Document Ver. 2", "Visa Type A",
          "Visa Type B"}},
        {17, Sheet::TwoD, 103, 1745, true, true, "Data Matrix"},
        {17,
         Sheet::TwoD,
         103,
         1049,
         false,
         true,
         "Decode Mirror Images",
         {"Never", "Always", "Auto"}},
        {19, Sheet::Linear, 419, 1087, true, true, "USPS 4CB"},
        {19,
         Sheet::TwoD,
         121,
         1126,
         true,
         true,
         "QR Inverse",
         {"Regular", "Inverse Only", "Autodetect"}},
        {17, Sheet::TwoD, 121, 1044, true, true, "Data Matrix Inverse", {"Regular", "Autodetect"}},
        // The miscellaneous page adapts to the model.
        {17,
         Sheet::Setup,
         106,
         1059,
         true,
         true,
         "Deep sleep(Mobile)",
         {"Disable", "1 minute", "5 minutes"}},
        {19, Sheet::Setup, 106, 1059, false, true},
        {25, Sheet::Setup, 106, 1059, false, true},
        {17,
         Sheet::Setup,
         106,
         1054,
         true,
         true,
         "Deep sleep(Cradle)",
         {"Disable", "10 minutes", "30 minutes", "60 minutes", "90 minutes"}},
        {17,
         Sheet::Setup,
         106,
         1053,
         true,
         true,
         "Hand cuff",
         {"Disable", "10 sec.", "20 sec.", "30 sec.", "40 sec.", "50 sec.", "60 sec."}},
        {19, Sheet::Setup, 106, 1053, false, true},
        {19, Sheet::Setup, 106, 1066, false, true},
        {25,
         Sheet::Setup,
         106,
         1066,
         true,
         true,
         "Transmit Format",
         {"None", "Suffix1", "Suffix2", "Suff1&Suff2", "Prefix", "Pref&Suff1", "Pref&Suff2",
          "ALL"}},
        {25, Sheet::Setup, 106, 1065, false, true},
        {17, Sheet::Setup, 106, 1060, true, true, "Light intensity", {"Low", "Medium", "High"}},
        {25, Sheet::Setup, 106, 1060, true, true, "Light intensity", {"Low", "High"}},
        {17, Sheet::Setup, 106, 1055, true, true, "Aimimg Pattern", onOff},
        {17, Sheet::Setup, 106, 1045, true, true, "Status lights", onOff},
        {19, Sheet::Setup, 106, 1045, true, false},
        {25, Sheet::Setup, 106, 1045, true, false},
        {25, Sheet::Setup, 106, 1109, true, false, "Auto-sensing"},
        {25, Sheet::Setup, 106, 1058, true, false, "Mobile Phone Mode"},
        {19, Sheet::Setup, 106, 1109, true, true, "Auto-sensing"},
        {19, Sheet::Setup, 106, 1103, true, true, "GS1 char."},
        {25, Sheet::Setup, 106, 1100, true, true, "Prefx"},
        // Moltena.
        {25,
         Sheet::Linear,
         369,
         1126,
         true,
         true,
         "Check Digit",
         {"Disable", "Enable/No transmission", "Enable/Transmission"}},
        {25, Sheet::Linear, 372, 1088, true, true, "Coupon Externed Code"},
        {25,
         Sheet::Linear,
         373,
         1044,
         true,
         false,
         "Addenda",
         {"None", "2 digits", "5 digits", "2 & 5 digits"}},
        {25,
         Sheet::Linear,
         374,
         1044,
         true,
         false,
         "Addenda",
         {"None", "2 Digits", "5 digits", "2 & 5 digits"}},
        {25, Sheet::Linear, 374, 1092, true, true, "Convert ot EAN-13"},
        {25,
         Sheet::Linear,
         377,
         1044,
         true,
         true,
         "Check Digit",
         {"None", "1 digit-No transmission", "1 digit-Transmission", "Mod 10/10-No transmission",
          "Mod 10/10-Transmission", "Mod 11/10-No transmission", "Mod 11/10-Transmission"}},
        {25,
         Sheet::Linear,
         377,
         1045,
         true,
         true,
         "Concatenation",
         {"Disable", "Enable", "Required"}},
        {25, Sheet::TwoD, 380, 1050, true, true, "Combination C && NTables"},
        {25, Sheet::TwoD, 381, 1087, true, true, "QR Code Decoding on            "},
        {25, Sheet::TwoD, 381, 1094, true, true, "Data Matrix Decodeing on"},
        {25, Sheet::TwoD, 384, 1086, true, true, "Expanded  Decoding On"},
        {25,
         Sheet::Linear,
         375,
         1044,
         true,
         true,
         "Check Digit",
         {"Disable", "Enable/No transmission", "Enable/Transmission"}},
        {25, Sheet::Linear, 376, 1103, true, true, "Maximum Length"},
        {25, Sheet::Linear, 378, 1086, true, true, "Check digit transmission"},
        {25, Sheet::TwoD, 379, 1085, true, true, "Decoding On"},
        {25, Sheet::TwoD, 380, 1044, true, true, "2D Postal Code"},
        // Enabled by the block's Composite byte, which the test sets.
        {19, Sheet::TwoD, 116, 1087, true, true, "UCC/EAN Code 128 Emulation  Mode"},
        {17,
         Sheet::TwoD,
         116,
         1049,
         true,
         true,
         "UPC Composite Mode",
         {"Never Linked", "Always Linked", "Autodiscriminate"}},
    };
    // Every row opens its page on a new document and looks the control up by its resource id.
    for (const Row& row : rows) {
        auto doc = newDocument(row.model);
        // For models 17 and 19 the two ssi bytes named below are set first, so that their
        // dependent 2D controls count as enabled. Model 25's rows use the block as new.
        if (row.model != 25) {
            pages::ssiBlock(*doc)[105] = 1;  // Composite Code
            pages::ssiBlock(*doc)[68] = 1;   // Micro PDF417
        }
        SheetRun run(*doc, row.sheet);
        SettingsPage& page = run.open(row.page);
        QWidget* w = page.control(row.control);
        ASSERT_NE(w, nullptr) << row.model << " " << row.page << " " << row.control;
        SCOPED_TRACE(std::to_string(row.model) + " " + std::to_string(row.page) + " " +
                     std::to_string(row.control));
        // isHidden is used rather than isVisible, since the sheet is never shown and Qt reports
        // every child of an unshown window as not visible.
        EXPECT_EQ(!w->isHidden(), row.shown);
        EXPECT_EQ(w->isEnabled(), row.enabled);
        if (row.label != nullptr) {
            // Check boxes and radio buttons carry their own text. For other controls the label is
            // a separate widget the page keeps for the control.
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                EXPECT_EQ(button->text(), row.label);
            else
                EXPECT_EQ(page.labelOf(row.control)->text(), row.label);
        }
        if (!row.items.isEmpty()) {
            // The combo's item texts must match in order, so a reordered list fails as well as a
            // renamed item.
            EXPECT_EQ(items(qobject_cast<QComboBox*>(w)), row.items);
        }
    }
}

// Every bound control of every page: each state written through the page
// comes back when the sheet is opened again, and an untouched OK then keeps
// the bytes it wrote (control -> block -> control -> block).
TEST(ModelSheets, EveryBindingRoundTrips) {
    // Counts every state written and read back, so the final check catches loops that skip too
    // much.
    int checked = 0;
    for (int model : {10, 17, 19, 25}) {
        for (Sheet which : {Sheet::Linear, Sheet::TwoD, Sheet::Setup}) {
            // The probe document only supplies the layout: the pages and their tables for this
            // model and sheet.
            auto probe = newDocument(model);
            SheetRun layout(*probe, which);
            for (int p = 0; p < layout.sheet->pageCount(); ++p) {
                const pages::PageSpec& pageTable = layout.sheet->page(p)->table();
                // The generic models' setup pages have tests of their own.
                if (which == Sheet::Setup && model != kXandrelModel && pageTable.dialogId != 106)
                    continue;
                for (const auto& section : pageTable.sections) {
                    for (const ControlSpec& c : section.controls) {
                        const BlockBinding* binding = nullptr;
                        // The last binding for this model wins if a control lists several.
                        for (const BlockBinding& b : c.blocks) {
                            if (b.model == model)
                                binding = &b;
                        }
                        // An imager control counts as bound only on the Xandrel model. A block
                        // control needs a binding for this model whose codec is not One.
                        const bool bound = c.imager ? model == kXandrelModel
                                                    : binding != nullptr &&
                                                          binding->codec != pages::ByteCodec::One;
                        // Controls hidden or greyed for the model are skipped, since the page
                        // cannot write them.
                        if (!bound || !c.shownOn.contains(model) || !c.enabledOn.contains(model))
                            continue;
                        if (c.kind == ControlKind::Text)
                            continue;  // the escape texts have their own test
                        SCOPED_TRACE(std::to_string(model) + " page " +
                                     std::to_string(pageTable.dialogId) + " control " +
                                     std::to_string(c.id));
                        // States to write: every item, both check states,
                        // or the range's ends.
                        std::vector<int> states;
                        // Every control gets its own new document, so writes for one control
                        // cannot mask another's.
                        auto doc = newDocument(model);
                        if (model == kXandrelModel)
                            fitImagerLengths(*doc);
                        {
                            // First pass: read which states the control offers, then cancel so the
                            // document stays as new.
                            SheetRun run(*doc, which);
                            QWidget* w = run.open(pageTable.dialogId).control(c.id);
                            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                                for (int i = 0; i < combo->count(); ++i)
                                    states.push_back(i);
                            } else if (c.kind == ControlKind::Radio) {
                                // Choices stored alike read back as the first.
                                for (std::size_t i = 0; i < c.radioIds.size(); ++i) {
                                    // Only imager radios have stored bit patterns. A radio whose
                                    // pattern already occurs at a lower index is skipped, since it
                                    // would read back as that earlier one. For example, patterns
                                    // {0, 2, 2} give states 0 and 1.
                                    const auto& patterns = c.imager ? c.imager->patterns
                                                                    : std::vector<std::uint32_t>{};
                                    if (i < patterns.size() &&
                                        std::find(patterns.begin(),
                                                  patterns.begin() + static_cast<long>(i),
                                                  patterns[i]) !=
                                            patterns.begin() + static_cast<long>(i))
                                        continue;
                                    states.push_back(static_cast<int>(i));
                                }
                            } else if (c.kind == ControlKind::Number) {
                                // (The crop edges' narrower range applies
                                // with VGA forced, as on a fresh document.)
                                states = {c.range->lo, c.rangeControl != 0 ? c.rangeWhenChecked.hi
                                                                           : c.range->hi};
                            } else {
                                // Check boxes are written ticked first, then cleared.
                                states = {1, 0};
                            }
                            run.sheet->reject();
                        }
                        for (int state : states) {
                            // The bytes that enable the control.
                            for (const BlockBinding& flag : c.flagBlocks) {
                                if (flag.model == model)
                                    bytesOf(*doc, flag.block)[flag.offset] = 1;
                            }
                            if (c.imagerFlag >= 0)
                                doc->imagerOptions[static_cast<std::size_t>(c.imagerFlag)] = 1;
                            // A control greyed by another check box on its page has that box
                            // ticked in a sheet of its own, accepted before the edit pass, so the
                            // enabling state is already stored.
                            if (c.enabledBy != 0) {
                                SheetRun run(*doc, which);
                                setChecked(run.get<QCheckBox>(pageTable.dialogId, c.enabledBy),
                                           true);
                                run.sheet->accept();
                            }
                            {
                                // Second pass: write the state through the widget and accept.
                                // Accepted means the page's validation took the value.
                                SheetRun run(*doc, which);
                                QWidget* w = run.open(pageTable.dialogId).control(c.id);
                                ASSERT_TRUE(w->isEnabled());
                                if (auto* combo = qobject_cast<QComboBox*>(w)) {
                                    combo->setCurrentIndex(state);
                                } else if (c.kind == ControlKind::Radio) {
                                    qobject_cast<QRadioButton*>(
                                        run.open(pageTable.dialogId)
                                            .control(c.radioIds[static_cast<std::size_t>(state)]))
                                        ->click();
                                } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                                    edit->setText(QString::number(state));
                                } else {
                                    setChecked(qobject_cast<QCheckBox*>(w), state != 0);
                                }
                                run.sheet->accept();
                                ASSERT_EQ(run.sheet->result(), QDialog::Accepted);
                            }
                            // The bytes after writing are the reference for the round trip.
                            const auto written = doc->saveToBytes();
                            {
                                // Third pass: reopen, check that the control shows the state
                                // written, then accept untouched. The document's bytes must not
                                // move.
                                SheetRun run(*doc, which);
                                QWidget* w = run.open(pageTable.dialogId).control(c.id);
                                if (auto* combo = qobject_cast<QComboBox*>(w)) {
                                    EXPECT_EQ(combo->currentIndex(), state);
                                } else if (c.kind == ControlKind::Radio) {
                                    EXPECT_TRUE(
                                        qobject_cast<QRadioButton*>(
                                            run.open(pageTable.dialogId)
                                                .control(
                                                    c.radioIds[static_cast<std::size_t>(state)]))
                                            ->isChecked());
                                } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                                    EXPECT_EQ(edit->text(), QString::number(state));
                                } else {
                                    EXPECT_EQ(qobject_cast<QCheckBox*>(w)->isChecked(), state != 0);
                                }
                                run.sheet->accept();
                            }
                            EXPECT_EQ(doc->saveToBytes(), written);
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    // A floor on the number of states checked, so a change that silently skips most controls
    // fails.
    EXPECT_GT(checked, 700);
}

// Stored values as the pages show them, and what an untouched OK leaves:
// values with no item are kept; the normalising controls write the shown
// item's value.
TEST(ModelSheets, StoredValuesShownAndWritten) {
    struct Row {
        int model;
        Sheet sheet;
        int page;
        int control;
        BlockKind block;
        int offset;
        bool word;
        int stored;
        int shown;  // combo index (-1 none) or check state
        int written;
    };
    const auto S = BlockKind::Ssi;
    const auto M = BlockKind::Model;
    // Each row gives a stored value, the combo index or tick the page shows for it, and the value
    // an untouched OK leaves. For example, light intensity 7 on model 19 shows index 0 and is
    // written as 2. A shown index of -1 means no item matches, and such values are kept as stored.
    const Row rows[] = {
        // OCR-B 5 shows "ISBN 10-digits" and becomes 6; 11 has no item.
        {17, Sheet::TwoD, 421, 1126, S, 132, false, 5, 5, 6},
        {17, Sheet::TwoD, 421, 1126, S, 132, false, 6, 5, 6},
        {17, Sheet::TwoD, 421, 1126, S, 132, false, 11, -1, 11},
        {17, Sheet::TwoD, 421, 1044, S, 130, false, 3, 1, 3},
        {17, Sheet::TwoD, 421, 1044, S, 130, false, 7, 0, 7},
        {19, Sheet::TwoD, 121, 1044, S, 123, false, 1, 1, 1},
        {19, Sheet::TwoD, 121, 1126, S, 99, false, 2, 2, 2},
        {19, Sheet::TwoD, 121, 1126, S, 99, false, 9, -1, 9},
        // Light intensity: 2, 5, 10; others show Low and are written as 2.
        {17, Sheet::Setup, 106, 1060, S, 127, false, 10, 2, 10},
        {19, Sheet::Setup, 106, 1060, S, 127, false, 7, 0, 2},
        {25, Sheet::Setup, 106, 1060, M, 502, true, 150, 1, 150},
        {25, Sheet::Setup, 106, 1060, M, 502, true, 100, 0, 50},
        // Aiming and align: byte / 2, written as index x 2.
        {17, Sheet::Setup, 106, 1055, S, 115, false, 3, 1, 2},
        {19, Sheet::Setup, 106, 1064, S, 128, false, 1, 0, 0},
        {17, Sheet::Setup, 106, 1064, S, 128, false, 9, -1, 9},
        {25, Sheet::Setup, 106, 1055, M, 512, true, 2, 1, 2},
        {25, Sheet::Setup, 106, 1055, M, 512, true, 1, 0, 0},
        {17, Sheet::Setup, 106, 1058, S, 122, false, 3, 1, 3},
        {17, Sheet::Setup, 106, 1109, S, 83, false, 7, 1, 7},
        {17, Sheet::Setup, 106, 1109, S, 83, false, 3, 0, 3},
        // Deep sleep and the signed bytes.
        {17, Sheet::Setup, 106, 1054, M, 224, false, 48, 2, 48},
        {17, Sheet::Setup, 106, 1054, M, 224, false, 49, -1, 49},
        {17, Sheet::Setup, 106, 1059, M, 28, false, 5, 2, 5},
        {17, Sheet::Setup, 106, 1062, M, 10, false, 200, -1, 200},
        {19, Sheet::Setup, 106, 1063, M, 1, false, 128, -1, 128},
        {25, Sheet::Setup, 106, 1064, M, 37, false, 255, -1, 255},
        {17, Sheet::Setup, 106, 1053, M, 20, false, 0x35, 3, 0x35},
        {17, Sheet::Setup, 106, 1066, M, 30, false, 7, 7, 7},
        // Moltena.
        {25, Sheet::Linear, 377, 1044, M, 370, true, 6, 0, 6},
        {25, Sheet::Linear, 377, 1044, M, 370, true, 0, 1, 0},
        {25, Sheet::Linear, 377, 1044, M, 370, true, 9, -1, 9},
        {25, Sheet::Linear, 374, 1092, M, 310, true, 0, 1, 0},
        {25, Sheet::Linear, 374, 1092, M, 310, true, 1, 0, 1},
        {25, Sheet::Linear, 372, 1088, M, 508, true, 2, 1, 2},
        {25, Sheet::Linear, 372, 1088, M, 508, true, 1, 0, 0},
        {25, Sheet::Linear, 369, 1126, M, 236, true, 3, -1, 3},
        {25, Sheet::TwoD, 380, 1044, M, 492, true, 31, -1, 31},
    };
    // Each row sets one stored value in a new document, opens its page, checks the shown state,
    // and accepts.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.model) + " " + std::to_string(row.control) + " " +
                     std::to_string(row.stored));
        auto doc = newDocument(row.model);
        std::span<std::uint8_t> block = bytesOf(*doc, row.block);
        // Word rows write two bytes little-endian; byte rows write one byte, truncated to 8 bits.
        if (row.word)
            setWord(block, row.offset, row.stored);
        else
            block[static_cast<std::size_t>(row.offset)] = static_cast<std::uint8_t>(row.stored);
        // Enable the flag-bound pages' controls.
        if (row.page == 121) {
            // Page 121's controls are enabled by these two bytes, the same ones the 2D page's QR
            // Code and Data Matrix boxes write. Model 17 keeps the Data Matrix byte at 25, the
            // others at 17.
            pages::ssiBlock(*doc)[98] = 1;
            pages::modelBlock(*doc)[row.model == 17 ? 25 : 17] = 1;
        }
        SheetRun run(*doc, row.sheet);
        QWidget* w = run.open(row.page).control(row.control);
        // The control is either a combo or a check box; for a check box any nonzero expected state
        // means ticked.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            EXPECT_EQ(combo->currentIndex(), row.shown);
        else
            EXPECT_EQ(qobject_cast<QCheckBox*>(w)->isChecked(), row.shown != 0);
        run.sheet->accept();
        block = bytesOf(*doc, row.block);
        // The written value is read with the same width it was stored with.
        EXPECT_EQ(row.word ? word(block, row.offset) : block[static_cast<std::size_t>(row.offset)],
                  row.written);
    }
}

// Opening every tab and pressing OK on a fresh document writes nothing but
// what the pages normalise, and nothing on a block whose values all have
// items.
TEST(ModelSheets, OkOnAFreshDocumentKeepsItsBytes) {
    // For each model and sheet, opening every tab and pressing OK must leave the bytes of a new
    // document except where the pages normalise them.
    for (int model : {10, 17, 19, 25}) {
        for (Sheet which : {Sheet::Linear, Sheet::TwoD, Sheet::Setup}) {
            auto doc = newDocument(model);
            // The imager pages set their masks from the flags at OK.
            auto expected = newDocument(model);
            SheetRun run(*doc, which);
            // All pages are opened below, so the masks of every page of the sheet are applied to
            // the expected document.
            for (int p = 0; p < run.sheet->pageCount(); ++p)
                applyMasks(*expected, run.sheet->page(p)->table());
            run.openAll();
            run.sheet->accept();
            EXPECT_EQ(run.sheet->result(), QDialog::Accepted);
            // The Xandrel setup sheet's data-format page rewrites outputSequenceString. The
            // expected document takes that value so only the rest is compared.
            if (model == kXandrelModel && which == Sheet::Setup) {
                // The data-format page writes its output sequence in its
                // stored form (its own tests cover it).
                EXPECT_EQ(doc->outputSequenceString, "SEQBLKFFFF.");
                expected->outputSequenceString = doc->outputSequenceString;
            }
            // The model and sheet are printed with the failure, since one loop covers twelve
            // combinations.
            EXPECT_EQ(doc->saveToBytes(), expected->saveToBytes())
                << model << " " << static_cast<int>(which);
        }
    }
}

// Changing every enabled, visible control of every page and then cancelling must leave the
// document's bytes as they were.
TEST(ModelSheets, CancelAfterEditsChangesNothing) {
    for (int model : {10, 17, 19, 25}) {
        for (Sheet which : {Sheet::Linear, Sheet::TwoD, Sheet::Setup}) {
            auto doc = newDocument(model);
            // The bytes are saved before the sheet is built, so any write during construction
            // would also show.
            const auto before = doc->saveToBytes();
            SheetRun run(*doc, which);
            // Change every enabled control of every page.
            for (int p = 0; p < run.sheet->pageCount(); ++p) {
                // The setup sheet's other pages are the generic ones, whose
                // rules switch is kept after Cancel.
                const int dialog = run.sheet->page(p)->table().dialogId;
                // On the setup sheet only pages 106 and 282 are edited.
                if (which == Sheet::Setup && dialog != 106 && dialog != 282)
                    continue;
                // The page is made current before its widgets are changed, as a user would reach
                // it.
                run.sheet->setActivePage(p);
                // findChildren walks all descendants, including those inside group boxes.
                for (QWidget* w : run.sheet->page(p)->findChildren<QWidget*>()) {
                    if (!w->isEnabled() || w->isHidden())
                        continue;
                    if (auto* check = qobject_cast<QCheckBox*>(w))
                        check->click();
                    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->count() > 1)
                        combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
                    else if (auto* radio = qobject_cast<QRadioButton*>(w))
                        radio->click();
                }
            }
            // Cancel follows edits on every page, including those that write through at once.
            run.sheet->reject();
            EXPECT_EQ(doc->saveToBytes(), before) << model << " " << static_cast<int>(which);
        }
    }
}

// Each number field accepts both ends of its range and refuses one past either end, with a message
// naming the range.
TEST(ModelSheets, LengthRanges) {
    struct Row {
        int model;
        Sheet sheet;
        int page;
        int control;
        int lo;
        int hi;
    };
    const Row rows[] = {
        {17, Sheet::Linear, 406, 1100, 0, 55}, {19, Sheet::Linear, 410, 1102, 2, 20},
        {17, Sheet::Linear, 413, 1100, 2, 16}, {17, Sheet::TwoD, 421, 1100, 3, 100},
        {25, Sheet::TwoD, 379, 1101, 1, 600},  {25, Sheet::TwoD, 379, 1103, 1, 2048},
        {25, Sheet::Linear, 377, 1100, 4, 48}, {25, Sheet::Linear, 377, 1103, 2, 60},
        {25, Sheet::Linear, 375, 1104, 2, 80},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.page) + " " + std::to_string(row.control));
        auto doc = newDocument(row.model);
        SheetRun run(*doc, row.sheet);
        auto* edit = run.get<QLineEdit>(row.page, row.control);
        SettingsPage& page = run.open(row.page);
        // Both ends must validate.
        for (int value : {row.lo, row.hi}) {
            edit->setText(QString::number(value));
            EXPECT_TRUE(page.validate());
        }
        // A negative value is not tried, so a range starting at 0 is checked only above its top.
        // For example, 0 to 55 tries only 56.
        for (int value : {row.lo - 1, row.hi + 1}) {
            if (value < 0)
                continue;
            // The messages are cleared so exactly one message belongs to each refused value.
            run.ui.clear();
            edit->setText(QString::number(value));
            EXPECT_FALSE(page.validate());
            ASSERT_EQ(run.ui.messages().size(), 1u);
            // The wording of the message is part of what is checked, ends included.
            EXPECT_EQ(run.ui.messages()[0].text, "Please enter an integer between " +
                                                     std::to_string(row.lo) + " and " +
                                                     std::to_string(row.hi) + ".");
        }
        // The sheet stays open on the page.
        run.sheet->accept();
        // The edit still holds the last refused value (hi + 1), so OK is refused.
        EXPECT_NE(run.sheet->result(), QDialog::Accepted);
    }
}

// Every number field that the three block models' sheets bind to a block
// byte (or word) takes a range, that range is the one its document field
// declares where it stands for one, and both ends of it are written and
// read back whole: no value a field takes is cut to fit its byte.
TEST(ModelSheets, EveryNumberInABlockHasARangeItsBytesHold) {
    // Names of every control checked, so the test can confirm below that particular controls were
    // reached.
    std::set<std::string> seen;
    for (int model : {17, 19, 25}) {
        for (Sheet which : {Sheet::Linear, Sheet::TwoD, Sheet::Setup}) {
            auto doc = newDocument(model);
            SheetRun run(*doc, which);
            for (int p = 0; p < run.sheet->pageCount(); ++p) {
                SettingsPage& page = *run.sheet->page(p);
                // Every page is prepared, not only the shown one, before its controls' properties
                // are read.
                page.prepare();
                for (const auto& section : page.table().sections) {
                    for (const ControlSpec& c : section.controls) {
                        // Only number fields with a binding for this model are checked.
                        const auto binding = std::find_if(
                            c.blocks.begin(), c.blocks.end(),
                            [model](const BlockBinding& b) { return b.model == model; });
                        if (c.kind != ControlKind::Number || binding == c.blocks.end())
                            continue;
                        const std::string name = "model " + std::to_string(model) + " page " +
                                                 std::to_string(page.table().dialogId) +
                                                 " control " + std::to_string(c.id);
                        SCOPED_TRACE(name);
                        seen.insert(name);
                        QWidget* edit = page.control(c.id);
                        ASSERT_NE(edit, nullptr);
                        // The range is read from the edit's minimum and maximum properties. A
                        // missing property yields an invalid QVariant.
                        const QVariant lo = edit->property("minimum");
                        const QVariant hi = edit->property("maximum");
                        ASSERT_TRUE(lo.isValid() && hi.isValid()) << "a field without a range";
                        // When the control stands for a document field and has no range of its
                        // own, the edit must use exactly the range that field declares for this
                        // model.
                        if (const std::optional<FieldRef> field = c.field.forModel(model);
                            field && !c.range) {
                            const std::optional<FieldRange> declared = fieldInfo(*field).range;
                            ASSERT_TRUE(declared.has_value());
                            EXPECT_EQ(lo.toInt(), declared->loFor(model));
                            EXPECT_EQ(hi.toInt(), declared->hiFor(model));
                        }
                        // Both ends are written into a copy of the block, so the document is not
                        // changed. They must read back equal, which shows the binding's width
                        // holds every value in the range.
                        const std::span<std::uint8_t> stored = bytesOf(*doc, binding->block);
                        for (const int value : {lo.toInt(), hi.toInt()}) {
                            std::vector<std::uint8_t> bytes(stored.begin(), stored.end());
                            pages::writeBlockValue(bytes, *binding, value);
                            EXPECT_EQ(pages::readBlockValue(bytes, *binding), value);
                        }
                    }
                }
            }
            // Cancel leaves the document as new for the next sheet.
            run.sheet->reject();
        }
    }
    // The Indication page's (107) among them: Beep loudness on the three
    // models, the beep frequency on Lumivo and Zentro.
    for (const char* name : {"model 17 page 107 control 1100", "model 19 page 107 control 1100",
                             "model 25 page 107 control 1100", "model 17 page 107 control 1101",
                             "model 19 page 107 control 1101"})
        EXPECT_TRUE(seen.contains(name)) << name;
}

// The 2D page's ticks are in the blocks at once: the other pages follow
// them, and Cancel puts them back.
TEST(ModelSheets, TwoDTicksAreWrittenThroughAndPutBack) {
    // For models 17 and 19, ticks on the 2D enable page (103) go into the blocks immediately.
    // Other pages enable and grey their controls from those bytes, and Cancel restores them.
    for (int model : {17, 19}) {
        auto doc = newDocument(model);
        // QR, Composite and Data Matrix are all cleared first, so every dependent control starts
        // greyed.
        pages::ssiBlock(*doc)[98] = 0;
        pages::ssiBlock(*doc)[105] = 0;
        // The Data Matrix byte sits at 25 in model 17's block and at 17 in model 19's, the same
        // offsets StoredValuesShownAndWritten uses.
        const int dm = model == 17 ? 25 : 17;
        pages::modelBlock(*doc)[static_cast<std::size_t>(dm)] = 0;
        const auto before = doc->saveToBytes();
        SheetRun run(*doc, Sheet::TwoD);
        EXPECT_FALSE(run.get<QComboBox>(121, 1126)->isEnabled());
        run.get<QCheckBox>(103, 1747)->click();  // QR Code
        // Written before any OK.
        EXPECT_EQ(pages::ssiBlock(*doc)[98], 1);
        EXPECT_TRUE(run.get<QComboBox>(121, 1126)->isEnabled());
        // Page 121's other combo still waits for Data Matrix.
        EXPECT_FALSE(run.get<QComboBox>(121, 1044)->isEnabled());
        run.get<QCheckBox>(103, 1745)->click();  // Data Matrix, in the model block
        EXPECT_EQ(pages::modelBlock(*doc)[static_cast<std::size_t>(dm)], 1);
        EXPECT_TRUE(run.get<QComboBox>(121, 1044)->isEnabled());
        EXPECT_FALSE(run.get<QCheckBox>(116, 1085)->isEnabled());
        run.get<QCheckBox>(103, 1504)->click();  // Composite Code
        EXPECT_TRUE(run.get<QCheckBox>(116, 1085)->isEnabled());
        // Unticking greys the page again without closing the sheet.
        run.get<QCheckBox>(103, 1747)->click();
        EXPECT_FALSE(run.get<QComboBox>(121, 1126)->isEnabled());
        run.get<QCheckBox>(103, 1747)->click();
        run.sheet->reject();
        // Cancel undoes all three write-through bytes.
        EXPECT_EQ(doc->saveToBytes(), before) << model;
    }
}

// S 108 is on two pages; the later page, Stack Linears, decides.
TEST(ModelSheets, StackLinearsDecidesTheSharedTlc39Byte) {
    // Composite on and byte 108 clear, so the page-103 tick has something to change.
    auto doc = newDocument(17);
    pages::ssiBlock(*doc)[105] = 1;
    pages::ssiBlock(*doc)[108] = 0;
    SheetRun run(*doc, Sheet::TwoD);
    run.get<QCheckBox>(103, 1509)->click();    // TLC39 ticked
    EXPECT_EQ(pages::ssiBlock(*doc)[108], 0);  // OK only
    // Toggled twice, so page 116 shows the same state it opened with.
    auto* composite = run.get<QCheckBox>(116, 1086);
    composite->click();
    composite->click();  // changed and back: unchanged on this page
    run.sheet->accept();
    EXPECT_EQ(pages::ssiBlock(*doc)[108], 1);

    // A longer sequence across both pages: ticked, toggled, unticked, toggled once. OK again
    // leaves byte 108 at 1.
    auto doc2 = newDocument(17);
    pages::ssiBlock(*doc2)[105] = 1;
    pages::ssiBlock(*doc2)[108] = 0;
    SheetRun run2(*doc2, Sheet::TwoD);
    run2.get<QCheckBox>(103, 1509)->click();
    run2.get<QCheckBox>(116, 1086)->click();
    run2.get<QCheckBox>(116, 1086)->click();
    run2.get<QCheckBox>(103, 1509)->click();
    run2.get<QCheckBox>(116, 1086)->click();
    run2.sheet->accept();
    EXPECT_EQ(pages::ssiBlock(*doc2)[108], 1);
}

// The one-byte escape texts of the miscellaneous page.
TEST(ModelSheets, MiscEscapeTexts) {
    // The escape texts of the miscellaneous page, on each block model. Model 17's texts sit at
    // different offsets from models 19 and 25.
    for (int model : {17, 19, 25}) {
        const int prefix = model == 17 ? 22 : 14;
        const int gs1 = model == 17 ? 29 : 21;
        auto doc = newDocument(model);
        std::span<std::uint8_t> block = pages::modelBlock(*doc);
        // The byte after the prefix holds 0x77 so the test can see the suffix text overwrite it.
        block[static_cast<std::size_t>(prefix) + 1] = 0x77;  // the neighbour
        block[static_cast<std::size_t>(gs1)] = 0x1D;
        SheetRun run(*doc, Sheet::Setup);
        // The stored control character is shown as an escape, with the hex digits in upper case.
        EXPECT_EQ(run.get<QLineEdit>(106, 1103)->text(), "\\x1D");
        auto* edit = run.get<QLineEdit>(106, 1100);
        edit->setText("\\x0d");
        // leave moves focus away; the text is normalised then, not while typing.
        leave(edit);
        EXPECT_EQ(edit->text(), "\\x0D");
        auto* suffix = run.get<QLineEdit>(106, 1101);
        // The suffix field keeps only its first character once focus leaves.
        suffix->setText("AB");
        leave(suffix);
        EXPECT_EQ(suffix->text(), "A");
        auto* gs1Edit = run.get<QLineEdit>(106, 1103);
        gs1Edit->setText("XYZ");
        leave(gs1Edit);
        EXPECT_EQ(gs1Edit->text(), "XYZ");  // no cut here; the first character is stored
        // An emptied field is stored as a zero byte.
        run.get<QLineEdit>(106, 1102)->setText("");
        run.sheet->accept();
        block = pages::modelBlock(*doc);
        // Prefix, suffix and the third text occupy three consecutive bytes from prefix on, and GS1
        // keeps only 'X' of "XYZ".
        EXPECT_EQ(block[static_cast<std::size_t>(prefix)], 0x0D) << model;
        EXPECT_EQ(block[static_cast<std::size_t>(prefix) + 1], 'A') << model;
        EXPECT_EQ(block[static_cast<std::size_t>(prefix) + 2], 0) << model;
        EXPECT_EQ(block[static_cast<std::size_t>(gs1)], 'X') << model;
    }
}

// Moltena's Default buttons, addenda pairs and the QR append choice.
TEST(ModelSheets, MoltenaDefaultsAndAddenda) {
    auto doc = newDocument(25);
    std::span<std::uint8_t> block = pages::modelBlock(*doc);
    setWord(block, 364, 1);  // EAN-8 addenda required
    setWord(block, 360, 1);
    setWord(block, 362, 1);
    setWord(block, 310, 0);
    SheetRun run(*doc, Sheet::Linear);
    auto* addenda = run.get<QComboBox>(373, 1044);
    // With the required flag and both addenda flags set, the choice shows "2 & 5 digits".
    EXPECT_EQ(addenda->currentText(), "2 & 5 digits");
    EXPECT_TRUE(addenda->isEnabled());
    addenda->setCurrentIndex(2);  // "5 digits"
    // Unticking "Addenda Required" greys the choice.
    run.get<QCheckBox>(373, 1086)->click();
    // The choice is greyed but keeps index 2, which OK writes below.
    EXPECT_FALSE(addenda->isEnabled());
    run.get<QCheckBox>(373, 1086)->click();
    // UPC-A Default: convert unchecked (W 310 = 1), addenda combo follows.
    auto* convert = run.get<QCheckBox>(374, 1092);
    // W 310 = 0 shows the convert box ticked.
    EXPECT_TRUE(convert->isChecked());
    // Default buttons are found by object name, which res::idName derives from the button's id.
    // The first match is pressed.
    run.open(374).findChildren<QPushButton*>(res::idName(1130)).front()->click();
    EXPECT_FALSE(convert->isChecked());
    EXPECT_FALSE(run.get<QComboBox>(374, 1044)->isEnabled());
    // MSI Default: "1 digit-No transmission", written as 0.
    auto* msi = run.get<QComboBox>(377, 1044);
    run.open(377).findChildren<QPushButton*>(res::idName(1130)).front()->click();
    // The MSI Default selects index 1.
    EXPECT_EQ(msi->currentIndex(), 1);
    // The first Default buttons of the Matrix and Postal pages: off, 4, 80.
    for (int page : {376, 378}) {
        run.get<QCheckBox>(page, 1084)->click();
        run.get<QLineEdit>(page, 1100)->setText("9");
        run.open(page).findChildren<QPushButton*>(res::idName(1130)).front()->click();
        EXPECT_FALSE(run.get<QCheckBox>(page, 1084)->isChecked());
        EXPECT_EQ(run.get<QLineEdit>(page, 1100)->text(), "4");
        EXPECT_EQ(run.get<QLineEdit>(page, 1101)->text(), "80");
    }
    // Korean 3 of 5 returns to 48.
    run.open(378).findChildren<QPushButton*>(res::idName(1776)).front()->click();
    EXPECT_EQ(run.get<QLineEdit>(378, 1103)->text(), "48");
    // OK writes the greyed "5 digits" choice as W 360 = 0 and W 362 = 1.
    run.sheet->accept();
    block = pages::modelBlock(*doc);
    EXPECT_EQ(word(block, 360), 0);
    EXPECT_EQ(word(block, 362), 1);
    // The UPC-A Default wrote W 310 = 1 and the MSI Default wrote W 370 = 0.
    EXPECT_EQ(word(block, 310), 1);
    EXPECT_EQ(word(block, 370), 0);

    // W 450 = 1 makes the QR append choice enabled on opening.
    auto doc2 = newDocument(25);
    setWord(pages::modelBlock(*doc2), 450, 1);
    SheetRun run2(*doc2, Sheet::TwoD);
    auto* append = run2.get<QComboBox>(381, 1044);
    EXPECT_TRUE(append->isEnabled());
    // Clearing QR Code greys the append choice.
    run2.get<QCheckBox>(381, 1087)->click();
    EXPECT_FALSE(append->isEnabled());
    // Default ticks QR Code again, and the choice follows it.
    run2.open(381).findChildren<QPushButton*>(res::idName(1130)).front()->click();
    EXPECT_TRUE(run2.get<QCheckBox>(381, 1087)->isChecked());
    EXPECT_TRUE(append->isEnabled());
    EXPECT_EQ(append->currentIndex(), 1);
    // A Default pressed and then cancelled changes nothing.
    const auto before = doc2->saveToBytes();
    run2.sheet->reject();
    // Default changed only the sheet's controls; Cancel writes nothing.
    EXPECT_EQ(doc2->saveToBytes(), before);
}

// The Default buttons of a family's page tables, as (dialog, button) pairs.
std::set<std::pair<int, int>> defaultButtons(const std::vector<const pages::PageSpec*>& tables) {
    // Collects every control whose action is PageAction::Defaults, keyed by page so two pages can
    // use the same button id.
    std::set<std::pair<int, int>> buttons;
    for (const pages::PageSpec* table : tables) {
        for (const auto& section : table->sections) {
            for (const ControlSpec& c : section.controls) {
                if (c.action == pages::PageAction::Defaults)
                    buttons.insert({table->dialogId, c.id});
            }
        }
    }
    return buttons;
}

// Presses a button after checking that it exists and is enabled. ASSERT_* here returns only from
// this helper, so a test calling it goes on after a failure.
void pressButton(SettingsPage& page, int id) {
    auto* button = qobject_cast<QPushButton*>(page.control(id));
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
}

// Every Default button of the Moltena pages: the values of its group, each
// stored away from its default, are the defaults after Default and OK,
// those of the controls the button greys included; the rest of the block
// stays as it was.
TEST(ModelSheets, MoltenaDefaultButtonsWriteTheirDefaults) {
    // One stored value a Default button restores: its block offset, the default expected after OK,
    // and its width.
    struct Value {
        int offset;
        int after;          // the default written at OK
        bool byte = false;  // one byte (B 17), else a 16-bit word
    };
    struct Row {
        Sheet sheet;
        int page;
        int button;
        std::vector<Value> values;
    };
    // Each row lists one Default button and every value of its group, including values whose
    // controls the button greys.
    const Row rows[] = {
        {Sheet::Linear, 369, 1130, {{284, 0}, {290, 1}, {286, 4}, {288, 80}}},
        {Sheet::Linear,
         369,
         1776,
         {{230, 1}, {236, 0}, {234, 0}, {232, 0}, {240, 0}, {242, 0}, {244, 48}}},
        {Sheet::Linear, 369, 1777, {{256, 1}, {258, 0}, {260, 80}, {264, 0}}},
        {Sheet::Linear, 372, 1130, {{292, 1}, {302, 1}, {504, 0}, {294, 0}, {296, 80}}},
        {Sheet::Linear, 372, 1776, {{304, 1}, {508, 0}}},
        // The addenda pair: the choice is greyed by "Addenda Required".
        {Sheet::Linear, 373, 1130, {{356, 1}, {358, 1}, {364, 0}, {360, 0}, {362, 0}, {366, 1}}},
        {Sheet::Linear,
         373,
         1776,
         {{342, 1}, {344, 1}, {350, 0}, {346, 0}, {348, 0}, {352, 1}, {354, 0}}},
        {Sheet::Linear,
         374,
         1130,
         {{506, 1}, {312, 1}, {320, 0}, {316, 0}, {318, 0}, {322, 1}, {314, 1}, {310, 1}}},
        {Sheet::Linear, 374, 1776, {{324, 1}, {330, 1}, {332, 1}, {328, 0}, {326, 0}}},
        {Sheet::Linear, 375, 1130, {{272, 0}, {274, 4}, {276, 48}}},
        {Sheet::Linear, 375, 1776, {{266, 0}, {268, 4}, {270, 48}}},
        {Sheet::Linear, 375, 1777, {{248, 1}, {250, 0}, {252, 4}, {254, 80}}},
        {Sheet::Linear, 376, 1130, {{278, 0}, {280, 4}, {282, 80}}},
        {Sheet::Linear, 376, 1776, {{522, 0}, {524, 0}, {526, 4}, {528, 80}}},
        {Sheet::Linear, 377, 1130, {{368, 0}, {370, 0}, {372, 4}, {374, 48}}},
        {Sheet::Linear, 377, 1776, {{218, 1}, {222, 0}, {226, 4}, {228, 60}, {220, 0}, {224, 0}}},
        {Sheet::Linear, 378, 1130, {{386, 0}, {388, 4}, {390, 80}}},
        {Sheet::Linear, 378, 1776, {{392, 0}, {398, 0}, {394, 4}, {396, 48}}},
        {Sheet::TwoD, 379, 1130, {{402, 0}, {404, 1}, {406, 600}}},
        {Sheet::TwoD, 379, 1776, {{408, 1}, {410, 1}, {412, 2048}}},
        // "Append" is greyed while the QR Code box is clear.
        {Sheet::TwoD,
         381,
         1130,
         {{414, 1},
          {416, 1},
          {428, 0},
          {450, 1},
          {458, 1},
          {468, 1},
          {486, 0},
          {474, 1},
          {17, 1, true}}},
        {Sheet::TwoD, 384, 1130, {{376, 1}, {378, 1}, {380, 1}}},
        {Sheet::TwoD, 384, 1776, {{436, 0}, {438, 0}, {446, 0}, {448, 0}}},
    };
    std::vector<const pages::PageSpec*> tables = moltenaLinearPages();
    for (const pages::PageSpec* table : moltena2DPages())
        tables.push_back(table);
    std::set<std::pair<int, int>> covered;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.page) + " Default " + std::to_string(row.button));
        covered.insert({row.page, row.button});
        auto doc = newDocument(25);
        std::span<std::uint8_t> block = pages::modelBlock(*doc);
        // Every value one away from its default: a check box the other way,
        // the next item, the next number, both addenda flags set.
        for (const Value& v : row.values) {
            if (v.byte)
                block[static_cast<std::size_t>(v.offset)] = static_cast<std::uint8_t>(v.after ^ 1);
            else
                setWord(block, v.offset, v.after ^ 1);
        }
        // Everything outside the group must be byte-for-byte as before, so the block is copied
        // after the setup.
        const std::vector<std::uint8_t> before(block.begin(), block.end());
        SheetRun run(*doc, row.sheet);
        pressButton(run.open(row.page), row.button);
        run.sheet->accept();
        ASSERT_EQ(run.sheet->result(), QDialog::Accepted) << run.ui.messages().size();
        block = pages::modelBlock(*doc);
        // The expected block is the prior bytes with only the group's values replaced.
        std::vector<std::uint8_t> expected = before;
        for (const Value& v : row.values) {
            const auto at = static_cast<std::size_t>(v.offset);
            if (v.byte) {
                EXPECT_EQ(block[at], v.after) << "B " << v.offset;
                expected[at] = static_cast<std::uint8_t>(v.after);
            } else {
                EXPECT_EQ(word(block, v.offset), v.after) << "W " << v.offset;
                // A word value is split into its low and high byte, the same order setWord uses.
                expected[at] = static_cast<std::uint8_t>(v.after & 0xFF);
                expected[at + 1] = static_cast<std::uint8_t>(v.after >> 8);
            }
        }
        // Comparing whole blocks catches a Default or an OK that writes outside its group.
        EXPECT_TRUE(std::equal(block.begin(), block.end(), expected.begin(), expected.end()));
    }
    // The rows must cover exactly the Default buttons found in the Moltena page tables, no fewer
    // and no more.
    EXPECT_EQ(covered, defaultButtons(tables));
}

// An addenda choice that a Default button or a click greys still holds
// what it shows, and OK writes both flags from it; one greyed from the
// start is left as it is stored.
TEST(ModelSheets, MoltenaGreyedAddendaChoiceIsWritten) {
    // The controls and stored words of one addenda group: the required flag and the two- and
    // five-digit flags.
    struct Group {
        int page;
        int required;  // the "Addenda Required" box
        int choice;    // the addenda combo
        int button;    // the group's Default
        int requiredWord;
        int twoDigits;
        int fiveDigits;
    };
    const Group groups[] = {
        {373, 1086, 1044, 1130, 364, 360, 362},  // EAN-8
        {373, 1093, 1126, 1776, 350, 346, 348},  // EAN-13
        {374, 1086, 1044, 1130, 320, 316, 318},  // UPC-A
    };
    enum class Step { Default, ChooseThenUntick, Nothing };
    struct Case {
        Step step;
        int required;  // "Addenda Required" as stored
        int two;       // the pair after OK
        int five;
    };
    // Three ways the choice ends up greyed, each with the flags OK must then write.
    const Case cases[] = {
        {Step::Default, 1, 0, 0},           // "None", greyed
        {Step::ChooseThenUntick, 1, 0, 1},  // "5 digits", greyed
        {Step::Nothing, 0, 1, 1},           // greyed all along
    };
    for (const Group& g : groups) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(g.choice) + " case " + std::to_string(int(c.step)));
            auto doc = newDocument(25);
            std::span<std::uint8_t> block = pages::modelBlock(*doc);
            // The two- and five-digit flags start at 1 in every case, so the choice opens on "2 &
            // 5 digits".
            setWord(block, g.requiredWord, c.required);
            setWord(block, g.twoDigits, 1);
            setWord(block, g.fiveDigits, 1);
            SheetRun run(*doc, Sheet::Linear);
            auto* choice = run.get<QComboBox>(g.page, g.choice);
            EXPECT_EQ(choice->currentText(), "2 & 5 digits");
            if (c.step == Step::Default) {
                pressButton(run.open(g.page), g.button);
                EXPECT_EQ(choice->currentText(), "None");
            } else if (c.step == Step::ChooseThenUntick) {
                choice->setCurrentIndex(2);  // "5 digits"
                run.get<QCheckBox>(g.page, g.required)->click();
            }
            // Every case reaches OK with the choice greyed.
            EXPECT_FALSE(choice->isEnabled());
            run.sheet->accept();
            block = pages::modelBlock(*doc);
            // In every case the required flag ends at 0, even where it was stored as 1.
            EXPECT_EQ(word(block, g.requiredWord), 0);
            EXPECT_EQ(word(block, g.twoDigits), c.two);
            EXPECT_EQ(word(block, g.fiveDigits), c.five);
        }
    }
}

// ---- Xandrel ----

namespace rec = xandrel_record;

// A writable reference into the imager record words.
std::int32_t& recordWord(DocumentData& doc, int word) {
    return doc.imagerRegion.allItems[static_cast<std::size_t>(word)];
}
// A writable reference into imagerOptions, where the group and symbology flags live.
std::int32_t& flagOf(DocumentData& doc, int option) {
    return doc.imagerOptions[static_cast<std::size_t>(option)];
}
constexpr int kLinear0 = imager_option::kFirstSymbologyFlag;
// The 2D flags begin 20 slots after the first linear flag. The linear enable page uses flags 0 to
// 19.
constexpr int k2D0 = kLinear0 + 20;

// A zero-terminated text of a record field of `bytes` bytes from word
// `firstWord` on, and back (the field zero-filled behind the text).
std::string textOf(DocumentData& doc, int firstWord, int bytes) {
    // Byte i of the field is byte i % 4 of word firstWord + i / 4, low byte first. For example,
    // byte 5 is bits 8-15 of the second word. Reading stops at the first zero byte or after
    // `bytes` bytes.
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        const auto word = static_cast<std::uint32_t>(recordWord(doc, firstWord + i / 4));
        const char c = static_cast<char>((word >> ((i % 4) * 8)) & 0xFF);
        if (c == '\0')
            break;
        text.push_back(c);
    }
    return text;
}
// Writes every byte of the field. Bytes past the end of the text become zero, and text longer than
// the field is cut. Each word is read, masked and written back, so its other bytes are kept.
void setText(DocumentData& doc, int firstWord, int bytes, std::string_view text) {
    for (int i = 0; i < bytes; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const std::uint32_t byte = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
        auto word = static_cast<std::uint32_t>(recordWord(doc, firstWord + i / 4));
        const int shift = (i % 4) * 8;
        word = (word & ~(0xFFu << shift)) | (byte << shift);
        recordWord(doc, firstWord + i / 4) = static_cast<std::int32_t>(word);
    }
}

// The OCR texts: first word, field size and default.
struct OcrText {
    int id;
    int firstWord;
    int bytes;
    const char* byDefault;
};
// The three 256-byte fields start 64 words apart (kOcr + 4, + 68, + 132). The last field is 64
// bytes, 16 words.
const OcrText kOcrTexts[] = {{1100, rec::kOcr + 4, 256, "\"dddddddd\""},
                             {1101, rec::kOcr + 68, 256, "\"\""},
                             {1102, rec::kOcr + 132, 256, "\"\""},
                             {1103, rec::kOcr + 196, 64, "\"\""}};

TEST(XandrelSheets, PagesAndCaptions) {
    auto doc = newDocument(10);
    // Each SheetRun here is a temporary, built on the same document and destroyed at the end of
    // its statement.
    EXPECT_EQ(SheetRun(*doc, Sheet::Linear).tabs().join("|"),
              "Symbologies|2 of 5 Codes|Codabar/Code 93|Code 11/128/39|EAN Codes|MSI/Plessey|"
              "Telepen/GS1 DataBar/PosiCode/TriopticCode|UPC Codes|Postal");
    EXPECT_EQ(SheetRun(*doc, Sheet::TwoD).tabs().join("|"),
              "Symbologies|Stack Linears|2D Barcode|OCR");
    EXPECT_EQ(SheetRun(*doc, Sheet::Setup).tabs().join("|"),
              "Scanner Setup|Communications|Device Settings|Scanning Options|Data Format|"
              "Image Transfer Options");
    EXPECT_EQ(SheetRun(*doc, Sheet::TwoD).sheet->windowTitle(), "2D Barcode");
    EXPECT_EQ(SheetRun(*doc, Sheet::Linear).sheet->windowTitle(), "Linear Barcode setup");
    EXPECT_EQ(SheetRun(*doc, Sheet::Setup).sheet->windowTitle(), "Scanner Setup");
}

// The labels of the Xandrel check boxes, radios and buttons as the pages build them.
TEST(XandrelSheets, ControlsAsData) {
    struct Row {
        Sheet sheet;
        int page;
        int control;
        const char* label;
        QStringList items = {};
    };
    const Row rows[] = {
        {Sheet::Linear, 284, 1520, "Codabar"},
        {Sheet::Linear, 284, 1528, "Postal Codes"},
        {Sheet::Linear, 271, 1334, "Vaildate but Don't Transmit"},
        {Sheet::Linear, 268, 1318, "Required"},
        {Sheet::Linear, 268, 1309, "Transmit Start/Stop Characters"},
        {Sheet::Linear, 267, 1302, "Code 32 (PARAF) Decoding On"},
        {Sheet::Linear, 270, 1328, "ISBN On"},
        {Sheet::Linear, 272, 1343, "Vaildate MOD 10 - Transmit"},
        {Sheet::Linear, 273, 1364, "'B' Limited"},
        {Sheet::Linear, 273, 1357, "Omnidirectional Default"},
        {Sheet::Linear, 269, 1298, "E Expanded"},
        {Sheet::Linear, 276, 1392, "KIX (Netherlands) Post Code Decoding On"},
        {Sheet::TwoD, 283, 1512, "MaxiCode"},
        {Sheet::TwoD, 283, 1519, "OCR"},
        {Sheet::TwoD, 274, 1381, "RSS Emulation"},
        {Sheet::TwoD, 275, 1385, "Aztec Runes On"},
        {Sheet::Setup, 282, 1506, "Output Sequence"},
        {Sheet::Setup, 282, 1504, "Image Transfer Options"},
        {Sheet::Setup, 264, 1221, "57600"},
        {Sheet::Setup, 264, 1241, "Odd,7 Data,2 Stop"},
        {Sheet::Setup, 265, 1231, "Snap And Ship Mode"},
        {Sheet::Setup, 265, 1259, "Presentation LED Behavior After Decode"},
        {Sheet::Setup, 266, 1278, "Advanced Linear Decoding"},
        {Sheet::Setup, 266, 1300, "High"},
        {Sheet::Setup, 281, 1432, "BMP"},
        {Sheet::Setup, 281, 1454, "KModem Uncompressed"},
        {Sheet::Setup, 281, 1455, "Ship Default"},
        {Sheet::TwoD, 277, 1399, "SEMI Font On"},
        {Sheet::TwoD, 277, 1401, "Default"},
    };
    for (const Row& row : rows) {
        auto doc = newDocument(10);
        SheetRun run(*doc, row.sheet);
        auto* button = qobject_cast<QAbstractButton*>(run.open(row.page).control(row.control));
        ASSERT_NE(button, nullptr) << row.control;
        EXPECT_EQ(button->text(), row.label);
    }
    auto doc = newDocument(10);
    SheetRun run(*doc, Sheet::Linear);
    auto* codePage = run.get<QComboBox>(267, 1537);
    // The code-page combo has 26 items and the Windows code-page combo on the 2D sheet has 33.
    // Their texts are checked at fixed indices.
    ASSERT_EQ(codePage->count(), 26);
    EXPECT_EQ(codePage->itemText(25), "KIO8-U (UKraine)");
    SheetRun run2(*doc, Sheet::TwoD);
    auto* windows = run2.get<QComboBox>(274, 1534);
    ASSERT_EQ(windows->count(), 33);
    EXPECT_EQ(windows->itemText(17), "CP866 (MS-DOS)");
    EXPECT_EQ(windows->itemText(18), "ISO 8859-1");
}

// Each check of the linear enable page sits in the group box named after
// the page that edits it, and sets its own flag; the boxes stand in two
// columns.
TEST(XandrelSheets, LinearEnableChecksSitInTheBoxOfTheirPage) {
    struct Row {
        int id;
        int flag;
        const char* box;
    };
    const char* const other = "Telepen/GS1 DataBar/PosiCode/Trioptic Code";
    const Row rows[] = {
        {1520, 0, "Codabar/Code 93"},
        {1506, 1, "Code 11/128/39"},
        {1513, 2, "Code 11/128/39"},
        {1519, 3, "Code 11/128/39"},
        {1530, 4, "Codabar/Code 93"},
        {1507, 5, "UPC Codes"},
        {1514, 6, "UPC Codes"},
        {1531, 7, "EAN Codes"},
        {1532, 8, "EAN Codes"},
        {1523, 9, "2 of 5 Codes"},
        {1524, 10, "2 of 5 Codes"},
        {1508, 11, "2 of 5 Codes"},
        {1515, 12, "2 of 5 Codes"},
        {1509, 13, "Plessey Codes"},
        {1516, 14, "Plessey Codes"},
        {1510, 15, other},
        {1517, 16, other},
        {1511, 17, other},
        {1518, 18, other},
        {1528, 19, "Postal Codes"},
    };
    // The boxes and their grid positions are checked on the linear enable page (284).
    auto doc = newDocument(10);
    SheetRun run(*doc, Sheet::Linear);
    SettingsPage& page = run.open(284);
    auto* grid = qobject_cast<QGridLayout*>(page.layout());
    ASSERT_NE(grid, nullptr);
    std::set<int> columns;
    for (const Row& row : rows) {
        auto* check = run.get<QCheckBox>(284, row.id);
        auto* box = qobject_cast<QGroupBox*>(check->parentWidget());
        ASSERT_NE(box, nullptr) << row.id;
        EXPECT_EQ(box->title(), row.box) << row.id;
        int r = 0, column = 0, rowSpan = 0, columnSpan = 0;
        // Only the column is kept. Across all rows the set of columns must be exactly {0, 1}.
        grid->getItemPosition(grid->indexOf(box), &r, &column, &rowSpan, &columnSpan);
        columns.insert(column);

        // The click sets exactly this row's flag among the 20 linear flags. Clicking again clears
        // it, so the next row starts from all zeros.
        check->click();
        for (int flag = 0; flag < 20; ++flag)
            EXPECT_EQ(flagOf(*doc, kLinear0 + flag), flag == row.flag ? 1 : 0) << row.id;
        check->click();
    }
    EXPECT_EQ(columns, (std::set<int>{0, 1}));
    EXPECT_EQ(page.findChildren<QGroupBox*>().size(), 9);  // the eight and the Note
}

// The enable pages write their ticks at once; the symbology pages follow
// them; Cancel puts them back.
TEST(XandrelSheets, EnablePagesGreyTheOtherPagesAndSetTheFlags) {
    // The linear enable page writes its ticks into the document at once, other pages grey or
    // enable from them, and Cancel restores the saved bytes.
    auto doc = newDocument(10);
    const auto before = doc->saveToBytes();
    SheetRun run(*doc, Sheet::Linear);
    // Page 271's box stays greyed until flag 10 is set.
    EXPECT_FALSE(run.get<QCheckBox>(271, 1294)->isEnabled());
    run.get<QCheckBox>(284, 1524)->click();  // Interleaved 2 of 5: flag 10
    EXPECT_EQ(flagOf(*doc, kLinear0 + 10), 1);
    EXPECT_TRUE(run.get<QCheckBox>(271, 1294)->isEnabled());
    EXPECT_TRUE(run.get<QRadioButton>(271, 1335)->isEnabled());
    EXPECT_FALSE(run.get<QCheckBox>(271, 1330)->isEnabled());  // IATA stays greyed
    run.get<QCheckBox>(284, 1524)->click();
    EXPECT_FALSE(run.get<QCheckBox>(271, 1294)->isEnabled());
    run.get<QCheckBox>(284, 1520)->click();
    run.get<QCheckBox>(284, 1528)->click();
    // The flag writes made by the clicks are undone by Cancel, as the byte comparison shows.
    run.sheet->reject();
    EXPECT_EQ(doc->saveToBytes(), before);

    // OK keeps the clicks; the 2D page's MaxiCode is flag 9.
    SheetRun twoD(*doc, Sheet::TwoD);
    twoD.get<QCheckBox>(283, 1512)->click();
    twoD.sheet->accept();
    EXPECT_EQ(flagOf(*doc, k2D0 + 9), 1);
    // Only MaxiCode's flag is set; the next 2D flag stays 0.
    EXPECT_EQ(flagOf(*doc, k2D0 + 10), 0);

    // Flags 3-5 of the setup page enable the data-format page's groups.
    SheetRun setup(*doc, Sheet::Setup);
    // The data-format page's box is found by object name. It starts greyed since flag 4 is clear.
    auto* prefixOn = setup.open(278).findChild<QCheckBox*>(res::idName(1413));
    ASSERT_NE(prefixOn, nullptr);
    EXPECT_FALSE(prefixOn->isEnabled());
    setup.get<QCheckBox>(282, 1505)->click();  // Prefix/Suffix: flag 4
    EXPECT_EQ(flagOf(*doc, imager_option::kPrefixSuffixGroupFlag), 1);
    // Reopening the page picks up the flag written by the click.
    setup.open(278);
    EXPECT_TRUE(prefixOn->isEnabled());
    setup.sheet->reject();
    // Cancel clears the group flag again.
    EXPECT_EQ(flagOf(*doc, imager_option::kPrefixSuffixGroupFlag), 0);
}

// At OK every page but the UPC page sets the masks of its sub-records from
// the flags; a page never shown writes nothing.
TEST(XandrelSheets, MasksFollowTheFlagsAtOk) {
    // Each mask starts at 0x1234, a value no page writes, so a mask the page left untouched is
    // easy to tell apart.
    auto doc = newDocument(10);
    for (int word : {rec::kCode128, rec::kIsbt128, rec::kCode39, rec::kCode32, rec::kUpcA,
                     rec::kCodabar, rec::kPdf417})
        recordWord(*doc, word + rec::kMask) = 0x1234;
    flagOf(*doc, kLinear0 + 2) = 1;  // Code 128
    flagOf(*doc, kLinear0 + 5) = 1;  // UPC-A
    SheetRun run(*doc, Sheet::Linear);
    // Only pages 267 and 269 are opened, so the other linear pages must write no masks.
    run.open(267);
    run.open(269);
    run.sheet->accept();
    // With its flag on, the Code 128 mask becomes -1, all bits set.
    EXPECT_EQ(recordWord(*doc, rec::kCode128 + rec::kMask), -1);
    EXPECT_EQ(recordWord(*doc, rec::kIsbt128 + rec::kMask), -1);  // follows Code 128
    EXPECT_EQ(recordWord(*doc, rec::kCode39 + rec::kMask), 0);
    EXPECT_EQ(recordWord(*doc, rec::kCode32 + rec::kMask), 0);        // follows Code 39
    EXPECT_EQ(recordWord(*doc, rec::kUpcA + rec::kMask), 0x1234);     // the UPC page keeps it
    EXPECT_EQ(recordWord(*doc, rec::kCodabar + rec::kMask), 0x1234);  // never shown
    EXPECT_EQ(recordWord(*doc, rec::kPdf417 + rec::kMask), 0x1234);
}

// Radio groups as bits: written and read back as the tables say.
TEST(XandrelSheets, RadioGroupsAreBits) {
    // One radio of one group per row: the stored flag bits, which radio they show, and which bits
    // the clicked radio writes. Bits outside the group are kept.
    struct Row {
        int page;
        int record;
        int radio;
        std::uint32_t bits;  // what the choice writes, other bits kept
        std::uint32_t stored;
        int shown;  // index of the radio id list
        std::vector<int> ids;
    };
    const Row rows[] = {
        {271, rec::kInterleaved25, 1334, 0x2, 0x4, 2, {1333, 1334, 1335}},
        {271, rec::kInterleaved25, 1335, 0x6, 0x2, 1, {1333, 1334, 1335}},
        {271, rec::kInterleaved25, 1333, 0x0, 0x0, 0, {1333, 1334, 1335}},
        {268, rec::kCodabar, 1318, 1u << 29, 0, 0, {1316, 1317, 1318}},
        {268, rec::kCodabar, 1316, 0, 1u << 29, 1, {1316, 1317, 1318}},
        {273, rec::kPosiCode, 1364, 1u << 28, 1u << 27 | 1u << 28, 1, {1352, 1353, 1364}},
        {273, rec::kPosiCode, 1353, 1u << 27, 1u << 28, 2, {1352, 1353, 1364}},
        {272, rec::kMsi, 1343, 0x4, 0, 0, {1342, 1343}},
        {273, rec::kTelepen, 1363, 1u << 26, 0, 0, {1362, 1363}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.radio);
        auto doc = newDocument(10);
        // Setting the first 47 options enables every symbology group, so each radio is clickable.
        std::fill(doc->imagerOptions.begin(), doc->imagerOptions.begin() + 47, 1);
        fitImagerLengths(*doc);
        const std::uint32_t other = 0x00000100;  // a bit no control names
        recordWord(*doc, row.record + rec::kFlags) = static_cast<std::int32_t>(row.stored | other);
        SheetRun run(*doc, Sheet::Linear);
        SettingsPage& page = run.open(row.page);
        EXPECT_TRUE(
            qobject_cast<QRadioButton*>(page.control(row.ids[static_cast<std::size_t>(row.shown)]))
                ->isChecked());
        qobject_cast<QRadioButton*>(page.control(row.radio))->click();
        run.sheet->accept();
        const auto flags = static_cast<std::uint32_t>(recordWord(*doc, row.record + rec::kFlags));
        // The bits each record's radio group owns: PosiCode bits 27-28 (0x18000000), Codabar bit
        // 29 with 0x6, MSI 0x4, Telepen bit 26, and the 2 of 5 records 0x6.
        const std::uint32_t groupBits = row.record == rec::kPosiCode  ? 0x18000000u
                                        : row.record == rec::kCodabar ? (1u << 29) | 0x6u
                                        : row.record == rec::kMsi     ? 0x4u
                                        : row.record == rec::kTelepen ? 1u << 26
                                                                      : 0x6u;
        // For example, Interleaved 2 of 5 stored as 0x2 shows radio 1334, and clicking 1335 gives
        // flags & 0x6 = 0x6. For the Codabar rows (ids 1316-1318) the 0x6 bits are left out of the
        // comparison, which then looks only at bit 29.
        EXPECT_EQ(
            flags & groupBits & ~(row.record == rec::kCodabar && row.radio >= 1316 ? 0x6u : 0u),
            row.bits);
        // The unnamed bit 0x100 must survive every radio write.
        EXPECT_EQ(flags & other, other);
    }
}

TEST(XandrelSheets, DefaultButtons) {
    auto doc = newDocument(10);
    std::fill(doc->imagerOptions.begin(), doc->imagerOptions.begin() + 47, 1);
    fitImagerLengths(*doc);
    // Stored values that the Default buttons pressed below must replace.
    recordWord(*doc, rec::kCode11 + rec::kFlags) = 0x7FF1;
    recordWord(*doc, rec::kCode32 + rec::kFlags) = 1;
    recordWord(*doc, rec::kGs1DataBar + rec::kFlags) = 1 << 24;
    recordWord(*doc, rec::kPosiCode + rec::kMaxLength) = 70;
    SheetRun run(*doc, Sheet::Linear);
    // Opens the page and presses the button by id.
    auto press = [&](int page, int id) {
        qobject_cast<QPushButton*>(run.open(page).control(id))->click();
    };
    press(267, 1286);  // Code 11: flags 6, lengths 4 and 80
    EXPECT_FALSE(run.get<QCheckBox>(267, 1282)->isChecked());
    EXPECT_TRUE(run.get<QCheckBox>(267, 1283)->isChecked());
    EXPECT_EQ(run.get<QLineEdit>(267, 1100)->text(), "4");
    press(267, 1298);  // Code 39: Code 32's word cleared
    press(273, 1357);  // GS1 Omnidirectional: adds bit 25 only
    press(273, 1351);  // PosiCode: 0x10000001, max 48
    EXPECT_TRUE(run.get<QRadioButton>(273, 1364)->isChecked());
    // A box ticked again after a Default is written as it shows.
    run.get<QCheckBox>(267, 1282)->click();
    run.sheet->accept();
    // Code 11's Default writes 6. The box ticked afterwards then sets bit 0, giving 7.
    EXPECT_EQ(recordWord(*doc, rec::kCode11 + rec::kFlags), 7);
    EXPECT_EQ(recordWord(*doc, rec::kCode11 + rec::kMinLength), 4);
    EXPECT_EQ(recordWord(*doc, rec::kCode11 + rec::kMaxLength), 80);
    EXPECT_EQ(recordWord(*doc, rec::kCode32 + rec::kFlags), 0);
    EXPECT_EQ(recordWord(*doc, rec::kCode39 + rec::kFlags), 1);
    // The GS1 Omnidirectional Default adds bit 25 to the stored bit 24 and keeps it.
    EXPECT_EQ(recordWord(*doc, rec::kGs1DataBar + rec::kFlags), (1 << 24) | (1 << 25));
    EXPECT_EQ(recordWord(*doc, rec::kPosiCode + rec::kFlags), 0x10000001);
    EXPECT_EQ(recordWord(*doc, rec::kPosiCode + rec::kMaxLength), 48);

    // PDF417: flags 0 with decoding on again; Cancel after a Default keeps all.
    auto doc2 = newDocument(10);
    std::fill(doc2->imagerOptions.begin(), doc2->imagerOptions.begin() + 47, 1);
    fitImagerLengths(*doc2);
    // PDF417 starts from 0xF0, so its Default, which writes 1, is visible.
    recordWord(*doc2, rec::kPdf417 + rec::kFlags) = 0xF0;
    const auto before = doc2->saveToBytes();
    {
        // The cancelled sheet is destroyed at the end of this scope, before a second sheet opens
        // on the same document.
        SheetRun cancelled(*doc2, Sheet::TwoD);
        qobject_cast<QPushButton*>(cancelled.open(274).control(1375))->click();
        cancelled.sheet->reject();
    }
    EXPECT_EQ(doc2->saveToBytes(), before);
    SheetRun ok(*doc2, Sheet::TwoD);
    qobject_cast<QPushButton*>(ok.open(274).control(1375))->click();
    ok.sheet->accept();
    // Default and then OK write the PDF417 flags as 1.
    EXPECT_EQ(recordWord(*doc2, rec::kPdf417 + rec::kFlags), 1);
}

// Every Default button of the Xandrel pages, with every group enabled:
// the words it serves, stored away from their defaults, hold the defaults
// after Default and OK; beside them OK sets only the page's masks.
TEST(XandrelSheets, EveryDefaultButtonWritesItsDefaults) {
    // One word a Default restores: in imagerOptions when option is true, else in the record words.
    // It has the value it is set to before the press and the default expected after it.
    struct Word {
        bool option;  // an option word, else a word of the records
        int index;
        std::int32_t before;
        std::int32_t after;
    };
    const auto flags = [](int record, std::int32_t before, std::int32_t after) {
        return Word{false, record + rec::kFlags, before, after};
    };
    const auto minimum = [](int record, std::int32_t after) {
        // Lengths start at 10 (minimum) and 20 (maximum), values no Default here writes.
        return Word{false, record + rec::kMinLength, 10, after};
    };
    const auto maximum = [](int record, std::int32_t after) {
        return Word{false, record + rec::kMaxLength, 20, after};
    };
    const auto option = [](int index, std::int32_t before, std::int32_t after) {
        return Word{true, index, before, after};
    };
    struct Row {
        Sheet sheet;
        int page;
        int button;
        std::vector<Word> words;
        bool ocrTexts = false;  // the four OCR texts go back to theirs
    };
    // The Ship Default restores 28 consecutive option words starting at kMenuIMGVGA. Each starts
    // one away from its default by flipping bit 0; for example, 639 starts as 638.
    std::vector<Word> ship;
    const std::int32_t shipDefaults[28] = {1, 0, 0, 0, 50, 0, 0,  639, 0,   479,  0, 1,  0, 0,
                                           0, 5, 2, 0, 1,  0, 25, 6,   125, 7874, 1, 50, 0, 0};
    for (int i = 0; i < 28; ++i)
        ship.push_back(
            option(imager_option::kMenuIMGVGA + i, shipDefaults[i] ^ 1, shipDefaults[i]));
    namespace opt = imager_option;
    // One row per Default button of the Xandrel pages; the last two rows are on the setup sheet.
    const Row rows[] = {
        {Sheet::Linear,
         271,
         1331,
         {flags(rec::kIata25, 0xFF, 0), minimum(rec::kIata25, 4), maximum(rec::kIata25, 48)}},
        {Sheet::Linear,
         271,
         1298,
         {flags(rec::kInterleaved25, 0xFE, 1), minimum(rec::kInterleaved25, 4),
          maximum(rec::kInterleaved25, 80)}},
        {Sheet::Linear,
         271,
         1292,
         {flags(rec::kMatrix25, 0xFF, 0), minimum(rec::kMatrix25, 4), maximum(rec::kMatrix25, 80)}},
        {Sheet::Linear,
         271,
         1304,
         {flags(rec::kCode25, 0xFF, 0), minimum(rec::kCode25, 4), maximum(rec::kCode25, 48)}},
        {Sheet::Linear,
         268,
         1310,
         {flags(rec::kCodabar, 0x2000000E, 1), minimum(rec::kCodabar, 4),
          maximum(rec::kCodabar, 60)}},
        {Sheet::Linear,
         268,
         1292,
         {flags(rec::kCode93, 0xFE, 1), minimum(rec::kCode93, 0), maximum(rec::kCode93, 80)}},
        {Sheet::Linear,
         267,
         1286,
         {flags(rec::kCode11, 0xF9, 6), minimum(rec::kCode11, 4), maximum(rec::kCode11, 80)}},
        // ISBT 128 off, its other bits kept.
        {Sheet::Linear,
         267,
         1291,
         {flags(rec::kCode128, 0xFE, 1), minimum(rec::kCode128, 0), maximum(rec::kCode128, 80),
          flags(rec::kIsbt128, 0x3, 0x2)}},
        {Sheet::Linear,
         267,
         1298,
         {flags(rec::kCode39, 0xFE, 1), minimum(rec::kCode39, 0), maximum(rec::kCode39, 48),
          flags(rec::kCode32, 0x7, 0)}},
        {Sheet::Linear, 270, 1320, {flags(rec::kEan8, 0x3FA, 1029)}},
        {Sheet::Linear,
         270,
         1319,
         {flags(rec::kEan13, 0x3FA, 1029), option(opt::kMenuE13ISB, 1, 0)}},
        {Sheet::Linear,
         272,
         1341,
         {flags(rec::kMsi, 0xFF, 0), minimum(rec::kMsi, 4), maximum(rec::kMsi, 48)}},
        {Sheet::Linear,
         272,
         1302,
         {flags(rec::kPlesseyCode, 0xFF, 0), minimum(rec::kPlesseyCode, 4),
          maximum(rec::kPlesseyCode, 48)}},
        {Sheet::Linear,
         273,
         1480,
         {flags(rec::kTelepen, (1 << 26) | 1, 0), minimum(rec::kTelepen, 1),
          maximum(rec::kTelepen, 60)}},
        // The GS1 DataBar buttons only add their own variant.
        {Sheet::Linear, 273, 1357, {flags(rec::kGs1DataBar, 1 << 24, (1 << 24) | (1 << 25))}},
        {Sheet::Linear, 273, 1356, {flags(rec::kGs1DataBar, 1 << 23, (1 << 23) | (1 << 24))}},
        {Sheet::Linear,
         273,
         1346,
         {flags(rec::kGs1DataBar, 1 << 25, (1 << 25) | (1 << 23)), minimum(rec::kGs1DataBar, 4),
          maximum(rec::kGs1DataBar, 74)}},
        {Sheet::Linear,
         273,
         1351,
         {flags(rec::kPosiCode, 1 << 27, 0x10000001), minimum(rec::kPosiCode, 4),
          maximum(rec::kPosiCode, 48)}},
        {Sheet::Linear, 269, 1316, {flags(rec::kUpcA, 0x3BA, 0x445)}},
        {Sheet::Linear, 269, 1296, {flags(rec::kUpcE, 0x1BBA, 0x445)}},
        {Sheet::Linear,
         276,
         1320,
         {flags(rec::kChinaPost, 1, 0), minimum(rec::kChinaPost, 4), maximum(rec::kChinaPost, 80)}},
        {Sheet::Linear,
         276,
         1321,
         {flags(rec::kKoreaPost, 1, 0), minimum(rec::kKoreaPost, 4), maximum(rec::kKoreaPost, 80)}},
        {Sheet::TwoD,
         274,
         1375,
         {flags(rec::kPdf417, 0xF0, 1), minimum(rec::kPdf417, 1), maximum(rec::kPdf417, 2750)}},
        {Sheet::TwoD,
         274,
         1360,
         {flags(rec::kMicroPdf, 1, 0), minimum(rec::kMicroPdf, 1), maximum(rec::kMicroPdf, 366)}},
        // "Enable On UPC/EAN" keeps its tick.
        {Sheet::TwoD,
         274,
         1354,
         {flags(rec::kComposite, 0x2001, 0x2000), minimum(rec::kComposite, 1),
          maximum(rec::kComposite, 2435)}},
        {Sheet::TwoD,
         274,
         1363,
         {flags(rec::kCode16K, 1, 0), minimum(rec::kCode16K, 1), maximum(rec::kCode16K, 160)}},
        {Sheet::TwoD,
         274,
         1357,
         {flags(rec::kCode49, 0x10, 1), minimum(rec::kCode49, 1), maximum(rec::kCode49, 81)}},
        {Sheet::TwoD,
         274,
         1372,
         {flags(rec::kCodablockF, 1, 0), minimum(rec::kCodablockF, 1),
          maximum(rec::kCodablockF, 2048)}},
        {Sheet::TwoD,
         275,
         1384,
         {flags(rec::kAztec, 0x4000, 1), minimum(rec::kAztec, 1), maximum(rec::kAztec, 3832)}},
        {Sheet::TwoD,
         275,
         1377,
         {flags(rec::kDataMatrix, 0x10, 1), minimum(rec::kDataMatrix, 1),
          maximum(rec::kDataMatrix, 3116)}},
        {Sheet::TwoD,
         275,
         1379,
         {flags(rec::kMaxiCode, 0x10, 1), minimum(rec::kMaxiCode, 1),
          maximum(rec::kMaxiCode, 150)}},
        {Sheet::TwoD,
         275,
         1381,
         {flags(rec::kQrCode, 0x10, 1), minimum(rec::kQrCode, 1), maximum(rec::kQrCode, 7089)}},
        {Sheet::TwoD,
         277,
         1401,
         {option(opt::kMenuOCRENA, 3, 0), Word{false, rec::kOcr + 2, 2, 0},
          Word{false, rec::kOcr + 3, 1, 0}},
         true},
        {Sheet::Setup,
         264,
         3,
         {option(opt::kMenuTERMID, 0, 2), option(opt::kMenu232BAD, 5, 9),
          option(opt::kMenu232Handshake, 1, 0), option(opt::kMenu232WRD, 8, 2),
          option(opt::kMenuUSBCTS, 1, 0), option(opt::kMenuUSBACK, 1, 0)}},
        {Sheet::Setup, 281, 1455, ship},
    };
    // The page tables searched for Default buttons: linear, 2D, the setup pages before the
    // data-format page, and the image-transfer page.
    std::vector<const pages::PageSpec*> tables = xandrelLinearPages();
    for (const auto& list : {xandrel2DPages(), xandrelSetupPagesBeforeDataFormat()})
        tables.insert(tables.end(), list.begin(), list.end());
    tables.push_back(&xandrelImageTransferPage());
    std::set<std::pair<int, int>> covered;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.page) + " Default " + std::to_string(row.button));
        covered.insert({row.page, row.button});
        auto doc = newDocument(10);
        // Every flag below kMenuCBRCCT is set, so each group's controls and buttons are enabled.
        for (int flag = 0; flag < opt::kMenuCBRCCT; ++flag)
            flagOf(*doc, flag) = 1;
        fitImagerLengths(*doc);
        // Resolves a Word to its option or record slot in whichever document is given, so both the
        // real and the expected documents can be edited.
        const auto word = [&](DocumentData& d, const Word& w) -> std::int32_t& {
            return w.option ? flagOf(d, w.index) : recordWord(d, w.index);
        };
        for (const Word& w : row.words)
            word(*doc, w) = w.before;
        // For the OCR Default, the four texts first hold "\"ab\"", which differs from each
        // default.
        if (row.ocrTexts) {
            for (const OcrText& t : kOcrTexts)
                setText(*doc, t.firstWord, t.bytes, "\"ab\"");
        }
        // Copied after all setup and before the sheet exists, so it holds exactly what the sheet
        // started from.
        DocumentData expected = *doc;
        SheetRun run(*doc, row.sheet);
        SettingsPage& page = run.open(row.page);
        pressButton(page, row.button);
        run.sheet->accept();
        ASSERT_EQ(run.sheet->result(), QDialog::Accepted);
        for (const Word& w : row.words) {
            EXPECT_EQ(word(*doc, w), w.after) << (w.option ? "option " : "word ") << w.index;
            word(expected, w) = w.after;
        }
        if (row.ocrTexts) {
            for (const OcrText& t : kOcrTexts) {
                EXPECT_EQ(textOf(*doc, t.firstWord, t.bytes), t.byDefault) << t.id;
                setText(expected, t.firstWord, t.bytes, t.byDefault);
            }
        }
        // OK also sets the page's masks, so the expected document gets them the same way.
        applyMasks(expected, page.table());
        // Comparing the whole record and option arrays catches any write beyond the listed words
        // and masks.
        EXPECT_TRUE(doc->imagerRegion.allItems == expected.imagerRegion.allItems);
        EXPECT_TRUE(doc->imagerOptions == expected.imagerOptions);
    }
    // The rows must cover exactly the Default buttons the tables declare.
    EXPECT_EQ(covered, defaultButtons(tables));
}

TEST(XandrelSheets, LengthRanges) {
    auto doc = newDocument(10);
    // The first 47 options are set so the 2D page's length fields are enabled.
    std::fill(doc->imagerOptions.begin(), doc->imagerOptions.begin() + 47, 1);
    SheetRun run(*doc, Sheet::TwoD);
    SettingsPage& page = run.open(274);
    auto* min = run.get<QLineEdit>(274, 1110);
    auto* max = run.get<QLineEdit>(274, 1111);
    min->setText("1");
    max->setText("2048");
    EXPECT_TRUE(page.validate());
    max->setText("1");
    // A maximum of 1 is refused, since the maximum field's own range starts at 2.
    EXPECT_FALSE(page.validate());
    EXPECT_EQ(run.ui.messages().back().text, "Please enter an integer between 2 and 2048.");
    // A minimum above the maximum is accepted.
    max->setText("2");
    min->setText("2000");
    EXPECT_TRUE(page.validate());
}

TEST(XandrelSheets, OcrTextsAreStoredQuoted) {
    struct Row {
        const char* typed;
        const char* stored;
    };
    // A missing opening or closing quote is added, an existing one is kept, and an empty or
    // lone-quote text becomes "\"\"".
    const Row rows[] = {{"abc", "\"abc\""},   {"\"abc", "\"abc\""}, {"\"abc\"", "\"abc\""},
                        {"abc\"", "\"abc\""}, {"", "\"\""},         {"\"", "\"\""}};
    for (const Row& row : rows) {
        auto doc = newDocument(10);
        // Flag 12 of the 2D flags enables the OCR page.
        flagOf(*doc, k2D0 + 12) = 1;
        SheetRun run(*doc, Sheet::TwoD);
        run.get<QLineEdit>(277, 1100)->setText(row.typed);
        run.sheet->accept();
        EXPECT_EQ(textOf(*doc, rec::kOcr + 4, 256), row.stored) << row.typed;
        // OK also sets the OCR record's mask to -1.
        EXPECT_EQ(recordWord(*doc, rec::kOcr + rec::kMask), -1);
    }
    // The longest text the field takes still fits with its quotes.
    auto doc = newDocument(10);
    flagOf(*doc, k2D0 + 12) = 1;
    SheetRun run(*doc, Sheet::TwoD);
    auto* check = run.get<QLineEdit>(277, 1103);
    check->setText(QString(100, 'x'));
    // The 64-byte field takes 61 typed characters: with two quotes and the zero byte, 61 + 2 + 1 =
    // 64.
    EXPECT_EQ(check->text().size(), 61);
    run.sheet->accept();
    EXPECT_EQ(textOf(*doc, rec::kOcr + 196, 64), "\"" + std::string(61, 'x') + "\"");

    // Default shows the default texts; Cancel then leaves the document.
    auto doc2 = newDocument(10);
    flagOf(*doc2, k2D0 + 12) = 1;
    // The OCR enable option starts at 3, which the Default changes.
    flagOf(*doc2, imager_option::kMenuOCRENA) = 3;
    const auto before = doc2->saveToBytes();
    SheetRun cancelled(*doc2, Sheet::TwoD);
    qobject_cast<QPushButton*>(cancelled.open(277).control(1401))->click();
    // Default fills the first text with its default "\"dddddddd\"" and selects radio 1394.
    EXPECT_EQ(cancelled.get<QLineEdit>(277, 1100)->text(), "\"dddddddd\"");
    EXPECT_TRUE(cancelled.get<QRadioButton>(277, 1394)->isChecked());
    cancelled.sheet->reject();
    // Cancel after Default changes no byte.
    EXPECT_EQ(doc2->saveToBytes(), before);
}

// A stored OCR text of every length its field holds (a quote, the
// characters, a quote, as the page itself writes them) is shown whole, and
// deleting one character stores all the others.
TEST(XandrelSheets, OcrTextsOfEveryLengthKeepWhatWasNotDeleted) {
    // Builds a text of `length` characters with a quote at each end and letters between. For
    // example, 5 gives "\"bcd\"", since position i holds 'a' + i % 26.
    const auto quotedOf = [](int length) {
        std::string text(static_cast<std::size_t>(length), '"');
        for (int i = 1; i + 1 < length; ++i)
            text[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
        return text;
    };
    // Lengths from two quotes alone up to 255, the most a 256-byte field holds with its zero byte.
    for (int length = 2; length <= 255; ++length) {
        SCOPED_TRACE(length);
        auto doc = newDocument(10);
        flagOf(*doc, k2D0 + 12) = 1;
        const std::string stored = quotedOf(length);
        for (const OcrText& t : kOcrTexts) {
            // A text is stored only in fields where it fits with its zero byte, so the 64-byte
            // field takes lengths up to 63.
            if (length < t.bytes)
                setText(*doc, t.firstWord, t.bytes, stored);
        }
        SheetRun run(*doc, Sheet::TwoD);
        // The middle character goes (none from two quotes alone).
        std::string kept = stored;
        // The character at length / 2 is removed. For length 5, index 2 goes and "\"bcd\"" becomes
        // "\"bd\"".
        if (length > 2)
            kept.erase(static_cast<std::size_t>(length / 2), 1);
        for (const OcrText& t : kOcrTexts) {
            if (length >= t.bytes)
                continue;
            auto* edit = run.get<QLineEdit>(277, t.id);
            EXPECT_EQ(edit->text().toStdString(), stored) << t.id;
            if (length > 2) {
                // The cursor goes just after that character, so backspace removes exactly it.
                edit->setCursorPosition(length / 2 + 1);
                edit->backspace();
            }
            // For length 2 nothing is deleted and the two quotes remain as stored.
            EXPECT_EQ(edit->text().toStdString(), kept) << t.id;
        }
        run.sheet->accept();
        ASSERT_EQ(run.sheet->result(), QDialog::Accepted);
        for (const OcrText& t : kOcrTexts) {
            if (length < t.bytes) {
                // The stored text must equal the edited one, with nothing cut and no quotes added
                // or lost.
                EXPECT_EQ(textOf(*doc, t.firstWord, t.bytes), kept) << t.id;
            }
        }
    }
}

// What is typed must fit the field with its quotes; a stored text without
// quotes that cannot take them is refused at OK until it is short enough.
TEST(XandrelSheets, OcrTextsTypedFitWithTheirQuotes) {
    auto doc = newDocument(10);
    flagOf(*doc, k2D0 + 12) = 1;
    // Already full: 63 bytes plus the zero byte fill the 64-byte field.
    const std::string full = "\"" + std::string(61, 'q') + "\"";  // 63 bytes
    setText(*doc, rec::kOcr + 196, 64, full);
    // 255 letters with no quotes still fit the 256-byte field with its zero byte.
    setText(*doc, rec::kOcr + 68, 256, std::string(255, 'g'));  // no quotes
    const auto before = doc->saveToBytes();
    SheetRun run(*doc, Sheet::TwoD);
    // A full text takes no more characters, before or after its quotes.
    auto* check = run.get<QLineEdit>(277, 1103);
    // Positions 62 and 63 are just inside and just after the closing quote. Neither insertion is
    // taken.
    check->setCursorPosition(62);
    check->insert("x");
    check->setCursorPosition(63);
    check->insert("x");
    EXPECT_EQ(check->text().toStdString(), full);
    // Pasted into an empty field: as much as fits between the quotes.
    auto* template_ = run.get<QLineEdit>(277, 1100);
    template_->clear();
    template_->insert(QString(300, 't'));
    // 253 characters plus two quotes and the zero byte fill the 256-byte field, so the paste stops
    // at 253.
    EXPECT_EQ(template_->text().size(), 253);
    template_->insert("t");
    EXPECT_EQ(template_->text().size(), 253);
    // The stored text without quotes shows whole; one character less still
    // cannot take both quotes.
    auto* g = run.get<QLineEdit>(277, 1101);
    // The stored 255 characters are shown whole, although they could not be typed.
    EXPECT_EQ(g->text().toStdString(), std::string(255, 'g'));
    g->end(false);
    g->backspace();
    g->insert("g");  // longer again: refused
    // After one backspace the field holds 254 characters and refuses to grow again. 254 is still
    // too long to take the quotes.
    EXPECT_EQ(g->text().size(), 254);
    run.sheet->accept();
    // OK is refused and the document keeps its bytes.
    EXPECT_NE(run.sheet->result(), QDialog::Accepted);
    ASSERT_FALSE(run.ui.messages().empty());
    EXPECT_EQ(run.ui.messages().back().text, "Please enter no more than 253 characters.");
    EXPECT_EQ(doc->saveToBytes(), before);
    // The refused text is selected, all 254 characters of it.
    EXPECT_EQ(g->selectedText().size(), 254);  // the refused text, selected
    g->end(false);
    // At 253 characters OK is taken, and the stored text gets its quotes.
    g->backspace();
    run.sheet->accept();
    ASSERT_EQ(run.sheet->result(), QDialog::Accepted);
    EXPECT_EQ(textOf(*doc, rec::kOcr + 68, 256), "\"" + std::string(253, 'g') + "\"");
    EXPECT_EQ(textOf(*doc, rec::kOcr + 4, 256), "\"" + std::string(253, 't') + "\"");
    // The full 64-byte field, left untouched, keeps its stored text.
    EXPECT_EQ(textOf(*doc, rec::kOcr + 196, 64), full);
}

TEST(XandrelSheets, SetupPages) {
    auto doc = newDocument(10);
    // Flags 0-6 enable the setup sheet's groups.
    for (int flag = 0; flag < 7; ++flag)
        flagOf(*doc, flag) = 1;
    recordWord(*doc, 29) = 1;  // power record: trigger mode 1 (no button)
    recordWord(*doc, 9) = 1;
    recordWord(*doc, 30) = 7000;
    recordWord(*doc, 10) = 100;  // the trigger record's time-out differs
    recordWord(*doc, 3) = 1;     // beeper: beep on decode
    SheetRun run(*doc, Sheet::Setup);
    // Communications Default: USB COM, 115200, no flow control, 8-N-1.
    qobject_cast<QPushButton*>(run.open(264).control(3))->click();
    // The Default selects radios 1210 and 1222.
    EXPECT_TRUE(run.get<QRadioButton>(264, 1210)->isChecked());
    EXPECT_TRUE(run.get<QRadioButton>(264, 1222)->isChecked());
    // No trigger-mode button for mode 1.
    for (int id : {1226, 1227, 1228, 1229, 1230, 1231})
        EXPECT_FALSE(run.get<QRadioButton>(265, id)->isChecked());
    run.get<QCheckBox>(266, 1293)->click();  // Beep On Good Read off
    // The crop edges reach 751 only without forced VGA.
    SettingsPage& transfer = run.open(281);
    auto* vga = run.get<QCheckBox>(281, 1433);
    auto* left = run.get<QLineEdit>(281, 1103);
    // Without forced VGA the left crop edge takes 751.
    setChecked(vga, false);
    left->setText("751");
    EXPECT_TRUE(transfer.validate());
    setChecked(vga, true);
    // With forced VGA 640 is refused and 639 accepted.
    left->setText("640");
    EXPECT_FALSE(transfer.validate());
    left->setText("639");
    EXPECT_TRUE(transfer.validate());
    // Ship Default resets the snap parameters too.
    run.get<QRadioButton>(281, 1467)->click();
    run.get<QLineEdit>(281, 1113)->setText("12");
    qobject_cast<QPushButton*>(transfer.control(1455))->click();
    EXPECT_TRUE(run.get<QRadioButton>(281, 1466)->isChecked());
    EXPECT_TRUE(run.get<QRadioButton>(281, 1431)->isChecked());
    EXPECT_EQ(run.get<QLineEdit>(281, 1113)->text(), "7874");
    run.sheet->accept();
    ASSERT_EQ(run.sheet->result(), QDialog::Accepted);
    // The Communications Default wrote these three options.
    EXPECT_EQ(flagOf(*doc, imager_option::kMenu232BAD), 9);
    EXPECT_EQ(flagOf(*doc, imager_option::kMenu232WRD), 2);
    EXPECT_EQ(flagOf(*doc, imager_option::kMenuTERMID), 2);
    EXPECT_EQ(recordWord(*doc, 29), 1);     // mode 1 kept
    EXPECT_EQ(recordWord(*doc, 10), 7000);  // the trigger record follows the power record
    // Clearing "Beep On Good Read" clears this option.
    EXPECT_EQ(flagOf(*doc, imager_option::kMenuBEPBEP), 0);
    EXPECT_EQ(recordWord(*doc, 3), 1);  // beep on decode left alone
    // These match the Ship defaults at positions 18 and 23 of shipDefaults in
    // EveryDefaultButtonWritesItsDefaults: 1 and 7874.
    EXPECT_EQ(flagOf(*doc, imager_option::kMenuIMGVGA + 18), 1);
    EXPECT_EQ(flagOf(*doc, imager_option::kMenuIMGVGA + 23), 7874);

    // A baud code no button stands for is kept.
    auto doc2 = newDocument(10);
    // The group flag enables the Communications page; the baud option holds code 3.
    flagOf(*doc2, imager_option::kCommunicationsGroupFlag) = 1;
    flagOf(*doc2, imager_option::kMenu232BAD) = 3;
    SheetRun run2(*doc2, Sheet::Setup);
    // None of the five baud radios is checked for code 3.
    for (int id : {1218, 1219, 1220, 1221, 1222})
        EXPECT_FALSE(run2.get<QRadioButton>(264, id)->isChecked());
    run2.get<QRadioButton>(264, 1232)->click();  // ACK/NAK
    run2.sheet->accept();
    // The baud code stays 3 and the ACK/NAK radio writes handshake 3.
    EXPECT_EQ(flagOf(*doc2, imager_option::kMenu232BAD), 3);
    EXPECT_EQ(flagOf(*doc2, imager_option::kMenu232Handshake), 3);
}

// A fixture with a running application shell, whose menu commands open the sheets.
class ModelSetupMenu : public testing::ShellFixture {};

// Each setup menu command opens its sheet with the tabs for the current model. Cancel leaves the
// document unmodified; OK marks it modified without changing its bytes.
TEST_F(ModelSetupMenu, EachSheetOpensForEachModel) {
    ASSERT_TRUE(start());
    struct Command {
        int id;
        Sheet sheet;
    };
    for (int model : {10, 17, 19, 25}) {
        for (const Command command : {Command{res::cmd::kLinearBarcodesSetup, Sheet::Linear},
                                      Command{res::cmd::kBarcode2DSetup, Sheet::TwoD},
                                      Command{res::cmd::kScannerSetup, Sheet::Setup}}) {
            // The model is set before OnNewDocument, which builds the new document for it.
            doc().modelIndex = model;
            doc().OnNewDocument();
            const auto before = doc().saveToBytes();
            auto expected = newDocument(model);
            // The expected tabs come from a separate new document of the same model.
            const QStringList tabs = SheetRun(*expected, command.sheet).tabs();
            QStringList seen;
            // The callback runs once the sheet becomes modal: it records the tab captions, then
            // cancels.
            testing::whenModal<SettingsSheet>([&seen](SettingsSheet* sheet) {
                for (int i = 0; i < sheet->tabs()->count(); ++i)
                    seen << sheet->tabs()->tabText(i);
                sheet->reject();
            });
            run(command.id);
            EXPECT_EQ(seen, tabs) << model;
            // Cancel leaves the document unmodified.
            EXPECT_FALSE(doc().IsModified());
            // The second run presses OK instead.
            testing::whenModal<SettingsSheet>([](SettingsSheet* sheet) { sheet->accept(); });
            run(command.id);
            // OK marks the document modified, while its saved bytes stay the same.
            EXPECT_TRUE(doc().IsModified()) << model;
            EXPECT_EQ(doc().saveToBytes(), before) << model;
        }
    }
}

}  // namespace
}  // namespace brindle::models

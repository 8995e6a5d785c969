// The scanner setup sheet of the generic models through its widgets.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/document.h"
#include "app/interaction.h"
#include "link/command_lists.h"
#include "pages/block_binding.h"
#include "pages/rule_operations.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"
#include "pages/symbology_sheets.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sheet_test_support.h"
#include "shell/brindle_view.h"
#include "shell_test_support.h"

namespace brindle::pages {
namespace {

using testing::items;
using testing::leave;
using testing::newDocument;

// Page identifiers that run.open and run.get take to pick a page of the sheet; they are not tab
// positions, and the editing-rules page is passed below as the bare number 324.
enum Page {
    kInterface = 136,
    kKeyboard = 137,
    kRs232 = 138,
    kWand = 139,
    kIndication = 107,
    kScan = 135,
    kTransmission = 226,
    kStrings = 323
};

// Driver bound to one document: the constructor builds the scanner setup sheet from doc with the
// driver's ui, which later tests read validation messages from; sheet is left null for models that
// have no such sheet, which OkOnAFreshDocumentKeepsItsBytes skips.
struct SetupRun : testing::SheetDriver {
    explicit SetupRun(DocumentData& doc) { sheet = buildScannerSetupSheet(doc, ui); }
};

// Tab titles are read in tab order and compared whole, so both the set of pages and their order
// are checked for each listed model.
TEST(ScannerSetupSheet, PagesByModel) {
    const QStringList shortModels{"Interface Selection", "Keyboard",      "RS-232",
                                  "Wand emulation",      "Indication",    "Transmission",
                                  "Scan mode",           "String setting"};
    // Models up to 12 and above 12 are mixed so that both branches of the expected list below are
    // exercised, with 26 as the one exception of the second branch.
    for (int model : {0, 5, 7, 13, 14, 20, 24, 26}) {
        auto doc = newDocument(model);
        SetupRun run(*doc);
        ASSERT_TRUE(run.sheet);
        EXPECT_EQ(run.sheet->windowTitle(), "Scanner Setup");
        QStringList tabs;
        for (int i = 0; i < run.sheet->tabs()->count(); ++i)
            tabs << run.sheet->tabs()->tabText(i);
        QStringList expected = shortModels;
        // Models above 12 lose the wand page and gain a last "Morvellan" tab; all of them but 26
        // also rename the second tab, so model 14 expects "Interface Selection", "HID Keyboard",
        // "RS-232", "Indication", ..., "Morvellan" while model 26 keeps "Keyboard".
        if (model > 12) {
            expected.removeAll("Wand emulation");
            expected << "Morvellan";
            if (model != 26)
                expected[1] = "HID Keyboard";
        }
        EXPECT_EQ(tabs, expected) << model;
    }
}

// One expectation about one control on one page of one model; label and items are only checked
// when given, and enabled only when the control is shown.
struct Row {
    int model;
    int page;
    int control;
    bool shown;
    bool enabled;  // with the group flag set
    const char* label = nullptr;
    QStringList items = {};
};

TEST(ScannerSetupSheet, ControlsByModel) {
    // The plain two-item list that several combos share.
    const QStringList de{"Disable", "Enable"};
    // Rows pair models to show where a control's state changes, e.g. control 1049 of the interface
    // page is shown and enabled on model 0, shown but disabled on model 5, and hidden on model 7.
    const std::vector<Row> rows{
        // Interface selection (radio texts are their labels).
        {0, kInterface, 1049, true, true, "&Wand emulation"},
        {5, kInterface, 1049, true, false, "&Wand emulation"},
        {7, kInterface, 1049, false, true},
        {0, kInterface, 1052, false, true},
        {14, kInterface, 1050, true, true, "USB HID"},
        {14, kInterface, 1051, true, true, "RS-232 / HID &auto detection"},
        {14, kInterface, 1052, true, true, "USB COM"},
        {14, kInterface, 1047, true, false, "&Keyboard Wedge"},
        {26, kInterface, 1047, true, true, "&Keyboard Wedge"},
        {0, kInterface, 1044, true, false},
        // Keyboard.
        {0, kKeyboard, 1046, true, true, "&Function key", de},
        {21, kKeyboard, 1046, true, true, "&Function key", {"Disable", "Enable", "ASCII"}},
        {0, kKeyboard, 1048, true, false, "IBM PS/2 25,30"},
        {0, kKeyboard, 1066, true, false, "BIG 5"},
        {14, kKeyboard, 1126, true, false},
        {14, kKeyboard, 1100, true, false},
        {20, kKeyboard, 1100, true, true},
        {22, kKeyboard, 1100, true, false},
        // RS-232.
        {0, kRs232, 1051, true, true, "300 BPS"},
        {15, kRs232, 1051, true, false, "300 BPS"},
        {15, kRs232, 1052, true, true, "600 BPS"},
        {24, kRs232, 1053, true, false, "1200 BPS"},
        {0, kRs232, 1059, true, false, "57600 BPS"},
        {13, kRs232, 1059, true, true, "57600 BPS"},
        {0, kRs232, 1066, false, true},
        {15, kRs232, 1102, true, false},
        {14, kRs232, 1102, true, true},
        // Indication.
        {0, kIndication, 1045, true, true, "LED indication", de},
        {20,
         kIndication,
         1045,
         true,
         true,
         "Indication",
         {"Disable", "LED on", "Vibrator on", "Both on"}},
        {20, kIndication, 1103, false, true},
        {20,
         kIndication,
         1046,
         true,
         true,
         "Inquiry beep",
         {"Disable", "10 sec.", "30 sec.", "Continue"}},
        {24,
         kIndication,
         1046,
         true,
         true,
         "Inquiry beep",
         {"Disable", "10 sec.", "30 sec.", "continue"}},
        {20,
         kIndication,
         1051,
         true,
         true,
         "Cradle beep loudness",
         {"Disable", "Level 1", "Level 7"}},
        {0, kIndication, 1051, true, false},
        {7, kIndication, 1103, true, true},
        // Scan.
        {0,
         kScan,
         1044,
         true,
         true,
         "Scanning &mode",
         {"Good-read off", "Momentary", "Alternate", "Timeout off", "Continue"}},
        {13,
         kScan,
         1044,
         true,
         true,
         "Scanning &mode",
         {"Good-read off", "Momentary", "Alternate", "Timeout off", "Continue", "TEST",
          "Stand Mode"}},
        {0, kScan, 1193, true, false},
        {5, kScan, 1193, true, true},
        {20, kScan, 1051, true, true, "Configuration Sync.", {"DISABLE", "ENABLE"}},
        {13, kScan, 1051, true, false, "Stand mode"},
        {20,
         kScan,
         1049,
         true,
         true,
         "&Power saving",
         {"Disable", "10 min.", "30 min.", "60 min."}},
        {7, kScan, 1049, true, false},
        {20, kScan, 1046, true, true, "Data Collection", de},
        {24, kScan, 1046, true, true, "Data Collection", {"Disable", "Enable", "Force mode"}},
        {20, kScan, 1105, false, true},
        {7, kScan, 1105, true, true},
        {15,
         kScan,
         1109,
         true,
         true,
         "ISBT Concatenation",
         {"Disable", "100 msec", "200 msec", "900 msec"}},
        {3, kScan, 1109, true, false},
        {21, kScan, 1048, true, false},
        // Transmission.
        {7, kTransmission, 1048, true, true, "GTIN", de},
        {13, kTransmission, 1102, true, false},
        // Strings.
        {7, kStrings, 1193, false, true},
        {14, kStrings, 1193, true, true, "Insert group 5"},
        {7, kStrings, 1100, true, true, "Configuration ID"},
        {14, kStrings, 1100, true, false},
    };
    // Every row builds a fresh document and sheet, so rows cannot influence each other.
    for (const Row& row : rows) {
        SCOPED_TRACE("model " + std::to_string(row.model) + " page " + std::to_string(row.page) +
                     " control " + std::to_string(row.control));
        auto doc = newDocument(row.model);
        // All group flags are set so that a disabled control is disabled by its model's rules
        // rather than by an unticked group.
        doc->interfaceSettings.interfaceGroupFlag = 1;
        doc->keyboardSettings.keyboardGroupFlag = 1;
        doc->rs232Settings.rs232GroupFlag = 1;
        doc->indicationSettings.indicationGroupFlag = 1;
        doc->scanSettings.scanGroupFlag = 1;
        doc->transmissionSettings.transmissionGroupFlag = 1;
        doc->stringSettings.stringGroupFlag = 1;
        doc->interfaceSettings.interfaceSelection =
            4;  // keyboard and RS-232 pages keep their flags
        SetupRun run(*doc);
        // open returns the page so its controls and their labels can be looked up by id.
        SettingsPage& page = run.open(row.page);
        QWidget* w = page.control(row.control);
        ASSERT_NE(w, nullptr);
        // isHidden, not isVisible, is used because the page need not be on screen; it reports
        // whether the control itself was hidden.
        EXPECT_EQ(!w->isHidden(), row.shown);
        if (row.shown) {
            EXPECT_EQ(w->isEnabled(), row.enabled);
        }
        if (row.label != nullptr) {
            // Radio buttons carry their own text; every other control is checked through the label
            // the page pairs with it.
            if (auto* radio = qobject_cast<QRadioButton*>(w)) {
                EXPECT_EQ(radio->text(), row.label);
            } else {
                ASSERT_NE(page.labelOf(row.control), nullptr);
                EXPECT_EQ(page.labelOf(row.control)->text(), row.label);
            }
        }
        if (!row.items.isEmpty()) {
            // The cast yields null when the control is not a combo box, so items rows are only
            // given for combos.
            EXPECT_EQ(items(qobject_cast<QComboBox*>(w)), row.items);
        }
    }
}

// Opening every tab and pressing OK on a fresh document writes nothing but
// the IBM slice length of models 6-12, which OK writes as 0.
TEST(ScannerSetupSheet, OkOnAFreshDocumentKeepsItsBytes) {
    // Every model index is tried, including those that build no sheet.
    for (int model = 0; model < kModelCount; ++model) {
        auto doc = newDocument(model);
        SetupRun run(*doc);
        // A model without a setup sheet has nothing to check.
        if (!run.sheet)
            continue;
        auto expected = newDocument(model);
        // The one expected difference: on models 6 to 12 accepting writes ibmMaxSliceLength as 0
        // whatever a fresh document holds.
        if (model >= 6 && model <= 12)
            expected->transmissionSettings.ibmMaxSliceLength = 0;
        // Every page is opened first, because IbmSliceLengthWrittenAsZeroOnModels6To12 shows a
        // page that was never opened writes nothing back.
        run.openAll();
        run.sheet->accept();
        EXPECT_EQ(run.sheet->result(), QDialog::Accepted) << model;
        // Comparing the saved bytes covers every setting at once, not only the fields a test
        // thinks of.
        EXPECT_EQ(doc->saveToBytes(), expected->saveToBytes()) << model;
    }
}

// The slice length is written only by a shown transmission page.
TEST(ScannerSetupSheet, IbmSliceLengthWrittenAsZeroOnModels6To12) {
    // Models 0 and 13 lie outside the 6 to 12 range and must keep 120 even with the page opened.
    for (int model : {0, 6, 12, 13}) {
        auto doc = newDocument(model);
        doc->transmissionSettings.ibmMaxSliceLength = 120;
        // Accepting with no page opened leaves the slice length alone on every model.
        SetupRun untouched(*doc);
        untouched.sheet->accept();
        EXPECT_EQ(doc->transmissionSettings.ibmMaxSliceLength, 120) << model;
        // A second sheet on the same document; this time the transmission page is opened before
        // OK.
        SetupRun run(*doc);
        run.open(kTransmission);
        run.sheet->accept();
        EXPECT_EQ(doc->transmissionSettings.ibmMaxSliceLength, model >= 6 && model <= 12 ? 0 : 120)
            << model;
    }
}

// Model 7 with the interface and RS-232 groups ticked and interface selection 1, so the RS-232
// edit and interface radios below can be changed.
TEST(ScannerSetupSheet, CancelAfterEditsChangesNothing) {
    auto doc = newDocument(7);
    doc->rs232Settings.rs232GroupFlag = 1;
    doc->interfaceSettings.interfaceGroupFlag = 1;
    doc->interfaceSettings.interfaceSelection = 1;
    const auto before = doc->saveToBytes();
    SetupRun run(*doc);
    run.get<QRadioButton>(kInterface, 1050)->click();  // USB, written through
    // The radio click reaches the document before OK, yet the reject below must still restore
    // these bytes.
    EXPECT_EQ(doc->interfaceSettings.interfaceSelection, 3);
    // Edits on three more pages, none of which may survive Cancel.
    run.get<QLineEdit>(kRs232, 1101)->setText("12");
    run.get<QComboBox>(kScan, 1044)->setCurrentIndex(3);
    run.get<QLineEdit>(kStrings, 1101)->setText("PFX");
    run.sheet->reject();
    // The whole saved form must match the snapshot, including the interface selection written
    // through above.
    EXPECT_EQ(doc->saveToBytes(), before);
}

// The interface chosen on the first page decides which group flags the
// keyboard, RS-232 and wand pages keep.
TEST(ScannerSetupSheet, InterfaceChoiceReachesTheOtherPages) {
    auto doc = newDocument(7);
    doc->interfaceSettings.interfaceGroupFlag = 1;
    // Selection 0 is the keyboard wedge, per the comment on the cleared flag below.
    doc->interfaceSettings.interfaceSelection = 0;
    doc->rs232Settings.rs232GroupFlag = 1;
    doc->wandSettings.wandGroupFlag = 1;
    SetupRun run(*doc);
    // The RS-232 group flag stored as 1 is shown unticked and disabled because the chosen
    // interface does not allow it.
    auto* rs232Flag = run.get<QCheckBox>(kRs232, 1084);
    EXPECT_FALSE(rs232Flag->isEnabled());
    EXPECT_FALSE(rs232Flag->isChecked());              // cleared: keyboard wedge chosen
    // Choosing RS-232 makes the flag editable again on the RS-232 page without reopening the
    // sheet.
    run.get<QRadioButton>(kInterface, 1048)->click();  // RS-232
    rs232Flag = run.get<QCheckBox>(kRs232, 1084);
    EXPECT_TRUE(rs232Flag->isEnabled());
    rs232Flag->click();
    // Ticking the group flag enables the page's controls, such as the edit 1101.
    EXPECT_TRUE(run.get<QLineEdit>(kRs232, 1101)->isEnabled());
    // Choosing USB clears the group flags of both the RS-232 and wand pages, and OK stores
    // selection 3 with both flags 0.
    run.get<QRadioButton>(kInterface, 1050)->click();  // USB
    EXPECT_FALSE(run.get<QCheckBox>(kRs232, 1084)->isChecked());
    EXPECT_FALSE(run.get<QCheckBox>(kWand, 1084)->isChecked());
    run.sheet->accept();
    EXPECT_EQ(doc->interfaceSettings.interfaceSelection, 3);
    EXPECT_EQ(doc->rs232Settings.rs232GroupFlag, 0);
    EXPECT_EQ(doc->wandSettings.wandGroupFlag, 0);
}

// ---- Value maps ----

struct MapCase {
    // One value-map case: the raw word stored in a field, the text its combo shows for it, the
    // combo index then chosen, and the raw word OK must write for that index.
    int model;
    int page;
    int control;
    // Dotted field name resolved by findField to the place of the word in the document's records.
    const char* field;
    int stored;
    const char* shown;
    int choose;
    int written;
};

TEST(ScannerSetupSheet, ValueMaps) {
    // Stored and written words differ from combo positions, e.g. model 20 shows inquiry beep 3 as
    // "30 sec." and writes 8 for index 3; caps lock is inverted on model 7 (1 shows "ON", index 1
    // writes 0) but not on model 0.
    const MapCase cases[] = {
        {20, kIndication, 1046, "indicationSettings.inquiryBeep", 3, "30 sec.", 3, 8},
        {24, kIndication, 1051, "indicationSettings.cradleBeepLoudness", 7, "Level 7", 1, 1},
        {23, kScan, 1109, "scanSettings.isbtConcatenationTimeout", 20, "200 msec", 9, 90},
        {15, kScan, 1109, "scanSettings.isbtConcatenationTimeout", 9, "900 msec", 2, 2},
        {20, kScan, 1049, "scanSettings.powerSaving", 6, "60 min.", 2, 3},
        {24, kScan, 1047, "scanSettings.handcuffAlarmDuration", 30, "30 min.", 1, 10},
        {7, kKeyboard, 1109, "keyboardSettings.capsLock", 1, "ON", 1, 0},
        {7, kKeyboard, 1109, "keyboardSettings.capsLock", 0, "OFF", 0, 1},
        {0, kKeyboard, 1109, "keyboardSettings.capsLock", 0, "ON", 1, 1},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " model " + std::to_string(c.model));
        auto doc = newDocument(c.model);
        // Selection 4 and the ticked group flags keep every mapped combo enabled.
        doc->interfaceSettings.interfaceSelection = 4;
        doc->indicationSettings.indicationGroupFlag = 1;
        doc->scanSettings.scanGroupFlag = 1;
        doc->keyboardSettings.keyboardGroupFlag = 1;
        // findField's result is dereferenced directly, so every field name in the table must
        // resolve.
        const FieldRef ref = *findField(c.field);
        // The word is written through the record layout before the sheet is built, so the sheet
        // reads exactly this value.
        wordAt(doc->records(), ref) = c.stored;
        SetupRun run(*doc);
        auto* combo = run.get<QComboBox>(c.page, c.control);
        EXPECT_EQ(combo->currentText(), c.shown);
        combo->setCurrentIndex(c.choose);
        run.sheet->accept();
        EXPECT_EQ(wordAt(doc->records(), ref), c.written);
    }
}

// On model 20 control 1051 is the "Configuration Sync." combo, with "DISABLE" and "ENABLE", not a
// stand mode.
TEST(ScannerSetupSheet, Model20StandModeIsTheConfigurationSync) {
    auto doc = newDocument(20);
    doc->scanSettings.scanGroupFlag = 1;
    doc->scanSettings.standMode = 5;
    doc->scanSettings.scanningMode = 1;
    SetupRun run(*doc);
    auto* sync = run.get<QComboBox>(kScan, 1051);
    // A stored stand mode of 5 does not make it show "ENABLE".
    EXPECT_EQ(sync->currentText(), "DISABLE");
    sync->setCurrentIndex(1);
    run.sheet->accept();
    // Choosing "ENABLE" writes upgradeMode 3 and leaves both scan fields as stored.
    EXPECT_EQ(doc->interfaceSettings.upgradeMode, 3);
    EXPECT_EQ(doc->scanSettings.standMode, 5);
    EXPECT_EQ(doc->scanSettings.scanningMode, 1);  // the stand-mode rule is not model 20's
}

// Picks the item below the one shown in the open list of `combo`.
void pickNextInTheList(QComboBox* combo) {
    // Down moves the list's highlight to the next item and Return picks it, as a user would in the
    // open popup.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
}

// Choosing "ENABLE" for the stand mode chooses continuous scanning, however
// it is chosen: by a key, in the open list, through assistive technology,
// through Qt's own call, and again in the list while it is shown already
// (the user had chosen another scanning mode since).
TEST(ScannerSetupSheet, StandModeEnableChoosesContinuousScanning) {
    // One way of choosing "ENABLE"; storedStandMode is what the document holds before the sheet is
    // built.
    struct Way {
        const char* name;
        int storedStandMode;
        std::function<void(QComboBox*)> choose;
    };
    const Way ways[] = {
        {"Down on the closed list", 0,
         [](QComboBox* stand) {
             // The combo needs focus for the key to go to it; Down on a closed combo moves to the
             // next item.
             stand->setFocus();
             QTest::keyClick(stand, Qt::Key_Down);
         }},
        {"picked in the open list", 0,
         [](QComboBox* stand) {
             stand->showPopup();
             pickNextInTheList(stand);
         }},
        {"the list opened by assistive technology", 0,
         [](QComboBox* stand) {
             // The accessible press action opens the combo's list; the assert only ends the
             // lambda, and the test records the failure.
             QAccessible::queryAccessibleInterface(stand)->actionInterface()->doAction(
                 QAccessibleActionInterface::pressAction());
             ASSERT_TRUE(stand->view()->isVisible());
             pickNextInTheList(stand);
         }},
        {"set through Qt's call", 0, [](QComboBox* stand) { stand->setCurrentIndex(1); }},
        {"picked again in the list while shown", 1,
         [](QComboBox* stand) {
             // "ENABLE" is already current here, so Return reselects the same item; the rule must
             // run on that choice too, not only on a change of index.
             stand->showPopup();
             QTest::keyClick(stand->view(), Qt::Key_Return);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        auto doc = newDocument(7);
        doc->scanSettings.scanGroupFlag = 1;
        doc->scanSettings.standMode = way.storedStandMode;
        // Scanning mode 1 is shown as "Momentary".
        doc->scanSettings.scanningMode = 1;
        SetupRun run(*doc);
        auto* stand = run.get<QComboBox>(kScan, 1051);
        auto* scanning = run.get<QComboBox>(kScan, 1044);
        // Checks that building and filling the page did not itself apply the stand-mode rule.
        ASSERT_EQ(scanning->currentText().toStdString(), "Momentary")
            << "filling the page is no choice";
        if (way.storedStandMode == 1)
            scanning->setCurrentIndex(2);  // the user's choice since
        way.choose(stand);
        EXPECT_EQ(stand->currentText().toStdString(), "ENABLE");
        // The rule moves the scanning combo to "Continue" at once, before OK.
        EXPECT_EQ(scanning->currentText().toStdString(), "Continue");
        run.sheet->accept();
        EXPECT_EQ(doc->scanSettings.standMode, 1);
        // 4 is the position of "Continue" in the scanning mode list.
        EXPECT_EQ(doc->scanSettings.scanningMode, 4);
    }
}

// Each conversion edit shows one character and stores its character code.
TEST(ScannerSetupSheet, CharacterConversionStoresCharacterCodes) {
    auto doc = newDocument(7);
    doc->transmissionSettings.transmissionGroupFlag = 1;
    doc->transmissionSettings.charConversion2From = 0xE9;  // shown as é
    SetupRun run(*doc);
    // Edit 1102 stores charConversion1From and edit 1107 charConversion1To, as the checks after OK
    // show.
    run.get<QLineEdit>(kTransmission, 1102)->setText("A");
    run.get<QLineEdit>(kTransmission, 1107)->setText("B");
    // Edit 1108 shows charConversion2From, 0xE9 displayed as that code point's character.
    EXPECT_EQ(run.get<QLineEdit>(kTransmission, 1108)->text(), QString::fromUtf8("é"));
    run.sheet->accept();
    EXPECT_EQ(doc->transmissionSettings.charConversion1From, 65);
    EXPECT_EQ(doc->transmissionSettings.charConversion1To, 66);
    // An edit left as built stores its code back unchanged.
    EXPECT_EQ(doc->transmissionSettings.charConversion2From, 0xE9);

    SetupRun again(*doc);
    // An emptied edit stores 0.
    again.get<QLineEdit>(kTransmission, 1102)->setText("");
    // "ÿ" is code point 255 and is stored as 255.
    again.get<QLineEdit>(kTransmission, 1108)->setText(QString::fromUtf8("ÿ"));
    again.sheet->accept();
    EXPECT_EQ(doc->transmissionSettings.charConversion1From, 0);
    EXPECT_EQ(doc->transmissionSettings.charConversion2From, 255);
}

// ---- Strings ----

TEST(ScannerSetupSheet, StringsAreCutToTheirModelsLimit) {
    struct Case {
        int model;
        int control;
        std::string typed;
        std::string kept;
    };
    const std::string letters = "ABCDEFGHIJKLMN";
    // Model 14 cuts edit 1101 to 12 characters, model 2 keeps all 14, model 7 cuts edit 1732 from
    // 23 to 22 and model 26 cuts edit 1102 to 12; an escape typed in lower case comes back as
    // "\\x0D\\x0A".
    const Case cases[] = {
        {14, 1101, letters, "ABCDEFGHIJKL"},
        {2, 1101, letters, letters},
        {14, 1101, "\\x0d\\x0a", "\\x0D\\x0A"},
        {7, 1732, std::string(23, 'G'), std::string(22, 'G')},
        {26, 1102, letters, "ABCDEFGHIJKL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        auto doc = newDocument(c.model);
        doc->stringSettings.stringGroupFlag = 1;
        SetupRun run(*doc);
        auto* edit = run.get<QLineEdit>(kStrings, c.control);
        edit->setText(QString::fromStdString(c.typed));
        // The check comes after leave, the point at which the page has taken the typed text.
        leave(edit);
        // The edit's own text is checked, not the document, since nothing is accepted here.
        EXPECT_EQ(edit->text().toStdString(), c.kept);
    }
}

TEST(ScannerSetupSheet, IdsGoToTheLayoutsSlots) {
    auto doc = newDocument(7);
    doc->stringSettings.stringGroupFlag = 1;
    {
        SetupRun run(*doc);
        run.get<QLineEdit>(kStrings, 1100)->setText("CFG");
        run.sheet->accept();
    }
    // On model 7 the configuration id edit 1100 is kept in stringSlot9 and shown from it again.
    EXPECT_EQ(doc->stringSettings.stringSlot9, "CFG");
    SetupRun reopened(*doc);
    EXPECT_EQ(reopened.get<QLineEdit>(kStrings, 1100)->text(), "CFG");

    // Model 18 uses another layout: its edit 1113 goes to stringSlot13.
    auto longDoc = newDocument(18);
    longDoc->stringSettings.stringGroupFlag = 1;
    SetupRun run(*longDoc);
    run.get<QLineEdit>(kStrings, 1113)->setText("G9");
    run.sheet->accept();
    EXPECT_EQ(longDoc->stringSettings.stringSlot13, "G9");
}

TEST(ScannerSetupSheet, RangesOfTheSetupPages) {
    struct Case {
        int model;
        int page;
        int control;
        int lo;
        int hi;
    };
    // Each case names an edit and the inclusive range its page accepts, e.g. model 20's scan edit
    // 1100 takes 1 to 99, so 0 is refused as well as 100.
    const Case cases[] = {
        {7, kIndication, 1100, 0, 7},    {7, kIndication, 1103, 0, 8}, {7, kScan, 1102, 0, 9},
        {7, kScan, 1193, 0, 64},         {21, kScan, 1193, 0, 99},     {20, kScan, 1100, 1, 99},
        {7, kTransmission, 1103, 0, 63}, {7, kKeyboard, 1101, 0, 99},  {7, kWand, 1100, 0, 99},
        {14, kRs232, 1103, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " control " + std::to_string(c.control));
        auto doc = newDocument(c.model);
        // The wand page needs interface selection 2; every other page here keeps its flags with
        // selection 4.
        doc->interfaceSettings.interfaceSelection = c.page == kWand ? 2 : 4;
        doc->indicationSettings.indicationGroupFlag = 1;
        doc->scanSettings.scanGroupFlag = 1;
        doc->transmissionSettings.transmissionGroupFlag = 1;
        doc->keyboardSettings.keyboardGroupFlag = 1;
        doc->wandSettings.wandGroupFlag = 1;
        doc->rs232Settings.rs232GroupFlag = 1;
        SetupRun run(*doc);
        // The edit is fetched before its page is opened, and open then returns the page to
        // validate.
        auto* edit = run.get<QLineEdit>(c.page, c.control);
        SettingsPage& page = run.open(c.page);
        ASSERT_TRUE(edit->isEnabled());
        // The upper bound itself must pass and one above it must fail.
        edit->setText(QString::number(c.hi));
        EXPECT_TRUE(page.validate());
        edit->setText(QString::number(c.hi + 1));
        EXPECT_FALSE(page.validate());
        if (c.lo > 0) {
            edit->setText(QString::number(c.lo - 1));
            EXPECT_FALSE(page.validate());
        }
        // Messages pile up across the failed checks, so only the first one is compared; it names
        // the range.
        ASSERT_FALSE(run.ui.messages().empty());
        EXPECT_EQ(run.ui.messages()[0].text, "Please enter an integer between " +
                                                 std::to_string(c.lo) + " and " +
                                                 std::to_string(c.hi) + ".");
    }
}

// ---- Editing rules ----

TEST(EditingRules, OperationCodesAndListPositions) {
    // Keywords are matched case by case: "erase" and the empty string give code 0, as any unknown
    // keyword would be expected to.
    const std::pair<const char*, int> codes[] = {
        {"InsertF", 0}, {"CutF", 1},  {"CutB", 2},    {"Replace", 3}, {"KeepF", 4}, {"KeepB", 5},
        {"FindF", 6},   {"FindB", 7}, {"InsertB", 8}, {"Erase", 9},   {"erase", 0}, {"", 0},
    };
    for (const auto& [keyword, code] : codes)
        EXPECT_EQ(RuleOperationCode(keyword), code) << keyword;
    // Every item of the list names the code whose position it is.
    for (int code = 0; code < kRuleOperationCount; ++code) {
        const int index = RuleOperationComboIndex(code);
        EXPECT_EQ(RuleOperationCode(ruleOperationItems()[static_cast<std::size_t>(index)]), code);
    }
    // Codes 10 and 255 have no position in the list.
    EXPECT_EQ(RuleOperationComboIndex(10), -1);
    EXPECT_EQ(RuleOperationComboIndex(255), -1);
}

// One rule edited on the page of model 14 and the bytes it stores.
struct RuleCase {
    // Operation picked by its text; empty edit strings and list indices of -1 mean the control is
    // left as built.
    const char* operation;
    const char* editA;
    const char* editB;
    int listA;
    int listB;
    // The whole row expected in the document, compared with ==, as operation code then the two
    // operands.
    DataRuleRow stored;
};

// Positions in the per-rule id arrays below, which list one rule's controls in this order.
enum RuleIds { kEnable, kOperation, kLabelA, kLabelB, kEditA, kEditB, kListA, kListB };
// Control ids of rule 1 and rule 4 in RuleIds order; AnUnchangedRuleIsNotChecked declares rule 2
// the same way.
constexpr int kRule1[] = {1589, 1595, 1616, 1617, 1612, 1613, 1596, 1598};
constexpr int kRule4[] = {1638, 1639, 1640, 1641, 1642, 1643, 1644, 1645};

template <class W>
W* ruleControl(SettingsPage& page, const int* ids, RuleIds which) {
    // res::idName gives the object name that the page's child for that id carries.
    auto* w = page.findChild<W*>(res::idName(ids[which]));
    // Throwing ends the test with an error instead of dereferencing a missing control.
    if (w == nullptr)
        throw std::logic_error("no rule control");
    return w;
}

TEST(EditingRules, RulesAreStoredAsThePartsExamples) {
    // Operands come from edits or list positions, e.g. "Replace" with lists at 2 and 6 stores {3,
    // 3, 7}, and "CutB" with edits "3" and "40" stores {2, 3, 40}.
    const RuleCase cases[] = {
        {"Replace", "", "", 2, 6, {3, 3, 7}},    {"InsertB", "12", "", -1, 1, {8, 12, 2}},
        {"FindF", "", "", 0, 1, {6, 1, 1}},      {"Erase", "", "", -1, -1, {9, 0, 0}},
        {"CutB", "3", "40", -1, -1, {2, 3, 40}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.operation);
        auto doc = newDocument(14);
        // The page's own switch is on, so the rule controls can be used.
        doc->dataRules.dataRulesEnable = 1;
        SetupRun run(*doc);
        SettingsPage& page = run.open(324);
        // Rule 1 starts off on a new document; the click ticks it.
        ruleControl<QCheckBox>(page, kRule1, kEnable)->click();
        auto* operation = ruleControl<QComboBox>(page, kRule1, kOperation);
        // setCurrentText selects the operation item by its text.
        operation->setCurrentText(c.operation);
        if (*c.editA != '\0')
            ruleControl<QLineEdit>(page, kRule1, kEditA)->setText(c.editA);
        if (*c.editB != '\0')
            ruleControl<QLineEdit>(page, kRule1, kEditB)->setText(c.editB);
        if (c.listA >= 0)
            ruleControl<QComboBox>(page, kRule1, kListA)->setCurrentIndex(c.listA);
        if (c.listB >= 0)
            ruleControl<QComboBox>(page, kRule1, kListB)->setCurrentIndex(c.listB);
        // "Erase" takes no operands, so all four operand controls are hidden.
        if (std::string(c.operation) == "Erase") {
            for (RuleIds w : {kEditA, kEditB, kListA, kListB})
                EXPECT_TRUE(ruleControl<QWidget>(page, kRule1, w)->isHidden());
        }
        run.sheet->accept();
        EXPECT_EQ(doc->dataRules.rows[0], c.stored);
        // The other rules stay off.
        EXPECT_EQ(doc->dataRules.rows[1].operation, kRuleOff);
    }
}

TEST(EditingRules, AStoredRuleIsShownAgain) {
    auto doc = newDocument(20);
    doc->dataRules.dataRulesEnable = 1;
    // Rule 1 holds InsertB at position 12 with string 2.
    doc->dataRules.rows[0] = {8, 12, 2};
    doc->dataRules.rows[3] = {6, 40, 1};  // string 40 has no item
    SetupRun run(*doc);
    SettingsPage& page = run.open(324);
    // The operation, position edit and string list are filled from the stored row, with labels
    // naming what each operand is.
    EXPECT_EQ(ruleControl<QComboBox>(page, kRule1, kOperation)->currentText(), "InsertB");
    EXPECT_EQ(ruleControl<QLineEdit>(page, kRule1, kEditA)->text(), "12");
    EXPECT_EQ(ruleControl<QComboBox>(page, kRule1, kListB)->currentText(), "Group2");
    EXPECT_EQ(ruleControl<QLabel>(page, kRule1, kLabelA)->text(), "position");
    EXPECT_EQ(ruleControl<QLabel>(page, kRule1, kLabelB)->text(), "string");
    EXPECT_FALSE(ruleControl<QComboBox>(page, kRule1, kListB)->isHidden());
    // With a list operand the edit in its place is hidden.
    EXPECT_TRUE(ruleControl<QLineEdit>(page, kRule1, kEditB)->isHidden());
    // An operand without an item preselects the first one.
    EXPECT_EQ(ruleControl<QComboBox>(page, kRule4, kListA)->currentText(), "Group1");
    EXPECT_EQ(ruleControl<QComboBox>(page, kRule4, kListB)->currentText(), "Exclude");
    // Switching the operation stores a valid operand.
    ruleControl<QComboBox>(page, kRule4, kOperation)->setCurrentText("Replace");
    run.sheet->accept();
    // After the switch to "Replace", both operands are stored as 1, the first list item of each.
    EXPECT_EQ(doc->dataRules.rows[3], (DataRuleRow{3, 1, 1}));
    // Rule 1 was not touched and is written back as it was.
    EXPECT_EQ(doc->dataRules.rows[0], (DataRuleRow{8, 12, 2}));
}

TEST(EditingRules, UntickingARuleOrThePageKeepsTheOperands) {
    auto doc = newDocument(14);
    doc->dataRules.dataRulesEnable = 1;
    doc->dataRules.rows[3] = {1, 5, 9};
    {
        SetupRun run(*doc);
        SettingsPage& page = run.open(324);
        // The click unticks rule 4, which was stored on.
        ruleControl<QCheckBox>(page, kRule4, kEnable)->click();
        EXPECT_FALSE(ruleControl<QComboBox>(page, kRule4, kOperation)->isEnabled());
        run.sheet->accept();
    }
    // Only the operation becomes kRuleOff; the operands stay in the row.
    EXPECT_EQ(doc->dataRules.rows[3], (DataRuleRow{kRuleOff, 5, 9}));

    // The same document is reused with rule 4 put back on.
    doc->dataRules.rows[3] = {1, 5, 9};
    SetupRun run(*doc);
    SettingsPage& page = run.open(324);
    // An operand edit, then the page switch 1734 is unticked, which disables the rule controls.
    ruleControl<QLineEdit>(page, kRule4, kEditA)->setText("7");
    page.findChild<QCheckBox*>(res::idName(1734))->click();
    EXPECT_FALSE(ruleControl<QCheckBox>(page, kRule4, kEnable)->isEnabled());
    EXPECT_FALSE(ruleControl<QLineEdit>(page, kRule4, kEditA)->isEnabled());
    run.sheet->accept();
    EXPECT_EQ(doc->dataRules.dataRulesEnable, 0);
    // With the page switched off, the edited operand is not stored and the row keeps its old
    // values.
    EXPECT_EQ(doc->dataRules.rows[3], (DataRuleRow{1, 5, 9}));
}

TEST(EditingRules, PositionsAreChecked) {
    auto doc = newDocument(14);
    doc->dataRules.dataRulesEnable = 1;
    doc->dataRules.rows[0] = {1, 5, 9};
    SetupRun run(*doc);
    SettingsPage& page = run.open(324);
    // 100 is one past the range the page takes for positions.
    ruleControl<QLineEdit>(page, kRule1, kEditB)->setText("100");
    EXPECT_FALSE(page.validate());
    // Exactly one message is shown for the failed check.
    ASSERT_EQ(run.ui.messages().size(), 1u);
    EXPECT_EQ(run.ui.messages()[0].text, "Please enter an integer between 0 and 99.");
    ruleControl<QLineEdit>(page, kRule1, kEditB)->setText("99");
    EXPECT_TRUE(page.validate());
}

// A rule the user left as the document holds it is not checked, even where
// its positions are beyond what the page takes; a rule the user changed is
// checked whole.
TEST(EditingRules, AnUnchangedRuleIsNotChecked) {
    // Control ids of rule 2, in RuleIds order.
    constexpr int kRule2[] = {1591, 1601, 1620, 1621, 1622, 1623, 1602, 1603};
    auto doc = newDocument(14);
    doc->dataRules.dataRulesEnable = 1;
    doc->dataRules.rows[0] = {2, 150, 200};  // CutB 150 to 200
    doc->dataRules.rows[1] = {1, 5, 9};
    {
        SetupRun run(*doc);
        SettingsPage& page = run.open(324);
        // The out-of-range position is shown as stored.
        ASSERT_EQ(ruleControl<QLineEdit>(page, kRule1, kEditA)->text(), "150");
        // Only rule 2 is changed.
        ruleControl<QLineEdit>(page, kRule2, kEditA)->setText("7");
        run.sheet->accept();
        // OK goes through with no message although rule 1 holds 150 and 200.
        EXPECT_TRUE(run.ui.messages().empty());
    }
    EXPECT_EQ(doc->dataRules.rows[0], (DataRuleRow{2, 150, 200}));
    // Rule 1 keeps its positions and rule 2 gets its new first operand.
    EXPECT_EQ(doc->dataRules.rows[1], (DataRuleRow{1, 7, 9}));

    SetupRun run(*doc);
    SettingsPage& page = run.open(324);
    // 99 is within range, but touching rule 1 makes its other position, 150, checked too, so the
    // page still fails.
    ruleControl<QLineEdit>(page, kRule1, kEditB)->setText("99");
    EXPECT_FALSE(page.validate());
    ASSERT_EQ(run.ui.messages().size(), 1u);
    EXPECT_EQ(run.ui.messages()[0].text, "Please enter an integer between 0 and 99.");
}

// ---- Setup menu ----

class ScannerSetupMenu : public testing::ShellFixture {};

// Shell fixture: runs the scanner setup command with a handler answering the modal sheet.
TEST_F(ScannerSetupMenu, OkEmptiesThreeCommandListsAndMarksTheDocumentModified) {
    ASSERT_TRUE(start());
    doc().modelIndex = 7;
    // The model is set before OnNewDocument, which builds the document for it.
    doc().OnNewDocument();
    doc().interfaceSettings.interfaceGroupFlag = 1;
    doc().keyboardSettings.keyboardGroupFlag = 1;
    doc().rs232Settings.rs232GroupFlag = 1;
    doc().scanSettings.scanGroupFlag = 1;
    // A selected symbology puts text in the symbology list, which OK must leave as it is.
    doc().code39Settings.selected = 1;
    CommandLists& lists = shell_->view()->commandLists();
    // The lists are built once from the document, so each of the three must be non-empty before
    // the sheet runs.
    BuildCommandLists(doc(), lists);
    ASSERT_FALSE(lists.GeneralCommandList.empty());
    ASSERT_FALSE(lists.Rs232CommandList.empty());
    ASSERT_FALSE(lists.InterfaceCommandList.empty());
    const std::string symbology(lists.SymbologyCommandList.text());

    // whenModal registers what to do with the next modal SettingsSheet; run then shows it.
    testing::whenModal<SettingsSheet>([](SettingsSheet* sheet) { sheet->reject(); });
    run(res::cmd::kScannerSetup);
    // Cancel leaves the document unmodified and the lists as built.
    EXPECT_FALSE(doc().IsModified());
    EXPECT_FALSE(lists.GeneralCommandList.empty());

    testing::whenModal<SettingsSheet>([](SettingsSheet* sheet) { sheet->accept(); });
    run(res::cmd::kScannerSetup);
    EXPECT_TRUE(doc().IsModified());
    // OK empties the general, RS-232 and interface lists and marks the document modified.
    EXPECT_TRUE(lists.GeneralCommandList.empty());
    EXPECT_TRUE(lists.Rs232CommandList.empty());
    EXPECT_TRUE(lists.InterfaceCommandList.empty());
    // The symbology list is compared by text with the snapshot taken before either run.
    EXPECT_EQ(lists.SymbologyCommandList.text(), symbology);
}

}  // namespace
}  // namespace brindle::pages

namespace brindle::pages {
namespace {

// ---- Raw-block models ----

TEST(BlockBindings, FrameCodes) {
    // code: data (0 eight, 1 seven), parity (0 none, 1 odd, 2 even), stop (0 one, 1 two)
    const FrameParts table[] = {{1, 2, 0}, {1, 1, 0}, {1, 0, 0}, {1, 2, 1}, {1, 1, 1},
                                {1, 0, 1}, {0, 2, 0}, {0, 1, 0}, {0, 0, 0}};
    // Every code 0 to 8 splits into the table's parts and joins back to the same code, e.g. code 8
    // is eight bits, no parity, one stop bit.
    for (int code = 0; code <= 8; ++code) {
        const FrameParts p = frameParts(code);
        EXPECT_EQ(p.dataBits, table[code].dataBits) << code;
        EXPECT_EQ(p.parity, table[code].parity) << code;
        EXPECT_EQ(p.stopBits, table[code].stopBits) << code;
        EXPECT_EQ(frameCode(p.dataBits, p.parity, p.stopBits), code);
    }
    // Two stop bits with eight data bits: the stop bits are not looked at.
    for (int parity = 0; parity < 3; ++parity)
        EXPECT_EQ(frameCode(0, parity, 1), 8 - parity);
    // Codes outside 0 to 8 give -1 parts.
    EXPECT_EQ(frameParts(9).dataBits, -1);
    EXPECT_EQ(frameParts(-1).parity, -1);
}

// Each codec must read its byte as the value and write the value back as the same byte, e.g. BCD
// 0x27 reads as 27.
TEST(BlockBindings, ByteForms) {
    struct Case {
        ByteCodec codec;
        std::uint8_t byte;
        std::int32_t value;
    };
    const Case cases[] = {
        {ByteCodec::Raw, 7, 7},
        {ByteCodec::Bcd, 0x27, 27},
        {ByteCodec::Bcd, 0x12, 12},
        {ByteCodec::HighNibble, 0x30, 3},
        {ByteCodec::Inverted, 1, 0},
        {ByteCodec::Inverted, 0, 1},
        {ByteCodec::BeepDuration, 0x30, 2},
        {ByteCodec::BeepDuration0, 0, 0},
        {ByteCodec::BeepDuration0, 0x30, 2},
    };
    for (const Case& c : cases) {
        // The byte sits at index 1 of a four-byte block, the offset the binding names as its
        // second member.
        std::array<std::uint8_t, 4> block{0, c.byte, 0, 0};
        const BlockBinding binding{17, 1, c.codec};
        EXPECT_EQ(readBlockValue(block, binding), c.value) << int(c.codec);
        // The byte is overwritten first so that the write must set it again.
        block[1] = 0xEE;
        writeBlockValue(block, binding, c.value);
        EXPECT_EQ(block[1], c.byte) << int(c.codec);
    }
    // Nothing is read or written outside the block.
    std::array<std::uint8_t, 2> small{1, 2};
    // Offsets 2 and 5 both lie past the end of the two-byte block: the write changes nothing and
    // the read gives 0.
    writeBlockValue(small, {17, 2, ByteCodec::Raw}, 9);
    EXPECT_EQ(readBlockValue(small, {17, 5, ByteCodec::Raw}), 0);
    EXPECT_EQ(small, (std::array<std::uint8_t, 2>{1, 2}));
}

// Gives the raw byte block of the document's model.
std::span<std::uint8_t> blockOf(CBrindleDoc& doc) {
    return modelBlock(doc);
}

// The layout at index 12 is stored at byte 24 as 0x12 on model 19, as 12 on model 25, and at byte
// 213 as 0x12 on model 17.
TEST(BlockBindings, KeyboardLayoutAndCapsLock) {
    struct Case {
        int model;
        int layoutByte;
        std::uint8_t layout12;
    };
    for (const Case& c : {Case{19, 24, 0x12}, Case{25, 24, 12}, Case{17, 213, 0x12}}) {
        SCOPED_TRACE(c.model);
        auto doc = newDocument(c.model);
        SetupRun run(*doc);
        run.get<QRadioButton>(kKeyboard, 1065)->click();  // "Japanese", index 12
        run.sheet->accept();
        EXPECT_EQ(blockOf(*doc)[static_cast<std::size_t>(c.layoutByte)], c.layout12);
    }
    // Moltena shows its caps-lock byte inverted; its keyboard settings are
    // enabled while the interface byte chooses USB or auto detection.
    auto doc = newDocument(25);
    // Byte 26 holds caps lock, shown "ON" for 1; byte 23 is the interface byte, and its value 1
    // leaves the keyboard settings disabled.
    blockOf(*doc)[26] = 1;
    blockOf(*doc)[23] = 1;
    SetupRun run(*doc);
    EXPECT_FALSE(run.get<QComboBox>(kKeyboard, 1109)->isEnabled());
    run.get<QRadioButton>(kInterface, 1050)->click();  // USB HID
    // Choosing USB HID enables them at once.
    EXPECT_TRUE(run.get<QComboBox>(kKeyboard, 1109)->isEnabled());
    auto* caps = run.get<QComboBox>(kKeyboard, 1109);
    EXPECT_EQ(caps->currentText(), "ON");
    caps->setCurrentIndex(1);
    run.sheet->accept();
    // Index 1 is written as 0, the inverse of what is shown.
    EXPECT_EQ(blockOf(*doc)[26], 0);
}

TEST(BlockBindings, SerialFrameAndResponseDelay) {
    auto doc = newDocument(17);
    blockOf(*doc)[221] = 8;  // 8 N 1
    {
        SetupRun run(*doc);
        // Code 8 shows eight data bits (1062) and no parity (1068).
        EXPECT_TRUE(run.get<QRadioButton>(kRs232, 1062)->isChecked());
        EXPECT_TRUE(run.get<QRadioButton>(kRs232, 1068)->isChecked());
        // On model 17 the response delay is the combo 1044, and the edit 1103 is hidden.
        EXPECT_TRUE(run.get<QComboBox>(kRs232, 1044)->isVisibleTo(&run.open(kRs232)));
        EXPECT_TRUE(run.get<QLineEdit>(kRs232, 1103)->isHidden());
        // Two stop bits (1065) are disabled while eight data bits are chosen.
        EXPECT_FALSE(run.get<QRadioButton>(kRs232, 1065)->isEnabled());
        run.get<QRadioButton>(kRs232, 1063)->click();  // 7 bits
        EXPECT_TRUE(run.get<QRadioButton>(kRs232, 1065)->isEnabled());
        run.get<QRadioButton>(kRs232, 1065)->click();  // two stop bits
        run.get<QRadioButton>(kRs232, 1069)->click();  // odd
        run.get<QComboBox>(kRs232, 1044)->setCurrentIndex(3);
        run.sheet->accept();
    }
    // Seven bits, odd parity and two stop bits are frame code 4 ({1, 1, 1} in the FrameCodes
    // table).
    EXPECT_EQ(blockOf(*doc)[221], 4);
    // The response delay at index 3 is stored in byte 219 as 0x30.
    EXPECT_EQ(blockOf(*doc)[219], 0x30);
    SetupRun run(*doc);
    EXPECT_TRUE(run.get<QRadioButton>(kRs232, 1065)->isChecked());
    run.get<QRadioButton>(kRs232, 1062)->click();  // 8 bits: one stop bit, two disabled
    EXPECT_TRUE(run.get<QRadioButton>(kRs232, 1064)->isChecked());
    EXPECT_FALSE(run.get<QRadioButton>(kRs232, 1065)->isEnabled());
    run.sheet->accept();
    // Eight bits forces one stop bit, so the odd parity kept makes code 7 ({0, 1, 0}).
    EXPECT_EQ(blockOf(*doc)[221], 7);
}

// Model 19 keeps its beep settings in block bytes 7 and 8.
TEST(BlockBindings, ZentroBeepFrequencyAndDuration) {
    auto doc = newDocument(19);
    SetupRun run(*doc);
    run.get<QLineEdit>(kIndication, 1101)->setText("27");
    run.get<QComboBox>(kIndication, 1047)->setCurrentIndex(2);
    EXPECT_EQ(run.get<QComboBox>(kIndication, 1047)->currentText(), "0.3 sec.");
    // Control 1048 is disabled here and labelled "Echo Timeout".
    EXPECT_FALSE(run.get<QComboBox>(kIndication, 1048)->isEnabled());
    EXPECT_EQ(run.open(kIndication).labelOf(1048)->text(), "Echo Timeout");
    run.sheet->accept();
    // "27" is stored as 0x27, and "0.3 sec." at index 2 as 0x30.
    EXPECT_EQ(blockOf(*doc)[7], 0x27);
    EXPECT_EQ(blockOf(*doc)[8], 0x30);
}

TEST(BlockBindings, InterfaceByteIsWrittenThroughAndPutBack) {
    auto doc = newDocument(17);
    // Interface byte 212 holds 3, which checks the 1050 radio.
    blockOf(*doc)[212] = 3;
    const auto before = doc->saveToBytes();
    SetupRun run(*doc);
    EXPECT_TRUE(run.get<QRadioButton>(kInterface, 1050)->isChecked());
    // The group flag 1084 is hidden on this model.
    EXPECT_TRUE(run.get<QCheckBox>(kInterface, 1084)->isHidden());
    run.get<QRadioButton>(kInterface, 1051)->click();
    // The click writes byte 212 at once, before OK.
    EXPECT_EQ(blockOf(*doc)[212], 4);
    run.sheet->reject();
    // Cancel restores the whole saved form, byte 212 included.
    EXPECT_EQ(doc->saveToBytes(), before);
}

TEST(BlockBindings, StringsAndTheirEnableByte) {
    auto doc = newDocument(25);
    // Byte 18 holds 1, which enables the strings.
    blockOf(*doc)[18] = 1;
    {
        SetupRun run(*doc);
        // The last tab is titled "String" on this model.
        EXPECT_EQ(run.sheet->tabs()->tabText(run.sheet->pageCount() - 1), "String");
        auto* s1 = run.get<QLineEdit>(kStrings, 1105);
        // Edit 1105 is used and 1101 is hidden.
        EXPECT_TRUE(run.get<QLineEdit>(kStrings, 1101)->isHidden());
        s1->setText("AB\\x0D");
        run.sheet->accept();
    }
    // Twelve bytes are expected, the rest zero: the escape text "\\x0D" is stored as the single
    // byte 0x0D.
    const std::uint8_t expected[12] = {0x41, 0x42, 0x0D};
    // The string takes the 12 bytes starting at block byte 98.
    EXPECT_TRUE(std::equal(expected, expected + 12, blockOf(*doc).begin() + 98));
    SetupRun reopened(*doc);
    // The stored byte is shown again as its escape text.
    EXPECT_EQ(reopened.get<QLineEdit>(kStrings, 1105)->text(), "AB\\x0D");

    // Zentro: the strings follow the rules' switch, written at once.
    auto zentro = newDocument(19);
    // On model 19 byte 18 starts at 0, so the string edit is disabled.
    blockOf(*zentro)[18] = 0;
    SetupRun run(*zentro);
    EXPECT_FALSE(run.get<QLineEdit>(kStrings, 1105)->isEnabled());
    // The rules switch 1734 on page 324 sets byte 18 at once and enables the strings.
    run.open(324).findChild<QCheckBox*>(res::idName(1734))->click();
    EXPECT_EQ(blockOf(*zentro)[18], 1);
    EXPECT_TRUE(run.get<QLineEdit>(kStrings, 1105)->isEnabled());
    run.sheet->reject();
    EXPECT_EQ(blockOf(*zentro)[18], 1);  // kept after Cancel
}

TEST(BlockBindings, RulesAreWordsOfTheBlock) {
    auto doc = newDocument(17);
    blockOf(*doc)[26] = 1;
    SetupRun run(*doc);
    SettingsPage& page = run.open(324);
    // Rule ids are those of the generic models' page.
    auto* enable = page.findChild<QCheckBox*>(res::idName(1589));
    enable->click();
    page.findChild<QComboBox*>(res::idName(1595))->setCurrentText("Replace");
    auto* listA = page.findChild<QComboBox*>(res::idName(1596));
    EXPECT_EQ(listA->itemText(0), "String1");
    listA->setCurrentIndex(2);
    page.findChild<QComboBox*>(res::idName(1598))->setCurrentIndex(6);
    auto* second = page.findChild<QCheckBox*>(res::idName(1591));
    second->click();
    page.findChild<QComboBox*>(res::idName(1601))->setCurrentText("KeepF");
    // Rule 2 keeps positions 5120 and 300.
    page.findChild<QLineEdit*>(res::idName(1622))->setText("5120");
    page.findChild<QLineEdit*>(res::idName(1623))->setText("300");
    EXPECT_TRUE(page.validate());
    run.sheet->accept();
    // Rules are stored as 16-bit words low byte first from block byte 32: Replace 3, string 3,
    // string 7, then KeepF 4, 5120 as 0x00 0x14 and 300 as 0x2C 0x01.
    const std::uint8_t expected[] = {3, 0, 3, 0, 7, 0, 4, 0, 0x00, 0x14, 0x2C, 0x01};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), blockOf(*doc).begin() + 32));
}

// Block bytes read by a page and written back untouched stay as they were.
TEST(BlockBindings, UntouchedPagesKeepEveryBlockByte) {
    // The three block models.
    for (int model : {17, 19, 25}) {
        auto doc = newDocument(model);
        std::span<std::uint8_t> block = blockOf(*doc);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<std::uint8_t>((i * 37 + 11) & 0xFF);
        const auto before = doc->saveToBytes();
        SetupRun run(*doc);
        run.openAll();
        run.sheet->accept();
        // Opening every page and pressing OK must leave every block byte as filled.
        EXPECT_EQ(doc->saveToBytes(), before) << model;
    }
}

class BlockSetupMenu : public testing::ShellFixture {};

// Cancel on a model 19 sheet where the rules switch was clicked, against one where nothing was
// done.
TEST_F(BlockSetupMenu, ARulesSwitchKeptAfterCancelMarksTheDocumentModified) {
    ASSERT_TRUE(start());
    doc().modelIndex = 19;
    doc().OnNewDocument();
    testing::whenModal<SettingsSheet>([](SettingsSheet* sheet) { sheet->reject(); });
    run(res::cmd::kScannerSetup);
    // Cancel with nothing done leaves the document unmodified.
    EXPECT_FALSE(doc().IsModified());
    testing::whenModal<SettingsSheet>([](SettingsSheet* sheet) {
        for (int i = 0; i < sheet->pageCount(); ++i) {
            // The rules page is found by its dialog id and made active before its switch 1734 is
            // clicked.
            if (sheet->page(i)->table().dialogId == 324) {
                sheet->setActivePage(i);
                sheet->page(i)->findChild<QCheckBox*>(res::idName(1734))->click();
            }
        }
        sheet->reject();
    });
    run(res::cmd::kScannerSetup);
    // The switch's write kept after Cancel marks the document modified.
    EXPECT_TRUE(doc().IsModified());
}

}  // namespace
}  // namespace brindle::pages

// Brindle's dialogs by keyboard on a private desktop (Xvfb with openbox),
// with real key presses: Enter and Space press the focused push button and
// the dialog stays open; Enter in a field ends the dialog with its default
// button at the first press; Enter never drops what was typed into an
// editor's field; Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDown and Ctrl+PgUp turn a
// sheet's pages from its OK and Cancel too, and a page with a value out of
// range keeps its tab. Tab and Shift+Tab leave every table and list and
// enter a radio group at its checked button; the firmware dialog's button
// keeps the focus through the box its work raises; the Imaging window's
// picture scrolls by keys.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/document.h"
#include "app/file_new_dialog.h"
#include "app/imager_options.h"
#include "app/interaction.h"
#include "app/model_catalogue.h"
#include "app/qt_interaction.h"
#include "control_by_id.h"
#include "desktop_session.h"
#include "firmware/download_dialog.h"
#include "firmware/package_dialog.h"
#include "firmware_dialog_devices.h"
#include "imaging_test_support.h"
#include "link/hid_link.h"
#include "link/host_port_dialogs.h"
#include "link_test_support.h"
#include "models/data_format_host.h"
#include "models/imaging_dialog.h"
#include "pages/data_format_command_dialog.h"
#include "pages/data_format_editor.h"
#include "pages/data_format_page.h"
#include "pages/prefix_suffix_editor.h"
#include "pages/settings_sheet.h"
#include "res/data_format_ids.h"
#include "res/ids.h"
#include "sheet_test_support.h"
#include "sim/dfu_device.h"

namespace brindle {
namespace {

namespace ctl = res::ctl;
using fennick::test::desktopKeys;

// ---- Keys on the desktop ----

using fennick::test::DesktopKey;
using fennick::test::pressOnDesktop;
using namespace fennick::test::keys;

std::string keyId(const ::testing::TestParamInfo<DesktopKey>& info) {
    return info.param.id;
}

using fennick::test::waitFor;
using testing::tabStop;

// Brings the focus to `target` as the user does: with Tab from the stop
// before it.
void reachByTab(QWidget* target) {
    QWidget* before = target->previousInFocusChain();
    while (before != target && !(tabStop(before) && before->window() == target->window()))
        before = before->previousInFocusChain();
    ASSERT_TRUE(fennick::test::focusOnDesktop(*before, Qt::TabFocusReason));
    pressOnDesktop(kTab, *target->window());
    ASSERT_EQ(QApplication::focusWidget(), target) << "Tab does not reach it";
}

using Ending = fennick::test::ModalEnding;
using fennick::test::runModal;

using testing::child;

// ---- The dialogs under test ----

// A dialog on what it works on, the widget that has the focus when the key
// comes, and how to tell that what the test looks for has happened: as the
// key is taken, or, where the dialog hands the work to a worker
// (`byWorker`), once the worker has done it.
struct Scene {
    std::shared_ptr<void> keep;  // what the dialog works on; holds the dialog
    QDialog* dialog = nullptr;
    QWidget* focus = nullptr;
    std::function<bool()> happened;
    std::function<void()> prepare = [] {};  // runs once the dialog shows
    bool byWorker = false;
};

template <class T>
Scene sceneOf(std::shared_ptr<T> held, QDialog& dialog, QWidget* focus,
              std::function<bool()> happened) {
    return {std::move(held), &dialog, focus, std::move(happened)};
}

HostPortSource twoPorts() {
    HostPortSource ports;
    ports.list = [] {
        return std::optional(
            std::vector<platform::PortEntry>{{0, "COM1", "/dev/ttyS0"}, {2, "COM3", "/dev/ttyS2"}});
    };
    return ports;
}

struct HostPort {
    SerialPortSettings serial{2, 7, 1, 0, 0, 0};
    int portSettingRuns = 0;
    CRS232set dialog{15, &serial, twoPorts()};
    HostPort() {
        dialog.setPortSettingRunner([this](CCOMportset&) {
            ++portSettingRuns;
            return int(QDialog::Rejected);
        });
    }
};

struct PortSetting {
    SerialPortSettings serial{2, 7, 1, 0, 0, 0};  // 9600 baud
    CCOMportset dialog{15, &serial};
};

struct Affixes {
    explicit Affixes(std::string stored = {}) : prefix(std::move(stored)) {}
    RecordingInteraction ui;
    std::string prefix;
    std::string suffix;
    xandrel::CPrefixSuffix dialog{prefix, suffix, nullptr, &ui};
};

struct DataFormats {
    RecordingInteraction ui;
    std::string field;
    int commandRuns = 0;
    xandrel::CDATAFORMAT dialog{field, nullptr, &ui};
    DataFormats() {
        dialog.setCommandRunner([this](int) {
            ++commandRuns;
            return std::string();
        });
    }
};

struct Command {
    RecordingInteraction ui;
    xandrel::CXandrel_E9CMD dialog;
    explicit Command(int command) : dialog(command, nullptr, &ui) {}
};

// A new document of model 10 with its prefix, suffix and data-format groups
// enabled.
std::unique_ptr<CBrindleDoc> formattingDocument() {
    auto doc = testing::newDocument(10);
    for (const imager_option::Word group :
         {imager_option::kPrefixSuffixGroupFlag, imager_option::kDataFormatGroupFlag})
        doc->imagerOptions[static_cast<std::size_t>(group)] = 1;
    return doc;
}

// Model 10's setup sheet on its Data Format page, the page's editors
// counted instead of run.
struct DataFormatSheet {
    std::unique_ptr<CBrindleDoc> doc = formattingDocument();
    RecordingInteraction ui;
    std::unique_ptr<pages::SettingsSheet> sheet =
        testing::buildSheet(testing::SheetKind::Setup, *doc, ui);
    int affixRuns = 0;
    int formatRuns = 0;
    xandrel::CXandrel_DATAFORMAT* page = nullptr;
    DataFormatSheet() {
        for (int i = 0; i < sheet->pageCount(); ++i) {
            if (auto* host = dynamic_cast<models::DataFormatPageHost*>(sheet->page(i))) {
                sheet->setActivePage(i);
                page = &host->page();
            }
        }
        if (page == nullptr)
            throw std::logic_error("model 10's setup sheet has no Data Format page");
        page->setEditorRunners([this](xandrel::CPrefixSuffix&) { ++affixRuns; },
                               [this](xandrel::CDATAFORMAT&) { ++formatRuns; });
    }
};

// A settings sheet of `model`, its symbologies selected or not.
struct Sheet {
    std::unique_ptr<CBrindleDoc> doc;
    RecordingInteraction ui;
    std::unique_ptr<pages::SettingsSheet> sheet;
    Sheet(int model, testing::SheetKind kind, bool selected) : doc(testing::newDocument(model)) {
        if (selected)
            testing::selectAll(*doc);
        sheet = testing::buildSheet(kind, *doc, ui);
    }
};

using Imaging = test::ImagingOnFake;

struct NewFile {
    ModelCatalogue catalogue = ModelCatalogue::builtIn();
    int model = 0;
    CFileNew dialog{&model, catalogue, nullptr};
};

// ---- Enter and Space on a push button ----

struct ButtonCase {
    const char* name;
    std::function<Scene()> make;  // focus: the button; happened: its action ran
};

const ButtonCase kButtons[] = {
    {"Host RS232 Setup: Port Setting",
     [] {
         auto d = std::make_shared<HostPort>();
         return sceneOf(d, d->dialog, child<QPushButton>(d->dialog, ctl::kPortSettingButton),
                        [d] { return d->portSettingRuns == 1; });
     }},
    {"Port Setting: Default",
     [] {
         auto d = std::make_shared<PortSetting>();
         auto* baud = child<QComboBox>(d->dialog, ctl::kBaudCombo);
         // Model 15's default speed is 115200, the last entry.
         return sceneOf(d, d->dialog, child<QPushButton>(d->dialog, ctl::kPortSettingButton),
                        [baud] { return baud->currentText() == "115200"; });
     }},
    {"model 10 Data Format page: Prefix/Suffix Editor",
     [] {
         auto d = std::make_shared<DataFormatSheet>();
         return sceneOf(d, *d->sheet,
                        child<QPushButton>(*d->page, ctl::dataFormatPage::kPrefixSuffixEditor),
                        [d] { return d->affixRuns == 1; });
     }},
    {"model 10 Data Format page: Data Format Editor",
     [] {
         auto d = std::make_shared<DataFormatSheet>();
         return sceneOf(d, *d->sheet,
                        child<QPushButton>(*d->page, ctl::dataFormatPage::kDataFormatEditor),
                        [d] { return d->formatRuns == 1; });
     }},
    {"Prefix/Suffix editor: Add",
     [] {
         auto d = std::make_shared<Affixes>();
         child<QLineEdit>(d->dialog, ctl::prefixSuffix::kData)->setText("AB");
         return sceneOf(d, d->dialog, child<QPushButton>(d->dialog, ctl::prefixSuffix::kAdd),
                        [d] { return d->dialog.rows().size() == 1; });
     }},
    {"Prefix/Suffix editor: Insert",
     [] {
         auto d = std::make_shared<Affixes>();
         auto* data = child<QLineEdit>(d->dialog, ctl::prefixSuffix::kData);
         return sceneOf(d, d->dialog, child<QPushButton>(d->dialog, ctl::prefixSuffix::kInsert),
                        [data] { return data->text() == "[5C80]"; });
     }},
    {"Data Format editor: Add",
     [] {
         auto d = std::make_shared<DataFormats>();
         child<QLineEdit>(d->dialog, ctl::dataFormat::kCommand)->setText("{F7}");
         return sceneOf(d, d->dialog, child<QPushButton>(d->dialog, ctl::dataFormat::kAdd),
                        [d] { return d->dialog.entries().size() == 1; });
     }},
    {"Data Format editor: Insert Command",
     [] {
         auto d = std::make_shared<DataFormats>();
         return sceneOf(d, d->dialog,
                        child<QPushButton>(d->dialog, ctl::dataFormat::kInsertCommand),
                        [d] { return d->commandRuns == 1; });
     }},
    {"Data Format Command: Insert",
     [] {
         auto d = std::make_shared<Command>(0);  // F1: a character
         auto* second = child<QLineEdit>(d->dialog, ctl::dataFormatCommand::kSecond);
         return sceneOf(d, d->dialog,
                        child<QPushButton>(d->dialog, ctl::dataFormatCommand::kInsert),
                        [second] { return second->text() == "[00]"; });
     }},
    {"Imaging: Capture Image",
     [] {
         auto d = std::make_shared<Imaging>();
         auto* capture = child<QPushButton>(d->dialog, ctl::kImagingCapture);
         // Once captured, Capture has the focus again: Enter captures again.
         Scene scene = sceneOf(d, d->dialog, capture, [d, capture] {
             return d->sdk.only("acquire").size() == 1 && !d->dialog.capturing() &&
                    QApplication::focusWidget() == capture;
         });
         scene.byWorker = true;
         return scene;
     }},
};

// Tests that need the desktop skip without it.
template <class Param>
class OnDesktop : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        if (desktopKeys() == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
    }
};

class PushButton : public OnDesktop<DesktopKey> {};

TEST_P(PushButton, TheKeyPressesTheFocusedButtonAndTheDialogStaysOpen) {
    const DesktopKey& key = GetParam();
    for (const ButtonCase& c : kButtons) {
        SCOPED_TRACE(std::string(c.name) + ", " + key.name);
        Scene scene = c.make();
        ASSERT_NE(scene.focus, nullptr);
        bool happened = false;
        const Ending run = runModal(*scene.dialog, [&] {
            scene.prepare();
            reachByTab(scene.focus);
            pressOnDesktop(key, *scene.dialog);
            happened = scene.byWorker ? waitFor(scene.happened) : scene.happened();
        });
        EXPECT_TRUE(happened) << "the button's action never ran";
        EXPECT_TRUE(run.stayedOpen) << "the dialog ended instead";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, PushButton, ::testing::Values(kReturn, kKeypadEnter, kSpace), keyId);

// ---- Enter in a field ----

struct FieldCase {
    const char* name;
    std::function<Scene()> make;  // focus: the field; happened: the dialog's OK ran whole
};

// The index of the sheet's page of dialog `id`; -1 when it has none.
int pageOf(const pages::SettingsSheet& sheet, int id) {
    for (int i = 0; i < sheet.pageCount(); ++i) {
        if (sheet.page(i)->table().dialogId == id)
            return i;
    }
    return -1;
}

// Matrix 2 of 5's first length field, its page made active.
QLineEdit* matrixLength(pages::SettingsSheet& sheet) {
    const int page = pageOf(sheet, res::dlg::kMatrix25Page);
    if (page < 0)
        return nullptr;
    sheet.setActivePage(page);
    return qobject_cast<QLineEdit*>(sheet.page(page)->control(1100));
}

const FieldCase kFields[] = {
    {"Host RS232 Setup: the port list",
     [] {
         auto d = std::make_shared<HostPort>();
         // The port it was opened with, and not the list's first.
         return sceneOf(d, d->dialog, child<QComboBox>(d->dialog, ctl::kHostPortCombo),
                        [d] { return d->serial.portIndex == 2; });
     }},
    {"Port Setting: the speed",
     [] {
         auto d = std::make_shared<PortSetting>();
         return sceneOf(d, d->dialog, child<QComboBox>(d->dialog, ctl::kBaudCombo),
                        [d] { return d->dialog.values().baudIndex == 5; });
     }},
    {"Prefix/Suffix editor: the symbology",
     [] {
         auto d = std::make_shared<Affixes>();
         return sceneOf(d, d->dialog, child<QComboBox>(d->dialog, ctl::prefixSuffix::kSymbol),
                        [d] { return d->prefix == "PREBK2."; });
     }},
    {"Data Format editor: the terminal",
     [] {
         auto d = std::make_shared<DataFormats>();
         return sceneOf(d, d->dialog, child<QComboBox>(d->dialog, ctl::dataFormat::kTerminal),
                        [d] { return d->field == "DFMBK3."; });
     }},
    {"Data Format editor: the length",
     [] {
         auto d = std::make_shared<DataFormats>();
         return sceneOf(d, d->dialog, child<QLineEdit>(d->dialog, ctl::dataFormat::kLength),
                        [d] { return d->field == "DFMBK3."; });
     }},
    {"Data Format Command: the number",
     [] {
         auto d = std::make_shared<Command>(5);  // F5: a count
         child<QLineEdit>(d->dialog, ctl::dataFormatCommand::kNumber)->setText("7");
         return sceneOf(d, d->dialog, child<QLineEdit>(d->dialog, ctl::dataFormatCommand::kNumber),
                        [d] { return d->dialog.result() == "{F5}07"; });
     }},
    {"model 0 linear sheet: a length",
     [] {
         auto d = std::make_shared<Sheet>(0, testing::SheetKind::Linear, true);
         return sceneOf(d, *d->sheet, matrixLength(*d->sheet), [] { return true; });
     }},
    {"model 10 Data Format page: Prefix On",
     [] {
         auto d = std::make_shared<DataFormatSheet>();
         return sceneOf(d, *d->sheet, child<QCheckBox>(*d->page, ctl::dataFormatPage::kPrefixOn),
                        [] { return true; });
     }},
    {"NEW: the model list",
     [] {
         auto d = std::make_shared<NewFile>();
         return sceneOf(d, d->dialog, child<QComboBox>(d->dialog, ctl::kNewModelCombo),
                        [] { return true; });
     }},
    {"Imaging: Auto Save Image",
     [] {
         auto d = std::make_shared<Imaging>();
         return sceneOf(d, d->dialog, child<QCheckBox>(d->dialog, ctl::kImagingAutoSave),
                        [] { return true; });
     }},
};

class Field : public OnDesktop<DesktopKey> {};

TEST_P(Field, TheFirstEnterEndsTheDialogWithItsDefaultButton) {
    const DesktopKey& key = GetParam();
    for (const FieldCase& c : kFields) {
        SCOPED_TRACE(std::string(c.name) + ", " + key.name);
        Scene scene = c.make();
        ASSERT_NE(scene.focus, nullptr);
        const Ending run = runModal(*scene.dialog, [&] {
            scene.prepare();
            // Tab selects a field's text.
            reachByTab(scene.focus);
            pressOnDesktop(key, *scene.dialog);
        });
        EXPECT_FALSE(run.stayedOpen) << "the first Enter did not end the dialog";
        EXPECT_EQ(run.result, QDialog::Accepted);
        EXPECT_TRUE(scene.happened());
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, Field, ::testing::Values(kReturn, kKeypadEnter), keyId);

// ---- Enter with text typed into an editor ----

struct TypedCase {
    const char* name;
    // focus: where Enter is pressed; happened: the typed text is in the list.
    std::function<Scene()> make;
    int field;  // the field Add takes its text from
    // What OK stored holds the typed text.
    std::function<bool(const Scene&)> stored;
};

const TypedCase kTyped[] = {
    {"Prefix/Suffix editor: in Data",
     [] {
         auto d = std::make_shared<Affixes>();
         auto* data = child<QLineEdit>(d->dialog, ctl::prefixSuffix::kData);
         data->setText("AB");
         return sceneOf(d, d->dialog, data, [d] {
             return d->dialog.rows().size() == 1 && d->dialog.rows()[0].prefix == "AB";
         });
     },
     ctl::prefixSuffix::kData,
     [](const Scene& s) {
         return std::static_pointer_cast<Affixes>(s.keep)->prefix.find("4142.") !=
                std::string::npos;
     }},
    {"Prefix/Suffix editor: in the symbology while Data holds text",
     [] {
         auto d = std::make_shared<Affixes>();
         child<QLineEdit>(d->dialog, ctl::prefixSuffix::kData)->setText("AB");
         return sceneOf(d, d->dialog, child<QComboBox>(d->dialog, ctl::prefixSuffix::kSymbol),
                        [d] { return d->dialog.rows().size() == 1; });
     },
     ctl::prefixSuffix::kData,
     [](const Scene& s) {
         return std::static_pointer_cast<Affixes>(s.keep)->prefix.find("4142.") !=
                std::string::npos;
     }},
    {"Prefix/Suffix editor: in an open cell",
     [] {
         auto d = std::make_shared<Affixes>("PREBK2620D0A.");  // Code 39: [0D][0A]
         auto* list = child<QTableWidget>(d->dialog, ctl::prefixSuffix::kList);
         auto* cell = child<QLineEdit>(d->dialog, ctl::prefixSuffix::kInPlaceEdit);
         // Enter keeps the cell's text and closes the cell, not the editor.
         Scene scene = sceneOf(d, d->dialog, cell, [d, cell] {
             const auto& rows = d->dialog.rows();
             return rows.size() == 1 && rows[0].prefix == "CD" && !cell->isVisible();
         });
         // A double click opens Code 39's Prefix cell; "CD" is typed into it.
         scene.prepare = [list, cell] {
             const QPoint at = list->visualRect(list->model()->index(0, 2)).center();
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
             cell->setText("CD");
         };
         return scene;
     },
     ctl::prefixSuffix::kData,
     [](const Scene& s) {
         return std::static_pointer_cast<Affixes>(s.keep)->prefix == "PREBK2624344.";
     }},
    {"Data Format editor: in Command",
     [] {
         auto d = std::make_shared<DataFormats>();
         auto* command = child<QLineEdit>(d->dialog, ctl::dataFormat::kCommand);
         command->setText("{F7}");
         return sceneOf(d, d->dialog, command, [d] {
             return d->dialog.entries().size() == 1 && d->dialog.entries()[0].commands == "{F7}";
         });
     },
     ctl::dataFormat::kCommand,
     [](const Scene& s) {
         return std::static_pointer_cast<DataFormats>(s.keep)->field.find("F7.") !=
                std::string::npos;
     }},
};

TEST(EditorEnter, KeepsWhatWasTyped) {
    if (desktopKeys() == nullptr)
        GTEST_SKIP() << fennick::test::noDesktopReason();
    for (const TypedCase& c : kTyped) {
        SCOPED_TRACE(c.name);
        Scene scene = c.make();
        ASSERT_NE(scene.focus, nullptr);
        bool added = false;
        bool openAfterFirst = false;
        const Ending run = runModal(*scene.dialog, [&] {
            scene.prepare();
            ASSERT_TRUE(fennick::test::focusOnDesktop(*scene.focus));
            pressOnDesktop(kReturn, *scene.dialog);
            added = scene.happened();
            openAfterFirst = scene.dialog->isVisible();
            // Then Enter in the field, now empty, ends the editor.
            ASSERT_TRUE(fennick::test::focusOnDesktop(*child<QLineEdit>(*scene.dialog, c.field)));
            pressOnDesktop(kReturn, *scene.dialog);
        });
        EXPECT_TRUE(added) << "the typed text was not added";
        EXPECT_TRUE(openAfterFirst) << "the first Enter ended the editor";
        EXPECT_FALSE(run.stayedOpen) << "the second Enter did not end it";
        EXPECT_EQ(run.result, QDialog::Accepted);
        EXPECT_TRUE(c.stored(scene)) << "what OK stored lacks the typed text";
    }
}

// ---- Turning a sheet's pages ----

struct PageKey {
    DesktopKey key;
    int step;
};

void PrintTo(const PageKey& turn, std::ostream* out) {
    *out << turn.key.name;
}

class PageTurn : public OnDesktop<PageKey> {};

// On a page with nothing enabled the focus is on OK (or Cancel) and the key
// turns the page from there; on a page with its controls enabled it turns
// it from a combo box too, which would take PgUp and PgDown for itself.
TEST_P(PageTurn, FromOkCancelAndACombo) {
    const PageKey& turn = GetParam();
    const struct {
        const char* name;
        bool selected;
        std::function<QWidget*(pages::SettingsSheet&)> from;
    } places[] = {
        {"from OK", false, [](auto& sheet) { return child<QPushButton>(sheet, ctl::kOk); }},
        {"from Cancel", false, [](auto& sheet) { return child<QPushButton>(sheet, ctl::kCancel); }},
        {"from a combo box", true,
         [](auto& sheet) { return sheet.page(1)->template findChild<QComboBox*>(); }},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        Sheet s(0, testing::SheetKind::Linear, place.selected);
        s.sheet->setActivePage(1);
        QWidget* from = place.from(*s.sheet);
        ASSERT_NE(from, nullptr);
        int page = -1;
        const Ending run = runModal(*s.sheet, [&] {
            ASSERT_TRUE(fennick::test::focusOnDesktop(*from, Qt::TabFocusReason));
            pressOnDesktop(turn.key, *s.sheet);
            page = s.sheet->tabs()->currentIndex();
        });
        EXPECT_EQ(page, 1 + turn.step);
        EXPECT_TRUE(run.stayedOpen);
        EXPECT_TRUE(s.ui.messages().empty());
    }
}

// A page with a value out of range keeps its tab and says why.
TEST_P(PageTurn, NotAwayFromAValueOutOfRange) {
    const PageKey& turn = GetParam();
    Sheet s(20, testing::SheetKind::Linear, true);
    QLineEdit* length = matrixLength(*s.sheet);
    ASSERT_NE(length, nullptr);
    const int matrix = s.sheet->tabs()->currentIndex();
    // Model 20's lengths go up to 64.
    length->setText("65");
    int page = -1;
    runModal(*s.sheet, [&] {
        ASSERT_TRUE(fennick::test::focusOnDesktop(*child<QPushButton>(*s.sheet, ctl::kOk),
                                                  Qt::TabFocusReason));
        pressOnDesktop(turn.key, *s.sheet);
        page = s.sheet->tabs()->currentIndex();
    });
    EXPECT_EQ(page, matrix);
    EXPECT_EQ(s.ui.messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Keys, PageTurn,
                         ::testing::Values(PageKey{kCtrlTab, 1}, PageKey{kCtrlShiftTab, -1},
                                           PageKey{kCtrlPageDown, 1}, PageKey{kCtrlPageUp, -1}),
                         [](const ::testing::TestParamInfo<PageKey>& param) {
                             return std::string(param.param.key.id);
                         });

// ---- Tab out of tables and lists ----

// Whether `w` is `inside` or one of its children.
bool within(const QWidget* w, const QWidget* inside) {
    return w != nullptr && (w == inside || inside->isAncestorOf(w));
}

// What the firmware dialogs work on. (The HID list, the one control of its
// window, has nowhere to send Tab.)
using Devices = test::FirmwareDevices;

struct Upgrade : Devices {
    CFWDownload dialog{package(), 20, &serial, "Pulvane"};
};

struct ViewCase {
    const char* name;
    // The dialog; its tables and lists are those under test. `focus` is
    // where Tab is pressed when not the view itself (an open cell).
    std::function<Scene()> make;
};

const ViewCase kViews[] = {
    {"Prefix/Suffix editor, a row",
     [] {
         auto d = std::make_shared<Affixes>("PREBK2620D0A.");
         return sceneOf(d, d->dialog, nullptr, [] { return true; });
     }},
    {"Prefix/Suffix editor, an open cell",
     [] {
         auto d = std::make_shared<Affixes>("PREBK2620D0A.");
         auto* list = child<QTableWidget>(d->dialog, ctl::prefixSuffix::kList);
         Scene scene =
             sceneOf(d, d->dialog, child<QLineEdit>(d->dialog, ctl::prefixSuffix::kInPlaceEdit),
                     [] { return true; });
         scene.prepare = [list] {
             const QPoint at = list->visualRect(list->model()->index(0, 2)).center();
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
         };
         return scene;
     }},
    {"Data Format editor, a row",
     [] {
         auto d = std::make_shared<DataFormats>();
         child<QLineEdit>(d->dialog, ctl::dataFormat::kCommand)->setText("{F7}");
         d->dialog.OnDataFormatAdd();
         return sceneOf(d, d->dialog, nullptr, [] { return true; });
     }},
    {"Upgrade Firmware: the steps",
     [] {
         auto d = std::make_shared<Upgrade>();
         return sceneOf(d, d->dialog, nullptr, [] { return true; });
     }},
};

class TableTab : public OnDesktop<DesktopKey> {};

// Every table and list of the dialog that Tab stops at, with a current
// cell: the key takes the focus out of it and leaves its current cell.
TEST_P(TableTab, LeavesEveryTableAndList) {
    const DesktopKey& key = GetParam();
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(std::string(c.name) + ", " + key.name);
        Scene scene = c.make();
        int views = 0;
        runModal(*scene.dialog, [&] {
            scene.prepare();
            for (auto* view : scene.dialog->findChildren<QAbstractItemView*>()) {
                if (!tabStop(view))
                    continue;
                ++views;
                SCOPED_TRACE(view->objectName().toStdString());
                ASSERT_GT(view->model()->rowCount(), 0) << "a list without rows shows nothing";
                if (!view->currentIndex().isValid())
                    view->setCurrentIndex(view->model()->index(0, 0));
                const QModelIndex current = view->currentIndex();
                QWidget* from = scene.focus != nullptr ? scene.focus : view;
                from->setFocus(Qt::OtherFocusReason);
                ASSERT_TRUE(waitFor([&] { return from->hasFocus(); }));
                pressOnDesktop(key, *scene.dialog);
                // Shift+Tab from an open cell's edit goes back to its table
                // first, as from any field to the stop before it.
                if (from != view && QApplication::focusWidget() == view)
                    pressOnDesktop(key, *scene.dialog);
                EXPECT_FALSE(within(QApplication::focusWidget(), view)) << "the focus stayed in it";
                EXPECT_EQ(view->currentIndex(), current);
            }
        });
        EXPECT_GT(views, 0) << "no table or list to leave";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, TableTab, ::testing::Values(kTab, kShiftTab), keyId);

// ---- Tab into radio groups ----

// The Tab stop before (or after) the group, in the window's focus chain.
QWidget* stopBeside(const QButtonGroup& group, bool before) {
    const QList<QAbstractButton*> buttons = group.buttons();
    QWidget* w = buttons.first();
    for (int guard = 0; guard < 1000; ++guard) {
        w = before ? w->previousInFocusChain() : w->nextInFocusChain();
        const bool member = buttons.contains(qobject_cast<QAbstractButton*>(w));
        if (!member && tabStop(w) && w->window() == buttons.first()->window())
            return w;
    }
    return nullptr;
}

// Ticks each group flag of the page ("... Setting"), which enables the
// radio groups behind it.
void tickGroupFlags(QWidget& page) {
    for (auto* check : page.findChildren<QCheckBox*>()) {
        if (check->isVisible() && check->isEnabled() && !check->isChecked() &&
            check->text().remove(QLatin1Char('&')).endsWith(QLatin1String("Setting")))
            check->click();
    }
}

struct GroupsSeen {
    int entered = 0;
    int notFirst = 0;     // of those, groups whose checked button is not the first
    QStringList checked;  // the checked buttons' texts
};

// Enters every radio group of `window` shown and enabled, with a checked
// button, with `key` from the stop beside it; the focus must land on the
// checked button, and the same key again must take it out of the group.
void enterEachGroup(QWidget& window, const DesktopKey& key, GroupsSeen& seen) {
    const bool forward = key.qtKey == Qt::Key_Tab;
    for (QButtonGroup* group : window.findChildren<QButtonGroup*>()) {
        QAbstractButton* checked = group->checkedButton();
        if (!group->exclusive() || checked == nullptr || !tabStop(checked))
            continue;
        SCOPED_TRACE(checked->text().toStdString());
        QWidget* from = stopBeside(*group, forward);
        ASSERT_NE(from, nullptr);
        from->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return from->hasFocus(); }));
        pressOnDesktop(key, *window.window());
        ASSERT_NE(QApplication::focusWidget(), from) << "the key left the focus where it was";
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), checked)
            << "the focus went to " << QApplication::focusWidget()->objectName().toStdString();
        pressOnDesktop(key, *window.window());
        const auto* now = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        EXPECT_FALSE(group->buttons().contains(now)) << "the key stayed in the group";
        ++seen.entered;
        seen.checked << checked->text().remove(QLatin1Char('&'));
        seen.notFirst +=
            checked != (forward ? group->buttons().constFirst() : group->buttons().constLast());
    }
}

class RadioTab : public OnDesktop<DesktopKey> {};

// The setup sheets of models 0 (RS-232 and Interface pages), 10 (the
// Communications page) and 17, every page with its groups enabled; and the
// prefix/suffix editor.
TEST_P(RadioTab, EntersEachGroupAtItsCheckedButton) {
    const DesktopKey& key = GetParam();
    GroupsSeen seen;
    for (int model : {0, 10, 17}) {
        SCOPED_TRACE("model " + std::to_string(model));
        Sheet s(model, testing::SheetKind::Setup, false);
        if (model == 10) {
            // The imager's pages, each enabled by its group's option.
            for (int flag = imager_option::kCommunicationsGroupFlag;
                 flag <= imager_option::kImageTransferGroupFlag; ++flag)
                s.doc->imagerOptions[static_cast<std::size_t>(flag)] = 1;
            s.sheet = testing::buildSheet(testing::SheetKind::Setup, *s.doc, s.ui);
        }
        runModal(*s.sheet, [&] {
            for (int i = 0; i < s.sheet->pageCount(); ++i) {
                SCOPED_TRACE(s.sheet->tabs()->tabText(i).toStdString());
                s.sheet->setActivePage(i);
                tickGroupFlags(*s.sheet->page(i));
                enterEachGroup(*s.sheet->page(i), key, seen);
            }
        });
        EXPECT_TRUE(s.ui.messages().empty());
    }
    Affixes affixes;
    runModal(affixes.dialog, [&] { enterEachGroup(affixes.dialog, key, seen); });
    // Among them the groups where Tab landed on the first button: model
    // 0's speed and interface, the imager's interface, model 17's speed.
    for (const char* chosen : {"9600 BPS", "Keyboard / RS-232 / USB auto detection",
                               "USB COM Port Emulation", "115200 BPS"})
        EXPECT_TRUE(seen.checked.contains(QString::fromUtf8(chosen))) << chosen;
    EXPECT_GT(seen.notFirst, 5) << "too few groups whose checked button is not the first";
}

INSTANTIATE_TEST_SUITE_P(Keys, RadioTab, ::testing::Values(kTab, kShiftTab), keyId);

// ---- The firmware dialog's focus through a box ----

// Notes every widget that takes the keyboard focus, in turn.
class FocusTakers : public QObject {
    Q_OBJECT

public:
    FocusTakers() { qApp->installEventFilter(this); }
    std::vector<QPointer<QWidget>> took;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            if (auto* w = qobject_cast<QWidget*>(watched))
                took.emplace_back(w);
        }
        return false;
    }
};

// Model 0, a scanner that never answers: Ask raises "Device not ready."
// and the dialog stays. Enter closes the box, and the focus is on Ask
// again without having been on any other control of the dialog.
TEST(FirmwareBox, TheFocusComesBackToAskWithoutPassingAnotherControl) {
    if (desktopKeys() == nullptr)
        GTEST_SKIP() << fennick::test::noDesktopReason();
    Devices d;
    QtInteraction boxes(nullptr);
    firmware::DownloadServices services{d.ports.library, d.clock,        boxes,           d.dfu,
                                        d.scanners,      "/nonexistent", [] { return 0; }};
    CDownload dialog(services, firmware::kKindProgram, 0, &d.serial, "Ozzandel");
    auto* ask = child<QPushButton>(dialog, 1175);
    std::vector<QPointer<QWidget>> trail;
    bool boxShown = false;
    QWidget* focusUnderBox = nullptr;
    int ends = 0;
    QObject::connect(&dialog, &TransferDialog::transferEnded, [&] { ++ends; });
    const Ending run = runModal(dialog, [&] {
        ASSERT_TRUE(waitFor([&] { return ends == 1; })) << "the set-up never ended";
        ask->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return ask->hasFocus(); }));
        FocusTakers takers;
        // The box runs its own loop inside the work's: it is answered from
        // there, once it has the keyboard.
        QTimer answer;
        fennick::test::whenBoxIsActive(answer, [&](QMessageBox& box) {
            boxShown = true;
            // Where the focus goes back to when the box closes.
            focusUnderBox = dialog.focusWidget();
            pressOnDesktop(kReturn, box);
        });
        pressOnDesktop(kSpace, dialog);
        waitFor([&] {
            return boxShown && !dialog.running() && dialog.isActiveWindow() && ask->hasFocus();
        });
        trail = takers.took;
    });
    ASSERT_TRUE(boxShown) << "no box came";
    EXPECT_EQ(focusUnderBox, ask) << "the dialog's focus had left Ask when the box came";
    EXPECT_TRUE(run.stayedOpen);
    ASSERT_FALSE(trail.empty());
    EXPECT_EQ(trail.back(), ask);
    for (const QPointer<QWidget>& w : trail) {
        if (w != nullptr && w->window() == &dialog) {
            EXPECT_EQ(w, ask) << "the focus passed " << w->objectName().toStdString();
        }
    }
}

// ---- The Imaging window's picture ----

// A capture larger than the picture area: Tab reaches the picture (the stop
// before Capture), the arrows move its offset a pixel, PgDown and PgUp a
// page of 10 down and up, and the picture is named.
TEST(ImagingPicture, TakesTheFocusAndScrollsByKeys) {
    if (desktopKeys() == nullptr)
        GTEST_SKIP() << fennick::test::noDesktopReason();
    Imaging d;
    d.sdk.picture = {test::bmpPicture(600, 600), 600, 600};
    auto* picture = child<ImagingPicture>(d.dialog, ctl::kImagingPicture);
    auto* capture = child<QPushButton>(d.dialog, ctl::kImagingCapture);
    EXPECT_FALSE(picture->accessibleName().isEmpty());
    struct Step {
        DesktopKey key;
        QPoint offset;  // after the key
    };
    const Step steps[] = {{kDown, {0, 1}},      {kRight, {1, 1}}, {kPageDown, {1, 11}},
                          {kPageDown, {1, 21}}, {kUp, {1, 20}},   {kPageUp, {1, 10}},
                          {kLeft, {0, 10}},     {kLeft, {0, 10}}};
    std::vector<QPoint> offsets;
    bool focused = false;
    runModal(d.dialog, [&] {
        EXPECT_EQ(QApplication::focusWidget(), capture) << "the window opens on Capture";
        pressOnDesktop(kReturn, d.dialog);
        ASSERT_TRUE(waitFor([&] { return !d.dialog.shownImage().isNull(); }));
        ASSERT_TRUE(waitFor([&] { return capture->hasFocus(); }));
        pressOnDesktop(kShiftTab, d.dialog);
        focused = picture->hasFocus();
        if (!focused)
            return;
        for (const Step& step : steps) {
            pressOnDesktop(step.key, d.dialog);
            offsets.push_back(d.dialog.scrollOffset());
        }
    });
    ASSERT_TRUE(focused) << "Shift+Tab from Capture does not reach the picture";
    ASSERT_EQ(offsets.size(), std::size(steps));
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        SCOPED_TRACE(steps[i].key.name);
        EXPECT_EQ(offsets[i], steps[i].offset);
    }
}

}  // namespace
}  // namespace brindle

#include "dialog_keys_x11_test.moc"

// Every settings sheet of every model by keyboard and for assistive
// technology: the tabs are a page tab list, Tab runs from the tabs through
// the page to the buttons, a push button's access key is its own in its
// window, and the rows of tabs stay where they are. Then the other windows
// with push buttons that the menus and the pages open, and the New dialog,
// whose controls keep their place whichever model is chosen. A control
// changed through its accessibility interface does what the keys do.
//
// The tests that need the keyboard focus run on a real X display (ctest
// runs them on a private Xvfb server) and skip elsewhere.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "accessible_names.h"
#include "app/file_new_dialog.h"
#include "app/interaction.h"
#include "app/model_catalogue.h"
#include "control_by_id.h"
#include "link/host_port_dialogs.h"
#include "pages/data_format_command_dialog.h"
#include "pages/data_format_editor.h"
#include "pages/prefix_suffix_editor.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"
#include "pages/supplementary_dialog.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "sheet_test_support.h"

namespace brindle::pages {
namespace {

using testing::SheetKind;
using testing::tabStop;

// Every sheet of every model, built on a new document of the model.
void forEverySheet(const std::function<void(SettingsSheet&, const std::string&)>& visit) {
    int sheets = 0;
    for (int model = 0; model < kModelCount; ++model) {
        for (const SheetKind kind : testing::kSheetKinds) {
            auto doc = testing::newDocument(model);
            testing::selectAll(*doc);
            RecordingInteraction ui;
            std::unique_ptr<SettingsSheet> sheet = testing::buildSheet(kind, *doc, ui);
            if (!sheet)
                continue;
            ++sheets;
            sheet->show();
            visit(*sheet, testing::sheetName(model, kind));
            sheet->reject();
        }
    }
    // Every model has a setup and a linear sheet; most have a 2D sheet.
    EXPECT_GE(sheets, 2 * kModelCount + 10);
}

QPushButton* button(const QWidget& window, int id) {
    return window.findChild<QPushButton*>(res::idName(id));
}

std::string nameOf(const QWidget* w) {
    std::string name = w->metaObject()->className();
    name += " '" + w->objectName().toStdString() + "'";
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        name += " \"" + b->text().toStdString() + "\"";
    return name;
}

// ---- Access keys ----

// The text whose access key a control of a window listens for: a button's
// text, a group box's title, a label's text where the label has a buddy.
QString accessKeyText(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    if (const auto* l = qobject_cast<const QLabel*>(w); l != nullptr && l->buddy() != nullptr)
        return l->text();
    return {};
}

// The push buttons shown in `window` whose access key another control
// shown there also has: Alt and that key would only move the focus.
std::vector<std::string> clashingButtons(const QWidget& window) {
    std::multimap<QKeySequence, const QWidget*> keys;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        const QKeySequence key = QKeySequence::mnemonic(accessKeyText(w));
        if (!key.isEmpty() && w->isVisibleTo(&window))
            keys.emplace(key, w);
    }
    std::vector<std::string> clashes;
    for (const auto& [key, w] : keys) {
        if (qobject_cast<const QPushButton*>(w) == nullptr || keys.count(key) < 2)
            continue;
        std::string with;
        const auto [from, to] = keys.equal_range(key);
        for (auto it = from; it != to; ++it) {
            if (it->second != w)
                with += " " + nameOf(it->second);
        }
        clashes.push_back(key.toString().toStdString() + ": " + nameOf(w) + " and" + with);
    }
    return clashes;
}

TEST(SheetAccessKeys, EveryPushButtonsKeyIsItsOwnOnEveryPageOfEverySheet) {
    forEverySheet([](SettingsSheet& sheet, const std::string& at) {
        for (int i = 0; i < sheet.pageCount(); ++i) {
            sheet.setActivePage(i);
            for (const std::string& clash : clashingButtons(sheet))
                ADD_FAILURE() << at << " tab " << sheet.tabs()->tabText(i).toStdString() << ": "
                              << clash;
        }
        // Esc cancels; Cancel needs no key of its own.
        EXPECT_EQ(button(sheet, res::ctl::kCancel)->text(), "Cancel") << at;
        EXPECT_EQ(button(sheet, res::ctl::kOk)->text(), "&OK") << at;
    });
}

TEST(SheetAccessKeys, EscCancelsTheSheet) {
    auto doc = testing::newDocument(0);
    RecordingInteraction ui;
    auto sheet = testing::buildSheet(SheetKind::Linear, *doc, ui);
    sheet->show();
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

// The other windows with push buttons: the dialogs of the Tool and File
// menus and the editors that pages open.
TEST(SheetAccessKeys, EveryPushButtonsKeyIsItsOwnInTheOtherDialogs) {
    SerialPortSettings serial{0, 7, 1, 0, 0, 0};
    std::string prefix;
    std::string suffix;
    std::string format;
    auto doc = testing::newDocument(0);
    RecordingInteraction ui;
    const ModelCatalogue catalogue = ModelCatalogue::builtIn();
    int model = 0;
    HostPortSource ports;
    ports.list = [] { return std::optional(std::vector<platform::PortEntry>{}); };
    using Make = std::function<std::unique_ptr<QWidget>()>;
    const std::pair<const char*, Make> dialogs[] = {
        {"Port Setting", [&] { return std::make_unique<CCOMportset>(15, &serial); }},
        {"Host RS232 Setup", [&] { return std::make_unique<CRS232set>(15, &serial, ports); }},
        {"NEW", [&] { return std::make_unique<CFileNew>(&model, catalogue, nullptr); }},
        {"EAN/UPC Supplementary", [&] { return std::make_unique<CSupplementary>(*doc, ui); }},
        {"Prefix/Suffix editor",
         [&] { return std::make_unique<xandrel::CPrefixSuffix>(prefix, suffix, nullptr, &ui); }},
        {"Data Format editor",
         [&] { return std::make_unique<xandrel::CDATAFORMAT>(format, nullptr, &ui); }},
        {"Data Format command",
         [&] { return std::make_unique<xandrel::CXandrel_E9CMD>(-1, nullptr, &ui); }},
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QWidget> dialog = make();
        dialog->show();
        for (const std::string& clash : clashingButtons(*dialog))
            ADD_FAILURE() << name << ": " << clash;
    }
}

// ---- The tabs for assistive technology ----

TEST(SheetTabsAccessible, EveryTabIsAPageTabNamedSelectedAndPressable) {
    forEverySheet([](SettingsSheet& sheet, const std::string& at) {
        SheetTabs* tabs = sheet.tabs();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tabs);
        ASSERT_NE(list, nullptr) << at;
        EXPECT_EQ(list->role(), QAccessible::PageTabList) << at;
        ASSERT_EQ(list->childCount(), tabs->count()) << at;
        for (int i = 0; i < tabs->count(); ++i) {
            QAccessibleInterface* tab = list->child(i);
            ASSERT_NE(tab, nullptr) << at << " tab " << i;
            const std::string on = at + " tab " + tabs->tabText(i).toStdString();
            EXPECT_EQ(tab->role(), QAccessible::PageTab) << on;
            // The caption as it is drawn: "&&" is one "&".
            EXPECT_EQ(tab->text(QAccessible::Name), tabs->tabText(i).replace("&&", "&")) << on;
            EXPECT_EQ(tab->parent(), list) << on;
            EXPECT_EQ(list->indexOfChild(tab), i) << on;
            EXPECT_EQ(list->childAt(tab->rect().center().x(), tab->rect().center().y()), tab) << on;
            EXPECT_EQ(tab->rect(),
                      QRect(tabs->mapToGlobal(tabs->tabRect(i).topLeft()), tabs->tabRect(i).size()))
                << on;
            ASSERT_NE(tab->actionInterface(), nullptr) << on;
            EXPECT_EQ(tab->actionInterface()->actionNames(),
                      QStringList{QAccessibleActionInterface::pressAction()})
                << on;
        }
        // Pressing a tab turns to its page; only that tab is selected.
        for (int i = tabs->count() - 1; i >= 0; --i) {
            list->child(i)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            EXPECT_EQ(tabs->currentIndex(), i) << at;
            EXPECT_TRUE(sheet.page(i)->isVisible()) << at << " tab " << i;
            for (int j = 0; j < tabs->count(); ++j)
                EXPECT_EQ(list->child(j)->state().selected, j == i) << at << " " << i << " " << j;
        }
    });
}

TEST(SheetTabsAccessible, ACaptionReadsWithoutItsAccessKeyMarks) {
    auto doc = testing::newDocument(0);
    RecordingInteraction ui;
    auto sheet = testing::buildSheet(SheetKind::Linear, *doc, ui);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sheet->tabs());
    ASSERT_EQ(list->childCount(), 17);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), "Symbologies");
    EXPECT_EQ(list->child(16)->text(QAccessible::Name), "Code 4 & Code 5");
}

// The hint of the enable pages is read as text and is no stop for Tab.
TEST(SheetTabsAccessible, TheEnablePagesHintReadsAsText) {
    auto doc = testing::newDocument(0);
    testing::SheetDriver run;
    run.sheet = testing::buildSheet(SheetKind::Linear, *doc, run.ui);
    QWidget* hint = run.sheet->page(0)->control(1149);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(hint);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->role(), QAccessible::StaticText);
    EXPECT_EQ(text->text(QAccessible::Name),
              "Please select barcode type before setting the parameters.");
}

// A press takes the road of a click: a page with a value out of range keeps
// its tab.
TEST(SheetTabsAccessible, APressDoesNotLeaveAPageWithAValueOutOfRange) {
    auto doc = testing::newDocument(20);
    testing::selectAll(*doc);
    testing::SheetDriver run;
    run.sheet = testing::buildSheet(SheetKind::Linear, *doc, run.ui);
    run.sheet->show();
    run.get<QLineEdit>(res::dlg::kMatrix25Page, 1100)->setText("65");
    const int matrix = run.sheet->tabs()->currentIndex();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(run.sheet->tabs());
    ASSERT_EQ(list->childCount(), run.sheet->tabs()->count());
    list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(run.sheet->tabs()->currentIndex(), matrix);
    EXPECT_TRUE(list->child(matrix)->state().selected);
    EXPECT_EQ(run.ui.messages().size(), 1u);
}

// ---- A change by accessibility is a change by keys ----

// How a case changes its control.
enum class Change { Toggle, NextItem, Type };

struct ControlCase {
    const char* name;
    int model;
    SheetKind kind;
    int page;     // the dialog id of the control's page
    int control;  // its id
    Change change;
    const char* text = nullptr;  // typed, for Change::Type
    std::function<void(CBrindleDoc&)> prepare = {};
};

// The control changed through its accessibility interface, as assistive
// technology changes it: a button's Toggle action, a list opened by its
// action and an item chosen in it, a text replaced whole.
void changeByAccessibility(QWidget* w, const ControlCase& c) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(face, nullptr);
    switch (c.change) {
        case Change::Toggle:
            ASSERT_NE(face->actionInterface(), nullptr);
            ASSERT_TRUE(face->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::toggleAction()));
            face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            break;
        case Change::NextItem: {
            auto* combo = qobject_cast<QComboBox*>(w);
            ASSERT_NE(face->actionInterface(), nullptr);
            face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            ASSERT_TRUE(combo->view()->isVisible());
            QTest::keyClick(combo->view(), Qt::Key_Down);
            QTest::keyClick(combo->view(), Qt::Key_Return);
            break;
        }
        case Change::Type:
            ASSERT_NE(face->editableTextInterface(), nullptr);
            face->editableTextInterface()->replaceText(0, face->textInterface()->characterCount(),
                                                       QString::fromLatin1(c.text));
            break;
    }
}

// The same change by keys, the control having the focus.
void changeByKeys(QWidget* w, const ControlCase& c) {
    w->setFocus(Qt::TabFocusReason);
    switch (c.change) {
        case Change::Toggle:
            QTest::keyClick(w, Qt::Key_Space);
            break;
        case Change::NextItem:
            QTest::keyClick(w, Qt::Key_Down);
            break;
        case Change::Type:
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(w, QString::fromLatin1(c.text));
            break;
    }
}

// Which controls of a sheet are enabled, by their ids.
using Enabled = std::map<std::string, bool>;

Enabled enabledControls(const SettingsSheet& sheet) {
    Enabled enabled;
    for (const QWidget* w : sheet.findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty() && w->objectName().front().isDigit())
            enabled[w->objectName().toStdString()] = w->isEnabled();
    }
    return enabled;
}

// What a change leaves: every control of the sheet enabled or greyed, at
// once and once every page has been shown, and the file OK then saves.
struct Outcome {
    Enabled enabled;
    Enabled enabledOnEveryPage;
    std::vector<std::uint8_t> saved;
    bool operator==(const Outcome&) const = default;
};

std::string differences(const Outcome& a, const Outcome& b) {
    std::string text;
    for (Enabled Outcome::*which : {&Outcome::enabled, &Outcome::enabledOnEveryPage}) {
        for (const auto& [name, on] : a.*which) {
            if (auto at = (b.*which).find(name); at != (b.*which).end() && at->second != on)
                text += " " + name + (on ? " enabled/greyed" : " greyed/enabled");
        }
    }
    if (a.saved != b.saved)
        text += " the saved files differ";
    return text;
}

Outcome changed(const ControlCase& c, void (*change)(QWidget*, const ControlCase&)) {
    auto doc = testing::newDocument(c.model);
    if (c.prepare)
        c.prepare(*doc);
    testing::SheetDriver run;
    run.sheet = testing::buildSheet(c.kind, *doc, run.ui);
    run.sheet->show();
    if (change != nullptr) {
        auto* w = run.open(c.page).findChild<QWidget*>(res::idName(c.control));
        if (w == nullptr || !w->isEnabled()) {
            ADD_FAILURE() << "no enabled control " << c.control;
            return {};
        }
        change(w, c);
    }
    Outcome outcome;
    outcome.enabled = enabledControls(*run.sheet);
    run.openAll();
    outcome.enabledOnEveryPage = enabledControls(*run.sheet);
    run.sheet->accept();
    EXPECT_EQ(run.sheet->result(), QDialog::Accepted) << run.ui.messages().size() << " messages";
    outcome.saved = doc->saveToBytes();
    return outcome;
}

// Every kind of control the pages have, changed through its accessibility
// interface and by keys: the same controls are enabled after, and OK saves
// the same file, which differs from the one OK saves untouched.
TEST(SheetControlsAccessible, AChangeByAccessibilityDoesWhatTheKeysDo) {
    const ControlCase cases[] = {
        {"a symbology's enable box, written at once", 5, SheetKind::Linear,
         res::dlg::kLinearSymbologies, 1084, Change::Toggle},
        {"an imager symbology's enable box", 10, SheetKind::TwoD, 283, 1502, Change::Toggle},
        {"a page's group flag", 0, SheetKind::Setup, 107, 1084, Change::Toggle},
        {"the interface radio buttons, written at once", 13, SheetKind::Setup, 136, 1048,
         Change::Toggle, nullptr,
         [](CBrindleDoc& doc) { doc.interfaceSettings.interfaceGroupFlag = 1; }},
        {"a radio button that greys another", 17, SheetKind::Setup, 138, 1063, Change::Toggle},
        {"the rules page's flag", 13, SheetKind::Setup, 324, 1734, Change::Toggle},
        {"a rule's enable box", 13, SheetKind::Setup, 324, 1589, Change::Toggle, nullptr,
         [](CBrindleDoc& doc) { doc.dataRules.dataRulesEnable = 1; }},
        {"a list", 0, SheetKind::Linear, res::dlg::kCode39Page, 1045, Change::NextItem, nullptr,
         [](CBrindleDoc& doc) { testing::selectAll(doc); }},
        {"a number field", 0, SheetKind::Linear, res::dlg::kCode39Page, 1101, Change::Type, "42",
         [](CBrindleDoc& doc) { testing::selectAll(doc); }},
        {"a text field", 0, SheetKind::Linear, res::dlg::kCode39Page, 1105, Change::Type, "QZ",
         [](CBrindleDoc& doc) { testing::selectAll(doc); }},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome untouched = changed(c, nullptr);
        const Outcome byKeys = changed(c, changeByKeys);
        const Outcome byAccessibility = changed(c, changeByAccessibility);
        EXPECT_FALSE(byKeys == untouched) << "the keys changed nothing";
        EXPECT_TRUE(byAccessibility == byKeys) << differences(byAccessibility, byKeys);
    }
}

// ---- Names for assistive technology ----

// Every field of every page, shown or hidden on the model, has a name a
// listener understands, in each interface language; the second box of a
// pair says which of the pair it is.
TEST(SheetNames, EveryFieldOfEveryPageHasAName) {
    for (const res::Language language : {res::Language::English, res::Language::German,
                                         res::Language::Italian, res::Language::Spanish}) {
        res::setInterfaceLanguage(language);
        forEverySheet([&](SettingsSheet& sheet, const std::string& at) {
            for (int i = 0; i < sheet.pageCount(); ++i) {
                sheet.setActivePage(i);
                for (const std::string& fault : fennick::test::namingFaults(sheet))
                    ADD_FAILURE() << "language " << static_cast<int>(language) << " " << at
                                  << " tab " << sheet.tabs()->tabText(i).toStdString() << ": "
                                  << fault;
            }
        });
    }
    res::setInterfaceLanguage(res::Language::English);
}

// Every static text of every page is heard: a sheet's note reads as the
// sheet's description, whichever page is shown.
TEST(SheetNames, EveryStaticTextIsHeard) {
    forEverySheet([](SettingsSheet& sheet, const std::string& at) {
        for (int i = 0; i < sheet.pageCount(); ++i) {
            sheet.setActivePage(i);
            for (const std::string& fault : fennick::test::unreachableTexts(sheet))
                ADD_FAILURE() << at << " tab " << sheet.tabs()->tabText(i).toStdString() << ": "
                              << fault;
        }
    });
}

// A page with nothing to reach tells why: on a symbology's page whose
// symbology is not ticked, or on a page of a sheet whose groups are not
// chosen, the sheet is heard with its note.
TEST(SheetNames, APageWithNothingToReachTellsWhy) {
    struct Case {
        int model;
        SheetKind kind;
        const char* tab;
        const char* description;
    };
    const Case cases[] = {
        {0, SheetKind::Linear, "Code 11",
         "Note: Please select barcode type before setting the parameters."},
        {0, SheetKind::Linear, "Code 4 && Code 5",
         "Note: Please select barcode type before setting the parameters."},
        {0, SheetKind::TwoD, "PDF-417",
         "Note: Please select barcode type before setting the parameters."},
        {10, SheetKind::Setup, "Data Format",
         "Note: Please select scanner setting groups before setting the parameters."},
    };
    for (const Case& c : cases) {
        auto doc = testing::newDocument(c.model);
        RecordingInteraction ui;
        std::unique_ptr<SettingsSheet> sheet = testing::buildSheet(c.kind, *doc, ui);
        sheet->show();
        bool found = false;
        for (int i = 0; i < sheet->pageCount(); ++i) {
            if (sheet->tabs()->tabText(i) == c.tab) {
                sheet->setActivePage(i);
                found = true;
            }
        }
        ASSERT_TRUE(found) << c.tab;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(sheet.get());
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Dialog) << c.tab;
        EXPECT_EQ(face->text(QAccessible::Description), c.description) << c.tab;
    }
}

// The second box of a pair says which of the pair it is; a label broken
// over lines names its field in one line.
TEST(SheetNames, PairsAndLongLabelsReadAsOneName) {
    struct Case {
        int model;
        SheetKind kind;
        int page;
        int control;
        const char* name;
    };
    const Case cases[] = {
        {0, SheetKind::Linear, res::dlg::kCode39Page, 1106, "Insert group selection"},
        {0, SheetKind::Linear, res::dlg::kCode39Page, 1100, "Insert group selection, second group"},
        {21, SheetKind::TwoD, res::dlg::kPdf417Page, 1104, "Insert group selection, second group"},
        {0, SheetKind::Linear, res::dlg::kCode45Page, 1102, "Data transmit format, second group"},
        {6, SheetKind::Setup, 226, 1102, "Character conversion 1"},
        {6, SheetKind::Setup, 226, 1107, "Character conversion 1, replacement character"},
        {6, SheetKind::Setup, 226, 1193, "Character conversion 2, replacement character"},
        {0, SheetKind::Setup, 107, 1101, "Beep tone frequency (100Hz)"},
        {0, SheetKind::Setup, 135, 1101, "Double read timeout (10 msec)"},
    };
    for (const Case& c : cases) {
        auto doc = testing::newDocument(c.model);
        testing::selectAll(*doc);
        testing::SheetDriver run;
        run.sheet = testing::buildSheet(c.kind, *doc, run.ui);
        run.sheet->show();
        EXPECT_EQ(fennick::test::heardName(run.get<QWidget>(c.page, c.control)), c.name)
            << "model " << c.model << " control " << c.control;
    }
}

// A rule's operation list is heard by its rule, not by the operation it
// shows, on every model with the editing-rules page.
TEST(SheetNames, ARulesOperationListIsHeardByItsRule) {
    const std::tuple<int, int, const char*> cases[] = {
        {13, 1595, "Rule 1 operation"},
        {17, 1595, "Rule 1 operation"},
        {20, 1601, "Rule 2 operation"},
        {25, 1667, "Rule 10 operation"},
    };
    for (const auto& [model, control, name] : cases) {
        auto doc = testing::newDocument(model);
        testing::selectAll(*doc);
        RecordingInteraction ui;
        std::unique_ptr<SettingsSheet> sheet = testing::buildSheet(SheetKind::Setup, *doc, ui);
        sheet->show();
        for (int i = 0; i < sheet->pageCount(); ++i) {
            if (sheet->tabs()->tabText(i) == "Morvellan")
                sheet->setActivePage(i);
        }
        auto* list = sheet->findChild<QComboBox*>(res::idName(control));
        ASSERT_NE(list, nullptr) << "model " << model << " control " << control;
        EXPECT_EQ(fennick::test::heardName(list), name) << "model " << model;
    }
}

// ---- Rows of tabs ----

TEST(SheetTabRows, RowsKeepTheirPlaceWhicheverTabIsChosen) {
    int twoRows = 0;
    forEverySheet([&](SettingsSheet& sheet, const std::string& at) {
        SheetTabs* tabs = sheet.tabs();
        std::vector<QRect> first;
        for (int i = 0; i < tabs->count(); ++i)
            first.push_back(tabs->tabRect(i));
        if (tabs->rowCount() > 1)
            ++twoRows;
        for (int i = tabs->count() - 1; i >= 0; --i) {
            sheet.setActivePage(i);
            for (int j = 0; j < tabs->count(); ++j)
                EXPECT_EQ(tabs->tabRect(j), first[static_cast<std::size_t>(j)])
                    << at << " chosen " << i << " tab " << j;
        }
        // In reading order: a later tab is never in a row above an earlier one.
        for (int i = 1; i < tabs->count(); ++i)
            EXPECT_GE(first[static_cast<std::size_t>(i)].top(),
                      first[static_cast<std::size_t>(i - 1)].top())
                << at << " tab " << i;
    });
    EXPECT_GT(twoRows, 0);
}

// ---- Keyboard order (a real display) ----

bool onRealDisplay() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The widgets that Tab (or Shift+Tab) visits from `start` until it comes
// back to it; at most `most`.
std::vector<QWidget*> tabRound(QWidget* start, bool backwards, int most = 200) {
    start->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> visited{QApplication::focusWidget()};
    for (int i = 0; i < most; ++i) {
        QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || now == visited.front())
            break;
        visited.push_back(now);
    }
    return visited;
}

TEST(SheetKeyboard, TabRunsFromTheTabsThroughThePageToTheButtons) {
    if (!onRealDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs this on a private Xvfb server)";
    forEverySheet([](SettingsSheet& sheet, const std::string& at) {
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet)) << at;
        QPushButton* ok = button(sheet, res::ctl::kOk);
        QPushButton* cancel = button(sheet, res::ctl::kCancel);
        for (int i = 0; i < sheet.pageCount(); ++i) {
            sheet.setActivePage(i);
            SettingsPage* page = sheet.page(i);
            const std::string on = at + " tab " + sheet.tabs()->tabText(i).toStdString();
            const std::vector<QWidget*> round = tabRound(sheet.tabs(), false);
            ASSERT_GE(round.size(), 3u) << on;
            EXPECT_EQ(round[0], sheet.tabs()) << on;
            EXPECT_EQ(round[round.size() - 2], ok) << on;
            EXPECT_EQ(round[round.size() - 1], cancel) << on;
            // Between them the page's controls: each one that takes the
            // focus, and of a group of radio buttons one at least.
            const std::vector<QWidget*> between(round.begin() + 1, round.end() - 2);
            auto visited = [&](const QWidget* w) {
                return std::find(between.begin(), between.end(), w) != between.end();
            };
            for (QWidget* w : between)
                EXPECT_TRUE(page->isAncestorOf(w)) << on << " " << nameOf(w);
            for (QWidget* w : page->findChildren<QWidget*>()) {
                if (!tabStop(w) || visited(w))
                    continue;
                const auto* radio = qobject_cast<QRadioButton*>(w);
                const bool groupVisited =
                    radio != nullptr &&
                    std::any_of(between.begin(), between.end(), [&](QWidget* v) {
                        auto* other = qobject_cast<QRadioButton*>(v);
                        return other != nullptr && other->parentWidget() == radio->parentWidget();
                    });
                EXPECT_TRUE(groupVisited) << on << " never reached: " << nameOf(w);
            }
            // Shift+Tab from the tabs goes to Cancel, the other way round.
            const std::vector<QWidget*> back = tabRound(sheet.tabs(), true);
            ASSERT_EQ(back.size(), round.size()) << on;
            EXPECT_EQ(back[1], cancel) << on;
            EXPECT_EQ(back[2], ok) << on;
        }
    });
}

// The sheet opens with the focus on its tabs, so that arrows turn the pages
// and Tab goes into the page.
TEST(SheetKeyboard, TheSheetOpensWithTheFocusOnItsTabs) {
    if (!onRealDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs this on a private Xvfb server)";
    auto doc = testing::newDocument(0);
    RecordingInteraction ui;
    auto sheet = testing::buildSheet(SheetKind::Setup, *doc, ui);
    sheet->show();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    EXPECT_EQ(QApplication::focusWidget(), sheet->tabs());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sheet->tabs());
    ASSERT_EQ(list->childCount(), sheet->tabs()->count());
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->indexOfChild(list->focusChild()), 0);
    EXPECT_TRUE(list->child(0)->state().focused);
    EXPECT_FALSE(list->child(1)->state().focused);
}

// Alt with OK's key accepts the sheet wherever the focus is on the page.
TEST(SheetKeyboard, AltOAcceptsTheSheet) {
    if (!onRealDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs this on a private Xvfb server)";
    for (int model : {0, 10, 17, 25}) {
        auto doc = testing::newDocument(model);
        RecordingInteraction ui;
        auto sheet = testing::buildSheet(SheetKind::Setup, *doc, ui);
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        const std::vector<QWidget*> round = tabRound(sheet->tabs(), false);
        ASSERT_GE(round.size(), 4u) << model;
        QTest::keyClick(round[1], Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY2(!sheet->isVisible(), std::to_string(model).c_str());
        EXPECT_EQ(sheet->result(), QDialog::Accepted) << model;
    }
}

// ---- The New dialog ----

// Arrowing through the list moves no control of the dialog, whether or not
// the model has a picture.
TEST(NewDialog, ControlsKeepTheirPlaceForEveryModel) {
    const ModelCatalogue catalogue = ModelCatalogue::builtIn();
    int model = 0;
    CFileNew dialog(&model, catalogue, nullptr);
    dialog.show();
    auto* combo = dialog.findChild<QComboBox*>(res::idName(res::ctl::kNewModelCombo));
    auto* label = dialog.findChild<QLabel*>(res::idName(res::ctl::kNewModelLabel));
    const QWidget* const fixed[] = {combo, label, button(dialog, res::ctl::kOk),
                                    button(dialog, res::ctl::kCancel)};
    combo->setCurrentIndex(0);
    QApplication::processEvents();
    const QSize size = dialog.size();
    std::vector<QRect> places;
    for (const QWidget* w : fixed)
        places.push_back(w->geometry());
    int withoutPicture = 0;
    for (int i = 1; i < combo->count(); ++i) {
        QTest::keyClick(combo, Qt::Key_Down);
        QApplication::processEvents();
        ASSERT_EQ(combo->currentIndex(), i);
        const std::string at = combo->currentText().toStdString();
        withoutPicture += dialog.shownPictureControl() == 0 ? 1 : 0;
        EXPECT_EQ(dialog.size(), size) << at;
        for (std::size_t k = 0; k < places.size(); ++k)
            EXPECT_EQ(fixed[k]->geometry(), places[k]) << at << " " << nameOf(fixed[k]);
    }
    EXPECT_EQ(withoutPicture, 2);
}

}  // namespace
}  // namespace brindle::pages

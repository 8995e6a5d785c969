// Turning a settings sheet's pages by keys, as a screen reader hears it, on
// a private desktop (Xvfb with openbox, 1280 x 720) with real key presses.
// The test listens to the accessibility events the program emits, as the
// AT-SPI bridge passes them on: every focus change, and every change of
// state or name of the control that has the focus. One Ctrl+Tab or
// Ctrl+Shift+Tab, from a control inside a page, from the row of tabs or
// from OK, is heard once: the new page's tab, by its name, selected. The
// focus never passes through OK or the new page's controls on the way, and
// a control of the new page never changes while it shows. A value a field
// refuses as Tab leaves it is heard in that field alone once the message
// is answered.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accessibility_listener.h"
#include "app/document.h"
#include "app/interaction.h"
#include "app/qt_interaction.h"
#include "control_by_id.h"
#include "desktop_session.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sheet_test_support.h"

namespace brindle {
namespace {

using fennick::test::DesktopKey;
using fennick::test::desktopKeys;
using fennick::test::HeardEvent;
using fennick::test::kDesktopWaitMs;
using fennick::test::Listener;
using fennick::test::pressOnDesktop;
using fennick::test::runModal;
using testing::SheetKind;
using testing::tabStop;

// What the test listens to: every focus change, and every change of state
// or name.
const std::vector<QAccessible::Event> kHeardKinds{QAccessible::Focus, QAccessible::StateChanged,
                                                  QAccessible::NameChanged};

// ---- The sheets ----

// The first control of the sheet's current page that Tab stops at; null
// when it has none.
QWidget* firstControl(pages::SettingsSheet& sheet) {
    pages::SettingsPage* page = sheet.page(sheet.tabs()->currentIndex());
    for (QWidget* w = sheet.tabs()->nextInFocusChain(); w != sheet.tabs();
         w = w->nextInFocusChain()) {
        if (tabStop(w) && page->isAncestorOf(w))
            return w;
    }
    return nullptr;
}

struct Place {
    const char* name;
    // Where the focus is when the key comes; null: nowhere on this page.
    std::function<QWidget*(pages::SettingsSheet&)> focus;
};

const Place kPlaces[] = {
    {"from inside the page", firstControl},
    {"from the tabs", [](pages::SettingsSheet& sheet) -> QWidget* { return sheet.tabs(); }},
    {"from OK",
     [](pages::SettingsSheet& sheet) -> QWidget* {
         return sheet.findChild<QPushButton*>(res::idName(res::ctl::kOk));
     }},
};

struct Turn {
    DesktopKey key;
    int step;
};

// The keys are read when the test runs: they are made in another file.
std::vector<Turn> turns() {
    return {{fennick::test::keys::kCtrlTab, 1}, {fennick::test::keys::kCtrlShiftTab, -1}};
}

struct SheetCase {
    int model;
    SheetKind kind;
    bool selected;  // every symbology selected, so that its page's controls are enabled
};

const SheetCase kSheets[] = {
    {0, SheetKind::Setup, false},   {0, SheetKind::Linear, false},  {0, SheetKind::Linear, true},
    {10, SheetKind::Setup, false},  {10, SheetKind::Linear, false}, {10, SheetKind::Linear, true},
    {10, SheetKind::TwoD, false},   {10, SheetKind::TwoD, true},    {17, SheetKind::Setup, false},
    {17, SheetKind::Linear, false}, {17, SheetKind::Linear, true},  {17, SheetKind::TwoD, false},
    {17, SheetKind::TwoD, true},
};

class PageTurnHeard : public ::testing::Test {
protected:
    void SetUp() override { fennick::test::readyToListen(); }
};

// Whether `e` is the focus on the tab of page `page`, selected.
bool onTab(const HeardEvent& e, const pages::SettingsSheet& sheet, int page) {
    return e.type == QAccessible::Focus && e.role == QAccessible::PageTab &&
           e.name == pages::withoutAccessKey(sheet.tabs()->tabText(page)) && e.state.selected;
}

// What is wrong with what one key was heard as, turning `sheet` to page
// `to`: empty when nothing is. The focus ends on the new page's tab,
// having passed at most the row of tabs, which is how the focus comes into
// it; no control of the new page changes while it shows.
std::string turnFault(const Listener& listener, const pages::SettingsSheet& sheet, int to) {
    const std::vector<HeardEvent> said = listener.spokenFromFirstFocus();
    std::vector<HeardEvent> focus;
    for (const HeardEvent& e : said) {
        if (e.type == QAccessible::Focus)
            focus.push_back(e);
        else
            return "a change of the focused object is heard: " + describe(e);
    }
    if (focus.empty() || !onTab(focus.back(), sheet, to))
        return "the focus does not end on the new page's tab";
    for (std::size_t i = 0; i + 1 < focus.size(); ++i) {
        if (focus[i].object != sheet.tabs() || focus.size() > 2)
            return "the focus passes through " + describe(focus[i]);
    }
    const QWidget* page = sheet.page(to);
    for (const HeardEvent& e : listener.events()) {
        const auto* w = qobject_cast<const QWidget*>(e.object);
        if (e.type == QAccessible::StateChanged && e.shown && w != nullptr && page->isAncestorOf(w))
            return "a control of the new page changes on the screen: " + describe(e);
    }
    return {};
}

// From inside a page, from the tabs and from OK, over every page of the
// sheets of models 0, 10 and 17 (the symbology sheets also with every
// symbology selected), forwards and backwards: the sheets are new for each
// run, so that every page is filled for the first time on the way.
TEST_F(PageTurnHeard, OneKeyIsHeardAsTheNewPagesTab) {
    int pressed = 0;
    for (const SheetCase& sc : kSheets) {
        for (const Place& place : kPlaces) {
            for (const Turn& turn : turns()) {
                auto doc = testing::newDocument(sc.model);
                if (sc.selected)
                    testing::selectAll(*doc);
                RecordingInteraction ui;
                std::unique_ptr<pages::SettingsSheet> sheet =
                    testing::buildSheet(sc.kind, *doc, ui);
                ASSERT_TRUE(sheet) << testing::sheetName(sc.model, sc.kind);
                const std::string at = testing::sheetName(sc.model, sc.kind) +
                                       (sc.selected ? " (all selected), " : ", ") + place.name +
                                       ", " + turn.key.name;
                Listener listener(kHeardKinds);
                runModal(*sheet, [&] {
                    const int n = sheet->pageCount();
                    for (int k = 0; k < n; ++k) {
                        const int from = sheet->tabs()->currentIndex();
                        const int to = ((from + turn.step) % n + n) % n;
                        const std::string on =
                            at + ", from tab " + sheet->tabs()->tabText(from).toStdString();
                        QWidget* focus = place.focus(*sheet);
                        if (focus == nullptr) {
                            sheet->setActivePage(to);
                            continue;
                        }
                        ASSERT_TRUE(fennick::test::focusOnDesktop(*focus, Qt::TabFocusReason))
                            << on;
                        // The page turns, and is told, as the key is taken.
                        fennick::test::pressHeard(listener, turn.key, *sheet);
                        ++pressed;
                        ASSERT_EQ(sheet->tabs()->currentIndex(), to) << on;
                        ASSERT_EQ(turnFault(listener, *sheet, to), "")
                            << on << ", heard:" << describe(listener.spokenFromFirstFocus());
                        ASSERT_EQ(QApplication::focusWidget(), sheet->tabs()) << on;
                    }
                });
                EXPECT_TRUE(ui.messages().empty()) << at;
                // One turn that goes wrong says what it heard; the rest
                // would say it again.
                if (HasFailure())
                    return;
            }
        }
    }
    EXPECT_GT(pressed, 500);
}

// Model 13's Indication page, its group ticked: 9 typed into "Beep loudness (0~7)", Tab,
// and Return on the message that refuses it. From Return on, the focus is
// heard in the refused field alone: never in the field Tab would have gone
// to, before or after.
TEST_F(PageTurnHeard, ARefusedValueIsHeardOnlyInItsField) {
    constexpr int kIndicationPage = 107;
    constexpr int kBeepLoudness = 1100;
    auto doc = testing::newDocument(13);
    doc->indicationSettings.indicationGroupFlag = 1;
    QtInteraction ui(nullptr);
    testing::SheetDriver s;
    s.sheet = testing::buildSheet(SheetKind::Setup, *doc, ui);
    auto* field = s.get<QLineEdit>(kIndicationPage, kBeepLoudness);
    Listener listener(kHeardKinds);
    bool answered = false;
    runModal(*s.sheet, [&] {
        ASSERT_TRUE(fennick::test::focusOnDesktop(*field, Qt::TabFocusReason));
        field->selectAll();
        pressOnDesktop(fennick::test::keys::character('9'), *s.sheet);
        ASSERT_EQ(field->text(), "9");
        // Return on the message once it has the keyboard.
        QTimer answer;
        fennick::test::whenBoxIsActive(answer, [&](QMessageBox& box) {
            fennick::test::pressHeard(listener, fennick::test::keys::kReturn, box);
            answered = true;
        });
        // The message opens while Tab is being taken, and closes before
        // Tab's release could reach the program: pressed without waiting
        // for that release (the sheet has the keyboard, as typing showed).
        const DesktopKey& tab = fennick::test::keys::kTab;
        ASSERT_TRUE(desktopKeys()->press(tab.symbol, tab.modifiers));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<HeardEvent> focus = listener.focuses();
                return answered && s.sheet->isActiveWindow() &&
                       QApplication::focusWidget() == field && !focus.empty() &&
                       focus.back().object == field;
            },
            kDesktopWaitMs))
            << "heard:" << describe(listener.spokenFromFirstFocus());
        for (const HeardEvent& e : listener.focuses())
            EXPECT_EQ(e.object, field) << "heard:" << describe(listener.spokenFromFirstFocus());
        EXPECT_EQ(field->selectedText(), "9") << "the refused value is selected for retyping";
    });
    EXPECT_TRUE(answered) << "no message refused 9";
}

}  // namespace
}  // namespace brindle

// The screen the trials with a screen reader had.
fennick::test::DesktopShape fennick::test::desktopShape() {
    return {"1280x720x24", 0};
}

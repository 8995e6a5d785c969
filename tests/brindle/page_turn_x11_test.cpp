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
#include <optional>
#include <sstream>
#include <string>
#include <vector>
// Only key symbols; Xlib itself stays out (its macros clash with Qt).
#include <X11/keysym.h>

#include "accessibility_listener.h"
#include "accessible_names.h"
#include "app/document.h"
#include "app/interaction.h"
#include "app/qt_interaction.h"
#include "desktop_session.h"
#include "first_key_press.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sheet_test_support.h"

namespace brindle {
namespace {

using fennick::test::DesktopKey;
using fennick::test::desktopKeys;
using fennick::test::pressOnDesktop;
using testing::SheetKind;

// ---- What a screen reader hears ----

// One accessibility event as the program emitted it, with its object as it
// stood then.
struct Event {
    QAccessible::Event type;
    QAccessible::Id id;
    QAccessible::Role role;
    QString name;
    QAccessible::State state;
    bool shown;  // the object was on the screen
    QObject* object;
};

// The name a listener hears for `face`: a widget's as the tests of names
// take it (a combo box by its label), another object's own.
QString heardName(QAccessibleInterface* face) {
    if (auto* w = qobject_cast<QWidget*>(face->object()))
        return fennick::test::heardName(w);
    return face->text(QAccessible::Name);
}

bool shownOnScreen(QAccessibleInterface* face) {
    if (auto* w = qobject_cast<QWidget*>(face->object()))
        return w->isVisible();
    return !face->state().invisible;
}

// What the program tells a screen reader, from a chosen key on.
class Listener {
public:
    // Keeps only what comes from the next press of `qtKey` on: the window
    // manager may hand the focus back to a window that has it a moment
    // later, and Qt tells of that focus again.
    void fromKey(int qtKey) {
        events_.clear();
        key_.emplace(qtKey, [this] { events_.clear(); });
    }
    const std::vector<Event>& events() const { return events_; }

private:
    void record(QAccessibleEvent* event) {
        const QAccessible::Event type = event->type();
        if (type != QAccessible::Focus && type != QAccessible::StateChanged &&
            type != QAccessible::NameChanged)
            return;
        QAccessibleInterface* face = event->accessibleInterface();
        if (face == nullptr)
            return;
        events_.push_back({type, QAccessible::uniqueId(face), face->role(), heardName(face),
                           face->state(), shownOnScreen(face), event->object()});
    }

    std::vector<Event> events_;
    std::optional<fennick::test::FirstKeyPress> key_;
    fennick::test::AccessibilityListener hearing_{[this](QAccessibleEvent* e) { record(e); }};
};

std::string roleName(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PageTab:
            return "page tab";
        case QAccessible::PageTabList:
            return "page tab list";
        case QAccessible::PushButton:
            return "button";
        case QAccessible::CheckBox:
            return "check box";
        case QAccessible::RadioButton:
            return "radio button";
        case QAccessible::ComboBox:
            return "combo box";
        case QAccessible::EditableText:
            return "text";
        default:
            return "role " + std::to_string(role);
    }
}

std::string describe(const Event& e) {
    std::ostringstream out;
    switch (e.type) {
        case QAccessible::Focus:
            out << "focus ";
            break;
        case QAccessible::StateChanged:
            out << "state ";
            break;
        default:
            out << "name ";
            break;
    }
    out << "\"" << e.name.toStdString() << "\" " << roleName(e.role);
    if (e.state.checkable)
        out << (e.state.checked ? " checked" : " not checked");
    if (e.state.disabled)
        out << " disabled";
    if (e.state.selected)
        out << " selected";
    if (!e.shown)
        out << " (hidden)";
    return out.str();
}

std::string describe(const std::vector<Event>& events) {
    std::string text;
    for (const Event& e : events)
        text += "\n  " + describe(e);
    return text;
}

// What a screen reader says of `events`: every focus change, and a change
// of state or name of the object that has the focus.
std::vector<Event> heard(const std::vector<Event>& events) {
    std::vector<Event> said;
    QAccessible::Id focus = 0;
    for (const Event& e : events) {
        if (e.type == QAccessible::Focus)
            focus = e.id;
        if (e.type == QAccessible::Focus || e.id == focus)
            said.push_back(e);
    }
    return said;
}

// ---- The sheets ----

// Whether Tab stops at `w` as it stands.
bool tabStop(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() &&
           w->focusProxy() == nullptr;
}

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

using fennick::test::kDesktopWaitMs;

// Runs `sheet` modally, as the program does; `act` runs inside once the
// sheet is the active window; the sheet is cancelled after.
void runSheet(pages::SettingsSheet& sheet, const std::function<void()>& act) {
    QTimer::singleShot(0, &sheet, [&] {
        if (fennick::test::activateOnDesktop(sheet))
            act();
        if (sheet.isVisible())
            sheet.reject();
    });
    sheet.exec();
}

// Qt's bridge passes the program's accessibility on only while a screen
// reader asks for it; this one asks always, once the accessibility bus is
// there.
const bool kAlwaysOn = (qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"), true);

class PageTurnHeard : public ::testing::Test {
protected:
    void SetUp() override {
        if (desktopKeys() == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a session bus with the accessibility bus (ctest runs this "
                            "under with-a11y-bus)";
        ASSERT_TRUE(kAlwaysOn);
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, kDesktopWaitMs))
            << "Qt's accessibility never came on: no accessibility bus";
    }
};

// Whether `e` is the focus on the tab of page `page`, selected.
bool onTab(const Event& e, const pages::SettingsSheet& sheet, int page) {
    return e.type == QAccessible::Focus && e.role == QAccessible::PageTab &&
           e.name == pages::withoutAccessKey(sheet.tabs()->tabText(page)) && e.state.selected;
}

// What is wrong with what one key was heard as, turning `sheet` to page
// `to`: empty when nothing is. The focus ends on the new page's tab,
// having passed at most the row of tabs, which is how the focus comes into
// it; no control of the new page changes while it shows.
std::string turnFault(const std::vector<Event>& events, const pages::SettingsSheet& sheet, int to) {
    const std::vector<Event> said = heard(events);
    std::vector<Event> focus;
    for (const Event& e : said) {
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
    for (const Event& e : events) {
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
                Listener listener;
                runSheet(*sheet, [&] {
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
                        listener.fromKey(turn.key.qtKey);
                        pressOnDesktop(turn.key, *sheet);
                        ASSERT_TRUE(QTest::qWaitFor(
                            [&] { return sheet->tabs()->currentIndex() == to; }, kDesktopWaitMs))
                            << on;
                        // The tab is told of once the focus has come to the row.
                        const bool told = QTest::qWaitFor(
                            [&] {
                                const std::vector<Event> said = heard(listener.events());
                                return !said.empty() && onTab(said.back(), *sheet, to);
                            },
                            kDesktopWaitMs);
                        ++pressed;
                        const std::string fault = turnFault(listener.events(), *sheet, to);
                        EXPECT_TRUE(told && fault.empty())
                            << on << ": " << fault
                            << ", heard:" << describe(heard(listener.events()));
                        EXPECT_EQ(QApplication::focusWidget(), sheet->tabs()) << on;
                    }
                });
                EXPECT_TRUE(ui.messages().empty()) << at;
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
    const DesktopKey kNine{"9", "9", XK_9, {}, Qt::Key_9};
    auto doc = testing::newDocument(13);
    doc->indicationSettings.indicationGroupFlag = 1;
    QtInteraction ui(nullptr);
    testing::SheetDriver s;
    s.sheet = testing::buildSheet(SheetKind::Setup, *doc, ui);
    auto* field = s.get<QLineEdit>(kIndicationPage, kBeepLoudness);
    Listener listener;
    bool answered = false;
    runSheet(*s.sheet, [&] {
        ASSERT_TRUE(fennick::test::focusOnDesktop(*field, Qt::TabFocusReason));
        field->selectAll();
        pressOnDesktop(kNine, *s.sheet);
        ASSERT_EQ(field->text(), "9");
        // Return on the message once it has the keyboard.
        QTimer answer;
        fennick::test::whenBoxIsActive(answer, [&](QMessageBox& box) {
            listener.fromKey(Qt::Key_Return);
            pressOnDesktop(fennick::test::keys::kReturn, box);
            answered = true;
        });
        // The message opens while Tab is being taken, and closes before
        // Tab's release could reach the program: pressed without waiting
        // for that release (the sheet has the keyboard, as typing showed).
        const DesktopKey& tab = fennick::test::keys::kTab;
        ASSERT_TRUE(desktopKeys()->press(tab.symbol, tab.modifiers));
        const auto focusEvents = [&] {
            std::vector<Event> focus;
            for (const Event& e : heard(listener.events())) {
                if (e.type == QAccessible::Focus)
                    focus.push_back(e);
            }
            return focus;
        };
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<Event> focus = focusEvents();
                return answered && s.sheet->isActiveWindow() &&
                       QApplication::focusWidget() == field && !focus.empty() &&
                       focus.back().object == field;
            },
            kDesktopWaitMs))
            << "heard:" << describe(heard(listener.events()));
        for (const Event& e : focusEvents())
            EXPECT_EQ(e.object, field) << "heard:" << describe(heard(listener.events()));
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

// The rules every window of the programs follows, as setUpDesktopWindows()
// sets them up, on the offscreen platform: they run in the order listed and
// never keep an event; a table or list gives up Tab, and a radio group has
// its checked button as its one Tab stop, from the moment the window is
// shown and as the group changes, with no key pressed; a button that shows
// only an ellipsis is named. (dialog_keys_x11_test presses the keys
// themselves on a real desktop; window_rules_x11_test places windows under a
// window manager.)

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "application_watch.h"
#include "desktop_windows.h"

namespace {

// The programs' rules, as they set them up when they start.
class ProgramRules : public ::testing::Environment {
public:
    void SetUp() override { fennick::setUpDesktopWindows(QIcon()); }
};
const ::testing::Environment* const kProgramRules =
    ::testing::AddGlobalTestEnvironment(new ProgramRules);

// ---- The list of rules ----

const QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::User + 58);
std::vector<std::string> seen;

void firstRule(QObject*, QEvent* event) {
    if (event->type() == kProbe)
        seen.push_back("first");
}
void secondRule(QObject*, QEvent* event) {
    if (event->type() == kProbe)
        seen.push_back("second");
}
void thirdRule(QObject*, QEvent* event) {
    if (event->type() == kProbe)
        seen.push_back("third");
}

class Receiver : public QObject {
    Q_OBJECT

protected:
    bool event(QEvent* event) override {
        if (event->type() == kProbe)
            seen.push_back("object");
        return QObject::event(event);
    }
};

// Rules added later come after those before them, whatever the call; one
// given again keeps its place; the object gets the event after them all.
TEST(WindowRules, RunInTheOrderListedAndTheObjectGetsEveryEvent) {
    fennick::watchApplication({firstRule, secondRule});
    fennick::watchApplication({thirdRule, firstRule});
    seen.clear();
    Receiver receiver;
    QEvent probe(kProbe);
    QCoreApplication::sendEvent(&receiver, &probe);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "third", "object"}));
}

// ---- Tab in tables and radio groups ----

// The next control Tab reaches from `from`, as Qt's focus chain has it.
QWidget* nextTabStop(QWidget* from) {
    for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain()) {
        if (w->window() == from->window() && w->isEnabled() && w->isVisibleTo(w->window()) &&
            (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return nullptr;
}

TEST(WindowRules, ATableGivesUpTabWhenShown) {
    QDialog dialog;
    auto* table = new QTableWidget(2, 2, &dialog);
    (new QVBoxLayout(&dialog))->addWidget(table);
    ASSERT_TRUE(table->tabKeyNavigation()) << "a table walks its cells with Tab by itself";
    dialog.show();
    EXPECT_FALSE(table->tabKeyNavigation());
}

// A dialog with a button before a group of three radio buttons and one
// after it.
struct RadioDialog {
    RadioDialog() {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(before);
        for (int i = 0; i < 3; ++i) {
            radios[i] = new QRadioButton(QStringLiteral("Radio %1").arg(i), &dialog);
            group.addButton(radios[i], i);
            layout->addWidget(radios[i]);
        }
        // Made last, it comes last in the focus chain.
        after = new QPushButton(QStringLiteral("After"), &dialog);
        layout->addWidget(after);
    }
    QDialog dialog;
    QPushButton* before = new QPushButton(QStringLiteral("Before"), &dialog);
    QButtonGroup group;
    std::array<QRadioButton*, 3> radios{};
    QPushButton* after = nullptr;
};

// Each step changes the group as a program or the user may; then Tab from
// the button before the group lands on the checked button, and from there
// leaves the group, or, where the checked button cannot take the focus, on
// the first that can. No key is pressed before.
TEST(WindowRules, TabEntersARadioGroupAtItsCheckedButtonAsTheGroupChanges) {
    RadioDialog d;
    d.radios[1]->setChecked(true);
    d.dialog.show();
    // Focus events come to an active window only.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.dialog));
    struct Step {
        const char* what;
        std::function<void()> change;
        int entered;
    };
    const Step steps[] = {
        {"shown, the second checked", [] {}, 1},
        {"the third checked", [&] { d.radios[2]->setChecked(true); }, 2},
        {"the third disabled", [&] { d.radios[2]->setEnabled(false); }, 0},
        {"the third enabled again", [&] { d.radios[2]->setEnabled(true); }, 2},
        {"the third hidden", [&] { d.radios[2]->hide(); }, 0},
        {"the third shown again", [&] { d.radios[2]->show(); }, 2},
        {"the first clicked", [&] { d.radios[0]->click(); }, 0},
        {"the focus on the third, then gone on",
         [&] {
             d.radios[2]->setFocus(Qt::TabFocusReason);
             d.after->setFocus(Qt::TabFocusReason);
         },
         0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        QWidget* entered = nextTabStop(d.before);
        EXPECT_EQ(entered, d.radios[static_cast<std::size_t>(step.entered)]);
        // From the checked button, Tab leaves the group. (Entered at
        // another, Qt makes that one the group's stop as it takes the focus.)
        if (entered != nullptr && entered == d.group.checkedButton()) {
            EXPECT_EQ(nextTabStop(entered), d.after) << "Tab stays in the group";
        }
    }
}

}  // namespace

// ---- Names of buttons that show only an ellipsis ----

// A button that shows only "..." (Qt's Print dialog's file chooser) is
// named, when its window is shown, by its tool tip or as "Browse"; one
// with a name of its own, or with a text of its own, keeps what it has.
TEST(WindowRules, AnEllipsisButtonIsNamedWhenShown) {
    struct Case {
        const char* text;
        const char* toolTip;
        const char* name;  // its own accessible name
        const char* heard;
    };
    const Case cases[] = {
        {"...", "", "", "Browse"},
        {"&...", "", "", "Browse"},
        {"\u2026", "", "", "Browse"},
        {"...", "Choose the output &file", "", "Choose the output file"},
        {"...", "", "Output file", "Output file"},
        {"Browse...", "", "", "Browse..."},
        {"..", "", "", ".."},
    };
    for (const Case& c : cases) {
        QDialog dialog;
        auto* button = new QToolButton(&dialog);
        button->setText(QString::fromUtf8(c.text));
        button->setToolTip(QString::fromUtf8(c.toolTip));
        button->setAccessibleName(QString::fromUtf8(c.name));
        (new QVBoxLayout(&dialog))->addWidget(button);
        dialog.show();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), c.heard)
            << c.text << " " << c.toolTip;
    }
}

#include "window_rules_test.moc"

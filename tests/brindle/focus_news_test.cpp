// News told at the focus: it becomes the focused control's accessible
// description while the control keeps the focus, whatever kind of control
// holds it, and the control's own description comes back when the focus
// leaves. Controls with children of their own (a line edit's actions, a
// combo box's line edit and popup, a spin box's line edit, a table's
// viewport and scroll bars) are where a holder found by the wrong type
// would be taken from a child.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "focus_news.h"

namespace {

struct ControlKind {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
};

const ControlKind kControls[] = {
    {"push button", [](QWidget* p) { return new QPushButton("Ask", p); }},
    {"check box", [](QWidget* p) { return new QCheckBox("Auto Save Image", p); }},
    {"line edit", [](QWidget* p) { return new QLineEdit("file.bin", p); }},
    {"line edit with clear button",
     [](QWidget* p) {
         auto* edit = new QLineEdit("file.bin", p);
         edit->setClearButtonEnabled(true);
         return edit;
     }},
    {"combo box",
     [](QWidget* p) {
         auto* box = new QComboBox(p);
         box->addItems({"9600", "115200"});
         return box;
     }},
    {"editable combo box",
     [](QWidget* p) {
         auto* box = new QComboBox(p);
         box->setEditable(true);
         box->addItems({"COM1", "COM2"});
         return box;
     }},
    {"spin box", [](QWidget* p) { return new QSpinBox(p); }},
    {"table",
     [](QWidget* p) {
         auto* table = new QTableWidget(3, 2, p);
         table->setItem(0, 0, new QTableWidgetItem("row"));
         return table;
     }},
    {"plain text", [](QWidget* p) { return new QPlainTextEdit("text", p); }},
};

class FocusNews : public ::testing::TestWithParam<ControlKind> {};

TEST_P(FocusNews, IsTheFocusedControlsDescriptionUntilTheFocusLeaves) {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* control = GetParam().make(&window);
    control->setAccessibleDescription("own words");
    layout->addWidget(control);
    auto* other = new QPushButton("Other", &window);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window.focusWidget(), control) << GetParam().name << " did not take the focus";

    // The children a control has of its own keep their descriptions.
    std::vector<std::pair<QWidget*, QString>> children;
    for (QWidget* child : control->findChildren<QWidget*>())
        children.emplace_back(child, child->accessibleDescription());

    fennick::tellAtFocus(window, "New image: 600 x 400 pixels");
    EXPECT_EQ(control->accessibleDescription(), "New image: 600 x 400 pixels");
    fennick::tellAtFocus(window, "Current version: 1.81");
    EXPECT_EQ(control->accessibleDescription(), "Current version: 1.81");
    fennick::tellAtFocus(window, "Current version: 1.81");
    EXPECT_EQ(control->accessibleDescription(), "Current version: 1.81");
    for (const auto& [child, description] : children)
        EXPECT_EQ(child->accessibleDescription(), description)
            << "a child " << child->metaObject()->className() << " of the " << GetParam().name;

    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(control->accessibleDescription(), "own words")
        << "the " << GetParam().name << "'s own description is back once the focus left";

    // Told again after the focus came back: held and given back again.
    control->setFocus(Qt::TabFocusReason);
    fennick::tellAtFocus(window, "Download version: 2.18");
    EXPECT_EQ(control->accessibleDescription(), "Download version: 2.18");
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(control->accessibleDescription(), "own words");
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfControl, FocusNews, ::testing::ValuesIn(kControls),
                         [](const auto& kind) {
                             std::string name;
                             for (const char c : std::string(kind.param.name))
                                 if (c != ' ')
                                     name += c;
                             return name;
                         });

// A control that holds controls of its own (a panel that takes the focus) is
// told the news itself, also after a control inside it was told some and
// keeps what held that news.
TEST(FocusNewsOfAPanel, IsThePanelsAfterAControlInsideItWasTold) {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new QFrame(&window);
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->setAccessibleDescription("panel");
    layout->addWidget(panel);
    auto* inside = new QLineEdit("file.bin", panel);
    (new QVBoxLayout(panel))->addWidget(inside);
    inside->setAccessibleDescription("inside");
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    inside->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window.focusWidget(), inside);
    fennick::tellAtFocus(window, "Current version: 1.81");
    ASSERT_EQ(inside->accessibleDescription().toStdString(), "Current version: 1.81");
    panel->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window.focusWidget(), panel);
    ASSERT_EQ(inside->accessibleDescription().toStdString(), "inside");

    fennick::tellAtFocus(window, "Download version: 2.18");
    EXPECT_EQ(panel->accessibleDescription().toStdString(), "Download version: 2.18");
    EXPECT_EQ(inside->accessibleDescription().toStdString(), "inside");
    inside->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(panel->accessibleDescription().toStdString(), "panel")
        << "given back as the focus left";
}

TEST(FocusNewsWithoutFocus, IsTheWindowsDescription) {
    QDialog window;
    window.setAccessibleDescription("dialog");
    fennick::tellAtFocus(window, "New image: 8 x 8 pixels");
    EXPECT_EQ(window.accessibleDescription(), "New image: 8 x 8 pixels");
}

}  // namespace

// The print preview window by keys alone, as a screen reader hears it: File
// > Preview > All opened in the program on a private desktop and walked by
// real key presses, with the accessibility events the program emits heard
// as a screen reader keeps them (what it was told of an object stands until
// it is told of a change). Every place Tab reaches is named, the first
// focus too; every command of the preview is a place Tab reaches, and Space
// there runs it (Print and Page setup open their dialogs); the zoom box is
// heard by the value it shows after zooming; the window's description says
// how many pages there are, and the Print dialog names every control Tab
// reaches.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accessibility_listener.h"
#include "accessible_names.h"
#include "desktop_session.h"
#include "res/ids.h"
#include "shell/view_printing.h"
#include "shell_test_support.h"

namespace brindle {
namespace {

using fennick::test::DesktopKey;
using fennick::test::kDesktopWaitMs;
using fennick::test::pressOnDesktop;
namespace keys = fennick::test::keys;

// The places Tab reaches in `window`, from the focus on, until it comes
// round to one it has been at.
std::vector<QWidget*> tabRound(QWidget& window) {
    std::vector<QWidget*> stops;
    QWidget* first = QApplication::focusWidget();
    if (first == nullptr || first->window() != &window) {
        ADD_FAILURE() << "no focus in " << window.windowTitle().toStdString();
        return stops;
    }
    stops.push_back(first);
    for (int i = 0; i < 60; ++i) {
        pressOnDesktop(keys::kTab, window);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || std::find(stops.begin(), stops.end(), now) != stops.end())
            return stops;
        stops.push_back(now);
    }
    ADD_FAILURE() << "Tab never came round in " << window.windowTitle().toStdString();
    return stops;
}

// Presses Tab in `window` until `arrived` holds for the focus widget (at
// most once round); false when it never does.
bool tabTo(QWidget& window, const std::function<bool(QWidget*)>& arrived) {
    for (int i = 0; i < 60; ++i) {
        if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && arrived(focus))
            return true;
        pressOnDesktop(keys::kTab, window);
    }
    return false;
}

bool heardAs(QWidget* w, const QString& name) {
    return fennick::test::heardName(w) == name;
}

QToolBar* toolBarOf(QPrintPreviewDialog& preview) {
    return preview.findChild<QToolBar*>();
}

class PreviewByKeys : public testing::ShellFixture {
protected:
    void SetUp() override {
        if (!fennick::test::readyToListen())
            return;
        ShellFixture::SetUp();
        ASSERT_TRUE(start());
        new ViewPrinting(*shell_, *shell_->view());  // as the program makes it, the view's child
    }

    // File > Preview > All as the program runs it; `act` runs inside once
    // the preview is the active window with the focus in it.
    void inPreview(const std::function<void(QPrintPreviewDialog&)>& act) {
        bool ran = false;
        testing::whenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
            ran = true;
            if (fennick::test::activateOnDesktop(*preview) &&
                QTest::qWaitFor(
                    [&] {
                        return QApplication::focusWidget() != nullptr &&
                               QApplication::focusWidget()->window() == preview;
                    },
                    kDesktopWaitMs))
                act(*preview);
            if (preview->isVisible())
                preview->reject();
        });
        run(res::cmd::kPreviewAll);
        EXPECT_TRUE(ran);
    }
};

// The first focus is the page view, named; Tab goes once round the
// window through named places only, and reaches the button of every
// command of the tool bar that can be used.
TEST_F(PreviewByKeys, EveryPlaceTabReachesIsNamed) {
    inPreview([](QPrintPreviewDialog& preview) {
        QWidget* first = QApplication::focusWidget();
        EXPECT_NE(qobject_cast<QGraphicsView*>(first), nullptr)
            << "the first focus is " << fennick::test::describe(first);
        EXPECT_EQ(fennick::test::nameFault(fennick::test::heardName(first)), "");

        const std::vector<QWidget*> stops = tabRound(preview);
        for (QWidget* stop : stops) {
            EXPECT_EQ(fennick::test::nameFault(fennick::test::heardName(stop)), "")
                << fennick::test::describe(stop);
        }
        QToolBar* bar = toolBarOf(preview);
        ASSERT_NE(bar, nullptr);
        int commands = 0;
        for (QAction* action : bar->actions()) {
            QWidget* button = bar->widgetForAction(action);
            if (qobject_cast<QToolButton*>(button) == nullptr || !button->isEnabled())
                continue;
            ++commands;
            EXPECT_NE(std::find(stops.begin(), stops.end(), button), stops.end())
                << action->text().toStdString() << " is never reached by Tab";
        }
        EXPECT_GE(commands, 10);
    });
}

// The window is described by its page count, not by the bare "/ 7" Qt
// shows beside the page field; the page field and the zoom box are heard
// by what they hold.
TEST_F(PreviewByKeys, WindowAndFieldsAreHeardForWhatTheyHold) {
    inPreview([](QPrintPreviewDialog& preview) {
        auto* pages = preview.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(pages, nullptr);
        ASSERT_GE(pages->pageCount(), 2);
        const QString count = QString::number(pages->pageCount());
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&preview);
        EXPECT_EQ(window->text(QAccessible::Description), count + " pages.");

        QToolBar* bar = toolBarOf(preview);
        ASSERT_NE(bar, nullptr);
        auto* zoom = bar->findChild<QComboBox*>();
        ASSERT_NE(zoom, nullptr);
        EXPECT_EQ(fennick::test::heardName(zoom), "Zoom");
        QLineEdit* page = nullptr;
        for (QLineEdit* edit : bar->findChildren<QLineEdit*>()) {
            if (edit != zoom->lineEdit())
                page = edit;
        }
        ASSERT_NE(page, nullptr);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(page);
        EXPECT_EQ(field->text(QAccessible::Name), "Page");
        EXPECT_EQ(field->text(QAccessible::Value), "1");
        EXPECT_EQ(field->text(QAccessible::Description), "of " + count);
    });
}

// Zoom in by keys, back to the zoom box: it is heard by the value it now
// shows, not by the one it showed when it was first heard.
TEST_F(PreviewByKeys, ZoomBoxIsHeardByItsValueAfterZooming) {
    fennick::test::Listener listener;
    inPreview([&](QPrintPreviewDialog& preview) {
        auto* zoom = toolBarOf(preview)->findChild<QComboBox*>();
        ASSERT_NE(zoom, nullptr);
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(zoom);
        ASSERT_TRUE(tabTo(preview, [&](QWidget* w) { return w == zoom; }));
        // Read as the focus comes to it (on this platform a combo box is
        // heard by the value it shows).
        const QString before = zoom->lineEdit()->text();
        EXPECT_EQ(listener.reader.value(heard), before);

        ASSERT_TRUE(tabTo(preview, [](QWidget* w) { return heardAs(w, "Zoom in"); }));
        pressOnDesktop(keys::kSpace, preview);
        ASSERT_NE(zoom->lineEdit()->text(), before) << "Space on Zoom in did not zoom";
        ASSERT_TRUE(tabTo(preview, [&](QWidget* w) { return w == zoom; }));
        EXPECT_EQ(listener.reader.value(heard), zoom->lineEdit()->text());
    });
}

// Runs `act` on the first modal dialog of type D that opens (it fails when
// none does).
template <class D>
void whenOpens(const std::function<void(QDialog*)>& act) {
    testing::whenModal<D>([act](D* dialog) { act(dialog); });
}

struct Command {
    const char* id;
    const char* name;  // the button's name as heard
    void (*whenItsDialogOpens)(const std::function<void(QDialog*)>&);
};

const Command kCommands[] = {
    {"PageSetup", "Page setup", whenOpens<QPageSetupDialog>},
    {"Print", "Print", whenOpens<QPrintDialog>},
};

class PreviewCommandByKeys : public PreviewByKeys, public ::testing::WithParamInterface<Command> {};

// Tab to the command's button, Space: its dialog opens over the preview.
TEST_P(PreviewCommandByKeys, SpaceOnItsButtonOpensItsDialog) {
    const Command& command = GetParam();
    inPreview([&](QPrintPreviewDialog& preview) {
        ASSERT_TRUE(
            tabTo(preview, [&](QWidget* w) { return heardAs(w, QString::fromUtf8(command.name)); }))
            << command.name << " is never reached by Tab";
        bool opened = false;
        command.whenItsDialogOpens([&](QDialog* dialog) {
            opened = fennick::test::activateOnDesktop(*dialog);
            dialog->reject();
        });
        // The button runs its dialog as it takes the key.
        pressOnDesktop(keys::kSpace, preview);
        ASSERT_TRUE(opened) << command.name << " opened no dialog";
    });
}

INSTANTIATE_TEST_SUITE_P(Commands, PreviewCommandByKeys, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& param) {
                             return std::string(param.param.id);
                         });

// The Print dialog opened from the preview by keys: every place Tab
// reaches in it is named, its file chooser ("...") as Browse.
TEST_F(PreviewByKeys, PrintDialogNamesEveryPlaceTabReaches) {
    inPreview([&](QPrintPreviewDialog& preview) {
        ASSERT_TRUE(tabTo(preview, [](QWidget* w) { return heardAs(w, "Print"); }));
        std::optional<std::vector<QString>> names;
        whenOpens<QPrintDialog>([&](QDialog* dialog) {
            if (fennick::test::activateOnDesktop(*dialog)) {
                names.emplace();
                for (QWidget* stop : tabRound(*dialog)) {
                    const QString name = fennick::test::heardName(stop);
                    EXPECT_EQ(fennick::test::nameFault(name), "") << fennick::test::describe(stop);
                    names->push_back(name);
                }
            }
            dialog->reject();
        });
        pressOnDesktop(keys::kSpace, preview);
        ASSERT_TRUE(names.has_value()) << "Print opened no dialog that had the keyboard";
        EXPECT_NE(std::find(names->begin(), names->end(), QStringLiteral("Browse")), names->end());
    });
}

// A preview narrower than its tool bar (a small screen): the commands
// that do not fit are behind the bar's extension button, which Tab reaches
// after the others, heard as "More commands".
TEST_F(PreviewByKeys, CommandsThatDoNotFitStayWithinReach) {
    inPreview([&](QPrintPreviewDialog& preview) {
        QToolBar* bar = toolBarOf(preview);
        ASSERT_NE(bar, nullptr);
        QList<QWidget*> commands;
        for (QAction* action : bar->actions())
            commands << bar->widgetForAction(action);
        QToolButton* more = nullptr;
        for (QToolButton* button : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            if (!commands.contains(button))
                more = button;
        }
        ASSERT_NE(more, nullptr);
        EXPECT_FALSE(more->isVisible()) << "the preview opens too narrow for its tool bar";
        preview.setMinimumWidth(0);
        preview.resize(bar->sizeHint().width() / 2, preview.height());
        ASSERT_TRUE(QTest::qWaitFor([&] { return more->isVisible(); }, kDesktopWaitMs));

        const std::vector<QWidget*> stops = tabRound(preview);
        for (QWidget* stop : stops) {
            EXPECT_EQ(fennick::test::nameFault(fennick::test::heardName(stop)), "")
                << fennick::test::describe(stop);
        }
        const auto at = std::find(stops.begin(), stops.end(), more);
        ASSERT_NE(at, stops.end());
        EXPECT_EQ(fennick::test::heardName(more), "More commands");
        // It comes after every command button Tab reaches, before the page
        // view.
        for (auto after = std::next(at); after != stops.end(); ++after)
            EXPECT_FALSE(commands.contains(*after)) << fennick::test::describe(*after);
    });
}

}  // namespace
}  // namespace brindle

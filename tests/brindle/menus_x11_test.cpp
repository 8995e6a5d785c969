// The main window's menus as a screen reader gets them, driven by real keys
// on a private desktop: an item that opens a submenu is heard as one, closed
// or open; Left out of a submenu puts the focus back on its item, and a
// listener is told so; a command's shortcut is the key binding of its
// action, not part of its name. A reader that keeps what it read, as a
// long-running one does, hears the menus' new texts, and each item available,
// greyed, checked or not as it now is, when a language or a model changes
// them.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <X11/keysym.h>

#include "accessibility_listener.h"
#include "accessible_names.h"
#include "app/file_new_dialog.h"
#include "app/language.h"
#include "app/qt_interaction.h"
#include "desktop_session.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "shell_test_support.h"

namespace brindle {
namespace {

namespace cmd = res::cmd;
using fennick::test::kDesktopWaitMs;

// The item of `action` as the menu or menu bar that shows it gives it.
QAccessibleInterface* itemOf(QAction* action) {
    for (QObject* shown : action->associatedObjects()) {
        auto* owner = qobject_cast<QWidget*>(shown);
        if (qobject_cast<QMenu*>(owner) == nullptr && qobject_cast<QMenuBar*>(owner) == nullptr)
            continue;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(owner);
        const qsizetype index = owner != nullptr ? owner->actions().indexOf(action) : -1;
        if (list != nullptr && index >= 0)
            return list->child(static_cast<int>(index));
    }
    return nullptr;
}

class MenusOnX : public testing::ShellFixture {
protected:
    void SetUp() override {
        if (!fennick::test::readyToListen())
            return;
        ShellFixture::SetUp();
        ASSERT_TRUE(start());
        listener_.emplace();
    }
    void TearDown() override {
        listener_.reset();
        ShellFixture::TearDown();
    }

    // Opens the menu of the menu bar whose access key is `key`, by keys.
    QMenu* openByKeys(unsigned long key) {
        if (!fennick::test::activateOnDesktop(frame()) ||
            !fennick::test::desktopKeys()->press(key, {XK_Alt_L}))
            return nullptr;
        QMenu* menu = nullptr;
        const bool opened = QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
            kDesktopWaitMs);
        return opened ? menu : nullptr;
    }
    // Presses `key` in the open menu `menu` until `until` holds (at most
    // `times` presses); each press waits for the menu to take it.
    bool pressUntil(QMenu* menu, unsigned long key, const std::function<bool()>& until,
                    int times = 1) {
        for (int i = 0; i < times && !until(); ++i) {
            QAction* before = menu->activeAction();
            QWidget* popup = QApplication::activePopupWidget();
            if (!fennick::test::desktopKeys()->press(key))
                return false;
            if (!QTest::qWaitFor(
                    [&] {
                        return menu->activeAction() != before ||
                               QApplication::activePopupWidget() != popup;
                    },
                    kDesktopWaitMs))
                return false;
        }
        return until();
    }
    void closeMenus() {
        while (QApplication::activePopupWidget() != nullptr) {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_TRUE(fennick::test::desktopKeys()->press(XK_Escape));
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != popup; },
                                        kDesktopWaitMs));
        }
    }

    // Chooses `item` of the menu of the menu bar whose access key is `key`,
    // by keys.
    void chooseByKeys(unsigned long key, QAction* item) {
        QMenu* menu = openByKeys(key);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(pressUntil(
            menu, XK_Down, [&] { return menu->activeAction() == item; }, 6));
        ASSERT_TRUE(fennick::test::desktopKeys()->press(XK_Return));
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; },
                                    kDesktopWaitMs));
    }
    // File > New with `model`, declining the import it offers.
    void newDocumentOf(int model) {
        const QString name = fromBytes(shell_->app().catalogue.displayName(model));
        ui_.defaultAnswer = false;
        testing::whenModal<CFileNew>([name](CFileNew* dialog) {
            auto* combo = dialog->findChild<QComboBox*>(res::idName(res::ctl::kNewModelCombo));
            combo->setCurrentIndex(combo->findText(name));
            dialog->accept();
        });
        run(cmd::kFileNew);
        ASSERT_TRUE(QTest::qWaitFor([&] { return doc().modelIndex == model; }, kDesktopWaitMs));
    }
    QAccessibleInterface* window() { return QAccessible::queryAccessibleInterface(&frame()); }
    // The name the reader has for the menu item of the command `id`.
    std::string heard(int id) {
        return listener_->reader.name(itemOf(frame().action(id))).toStdString();
    }
    // The tool bar button that shows the command `id`.
    QAccessibleInterface* buttonOf(int id) {
        auto* bar = frame().findChild<QToolBar*>(res::idName(res::kToolbarWindow));
        QWidget* button = bar != nullptr ? bar->widgetForAction(frame().action(id)) : nullptr;
        return button != nullptr ? QAccessible::queryAccessibleInterface(button) : nullptr;
    }

    std::optional<fennick::test::Listener> listener_;
};

// Every item of the menu bar and of its menus that opens a menu is heard as
// one: a menu item that can be expanded, collapsed while its menu is
// closed, with the menu as its child and the action that shows it; every
// other item is heard as a plain menu item.
TEST_F(MenusOnX, EveryItemThatOpensAMenuIsHeardAsOne) {
    int opening = 0;
    QList<QAction*> items = frame().menuBar()->actions();
    for (qsizetype i = 0; i < items.size(); ++i) {
        QAction* action = items[i];
        QAccessibleInterface* item = itemOf(action);
        ASSERT_NE(item, nullptr);
        const std::string name = item->text(QAccessible::Name).toStdString();
        auto* menu = action->menu<QMenu*>();
        if (action->isSeparator())
            continue;
        EXPECT_EQ(fennick::test::heardAsOpeningAMenu(item), menu != nullptr) << name;
        if (menu == nullptr)
            continue;
        ++opening;
        const QAccessible::State state = fennick::test::heardState(item);
        EXPECT_TRUE(state.collapsed) << name;
        EXPECT_FALSE(state.expanded) << name;
        ASSERT_EQ(item->childCount(), 1) << name;
        EXPECT_EQ(item->child(0)->object(), menu) << name;
        ASSERT_NE(item->actionInterface(), nullptr) << name;
        EXPECT_EQ(item->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::showMenuAction()})
            << name;
        for (QAction* inner : menu->actions())
            items.push_back(inner);
    }
    // Five menus; Print, Preview and Download Firmware... (the language
    // applied at start-up took Download Quillon away).
    EXPECT_EQ(opening, 8);
}

// Tool > "Download Firmware..." by keys: heard as an item that opens a
// submenu, expanded while it is open; Left out of the submenu tells the
// listener the focus is back on it, collapsed again.
TEST_F(MenusOnX, LeftOutOfASubmenuIsHeardOnItsItem) {
    QMenu* tool = openByKeys(XK_t);
    ASSERT_NE(tool, nullptr);
    QAction* download = tool->actions().value(res::kDownloadFirmwarePosition);
    ASSERT_NE(download, nullptr);
    ASSERT_NE(download->menu<QMenu*>(), nullptr);
    ASSERT_TRUE(pressUntil(
        tool, XK_Down, [&] { return tool->activeAction() == download; }, 4));
    QAccessibleInterface* item = itemOf(download);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), "Download Firmware...");
    EXPECT_TRUE(fennick::test::heardAsOpeningAMenu(item));
    EXPECT_TRUE(fennick::test::heardState(item).focused);
    EXPECT_TRUE(fennick::test::heardState(item).collapsed);

    QMenu* submenu = download->menu<QMenu*>();
    ASSERT_TRUE(pressUntil(tool, XK_Right, [&] { return submenu->isVisible(); }));
    EXPECT_TRUE(fennick::test::heardState(item).expanded);
    EXPECT_FALSE(fennick::test::heardState(item).collapsed);
    listener_->clear();
    ASSERT_TRUE(pressUntil(tool, XK_Left, [&] { return !submenu->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener_->focuses().empty(); }, kDesktopWaitMs));
    const fennick::test::HeardEvent told = listener_->lastFocus();
    EXPECT_EQ(told.name, "Download Firmware...");
    EXPECT_TRUE(told.state.focused);
    EXPECT_TRUE(told.state.expandable);
    EXPECT_TRUE(told.state.collapsed);
    EXPECT_EQ(tool->activeAction(), download);
    closeMenus();
}

// Esc out of a submenu is heard on its item too.
TEST_F(MenusOnX, EscOutOfASubmenuIsHeardOnItsItem) {
    QMenu* file = openByKeys(XK_f);
    ASSERT_NE(file, nullptr);
    QAction* preview = nullptr;
    for (QAction* a : file->actions()) {
        if (a->text() == "Pre&view")
            preview = a;
    }
    ASSERT_NE(preview, nullptr);
    QMenu* submenu = preview->menu<QMenu*>();
    ASSERT_TRUE(pressUntil(file, XK_v, [&] { return submenu->isVisible(); }));
    listener_->clear();
    ASSERT_TRUE(pressUntil(file, XK_Escape, [&] { return !submenu->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener_->focuses().empty(); }, kDesktopWaitMs));
    const fennick::test::HeardEvent told = listener_->lastFocus();
    EXPECT_EQ(told.name, "Preview");
    EXPECT_TRUE(told.state.collapsed);
    closeMenus();
}

// A command's keys are the key binding of its press action, as Qt's own
// menu items give them, and stay out of its name; an item without keys has
// no binding.
TEST_F(MenusOnX, ACommandsShortcutIsItsKeyBinding) {
    QMenu* file = openByKeys(XK_f);
    ASSERT_NE(file, nullptr);
    struct Case {
        int command;
        const char* name;
        QStringList keys;
    };
    const Case cases[] = {
        {cmd::kFileNew, "New", {"Ctrl+N"}},   {cmd::kFileOpen, "Open...", {"Ctrl+O"}},
        {cmd::kFileSave, "Save", {"Ctrl+S"}}, {cmd::kPrintSelected, "Selected...", {"Ctrl+P"}},
        {cmd::kFileSaveAs, "Save As...", {}}, {cmd::kAppExit, "Exit", {}},
    };
    for (const Case& c : cases) {
        QAction* action = frame().action(c.command);
        ASSERT_NE(action, nullptr) << c.name;
        QAccessibleInterface* item = itemOf(action);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->text(QAccessible::Name), c.name);
        ASSERT_NE(item->actionInterface(), nullptr) << c.name;
        EXPECT_EQ(item->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()})
            << c.name;
        EXPECT_EQ(item->actionInterface()->keyBindingsForAction(
                      QAccessibleActionInterface::pressAction()),
                  c.keys)
            << c.name;
    }
    // New, the menu's first item, has the focus.
    EXPECT_TRUE(fennick::test::heardState(itemOf(frame().action(cmd::kFileNew))).focused);
    closeMenus();
}

// A reader that has read the menus and the tool bar hears each language
// chosen by keys: every name and description it keeps is the new one, the
// items kept across the change among them.
TEST_F(MenusOnX, AReaderKeepsTheMenuTextsOfEachLanguage) {
    struct Case {
        int command;
        const char* saveAs;
        const char* exit;
        const char* helpTopics;
        const char* printButton;  // the tool bar's Print Selected
    };
    const Case cases[] = {
        {cmd::kLanguageGerman, "Speichern unter...", "Beenden", "Hilfethemen", "Auswahl drucken"},
        {cmd::kLanguageItalian, "Salva con nome...", "Esci", "Argomenti della Guida",
         "Stampa selezione"},
        {cmd::kLanguageSpanish, "Guardar como...", "Salir", "Temas de Ayuda", "Imprimir selección"},
        {cmd::kLanguageEnglish, "Save As...", "Exit", "Help Topics", "Print Selected"},
    };
    ASSERT_NE(openByKeys(XK_f), nullptr);
    listener_->reader.readTree(window());
    EXPECT_EQ(heard(cmd::kFileSaveAs), "Save As...");
    closeMenus();
    for (const Case& c : cases) {
        const std::string language = frame().action(c.command)->text().toStdString();
        chooseByKeys(XK_l, frame().action(c.command));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return shell_->app().languageCode == languageChoiceForCommand(c.command)->code; },
            kDesktopWaitMs))
            << language;
        EXPECT_EQ(heard(cmd::kFileSaveAs), c.saveAs) << language;
        EXPECT_EQ(heard(cmd::kAppExit), c.exit) << language;
        EXPECT_EQ(heard(cmd::kHelpFinder), c.helpTopics) << language;
        QAccessibleInterface* print = buttonOf(cmd::kPrintSelected);
        ASSERT_NE(print, nullptr) << language;
        EXPECT_EQ(listener_->reader.name(print).toStdString(), c.printButton) << language;
        EXPECT_EQ(listener_->reader.description(print).toStdString(), c.printButton) << language;
        EXPECT_EQ(listener_->reader.stale(window()), std::vector<std::string>{}) << language;
        // What the new menus brought is read as it is met.
        listener_->reader.readTree(window());
    }
}

// A reader that has read the Tool menu hears the firmware items' texts of
// each model File > New gives.
TEST_F(MenusOnX, AReaderKeepsTheFirmwareItemsOfEachNewModel) {
    struct Case {
        int model;
        const char* scanner;
        const char* cradle;
        const char* package;
    };
    const Case cases[] = {
        {17, "Download All(Scanner)-For F/W before v2.00", "Download All(Cradle)",
         "Download Package-For F/W v2.00 or newer"},
        {20, "Download All(Scanner)-For F/W before v1.06",
         "Download All(Cradle)-For F/W before v1.06", "Download Package-For F/W v1.06 or newer"},
        {0, "Download All(Scanner)", "Download All(Cradle)", "Download Package"},
    };
    ASSERT_NE(openByKeys(XK_t), nullptr);
    listener_->reader.readTree(window());
    closeMenus();
    for (const Case& c : cases) {
        newDocumentOf(c.model);
        EXPECT_EQ(heard(cmd::kDownloadAllScanner), c.scanner) << c.model;
        EXPECT_EQ(heard(cmd::kDownloadAllCradle), c.cradle) << c.model;
        EXPECT_EQ(heard(cmd::kDownloadPackage), c.package) << c.model;
        EXPECT_EQ(listener_->reader.stale(window()), std::vector<std::string>{}) << c.model;
        listener_->reader.readTree(window());
    }
}

// A reader that read the menus while the Moltena's firmware items were
// greyed hears each one available once File > New makes a Pulvane, and
// greyed again on the Moltena's: what it keeps of every item is what the
// item is, and the first item of Tool > Download Firmware, reached by keys
// (Alt+T, D, Down) where it is available, is heard so.
TEST_F(MenusOnX, AReaderHearsEachFirmwareItemAvailableAsEachNewModelLeavesIt) {
    const int commands[] = {cmd::kDownloadProgram, cmd::kDownloadParameters,
                            cmd::kDownloadAllCradle, cmd::kDownloadPackage};
    const struct {
        int model;
        bool available;
    } cases[] = {{25, false}, {20, true}, {25, false}};
    newDocumentOf(cases[0].model);
    listener_->reader.readTree(window());
    for (const auto& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        newDocumentOf(c.model);
        for (const int command : commands) {
            ASSERT_EQ(frame().action(command)->isEnabled(), c.available) << command;
            QAccessibleInterface* item = itemOf(frame().action(command));
            ASSERT_NE(item, nullptr) << command;
            EXPECT_EQ(!listener_->reader.state(item).disabled, c.available) << heard(command);
        }
        EXPECT_EQ(listener_->reader.stale(window()), std::vector<std::string>{});
        // Keys pass over a greyed item.
        if (!c.available)
            continue;

        QMenu* tool = openByKeys(XK_t);
        ASSERT_NE(tool, nullptr);
        QMenu* download = tool->actions().value(res::kDownloadFirmwarePosition)->menu<QMenu*>();
        ASSERT_NE(download, nullptr);
        ASSERT_TRUE(pressUntil(tool, XK_d, [&] { return download->isVisible(); }));
        QAction* first = frame().action(cmd::kDownloadProgram);
        ASSERT_TRUE(download->actions().contains(first));
        ASSERT_TRUE(
            pressUntil(download, XK_Down, [&] { return download->activeAction() == first; }));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<fennick::test::HeardEvent> focuses = listener_->focuses();
                return !focuses.empty() && focuses.back().object == download &&
                       focuses.back().name.toStdString() == heard(cmd::kDownloadProgram);
            },
            kDesktopWaitMs))
            << "heard:" << describe(listener_->focuses());
        const fennick::test::HeardEvent told = listener_->lastFocus();
        EXPECT_FALSE(told.state.disabled) << describe(told);
        closeMenus();
    }
}

// Lumivo's Download Package is greyed and shows its note: a reader running
// since start-up, reviewing the open submenu item by item, reads the note
// with it.
TEST_F(MenusOnX, AGreyedItemIsReadWithItsNote) {
    listener_->reader.readTree(window());
    newDocumentOf(17);
    QMenu* tool = openByKeys(XK_t);
    ASSERT_NE(tool, nullptr);
    QAction* download = tool->actions().value(res::kDownloadFirmwarePosition);
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(pressUntil(
        tool, XK_Down, [&] { return tool->activeAction() == download; }, 4));
    QMenu* submenu = download->menu<QMenu*>();
    ASSERT_TRUE(pressUntil(tool, XK_Right, [&] { return submenu->isVisible(); }));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(submenu);
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* package = nullptr;
    for (int i = 0; i < list->childCount(); ++i) {
        if (list->child(i)->object() == frame().action(cmd::kDownloadPackage))
            package = list->child(i);
    }
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(listener_->reader.name(package), "Download Package-For F/W v2.00 or newer");
    EXPECT_TRUE(fennick::test::heardState(package).disabled);
    EXPECT_FALSE(fennick::test::heardState(package).invisible);
    closeMenus();
}

}  // namespace
}  // namespace brindle

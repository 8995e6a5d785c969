#pragma once
// CMainFrame, the one main window of Brindle: menu, toolbar, status bar and
// the view; the interface language; the toolbar that fits the model; help.
// Every command reaches dispatchCommand(), which hands it to the view, the
// shell (application and document commands) or the frame itself, as the
// command table says.

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <optional>

#include "res/menus.h"
#include "res/strings.h"

class QLabel;
class QMenu;
class QToolBar;

namespace brindle {

class BrindleShell;
class CBrindleView;

// The main window's size at start, or out of maximised where it opens
// maximised: `saved` (its size when it was last closed), else 800 x 600;
// never wider or higher than `available`, the room the screen's area for
// windows leaves inside the window's frame.
QSize mainWindowStartSize(std::optional<QSize> saved, QSize available);

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    // Construction: the language code comes from the profile.
    explicit CMainFrame(BrindleShell& shell);
    // Writes the language code to the profile.
    ~CMainFrame() override;

    // Toolbar, status bar, menu in the saved language. Call once.
    void OnCreate();
    void setView(CBrindleView* view);

    // The action of a command id; every command of the table has one for
    // the frame's whole life (menu items are rebuilt around them).
    QAction* action(int commandId) const;
    // Runs command `id` as the menu, toolbar or accelerator would, if it
    // is enabled for the current model.
    void executeCommand(int commandId);
    // Hands command `id` to its handler without the enabling check.
    void dispatchCommand(int commandId);
    // Enabling, model-dependent texts and check marks for the current model.
    void updateCommandUi();

    // Toolbar 399 for model 20, toolbar 128 for every other model.
    void LoadToolbarForModel(int model);
    int currentToolbarId() const { return toolbarId_; }
    QToolBar* toolBar() const { return toolBar_; }

    // Pane 1 of the status bar: "Scanner selected : %s" with the display
    // name of `model`, in the interface language.
    void setSelectedScannerPane(int model);
    QString selectedScannerPaneText() const;
    QString messagePaneText() const;

    // Interface language.
    void onLanguageCommand(int commandId);
    void SwitchMenuLanguage(res::Language language);
    // Switches to the saved language, if one is saved (false if not).
    bool ApplySavedLanguage();

    // Opens the user guide that is installed with the program (Help Topics,
    // F1); says where it is when no viewer takes it.
    void WinHelp();
    // The folder the guide is looked for from (the program's own by default).
    void setProgramDir(const QString& dir) { programDir_ = dir; }

    // Called when the recent-file list changes.
    void rebuildRecentFiles();

    // The window title: document title and the application's name.
    void updateTitle();

signals:
    void languageChanged(res::Language language);

protected:
    // Closes when the document may go; the window's size is kept in the
    // profile for the next start.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActions();
    void buildMenu();
    void fillMenu(QMenu* menu, std::span<const res::MenuNode> nodes);
    void retranslate();
    // A command's texts in `language`: its menu text, tool bar name and tip,
    // and the status bar prompt.
    static void setCommandTexts(int commandId, QAction& a, res::Language language);
    int currentModel() const;

    BrindleShell& shell_;
    QPointer<CBrindleView> view_;
    std::map<int, QAction*> actions_;
    std::map<int, QAction*> recentActions_;
    QMenu* recentFilesMenu_ = nullptr;
    QAction* recentPlaceholder_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* messagePane_ = nullptr;
    QLabel* scannerPane_ = nullptr;
    class LockKeyIndicators* indicators_ = nullptr;
    int toolbarId_ = 0;
    int scannerPaneModel_ = 0;
    int frameCreated = 0;
    QString programDir_;
};

}  // namespace brindle

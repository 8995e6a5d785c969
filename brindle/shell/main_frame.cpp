/*
 * The main window: one QAction per command-table entry, menus built from the resource menu tree, a
 * tool bar chosen by model, and a status bar with a message pane, a scanner pane and lock-key
 * indicators. Triggered actions run through a queued connection into dispatchCommand, which hands
 * each id to the view, the frame itself or the shell, then refreshes enabled states and
 * model-specific texts. A language change rebuilds the menu bar from the same actions and
 * retranslates every text. OnCreate must run after the constructor, because the constructor builds
 * the actions that the tool bar and menus reuse.
 */
#include "shell/main_frame.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include "app/application.h"
#include "app/command_table.h"
#include "app/language.h"
#include "app/lock_keys.h"
#include "app/qt_interaction.h"
#include "app/qt_profile.h"
#include "app/user_guide.h"
#include "res/icons.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "shell/brindle_view.h"
#include "shell/menu_item_access.h"
#include "shell/shell.h"

namespace brindle {
namespace {

namespace cmd = res::cmd;
using Kind = res::MenuNode::Kind;

// Recent-file ids form one contiguous range starting at kFileMruFirst, kRecentFileCount ids long.
bool isRecentFileCommand(int id) {
    return id >= cmd::kFileMruFirst && id < cmd::kFileMruFirst + cmd::kRecentFileCount;
}

// The size is passed explicitly, so the view needs no terminating NUL.
QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Accelerators; the menu texts show them behind a tab.
QKeySequence shortcutFor(int id) {
    // Only these five commands get a key; every other id gets an empty sequence, which sets no
    // shortcut.
    switch (id) {
        case cmd::kFileNew:
            return QKeySequence(Qt::CTRL | Qt::Key_N);
        case cmd::kFileOpen:
            return QKeySequence(Qt::CTRL | Qt::Key_O);
        case cmd::kFileSave:
            return QKeySequence(Qt::CTRL | Qt::Key_S);
        case cmd::kFilePrint:
            return QKeySequence(Qt::CTRL | Qt::Key_P);
        case cmd::kHelp:
            return QKeySequence(Qt::Key_F1);
        default:
            return {};
    }
}

}  // namespace

// frameCreated stays 0 until OnCreate ends, so the saved language is applied once at start-up even
// though languageCode already holds its code.
CMainFrame::CMainFrame(BrindleShell& shell) : shell_(shell) {
    setObjectName(QStringLiteral("MainFrame"));
    frameCreated = 0;
    shell_.app().languageCode = loadLanguageCode();
    // Until a language is applied, texts come in the user's own language.
    res::setInterfaceLanguage(systemLanguage());
    createActions();
}

// The chosen code is written back to the profile when the window is destroyed.
CMainFrame::~CMainFrame() {
    saveLanguageCode(shell_.app().languageCode);
}

void CMainFrame::createActions() {
    // The languages are one choice: the menu shows them as radio items.
    auto* languages = new QActionGroup(this);
    languages->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    // Every action is owned by the frame and survives menu rebuilds; actions_ finds it by command
    // id, and recent-file ids are also kept in recentActions_.
    for (const CommandInfo& c : commandTable()) {
        auto* a = new QAction(this);
        a->setObjectName(res::idName(c.id));
        a->setData(c.id);
        a->setShortcut(shortcutFor(c.id));
        a->setIcon(res::commandIcon(c.id));
        // Texts before the action reaches a menu or the tool bar: each
        // change after that is sent to every one of them.
        setCommandTexts(c.id, *a, res::interfaceLanguage());
        readAsMenuItem(a);
        if (languageChoiceForCommand(c.id)) {
            a->setCheckable(true);
            languages->addAction(a);
        }
        // A command runs once the trigger has returned: whatever triggered
        // it (a menu, a key, a tool bar button, assistive technology's
        // press) gets its answer at once, not when a dialog the command
        // opens is closed.
        const int id = c.id;
        connect(
            a, &QAction::triggered, this, [this, id] { dispatchCommand(id); },
            Qt::QueuedConnection);
        actions_[c.id] = a;
        if (isRecentFileCommand(c.id))
            recentActions_[c.id] = a;
    }
    // Accelerator-only commands work without a menu item.
    for (int id : {cmd::kFilePrint, cmd::kHelp})
        addAction(actions_[id]);
    // The disabled placeholder stands in the recent-file list while it is empty.
    recentPlaceholder_ = new QAction(this);
    recentPlaceholder_->setEnabled(false);
}

void CMainFrame::OnCreate() {
    // The tool bar must exist before LoadToolbarForModel, which clears and refills it.
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(res::idName(res::kToolbarWindow));
    toolBar_->setMovable(true);
    toolBar_->setFloatable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    LoadToolbarForModel(0);

    auto* bar = statusBar();
    bar->setObjectName(res::idName(res::kStatusBarWindow));
    messagePane_ = new QLabel(bar);
    messagePane_->setObjectName(QStringLiteral("StatusPane0"));
    scannerPane_ = new QLabel(bar);
    scannerPane_->setObjectName(QStringLiteral("StatusPane1"));
    bar->addWidget(messagePane_, 1);
    bar->addPermanentWidget(scannerPane_);
    indicators_ = new LockKeyIndicators(bar);

    // The scanner pane exists now, so this call writes its text as well as recording model 0.
    setSelectedScannerPane(0);
    // The saved language builds the menu; without one it is built here, in
    // the user's own language. Either way it is built once.
    if (!ApplySavedLanguage())
        buildMenu();
    setAcceptDrops(true);
    retranslate();
    // From here on, choosing the language already in use does nothing.
    frameCreated = 1;
}

void CMainFrame::setView(CBrindleView* view) {
    view_ = view;
    setCentralWidget(view);
    // The view takes the focus, and updateTitle then gives it the document's name for screen
    // readers.
    view->setFocus();
    updateTitle();  // names the view
}

QAction* CMainFrame::action(int commandId) const {
    const auto it = actions_.find(commandId);
    return it == actions_.end() ? nullptr : it->second;
}

int CMainFrame::currentModel() const {
    return shell_.currentModel();
}

void CMainFrame::executeCommand(int commandId) {
    // Enabled states are refreshed first, so a command the current model disables is ignored; an
    // unknown id is ignored as well.
    updateCommandUi();
    QAction* a = action(commandId);
    if (a && a->isEnabled())
        a->trigger();
}

// The queued trigger connection calls this after the trigger has returned. Frame-target ids that
// are not language choices open the user guide, and the refresh afterwards picks up any change the
// command made to the model or language.
void CMainFrame::dispatchCommand(int commandId) {
    const CommandInfo* info = findCommand(commandId);
    if (!info)
        return;
    switch (info->target) {
        case CommandTarget::View:
            if (view_)
                view_->onCommand(commandId);
            break;
        case CommandTarget::Frame:
            if (languageChoiceForCommand(commandId))
                onLanguageCommand(commandId);
            else
                WinHelp();
            break;
        case CommandTarget::Document:
        case CommandTarget::App:
            shell_.onCommand(commandId);
            break;
    }
    updateCommandUi();
}

void CMainFrame::updateCommandUi() {
    const int model = currentModel();
    const int code = shell_.app().languageCode;
    for (const auto& [id, a] : actions_) {
        // Recent-file actions are skipped here because rebuildRecentFiles sets their state from
        // the file list.
        if (isRecentFileCommand(id))
            continue;
        a->setEnabled(commandEnabled(id, model));
        const std::string_view modelText = commandModelText(id, model);
        // A non-empty model-specific text overrides the command's base text, prompt and button
        // name for the current model.
        if (!modelText.empty()) {
            a->setText(utf8(modelText));
            a->setIconText(res::plainCommandText(modelText));
            a->setStatusTip(res::commandPrompt(id, modelText, res::interfaceLanguage()));
        }
        if (const LanguageChoice* choice = languageChoiceForCommand(id))
            a->setChecked(choice->code == code);
    }
}

void CMainFrame::buildMenu() {
    // A new bar is built every time; the actions it holds are shared and are not recreated.
    auto* bar = new QMenuBar(this);
    bar->setObjectName(res::idName(res::kMainMenu));
    const res::Language language = res::interfaceLanguage();
    for (const res::MenuNode& top : res::mainMenu()) {
        QMenu* menu = bar->addMenu(utf8(top.text.in(language)));
        readAsMenuItem(menu->menuAction());
        fillMenu(menu, top.children);
        // Each top menu refreshes enabled states and texts just before it opens.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateCommandUi);
    }
    setMenuBar(bar);  // deletes the previous menu
    rebuildRecentFiles();
}

void CMainFrame::fillMenu(QMenu* menu, std::span<const res::MenuNode> nodes) {
    const res::Language language = res::interfaceLanguage();
    for (const res::MenuNode& n : nodes) {
        switch (n.kind) {
            case Kind::Command:
                menu->addAction(actions_.at(n.id));
                break;
            case Kind::Separator:
                menu->addSeparator();
                break;
            case Kind::Submenu: {
                QMenu* sub = menu->addMenu(utf8(n.text.in(language)));
                readAsMenuItem(sub->menuAction());
                fillMenu(sub, n.children);
                break;
            }
            // The recent-files node expands to the placeholder followed by every recent-file
            // action; rebuildRecentFiles decides which of them show.
            case Kind::RecentFiles:
                recentPlaceholder_->setText(utf8(n.text.in(language)));
                menu->addAction(recentPlaceholder_);
                for (const auto& entry : recentActions_)
                    menu->addAction(entry.second);
                break;
        }
    }
}

void CMainFrame::rebuildRecentFiles() {
    const QStringList& files = shell_.recentFiles().files();
    recentPlaceholder_->setVisible(files.isEmpty());
    int index = 0;
    // The n-th action shows the n-th file, and actions beyond the list are hidden. Doubling '&'
    // stops the path from taking a mnemonic, so file 0 "/x/a&b.kbf" reads "&1 /x/a&&b.kbf" and
    // shows as "1 /x/a&b.kbf" with 1 as its key.
    for (const auto& [id, a] : recentActions_) {
        const bool used = index < files.size();
        a->setVisible(used);
        a->setEnabled(used);
        if (used) {
            QString path = QDir::toNativeSeparators(files[index]);
            path.replace(QLatin1Char('&'), QLatin1String("&&"));
            a->setText(QStringLiteral("&%1 %2").arg(index + 1).arg(path));
        }
        ++index;
    }
}

void CMainFrame::LoadToolbarForModel(int model) {
    // Model 20 gets its own tool bar and every other model gets the standard one; if the id is
    // unchanged, the bar is not rebuilt. A 0 in the button list stands for a separator.
    const int id = model == 20 ? res::kToolbarModel20 : res::kToolbarStandard;
    if (id == toolbarId_)
        return;
    toolbarId_ = id;
    toolBar_->clear();
    for (int button : res::toolbarButtons(id)) {
        if (button == 0)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(actions_.at(button));
    }
    toolBar_->setProperty("toolbarId", id);
}

void CMainFrame::setSelectedScannerPane(int model) {
    // The model is kept even before the pane exists, so retranslate can rebuild the text later.
    scannerPaneModel_ = model;
    if (!scannerPane_)
        return;
    scannerPane_->setText(res::formatString(res::str::kScannerSelected,
                                            fromBytes(shell_.app().catalogue.displayName(model))));
}

QString CMainFrame::selectedScannerPaneText() const {
    return scannerPane_ ? scannerPane_->text() : QString();
}

QString CMainFrame::messagePaneText() const {
    return messagePane_ ? messagePane_->text() : QString();
}

void CMainFrame::onLanguageCommand(int commandId) {
    const LanguageChoice* choice = languageChoiceForCommand(commandId);
    if (!choice)
        return;
    CBrindleApp& app = shell_.app();
    // A choice that follows the system stores the choice's own code but shows the system language.
    if (app.languageCode == choice->code && frameCreated == 1)
        return;
    app.languageCode = choice->code;
    SwitchMenuLanguage(choice->followsSystem ? systemLanguage() : choice->language);
}

void CMainFrame::SwitchMenuLanguage(res::Language language) {
    res::setInterfaceLanguage(language);
    // A language chosen from the keyboard leaves the focus in the menu bar,
    // which the new one replaces: the focus then goes to nothing, and a
    // screen reader stays on a menu bar that is gone.
    QWidget* focus = QApplication::focusWidget();
    // The focus is read before buildMenu deletes the old bar; no focus at all counts as being in
    // the menu bar.
    const bool inMenuBar = focus == nullptr || focus == menuBar() || menuBar()->isAncestorOf(focus);
    buildMenu();
    // The Download Quillon submenu is offered only while the first-built
    // menu stands.
    const auto top = menuBar()->actions();
    // The submenu is reached by fixed positions (Tool menu, then Download, then Quillon); each
    // size check skips the removal when a menu is shorter than expected. Deleting the submenu also
    // disposes of its menu action.
    if (top.size() > res::kToolMenuPosition) {
        QMenu* tool = top[res::kToolMenuPosition]->menu();
        const auto toolItems = tool ? tool->actions() : QList<QAction*>();
        QMenu* download = toolItems.size() > res::kDownloadFirmwarePosition
                              ? toolItems[res::kDownloadFirmwarePosition]->menu()
                              : nullptr;
        const auto downloadItems = download ? download->actions() : QList<QAction*>();
        if (downloadItems.size() > res::kDownloadQuillonPosition) {
            QAction* quillon = downloadItems[res::kDownloadQuillonPosition];
            download->removeAction(quillon);
            delete quillon->menu();
        }
    }
    retranslate();
    // The view, named after the document, has it instead (the window
    // itself before the view exists).
    if (inMenuBar && isActiveWindow()) {
        if (view_ != nullptr)
            view_->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
    emit languageChanged(language);
}

bool CMainFrame::ApplySavedLanguage() {
    const int command = commandForSavedLanguageCode(shell_.app().languageCode);
    // 0 means the saved code has no language command, so the caller must build the menu itself.
    if (command == 0)
        return false;
    onLanguageCommand(command);
    return true;
}

// Base texts are set first, then updateCommandUi applies model-specific overrides on top of them.
void CMainFrame::retranslate() {
    const res::Language language = res::interfaceLanguage();
    for (const auto& [id, a] : actions_)
        setCommandTexts(id, *a, language);
    if (messagePane_)
        messagePane_->setText(res::loadString(res::str::kReady));
    setSelectedScannerPane(scannerPaneModel_);
    updateCommandUi();
    updateTitle();
}

void CMainFrame::setCommandTexts(int commandId, QAction& a, res::Language language) {
    // Recent-file texts come from rebuildRecentFiles; resetting them here would wipe the file
    // names.
    if (isRecentFileCommand(commandId))
        return;
    if (const res::Text* text = res::commandText(commandId)) {
        a.setText(utf8(text->in(language)));
        // A toolbar button is named by its command and shows it as its tip.
        a.setIconText(res::toolbarButtonName(commandId, language));
        a.setToolTip(a.iconText());
        // Fly-by help: resting on the item or button shows it in the status
        // bar.
        a.setStatusTip(res::commandPrompt(commandId, text->in(language), language));
    }
}

void CMainFrame::updateTitle() {
    setWindowTitle(shell_.documentTitle() + QStringLiteral(" - ") +
                   res::loadString(res::str::kAppTitle));
    if (view_ != nullptr)
        view_->setAccessibleName(shell_.documentTitle());
}

void CMainFrame::WinHelp() {
    // With programDir_ empty, the user guide is looked for beside the executable.
    const QString dir =
        programDir_.isEmpty() ? QCoreApplication::applicationDirPath() : programDir_;
    openUserGuide(findUserGuide(dir),
                  QDir::cleanPath(dir + QLatin1Char('/') + userGuideRelativePath()), shell_.ui(),
                  [](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

QSize mainWindowStartSize(std::optional<QSize> saved, QSize available) {
    // The saved size, or 800x600 when there is none, is clipped to the available area; a saved
    // 1920x1200 on a 1600x900 area gives 1600x900.
    return saved.value_or(QSize(800, 600)).boundedTo(available);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // If the shell declines (the save prompt was cancelled, say), the close is ignored and the
    // window stays open.
    if (shell_.canCloseDocument()) {
        // Maximised, its size out of maximised is the one the user left.
        saveWindowSize(isMaximized() ? normalGeometry().size() : size(), isMaximized());
        event->accept();
    } else {
        event->ignore();
    }
}

// Any drag carrying URLs is accepted here; non-local ones are filtered out only on drop.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    activateWindow();
    // Each local file is opened in turn, in the order the drop listed them.
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            shell_.openDocumentFile(url.toLocalFile());
}

}  // namespace brindle

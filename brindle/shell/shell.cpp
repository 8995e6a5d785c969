/*
 * Starts the program and owns its main parts. InitInstance builds the profile store, main frame,
 * interaction layer, document manager and view in that order, because each later part is handed
 * the earlier ones. It then connects the document's signals to the frame and view, reports
 * start-up problems, opens the first document and shows the window. onCommand handles application
 * and document commands by id, taking recent-file ids as a range. The printer is created on first
 * use and kept for the shell's life.
 */
#include "shell/shell.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <optional>

#include "app/about_dialog.h"
#include "app/application.h"
#include "app/qt_interaction.h"
#include "app/qt_profile.h"
#include "desktop_windows.h"
#include "res/icons.h"
#include "res/ids.h"
#include "res/menus.h"
#include "res/strings.h"
#include "shell/brindle_view.h"
#include "shell/main_frame.h"
#include "window_place.h"

namespace brindle {

namespace cmd = res::cmd;

BrindleShell::BrindleShell(CBrindleApp& app, Interaction* ui) : app_(app), ui_(ui) {}

BrindleShell::~BrindleShell() {
    // The document saves its profile values when it goes; the frame its language.
    documents_.reset();
    // Resetting explicitly destroys the document while the frame still exists, then the frame; the
    // profile store is declared first, so it is destroyed after both.
    frame_.reset();
}

bool BrindleShell::InitInstance(const std::vector<std::filesystem::path>& arguments) {
    // These names are set first, so everything created below already sees them.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kCompanyKey));
    QCoreApplication::setApplicationName(profileApplicationName());
    // The program's installed desktop entry (res/desktop/fennick.desktop.in):
    // a Wayland shell matches windows to entries by this name (their app id),
    // an X11 one by the window's class, the application name above
    // (StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral("fennick"));
    // Every window, dialogs and message boxes included, shows the program's
    // icon and is as wide as its title; every dialog takes Enter alike.
    fennick::setUpDesktopWindows(res::applicationIcon());

    app_.loadFolderAndCatalogue();
    profile_ = std::make_unique<QSettingsProfileStore>();

    frame_ = std::make_unique<CMainFrame>(*this);
    // Tests pass their own ui; otherwise the Qt interaction is built on the frame and its status
    // bar, so the frame must exist first.
    if (!ui_) {
        qtUi_ = std::make_unique<QtInteraction>(
            frame_.get(), frame_->statusBar(),
            [this](int model) { frame_->setSelectedScannerPane(model); });
        ui_ = qtUi_.get();
    }
    // The document manager needs the ui chosen above. The recent files are loaded before OnCreate
    // builds the menu.
    documents_ = std::make_unique<DocumentManager>(app_, *ui_, profile_.get());
    documents_->setDialogParent(frame_.get());
    documents_->recentFiles().load(*openProfile());

    frame_->OnCreate();
    view_ = new CBrindleView(*this, frame_.get());
    frame_->setView(view_);
    // The import offer calls the view, so it is registered only once the view exists.
    documents_->setNewDocumentImport([this] { view_->OfferImportAfterNew(); });

    connect(documents_.get(), &DocumentManager::documentOpened, view_,
            &CBrindleView::OnInitialUpdate);
    // On each document change the toolbar follows the model, then command enabling and the title
    // are refreshed.
    connect(documents_.get(), &DocumentManager::documentChanged, frame_.get(), [this] {
        frame_->LoadToolbarForModel(currentModel());
        frame_->updateCommandUi();
        frame_->updateTitle();
    });
    connect(documents_.get(), &DocumentManager::recentFilesChanged, this, [this] {
        saveRecentFiles();
        frame_->rebuildRecentFiles();
    });

    // Each problem is shown as a warning and start-up continues.
    for (const auto& problem : {machineSettingsProblem(), profileProblem()}) {
        if (problem) {
            ui_->fileMessage(problem->text, problem->file,
                             res::loadStringBytes(res::str::kAppTitle), MessageIcon::Warning);
        }
    }
    if (!app_.catalogueProblem.empty()) {
        ui_->fileMessage(app_.catalogueProblem, app_.catalogueFile,
                         res::loadStringBytes(res::str::kAppTitle), MessageIcon::Warning);
    }
    // Only the first argument is used; with no arguments a new start-up document is made.
    const std::filesystem::path file = arguments.empty() ? std::filesystem::path() : arguments[0];
    if (!file.empty()) {
        // Any result other than Opened ends start-up with false before the window is shown.
        if (documents_->OpenDocumentFile(file) != DocumentManager::OpenResult::Opened)
            return false;
    } else {
        documents_->newStartupDocument();
    }
    // Within the screen's area for windows with the frame round it.
    const std::optional<QSize> saved = loadWindowSize();
    // With no saved size and 1366 x 700 of room, for example, this is 800 x 600.
    frame_->resize(mainWindowStartSize(saved, fennick::roomOnScreen(*frame_)));
    // Maximised on a first start and where it was closed maximised, with
    // the size above out of maximised; else as the user left it.
    if (!saved || loadWindowMaximized())
        frame_->showMaximized();
    else
        frame_->show();
    // This flag is set only after a successful start.
    app_.firstOpen = 1;
    return true;
}

QPrinter& BrindleShell::printer() {
    // Created once, so Print Setup choices persist from one dialog to the next.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

int BrindleShell::currentModel() const {
    return documents_ ? documents_->document().modelIndex : 0;
}

QString BrindleShell::documentTitle() const {
    return documents_ ? documents_->title() : QString();
}

void BrindleShell::onCommand(int commandId) {
    // For example, id kFileMruFirst + 2 opens the recent file at index 2.
    if (commandId >= cmd::kFileMruFirst && commandId < cmd::kFileMruFirst + cmd::kRecentFileCount) {
        OnOpenRecentFile(commandId - cmd::kFileMruFirst);
        return;
    }
    switch (commandId) {
        case cmd::kFileNew:
            documents_->OnFileNewModel(
                [this](int model) { frame_->setSelectedScannerPane(model); });
            break;
        case cmd::kFileOpen:
            OnFileOpenSettings();
            break;
        case cmd::kFileSave:
            documents_->DoFileSave();
            break;
        case cmd::kFileSaveAs:
            documents_->DoSaveAs();
            break;
        case cmd::kFilePrintSetup:
            OnFilePrintSetup();
            break;
        case cmd::kAppAbout:
            OnAppAbout();
            break;
        case cmd::kAppExit:
            // Exit goes through close, so the frame's close handling, with its save prompt, still
            // applies.
            frame_->close();
            break;
        default:
            break;
    }
}

void BrindleShell::OnFileOpenSettings() {
    const res::Text* caption = res::commandText(cmd::kFileOpen);
    QFileDialog dialog(
        frame_.get(),
        caption ? res::plainCommandText(caption->in(res::interfaceLanguage())) : QString());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        DocumentManager::nameFilters(res::loadString(res::str::kSettingsFileFilter)));
    const QString start = app_.takeOpenStartFolder();
    // With an empty start folder, the dialog keeps its default directory.
    if (!start.isEmpty())
        dialog.setDirectory(start);
    // Cancelling, or accepting with no file, does nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    documents_->OpenDocumentFile(dialog.selectedFiles().constFirst());
}

void BrindleShell::OnOpenRecentFile(int index) {
    const QStringList& files = recentFiles().files();
    // An index outside the list is ignored.
    if (index < 0 || index >= files.size())
        return;
    // A file that cannot be read leaves the list; a cancelled save prompt
    // keeps it.
    if (documents_->OpenDocumentFile(files[index]) == DocumentManager::OpenResult::Failed) {
        recentFiles().remove(index);
        saveRecentFiles();
        frame_->rebuildRecentFiles();
    }
}

void BrindleShell::OnAppAbout() {
    CAboutDlg about(frame_.get());
    about.exec();
}

void BrindleShell::OnFilePrintSetup() {
    QPageSetupDialog dialog(&printer(), frame_.get());
    dialog.exec();
}

bool BrindleShell::canCloseDocument() {
    // Before the document manager exists there is nothing to save, so closing is allowed.
    return !documents_ || documents_->SaveModified();
}

bool BrindleShell::openDocumentFile(const QString& path) {
    // Returns true only when the file actually opened, not when it failed or was cancelled.
    return documents_->OpenDocumentFile(path) == DocumentManager::OpenResult::Opened;
}

void BrindleShell::saveRecentFiles() {
    recentFiles().save(*openProfile());
}

}  // namespace brindle

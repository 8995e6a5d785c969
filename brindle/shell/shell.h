#pragma once
// BrindleShell, the running program: start-up, the main frame and its view,
// the document, the application's own commands (Open, recent files, About,
// Print Setup, Exit) and the dialogs' interaction seam.

#include <QObject>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/document_manager.h"

class QPrinter;

namespace brindle {

class CBrindleApp;
class CBrindleView;
class CMainFrame;
class Interaction;
class QtInteraction;

class BrindleShell : public QObject {
    Q_OBJECT

public:
    // `ui` replaces the message boxes of the program (tests); null shows them.
    explicit BrindleShell(CBrindleApp& app, Interaction* ui = nullptr);
    ~BrindleShell() override;

    // Start-up: folders, catalogue, profile, main window, then the document:
    // the settings file named by the first argument, else a new document of
    // the start model. False when the named file cannot be opened (the
    // program then ends). Arguments are the system's bytes, so a file name
    // that is not valid text still opens.
    bool InitInstance(const std::vector<std::filesystem::path>& arguments);

    CBrindleApp& app() { return app_; }
    CMainFrame* frame() { return frame_.get(); }
    CBrindleView* view() { return view_; }
    DocumentManager& documents() { return *documents_; }
    Interaction& ui() { return *ui_; }
    QPrinter& printer();

    int currentModel() const;
    QString documentTitle() const;
    RecentFileList& recentFiles() { return documents_->recentFiles(); }

    // Application and document commands.
    void onCommand(int commandId);
    void OnFileOpenSettings();
    void OnOpenRecentFile(int index);
    void OnAppAbout();
    void OnFilePrintSetup();

    bool canCloseDocument();
    bool openDocumentFile(const QString& path);

private:
    void saveRecentFiles();

    CBrindleApp& app_;
    Interaction* ui_;
    std::unique_ptr<QSettingsProfileStore> profile_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<QtInteraction> qtUi_;
    std::unique_ptr<DocumentManager> documents_;
    CBrindleView* view_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
};

}  // namespace brindle

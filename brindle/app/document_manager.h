#pragma once
// The document side of the program's shell: the one settings document and
// what the framework does around it. File > New with the model dialog,
// opening a file (with the save prompt), Save and Save As with their file
// dialog, the recent-file list, and the messages of failed reads and writes.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "app/document.h"
#include "app/qt_profile.h"

class QWidget;

namespace brindle {

class CBrindleApp;
class Interaction;

class DocumentManager : public QObject {
    Q_OBJECT

public:
    enum class OpenResult { Opened, Cancelled, Failed };

    // The document takes its start model from the catalogue and loads its
    // profile values from `profile` (which must outlive it).
    DocumentManager(CBrindleApp& app, Interaction& ui, ProfileStore* profile);
    ~DocumentManager() override;

    CBrindleDoc& document() { return *doc_; }
    const CBrindleDoc& document() const { return *doc_; }
    QString title() const;
    RecentFileList& recentFiles() { return recent_; }

    // The parent of the dialogs that the document's commands open.
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

    // The framework's first new document at start-up: the start model's
    // defaults, without asking anything.
    void newStartupDocument();
    // File > New: save prompt, the New dialog, the chosen model's defaults.
    // `onModelChosen` runs when the dialog closes with OK.
    void OnFileNewModel(const std::function<void(int)>& onModelChosen = {});
    // What File > New runs once the new model's defaults are in the document
    // (the offer to import from a connected scanner).
    void setNewDocumentImport(std::function<void()> offer) {
        newDocumentImport_ = std::move(offer);
    }
    // Asks whether to save a modified document; false when the user cancels
    // or the save fails.
    bool SaveModified();
    // The same before an import, with the import's question ("It will open
    // the new recordfile. Would you save changes to <title>?").
    bool SaveModifiedBeforeImport();
    // Opens a settings file, asking first whether to save the current one.
    // The path is the system's bytes, so any file name opens.
    OpenResult OpenDocumentFile(const std::filesystem::path& path);
    // The same for a name from a dialog, a drop or the recent-file list.
    OpenResult OpenDocumentFile(const QString& path);
    // File > Save (Save As when the document has no file yet).
    bool DoFileSave();
    // File > Save As.
    bool DoSaveAs();

    // The filters of an "a|b|c|d||" filter text as file-dialog name filters.
    static QStringList nameFilters(const QString& filterText);
    // The Save As filters: the document template's file type and all files.
    static QStringList saveAsNameFilters();

signals:
    // A document was created at start-up or read from a file.
    void documentOpened();
    // The model, the title or the modified flag may have changed.
    void documentChanged();
    void recentFilesChanged();

private:
    bool saveModifiedAsking(int question);
    bool saveTo(const std::filesystem::path& path);
    void addRecentFile(const std::filesystem::path& path);
    void showError(const FileResult& result);
    std::string titleBytes() const;

    CBrindleApp& app_;
    Interaction& ui_;
    std::unique_ptr<CBrindleDoc> doc_;
    RecentFileList recent_;
    QPointer<QWidget> dialogParent_;
    std::function<void()> newDocumentImport_;
};

}  // namespace brindle

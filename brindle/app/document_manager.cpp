/*
 * Joins the settings document to the Qt shell. It owns the one CBrindleDoc and runs the new, open,
 * save and Save As flows, asking the user through the Interaction object and showing failures as
 * warnings. Each flow that replaces the document first offers to save a modified one. Only a
 * completed step emits documentOpened, documentChanged or recentFilesChanged for the windows to
 * refresh. Paths pass between QString and std::filesystem::path through Qt's local file-name
 * encoding.
 */
#include "app/document_manager.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "app/application.h"
#include "app/file_new_dialog.h"
#include "app/interaction.h"
#include "app/qt_interaction.h"
#include "res/ids.h"
#include "res/menus.h"
#include "res/strings.h"

namespace brindle {
namespace {

std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// equivalent reports false, with an error code, when either file is missing; the normalised
// absolute paths are then compared, so two spellings of one path still match.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec))
        return true;
    return std::filesystem::absolute(a, ec).lexically_normal() ==
           std::filesystem::absolute(b, ec).lexically_normal();
}

std::string appTitle() {
    return res::loadStringBytes(res::str::kAppTitle);
}

// The name of a standard command as a dialog caption ("&Open...\tCtrl+O" -> "Open").
QString captionOf(int commandId) {
    const res::Text* text = res::commandText(commandId);
    return text ? res::plainCommandText(text->in(res::interfaceLanguage())) : QString();
}

}  // namespace

DocumentManager::DocumentManager(CBrindleApp& app, Interaction& ui, ProfileStore* profile)
    : app_(app),
      ui_(ui),
      doc_(std::make_unique<CBrindleDoc>(app.catalogue.ModelEnableTable, profile,
                                         &app.imageSettings)) {}

DocumentManager::~DocumentManager() = default;

QString DocumentManager::title() const {
    return QString::fromStdString(doc_->GetTitle());
}

std::string DocumentManager::titleBytes() const {
    return toBytes(title());
}

// With a file, fileMessage puts it into the text's placeholder; without one, the text is shown as
// it is.
void DocumentManager::showError(const FileResult& result) {
    if (result.file.empty())
        ui_.message(result.error, appTitle(), MessageIcon::Warning);
    else
        ui_.fileMessage(result.error, result.file, appTitle(), MessageIcon::Warning);
}

void DocumentManager::newStartupDocument() {
    doc_->OnNewDocument();
    emit documentOpened();
    emit documentChanged();
}

// A cancelled prompt, or a Yes whose save fails, stops here before the model dialog opens.
void DocumentManager::OnFileNewModel(const std::function<void(int)>& onModelChosen) {
    if (doc_->IsModified()) {
        const Answer answer =
            ui_.askYesNoCancel(res::loadStringBytes(res::str::kSaveChangesTo) + titleBytes() + "?",
                               appTitle(), MessageIcon::Question);
        if (answer == Answer::Cancel)
            return;
        if (answer == Answer::Yes && !DoFileSave())
            return;
    }
    // The dialog edits a local copy, so cancelling it leaves the document's model untouched.
    int model = doc_->modelIndex;
    CFileNew dialog(&model, app_.catalogue, onModelChosen, dialogParent_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    doc_->modelIndex = model;
    doc_->OnNewDocument();
    // The import hook runs after the defaults are set. Only documentChanged is emitted here, not
    // documentOpened.
    if (newDocumentImport_)
        newDocumentImport_();
    emit documentChanged();
}

bool DocumentManager::SaveModified() {
    return saveModifiedAsking(res::str::kSaveChangesTo);
}

bool DocumentManager::SaveModifiedBeforeImport() {
    return saveModifiedAsking(res::str::kImportSaveChanges);
}

bool DocumentManager::saveModifiedAsking(int question) {
    if (!doc_->IsModified())
        return true;
    // Yes returns the save's outcome, so a failed or cancelled save aborts the caller. No goes on
    // without saving, and Cancel falls through to false.
    switch (ui_.askYesNoCancel(res::loadStringBytes(question) + titleBytes() + "?", appTitle(),
                               MessageIcon::Question)) {
        case Answer::Yes:
            return DoFileSave();
        case Answer::No:
            return true;
        case Answer::Cancel:
            break;
    }
    return false;
}

DocumentManager::OpenResult DocumentManager::OpenDocumentFile(const QString& path) {
    return OpenDocumentFile(toPath(path));
}

DocumentManager::OpenResult DocumentManager::OpenDocumentFile(const std::filesystem::path& path) {
    const std::filesystem::path& current = doc_->GetPathName();
    // Opening the file the document already has counts as done: no prompt and no reload, so
    // unsaved edits stay.
    if (!current.empty() && sameFile(current, path))
        return OpenResult::Opened;
    if (!SaveModified())
        return OpenResult::Cancelled;
    // On failure the error is shown and, with the old document still in place, nothing is added to
    // the recent list.
    const FileResult result = doc_->OnOpenDocument(path);
    if (!result.ok()) {
        showError(result);
        return OpenResult::Failed;
    }
    addRecentFile(path);
    emit documentOpened();
    emit documentChanged();
    return OpenResult::Opened;
}

bool DocumentManager::DoFileSave() {
    const std::filesystem::path& path = doc_->GetPathName();
    // Save As is used when there is no path, or when the file exists but cannot be written. A path
    // whose file is missing goes to saveTo, which creates it.
    if (path.empty() || (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0))
        return DoSaveAs();
    return saveTo(path);
}

bool DocumentManager::DoSaveAs() {
    QFileDialog dialog(dialogParent_, captionOf(res::cmd::kFileSaveAs));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(saveAsNameFilters());
    dialog.setDefaultSuffix(QStringLiteral("kbf"));
    const QString current = fromPath(doc_->GetPathName());
    // The dialog starts in the current file's folder only when the document has a path.
    if (!current.isEmpty())
        dialog.setDirectory(QFileInfo(current).absolutePath());
    dialog.selectFile(QString::fromStdString(doc_->proposedFileName()));
    // A cancel or an empty selection returns false, which aborts the caller's flow.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const std::filesystem::path path = toPath(dialog.selectedFiles().constFirst());
    if (!saveTo(path))
        return false;
    // Only Save As adds the file to the recent list; a plain save to the existing path does not.
    addRecentFile(path);
    return true;
}

void DocumentManager::addRecentFile(const std::filesystem::path& path) {
    // The list is kept as text: a name that is not valid text could not be
    // opened from it again.
    const QString name = fromPath(path);
    // The name is kept only when converting it back gives the same path.
    if (toPath(name) != path)
        return;
    recent_.add(name);
    emit recentFilesChanged();
}

bool DocumentManager::saveTo(const std::filesystem::path& path) {
    const FileResult result = doc_->OnSaveDocument(path);
    if (!result.ok()) {
        showError(result);
        return false;
    }
    emit documentChanged();
    return true;
}

QStringList DocumentManager::nameFilters(const QString& filterText) {
    // "name|patterns|name|patterns||": each name already shows its patterns;
    // "*.*" means every file.
    const QStringList parts = filterText.split(QLatin1Char('|'));
    QStringList filters;
    // i + 1 < size makes sure a pattern list follows each name, so a trailing lone name is
    // dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Trace "Data (*.abc)|*.abc|All Files (*.*)|*.*||". The first pair gives "Data (*.abc)",
        // and the second gives "All Files (*)", because *.* becomes Qt's *. The empty part after
        // them ends the loop.
        if (parts[i].isEmpty())
            break;
        QString name = parts[i];
        QString patterns = parts[i + 1];
        // Semicolon lists become space-separated, the separator Qt's filter syntax expects.
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString shown = QStringLiteral("(") + patterns + QStringLiteral(")");
        const QString qtPatterns =
            patterns == QLatin1String("*.*") ? QStringLiteral("*") : patterns;
        // A name that already ends with its patterns loses them before Qt's form is appended; any
        // other name just gets a space.
        if (name.endsWith(shown))
            name.chop(shown.size());
        else
            name += QLatin1Char(' ');
        filters.append(name + QStringLiteral("(") + qtPatterns + QStringLiteral(")"));
    }
    return filters;
}

QStringList DocumentManager::saveAsNameFilters() {
    // Document template string: title, document name, type name, filter
    // name, extension, file type, its description.
    const QStringList fields = res::loadString(res::str::kDocTemplate).split(QLatin1Char('\n'));
    // The zero-based fields 3 and 4 are the filter name and the extension. value() gives an empty
    // string when the template has fewer lines, and an empty filter name makes nameFilters return
    // no filters.
    const QString filterName = fields.value(3);
    const QString extension = fields.value(4);
    return nameFilters(filterName + QStringLiteral("|*") + extension +
                       QStringLiteral("|All Files (*.*)|*.*||"));
}

}  // namespace brindle

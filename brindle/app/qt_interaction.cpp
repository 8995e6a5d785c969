/*
 * Carries the program's messages, questions, status text, progress and wait cursor to Qt. Texts
 * arrive as Windows-1252 bytes and fromBytes turns them into QString, and every box goes through
 * ask, over the window that owner() picks. While the progress dialog is the active modal window,
 * owner() places boxes over that dialog's owner. The wait cursor is counted in waitDepth_ so the
 * destructor can undo each outstanding call.
 */
#include "app/qt_interaction.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStatusBar>

#include "field_names.h"
#include "res/cp1252.h"
#include "res/ids.h"
#include "res/strings.h"
#include "window_place.h"

namespace brindle {
namespace {

// MessageIcon::None, and any value the switch does not list, gives QMessageBox::NoIcon.
QMessageBox::Icon toQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Error: return QMessageBox::Critical;
        case MessageIcon::Question: return QMessageBox::Question;
        case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ask(QWidget* parent, const QString& text,
                                const std::string& caption, MessageIcon icon,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton def) {
    // A message without a caption of its own carries the program's, as its
    // other windows do; an untitled box tells the user nothing of its origin.
    const std::string title = caption.empty() ? res::loadStringBytes(res::str::kAppTitle) : caption;
    // The texts keep their Windows line breaks; the box shows plain ones.
    QMessageBox box(toQt(icon), fromBytes(title), fennick::shownText(text), buttons, parent);
    box.setDefaultButton(def);
    // exec runs the box modally and returns the standard button that closed it.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

QString fromBytes(const std::string& bytes) {
    const std::u16string u = cp1252ToUtf16(bytes);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

std::string toBytes(const QString& text) {
    return utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<std::size_t>(text.size())));
}

// Only the first "%1" is replaced, and the file name is decoded with QFile::decodeName, the local
// file-name encoding, not as Windows-1252. For example, "Cannot read %1." with "a.ini" gives
// "Cannot read a.ini.", and a text without "%1" shows no file name.
QString fromBytesWithFileName(const std::string& text, const std::string& fileName) {
    const std::size_t at = text.find("%1");
    if (at == std::string::npos)
        return fromBytes(text);
    return fromBytes(text.substr(0, at)) + QFile::decodeName(QByteArray::fromStdString(fileName)) +
           fromBytes(text.substr(at + 2));
}

QtInteraction::QtInteraction(QWidget* parent, QStatusBar* statusBar,
                             std::function<void(int model)> selectedScanner)
    : parent_(parent), statusBar_(statusBar), selectedScanner_(std::move(selectedScanner)) {}

// Qt stacks override cursors, so each setWaitCursor(true) still outstanding is matched by one
// restore here.
QtInteraction::~QtInteraction() {
    while (waitDepth_ > 0) setWaitCursor(false);
}

void QtInteraction::message(const std::string& text, const std::string& caption, MessageIcon icon) {
    ask(owner(), fromBytes(text), caption, icon, QMessageBox::Ok, QMessageBox::Ok);
}

void QtInteraction::fileMessage(const std::string& text, const std::string& fileName,
                                const std::string& caption, MessageIcon icon) {
    ask(owner(), fromBytesWithFileName(text, fileName), caption, icon, QMessageBox::Ok,
        QMessageBox::Ok);
}

bool QtInteraction::askYesNo(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
    return ask(owner(), fromBytes(text), caption, icon, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::Yes) == QMessageBox::Yes;
}

bool QtInteraction::askOkCancel(const std::string& text, const std::string& caption,
                                MessageIcon icon) {
    return ask(owner(), fromBytes(text), caption, icon, QMessageBox::Ok | QMessageBox::Cancel,
               QMessageBox::Ok) == QMessageBox::Ok;
}

Answer QtInteraction::askYesNoCancel(const std::string& text, const std::string& caption,
                                     MessageIcon icon) {
    switch (ask(owner(), fromBytes(text), caption, icon,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        // Cancel, and any other result, counts as Cancel.
        default: return Answer::Cancel;
    }
}

QWidget* QtInteraction::owner() const {
    // A road that runs from a dialog (or a worker of one) reports over that
    // dialog, the modal window on top, and so does a page of a sheet or an
    // editor; the seam's own window serves where no dialog is open.
    if (progress_ && QApplication::activeModalWidget() == progress_.get())
        return fennick::ownerWindow(progress_->parentWidget());
    return fennick::windowOnTop(parent_.data());
}

void QtInteraction::setStatusText(const std::string& text) {
    // Without a status bar the text is dropped.
    if (statusBar_) statusBar_->showMessage(fromBytes(text));
}

void QtInteraction::setSelectedScanner(int model) {
    // An empty callback leaves the selection unreported.
    if (selectedScanner_)
        selectedScanner_(model);
}

void QtInteraction::beginProgress(const std::string& caption, int maximum) {
    // A second call replaces and destroys any dialog still open; owner() is evaluated before the
    // assignment, so it still sees the old dialog. The null cancel text gives a dialog without a
    // cancel button.
    progress_ =
        std::make_unique<QProgressDialog>(fromBytes(caption), QString(), 0, maximum, owner());
    progress_->setWindowModality(Qt::WindowModal);
    // With a minimum duration of 0, the dialog appears at once instead of after Qt's usual delay.
    progress_->setMinimumDuration(0);
    progress_->setValue(0);
}

void QtInteraction::setProgress(int value) {
    if (!progress_) return;
    progress_->setValue(value);
    // Lets the dialog repaint while keeping user input out, so the user cannot act on other
    // windows mid-task. Calls made with no dialog open do nothing.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Destroying the dialog closes it; owner() then falls back to the window on top.
void QtInteraction::endProgress() { progress_.reset(); }

void QtInteraction::setWaitCursor(bool on) {
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++waitDepth_;
    } else if (waitDepth_ > 0) {
        // Runs only while waitDepth_ is positive, so an unmatched false call is ignored and
        // restores never outnumber overrides.
        QApplication::restoreOverrideCursor();
        --waitDepth_;
    }
}

}  // namespace brindle

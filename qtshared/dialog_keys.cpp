#include "dialog_keys.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace fennick {
namespace {

// The text field that a key sent to `receiver` edits: the field itself, or
// an editable combo box's field (the combo box takes its keys and hands
// them on).
QLineEdit* editedField(QObject* receiver) {
    if (auto* edit = qobject_cast<QLineEdit*>(receiver))
        return edit;
    if (auto* combo = qobject_cast<QComboBox*>(receiver))
        return combo->lineEdit();
    return nullptr;
}

bool isEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

class DialogKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !isEnter(*static_cast<QKeyEvent*>(event)))
            return false;
        QLineEdit* edit = editedField(watched);
        if (edit == nullptr || qobject_cast<QDialog*>(edit->window()) == nullptr)
            return false;
        const QCompleter* completer = edit->completer();
        if (completer != nullptr && completer->completionMode() == QCompleter::InlineCompletion &&
            edit->hasSelectedText() && edit->selectionEnd() == edit->text().size()) {
            // The text as it shows, without the selection the completer
            // would act on; the field then lets the Enter go on.
            edit->end(false);
        }
        return false;
    }
};

}  // namespace

void setUpDialogKeys() {
    // The handler goes with the application; a new application gets one anew.
    static QPointer<QObject> installed;
    if (installed || qApp == nullptr)
        return;
    installed = new DialogKeys(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace fennick

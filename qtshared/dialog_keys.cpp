#include "dialog_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>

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

// The exclusive group `button` belongs to, with more than one button; null
// for a button of none.
const QButtonGroup* exclusiveGroup(const QAbstractButton* button) {
    const QButtonGroup* group = button->group();
    if (group == nullptr || !group->exclusive() || group->buttons().size() < 2)
        return nullptr;
    return group;
}

void setTabStop(QAbstractButton* button, bool stop) {
    const Qt::FocusPolicy policy = button->focusPolicy();
    if (policy == Qt::NoFocus)
        return;
    button->setFocusPolicy(stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                : Qt::FocusPolicy(policy & ~Qt::TabFocus));
}

// Makes the checked button of `button`'s exclusive group the group's one
// Tab stop. A group with nothing checked is left to Qt, and so is the group
// that holds the focus: Qt makes its focused button the stop, so that Tab
// leaves the group from there.
void enterGroupAtChecked(const QAbstractButton* button) {
    const QButtonGroup* group = exclusiveGroup(button);
    if (group == nullptr)
        return;
    const QAbstractButton* checked = group->checkedButton();
    const QList<QAbstractButton*> buttons = group->buttons();
    if (checked == nullptr ||
        buttons.contains(qobject_cast<QAbstractButton*>(QApplication::focusWidget())))
        return;
    // A checked button that cannot take the focus leaves every button a
    // stop, and Tab takes the first that can.
    const bool reachable = checked->isEnabled() && !checked->isHidden();
    for (QAbstractButton* b : buttons)
        setTabStop(b, !reachable || b == checked);
}

// The Enter of an editable field whose inline completion shows: the text
// as it shows, without the selection the completer would act on; the
// field then lets the Enter go on to the dialog's default button.
void enterAsShown(QObject* receiver, const QKeyEvent& key) {
    if (!isEnter(key))
        return;
    QLineEdit* edit = editedField(receiver);
    if (edit == nullptr || qobject_cast<QDialog*>(edit->window()) == nullptr)
        return;
    const QCompleter* completer = edit->completer();
    if (completer != nullptr && completer->completionMode() == QCompleter::InlineCompletion &&
        edit->hasSelectedText() && edit->selectionEnd() == edit->text().size())
        edit->end(false);
}

}  // namespace

void dialogKeysRule(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Polish:
            // A table walks its cells with Tab unless told otherwise.
            if (auto* view = qobject_cast<QAbstractItemView*>(watched)) {
                view->setTabKeyNavigation(false);
            } else if (auto* button = qobject_cast<QAbstractButton*>(watched);
                       button != nullptr && exclusiveGroup(button) != nullptr) {
                enterGroupAtChecked(button);
                QObject::connect(button, &QAbstractButton::toggled, button,
                                 [button] { enterGroupAtChecked(button); });
            }
            return;
        case QEvent::EnabledChange:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::FocusOut:
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                enterGroupAtChecked(button);
            return;
        case QEvent::KeyPress:
            enterAsShown(watched, *static_cast<QKeyEvent*>(event));
            return;
        default:
            return;
    }
}

}  // namespace fennick

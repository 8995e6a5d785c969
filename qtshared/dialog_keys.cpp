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
#include <QPointer>
#include <QSet>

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

// Tab or Shift+Tab as it moves the focus (with Ctrl it turns a sheet's
// pages, and Alt+Tab is the desktop's).
bool isTab(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
           (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
}

// A table or list that `w` is, or stands in (an edit over a cell), lets Tab
// and Shift+Tab go on to the window's next or previous control.
void letTabLeaveViews(QWidget* w) {
    for (; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            view->setTabKeyNavigation(false);
    }
}

// The exclusive group of `button`: its button group's buttons, or the
// auto-exclusive buttons beside it; empty for a button of no such group.
QList<QAbstractButton*> exclusiveGroup(QAbstractButton* button) {
    if (!button->isCheckable())
        return {};
    if (const QButtonGroup* group = button->group())
        return group->exclusive() ? group->buttons() : QList<QAbstractButton*>{};
    if (!button->autoExclusive() || button->parentWidget() == nullptr)
        return {};
    QList<QAbstractButton*> group;
    const auto beside =
        button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
    for (QAbstractButton* b : beside) {
        if (b->isCheckable() && b->autoExclusive() && b->group() == nullptr)
            group << b;
    }
    return group;
}

void setTabStop(QAbstractButton* button, bool stop) {
    const Qt::FocusPolicy policy = button->focusPolicy();
    if (policy == Qt::NoFocus)
        return;
    button->setFocusPolicy(stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                : Qt::FocusPolicy(policy & ~Qt::TabFocus));
}

// Makes the checked button of each exclusive group of `window` the group's
// one Tab stop, before Tab moves the focus. The group that holds the focus
// keeps the stop Qt gave it; a group with nothing checked is left to Qt.
void enterGroupsAtChecked(QWidget* window, const QWidget* focus) {
    QSet<QAbstractButton*> seen;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (seen.contains(button))
            continue;
        const QList<QAbstractButton*> group = exclusiveGroup(button);
        for (QAbstractButton* b : group)
            seen.insert(b);
        if (group.size() < 2 || group.contains(focus))
            continue;
        QAbstractButton* checked = nullptr;
        for (QAbstractButton* b : group) {
            if (b->isChecked())
                checked = b;
        }
        if (checked == nullptr)
            continue;
        // A checked button that cannot take the focus leaves every button a
        // stop, and Tab takes the first that can.
        const bool reachable = checked->isEnabled() && checked->isVisibleTo(window);
        for (QAbstractButton* b : group)
            setTabStop(b, !reachable || b == checked);
    }
}

class DialogKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (isTab(key)) {
            if (auto* w = qobject_cast<QWidget*>(watched)) {
                letTabLeaveViews(w);
                enterGroupsAtChecked(w->window(), QApplication::focusWidget());
            }
            return false;
        }
        if (!isEnter(key))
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

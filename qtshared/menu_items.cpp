#include "menu_items.h"

#include <QAccessible>
#include <QAction>
#include <QActionEvent>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

namespace fennick {
namespace {

const char* const kToldName = "fennick-told-item";

// What assistive technology was last told of an action's items, kept with
// the action.
class ToldItem final : public QObject {
    Q_OBJECT

public:
    explicit ToldItem(QAction& action)
        : QObject(&action),
          text(action.text()),
          enabled(action.isEnabled()),
          checked(action.isChecked()) {
        setObjectName(QLatin1String(kToldName));
    }

    QString text;
    bool enabled;
    bool checked;
};

ToldItem* toldOf(const QAction& action) {
    return action.findChild<ToldItem*>(QLatin1String(kToldName), Qt::FindDirectChildrenOnly);
}

// Whether a menu or a menu bar shows `action`.
bool inAMenu(const QAction& action) {
    for (const QObject* shown : action.associatedObjects()) {
        if (qobject_cast<const QMenu*>(shown) != nullptr ||
            qobject_cast<const QMenuBar*>(shown) != nullptr)
            return true;
    }
    return false;
}

// Tells assistive technology that the state `changed` names (one state: the
// AT-SPI bridge passes on only the first it knows of an event) of the item
// of `action` changed.
void tellState(QAction& action, QAccessible::State changed) {
    QAccessibleStateChangeEvent event(&action, changed);
    QAccessible::updateAccessibility(&event);
}

// Tells what changed of the items of `action` since `told`, and keeps it.
void tellChanges(QAction& action, ToldItem& told) {
    const bool nameChanged = action.text() != told.text;
    const bool enabledChanged = action.isEnabled() != told.enabled;
    const bool checkedChanged = action.isChecked() != told.checked;
    told.text = action.text();
    told.enabled = action.isEnabled();
    told.checked = action.isChecked();
    if (!QAccessible::isActive())
        return;
    // An item nobody has read has no interface yet (Qt makes those of its
    // own menus as they are read), and nothing to correct.
    QAccessibleInterface* item =
        inAMenu(action) ? QAccessible::queryAccessibleInterface(&action) : nullptr;
    if (item == nullptr || !item->isValid())
        return;
    if (nameChanged) {
        QAccessibleEvent event(&action, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    if (enabledChanged) {
        QAccessible::State changed;
        changed.disabled = true;
        tellState(action, changed);
    }
    if (checkedChanged) {
        QAccessible::State changed;
        changed.checked = true;
        tellState(action, changed);
    }
}

}  // namespace

// Qt sends ActionAdded to each widget an action is added to, and
// ActionChanged to the action whenever anything of it changes (the action
// passes it on to its widgets).
void menuItemRule(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ActionAdded) {
        if (!watched->isWidgetType())
            return;
        QAction* action = static_cast<QActionEvent*>(event)->action();
        if (action != nullptr && toldOf(*action) == nullptr)
            new ToldItem(*action);
        return;
    }
    if (type != QEvent::ActionChanged)
        return;
    auto* action = qobject_cast<QAction*>(watched);
    if (action == nullptr)
        return;
    if (ToldItem* told = toldOf(*action))
        tellChanges(*action, *told);
}

}  // namespace fennick

#include "menu_items.moc"

#include "item_views.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QFocusEvent>

namespace fennick {
namespace {

// Tells that the focus is on the current item of `view`, if it still has
// the focus and a current item.
void tellCurrentItem(QAbstractItemView* view) {
    if (!view->hasFocus() || !view->currentIndex().isValid() || !QAccessible::isActive())
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface* current = list != nullptr ? list->focusChild() : nullptr;
    const int index = current != nullptr ? list->indexOfChild(current) : -1;
    if (index < 0)
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

// Qt tells of the list's focus after the list has taken its FocusIn event:
// the current item is told once that event has been dealt with.
void currentItemRule(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn)
        return;
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (view == nullptr || view->window()->windowType() == Qt::Popup)
        return;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason)
        return;
    // A list that goes meanwhile takes the call with it.
    QMetaObject::invokeMethod(
        view, [view] { tellCurrentItem(view); }, Qt::QueuedConnection);
}

}  // namespace fennick

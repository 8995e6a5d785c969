#include "shell/menu_item_access.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QWindow>

#include "field_names.h"

namespace brindle {
namespace {

const char* const kMenuItem = "fennickMenuItem";

// The menu or menu bar that shows `action`, if any.
QWidget* ownerOf(const QAction* action) {
    for (QObject* shown : action->associatedObjects()) {
        if (qobject_cast<QMenu*>(shown) != nullptr || qobject_cast<QMenuBar*>(shown) != nullptr)
            return static_cast<QWidget*>(shown);
    }
    return nullptr;
}

// The name the item of `action` is read by: its text up to the tab, without
// access-key markers.
QString nameOf(const QAction* action) {
    const QString whole = action->text();
    return fennick::spokenText(whole.left(whole.indexOf(QLatin1Char('\t'))));
}

QAction* activeActionOf(const QWidget* owner) {
    if (const auto* menu = qobject_cast<const QMenu*>(owner))
        return menu->activeAction();
    if (const auto* bar = qobject_cast<const QMenuBar*>(owner))
        return bar->activeAction();
    return nullptr;
}

// A menu item read as the header says.
class MenuItem final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuItem(QAction* action) : action_(action) {}

    bool isValid() const override { return action_ != nullptr && owner() != nullptr; }
    QObject* object() const override { return action_; }
    QWindow* window() const override {
        QWidget* owner = this->owner();
        return owner != nullptr ? owner->window()->windowHandle() : nullptr;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(owner());
    }
    // An item that opens a menu has that menu as its child; a command has
    // none.
    QAccessibleInterface* child(int index) const override {
        return index == 0 && opened() != nullptr ? QAccessible::queryAccessibleInterface(opened())
                                                 : nullptr;
    }
    int childCount() const override { return opened() != nullptr ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && opened() != nullptr && child->object() == opened() ? 0 : -1;
    }

    QString text(QAccessible::Text t) const override {
        if (action_ == nullptr)
            return {};
        switch (t) {
            case QAccessible::Name:
                return nameOf(action_);
            case QAccessible::Accelerator:
                if (const QString keys = shortcut(QKeySequence::NativeText); !keys.isEmpty())
                    return keys;
                return QKeySequence::mnemonic(action_->text()).toString(QKeySequence::NativeText);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        QWidget* owner = this->owner();
        QRect at;
        if (auto* menu = qobject_cast<QMenu*>(owner))
            at = menu->actionGeometry(action_);
        else if (auto* bar = qobject_cast<QMenuBar*>(owner))
            at = bar->actionGeometry(action_);
        return owner != nullptr ? at.translated(owner->mapToGlobal(QPoint(0, 0))) : QRect();
    }
    QAccessible::Role role() const override {
        return action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        QWidget* owner = this->owner();
        s.invisible = owner == nullptr || !owner->isVisible() || !action_->isVisible();
        s.disabled = action_->isSeparator() || !action_->isEnabled();
        s.checkable = action_->isCheckable();
        s.checked = action_->isChecked();
        s.focused = owner != nullptr && activeActionOf(owner) == action_;
        s.hotTracked = owner != nullptr && owner->style()->styleHint(QStyle::SH_Menu_MouseTracking);
        if (const QMenu* menu = opened(); menu != nullptr) {
            s.hasPopup = true;
            s.expandable = true;
            s.expanded = menu->isVisible();
            s.collapsed = !menu->isVisible();
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (action_ == nullptr || action_->isSeparator())
            return {};
        return {opened() != nullptr ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (action_ == nullptr || !action_->isEnabled())
            return;
        QMenu* shown = opened();
        if (shown == nullptr) {
            if (name == pressAction())
                action_->trigger();
            return;
        }
        if (name != showMenuAction())
            return;
        if (shown->isVisible())
            shown->hide();
        else if (auto* menu = qobject_cast<QMenu*>(owner()))
            menu->setActiveAction(action_);
        else if (auto* bar = qobject_cast<QMenuBar*>(owner()))
            bar->setActiveAction(action_);
    }
    // The keys that run a command from anywhere, as Qt's own items give
    // them; an item without such keys gives none.
    QStringList keyBindingsForAction(const QString& name) const override {
        const QString keys = shortcut(QKeySequence::PortableText);
        if (name != pressAction() || keys.isEmpty())
            return {};
        return {keys};
    }

private:
    QWidget* owner() const { return action_ != nullptr ? ownerOf(action_) : nullptr; }
    // The menu the item opens, if it opens one.
    QMenu* opened() const { return action_ != nullptr ? action_->menu<QMenu*>() : nullptr; }

    // The command's shortcut; else the keys its text shows behind the tab.
    QString shortcut(QKeySequence::SequenceFormat format) const {
        if (!action_->shortcut().isEmpty())
            return action_->shortcut().toString(format);
        const QString whole = action_->text();
        const qsizetype tab = whole.indexOf(QLatin1Char('\t'));
        return tab >= 0 ? whole.mid(tab + 1).trimmed() : QString();
    }

    QPointer<QAction> action_;
};

QAccessibleInterface* menuItem(const QString& className, QObject* object) {
    auto* action = qobject_cast<QAction*>(object);
    if (className != QLatin1String("QAction") || action == nullptr ||
        !action->property(kMenuItem).toBool())
        return nullptr;
    return new MenuItem(action);
}

// Tells assistive technology that the item that opens `submenu` changed
// from collapsed to expanded or back.
void tellOpened(QMenu* submenu) {
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(submenu->menuAction(), changed);
    QAccessible::updateAccessibility(&event);
}

// Once `submenu` has closed: when the menu it came from is still the open
// one with the submenu's item current, the focus is back on that item.
void tellFocusBack(QMenu* submenu) {
    QAction* item = submenu->menuAction();
    auto* from = qobject_cast<QMenu*>(ownerOf(item));
    if (from == nullptr || !from->isVisible() || from->activeAction() != item ||
        QApplication::activePopupWidget() != from)
        return;
    QAccessibleEvent focus(from, QAccessible::Focus);
    focus.setChild(static_cast<int>(from->actions().indexOf(item)));
    QAccessible::updateAccessibility(&focus);
}

void watchSubmenu(QMenu* submenu) {
    QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu] { tellOpened(submenu); });
    QObject::connect(submenu, &QMenu::aboutToHide, submenu, [submenu] {
        tellOpened(submenu);
        // Closing every menu at once (a command chosen, a click outside)
        // hides the menus it came from after this one: look once all of
        // them are done.
        QMetaObject::invokeMethod(
            submenu, [submenu] { tellFocusBack(submenu); }, Qt::QueuedConnection);
    });
}

}  // namespace

void readAsMenuItem(QAction* action) {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(menuItem);
        return true;
    }();
    if (action->property(kMenuItem).toBool())
        return;
    action->setProperty(kMenuItem, true);
    if (auto* submenu = action->menu<QMenu*>())
        watchSubmenu(submenu);
}

}  // namespace brindle

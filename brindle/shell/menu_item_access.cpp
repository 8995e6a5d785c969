#include "shell/menu_item_access.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QWindow>

#include "field_names.h"

namespace brindle {
namespace {

const char* const kMenuCommand = "fennickMenuCommand";

// The menu item of a command, read as the header says.
class MenuCommandItem final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuCommandItem(QAction* action) : action_(action) {}

    bool isValid() const override { return action_ != nullptr && owner() != nullptr; }
    QObject* object() const override { return action_; }
    QWindow* window() const override {
        QMenu* menu = owner();
        return menu != nullptr ? menu->window()->windowHandle() : nullptr;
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
    // A command opens no submenu: the item has no children.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (action_ == nullptr)
            return {};
        const QString whole = action_->text();
        const qsizetype tab = whole.indexOf(QLatin1Char('\t'));
        switch (t) {
            case QAccessible::Name:
                return fennick::spokenText(whole.left(tab));
            case QAccessible::Accelerator:
                if (!action_->shortcut().isEmpty())
                    return action_->shortcut().toString(QKeySequence::NativeText);
                if (tab >= 0)
                    return whole.mid(tab + 1).trimmed();
                return QKeySequence::mnemonic(whole).toString(QKeySequence::NativeText);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        QMenu* menu = owner();
        return menu != nullptr
                   ? menu->actionGeometry(action_).translated(menu->mapToGlobal(QPoint(0, 0)))
                   : QRect();
    }
    QAccessible::Role role() const override {
        return action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        QMenu* menu = owner();
        s.invisible = menu == nullptr || !menu->isVisible() || !action_->isVisible();
        s.disabled = action_->isSeparator() || !action_->isEnabled();
        s.checkable = action_->isCheckable();
        s.checked = action_->isChecked();
        s.focused = menu != nullptr && menu->activeAction() == action_;
        s.hotTracked = menu != nullptr && menu->style()->styleHint(QStyle::SH_Menu_MouseTracking);
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (action_ == nullptr || action_->isSeparator())
            return {};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && action_->isEnabled())
            action_->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The menu that shows the item.
    QMenu* owner() const {
        if (action_ == nullptr)
            return nullptr;
        for (QObject* shown : action_->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(shown))
                return menu;
        }
        return nullptr;
    }

    QPointer<QAction> action_;
};

QAccessibleInterface* menuCommandItem(const QString& className, QObject* object) {
    auto* action = qobject_cast<QAction*>(object);
    if (className != QLatin1String("QAction") || action == nullptr ||
        !action->property(kMenuCommand).toBool())
        return nullptr;
    return new MenuCommandItem(action);
}

}  // namespace

void readAsMenuCommand(QAction* action) {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(menuCommandItem);
        return true;
    }();
    action->setProperty(kMenuCommand, true);
}

}  // namespace brindle

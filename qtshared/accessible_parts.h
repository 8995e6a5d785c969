#pragma once
// Children of a custom widget's accessible interface that are no objects of
// their own (a tab of a tab strip, a row of a list), for the widget's
// QAccessibleWidget to hand out.

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <vector>

namespace fennick {

// A part of the widget `Owner` that has no children: no object of its own,
// shown in the owner's window, the owner's interface its parent. What it
// is (its name, role, state and place) is the subclass's to say.
template <class Owner>
class AccessiblePart : public QAccessibleInterface {
public:
    explicit AccessiblePart(Owner* owner) : owner_(owner) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return owner_ != nullptr ? owner_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(owner_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    QPointer<Owner> owner_;
};

// The parts of one interface by their index: each made when first asked
// for and registered with Qt, and kept, registered, until this ends (with
// the interface that holds it).
class AccessibleParts {
public:
    AccessibleParts() = default;
    ~AccessibleParts();
    AccessibleParts(const AccessibleParts&) = delete;
    AccessibleParts& operator=(const AccessibleParts&) = delete;

    // The part at `index` (0 or more), made by `make` the first time.
    QAccessibleInterface* at(int index, const std::function<QAccessibleInterface*()>& make);
    // The index of a part made here; -1 for any other interface.
    int indexOf(const QAccessibleInterface* part) const;

private:
    std::vector<QAccessible::Id> ids_;  // 0 where none was made yet
};

}  // namespace fennick

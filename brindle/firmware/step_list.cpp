/*
 * Gives StepList, a one-column tree of upgrade steps, an assistive-technology view in which the
 * column title is child 0 and each top-level row is a read-only check box at child row+1. The
 * constructor installs a factory once; for a StepList object the factory returns a StepListAccess.
 * That object creates a title or row part the first time an index is asked for and keeps it in
 * parts_. Each part reads its text, tick and geometry from the list on every query. showStep
 * changes a row and, when a client is listening, raises name and check events at the same child
 * index the parts answer to.
 */
#include "firmware/step_list.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>

#include "accessible_parts.h"
#include "field_names.h"
#include "res/id_name.h"

namespace brindle {
namespace {

// The list's children for assistive technology: its column title first,
// then its rows, as Qt counts a tree view's children when it tells of them
// (the current row, the selection).
constexpr int kTitleChildren = 1;

// Row 0 is child 1, behind the title at child 0; child(), childAt, focusChild and showStep's
// events all go through this, so a row's events and its part agree.
int childOfRow(int row) {
    return row + kTitleChildren;
}

// Where `local`, a rectangle of `widget`, lies on the screen.
QRect onScreen(const QWidget& widget, const QRect& local) {
    // The rectangle is moved by the widget's screen offset and keeps its size.
    return {widget.mapToGlobal(local.topLeft()), local.size()};
}

// A part of the list (its title or a row) for assistive technology.
using ListPart = fennick::AccessiblePart<StepList>;

// The list's column title.
class StepTitle final : public ListPart {
public:
    using ListPart::ListPart;

    bool isValid() const override { return owner_ != nullptr; }
    QString text(QAccessible::Text t) const override {
        // Only the name is given, taken from the header item's first column; every other text kind
        // is empty.
        if (t != QAccessible::Name || owner_ == nullptr || owner_->headerItem() == nullptr)
            return {};
        return owner_->headerItem()->text(0);
    }
    QRect rect() const override {
        if (owner_ == nullptr)
            return {};
        const QHeaderView* header = owner_->header();
        return onScreen(*header, header->rect());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State s;
        // Hidden while the header is hidden, so a reader skips a title the user cannot see.
        s.invisible = owner_ == nullptr || !owner_->header()->isVisible();
        return s;
    }
};

// A step: a check box that the user cannot change.
class StepRow final : public ListPart {
public:
    // The part keeps a row number, not an item: it describes whatever item is at that row now, and
    // reports itself invalid and invisible once the list has fewer rows.
    StepRow(StepList* list, int row) : ListPart(list), row_(row) {}

    bool isValid() const override { return item() != nullptr; }
    QString text(QAccessible::Text t) const override {
        const QTreeWidgetItem* step = item();
        return t == QAccessible::Name && step != nullptr ? step->text(0) : QString();
    }
    QRect rect() const override {
        const StepList* list = owner_.data();
        const QTreeWidgetItem* step = list != nullptr ? list->topLevelItem(row_) : nullptr;
        return step != nullptr ? onScreen(*list->viewport(), list->visualItemRect(step)) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override {
        QAccessible::State s;
        const StepList* list = owner_.data();
        const QTreeWidgetItem* step = list != nullptr ? list->topLevelItem(row_) : nullptr;
        if (step == nullptr) {
            s.invisible = true;
            return s;
        }
        s.checkable = true;
        s.checked = step->checkState(0) == Qt::Checked;
        // Read-only because addStep clears ItemIsUserCheckable; only showStep changes the tick.
        s.readOnly = true;
        s.focusable = true;
        s.selectable = true;
        s.selected = step->isSelected();
        s.focused = list->hasFocus() && list->currentItem() == step;
        s.disabled = !list->isEnabled();
        // A row scrolled out of view counts as invisible: visualItemRect is in viewport
        // coordinates, so it is tested against the viewport's own rect.
        s.invisible =
            !list->isVisible() || !list->viewport()->rect().intersects(list->visualItemRect(step));
        return s;
    }

private:
    QTreeWidgetItem* item() const { return owner_ != nullptr ? owner_->topLevelItem(row_) : nullptr; }

    int row_;
};

// The list itself: its title and its rows, each made as it is first asked
// for and kept while the list lives.
class StepListAccess final : public QAccessibleWidget {
public:
    explicit StepListAccess(StepList* list) : QAccessibleWidget(list, QAccessible::List) {}

    // With five steps this is 6: index 0 is the title and 1 to 5 are the rows.
    int childCount() const override { return kTitleChildren + list()->topLevelItemCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Index 0 makes the title and index 3 a part for row 2; later requests for the same index
        // return the same object.
        return parts_.at(index, [&]() -> QAccessibleInterface* {
            if (index < kTitleChildren)
                return new StepTitle(list());
            return new StepRow(list(), index - kTitleChildren);
        });
    }
    int indexOfChild(const QAccessibleInterface* part) const override {
        return parts_.indexOf(part);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // itemAt finds only rows, so a point on the header or below the last row gives null rather
        // than the title.
        const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
        QTreeWidgetItem* step = list()->itemAt(at);
        return step != nullptr ? child(childOfRow(list()->indexOfTopLevelItem(step))) : nullptr;
    }
    // The current row, where the keys act.
    QAccessibleInterface* focusChild() const override {
        QTreeWidgetItem* current = list()->currentItem();
        return current != nullptr ? child(childOfRow(list()->indexOfTopLevelItem(current)))
                                  : nullptr;
    }

private:
    StepList* list() const { return static_cast<StepList*>(widget()); }

    mutable fennick::AccessibleParts parts_;
};

QAccessibleInterface* stepListAccess(const QString& className, QObject* object) {
    // Only an object whose class is exactly StepList gets this interface; null lets Qt use another
    // factory or its default.
    if (className != QLatin1String(StepList::staticMetaObject.className()))
        return nullptr;
    auto* list = qobject_cast<StepList*>(object);
    return list != nullptr ? new StepListAccess(list) : nullptr;
}

}  // namespace

StepList::StepList(int id, const QString& name, const QString& title, QWidget* parent)
    : QTreeWidget(parent) {
    // The static runs its lambda once, when the first StepList is built, so the factory is
    // installed once per process however many lists exist.
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(stepListAccess);
        return true;
    }();
    setObjectName(res::idName(id));
    fennick::nameField(this, name);
    setColumnCount(1);
    setHeaderLabels({title});
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void StepList::addStep(const QString& text) {
    auto* step = new QTreeWidgetItem(this, {text});
    // The box still shows, because a check state is set next, but a click cannot change it.
    step->setFlags(step->flags() & ~Qt::ItemIsUserCheckable);
    step->setCheckState(0, Qt::Unchecked);
    step->setToolTip(0, text);
}

void StepList::showStep(int row, const QString& text, bool done) {
    QTreeWidgetItem* step = topLevelItem(row);
    if (step == nullptr)
        return;
    // Both changes are measured before the setters overwrite the old text and state.
    const bool renamed = step->text(0) != text;
    // True only when the old tick differs from done: re-ticking an already ticked row raises no
    // event.
    const bool ticked = (step->checkState(0) == Qt::Checked) != done;
    step->setText(0, text);
    step->setToolTip(0, text);
    step->setCheckState(0, done ? Qt::Checked : Qt::Unchecked);
    // The row is already updated; only the notifications are skipped when no client is listening.
    if (!QAccessible::isActive())
        return;
    if (renamed) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        event.setChild(childOfRow(row));
        QAccessible::updateAccessibility(&event);
    }
    if (ticked) {
        QAccessible::State changed;
        // The event marks which state changed, not its new value; the client reads the value from
        // the row's state().
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        event.setChild(childOfRow(row));
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace brindle

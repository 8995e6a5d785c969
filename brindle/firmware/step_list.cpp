#include "firmware/step_list.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPointer>
#include <vector>

#include "field_names.h"
#include "res/id_name.h"

namespace brindle {
namespace {

// The list's children for assistive technology: its column title first,
// then its rows, as Qt counts a tree view's children when it tells of them
// (the current row, the selection).
constexpr int kTitleChildren = 1;

int childOfRow(int row) {
    return row + kTitleChildren;
}

// Where `local`, a rectangle of `widget`, lies on the screen.
QRect onScreen(const QWidget& widget, const QRect& local) {
    return {widget.mapToGlobal(local.topLeft()), local.size()};
}

// A part of the list (its title or a row) for assistive technology.
class ListPart : public QAccessibleInterface {
public:
    explicit ListPart(StepList* list) : list_(list) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return list_ != nullptr ? list_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation) const override {
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    QPointer<StepList> list_;
};

// The list's column title.
class StepTitle final : public ListPart {
public:
    using ListPart::ListPart;

    bool isValid() const override { return list_ != nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || list_ == nullptr || list_->headerItem() == nullptr)
            return {};
        return list_->headerItem()->text(0);
    }
    QRect rect() const override {
        if (list_ == nullptr)
            return {};
        const QHeaderView* header = list_->header();
        return onScreen(*header, header->rect());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = list_ == nullptr || !list_->header()->isVisible();
        return s;
    }
};

// A step: a check box that the user cannot change.
class StepRow final : public ListPart {
public:
    StepRow(StepList* list, int row) : ListPart(list), row_(row) {}

    bool isValid() const override { return item() != nullptr; }
    QString text(QAccessible::Text t) const override {
        const QTreeWidgetItem* step = item();
        return t == QAccessible::Name && step != nullptr ? step->text(0) : QString();
    }
    QRect rect() const override {
        const StepList* list = list_.data();
        const QTreeWidgetItem* step = list != nullptr ? list->topLevelItem(row_) : nullptr;
        return step != nullptr ? onScreen(*list->viewport(), list->visualItemRect(step)) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override {
        QAccessible::State s;
        const StepList* list = list_.data();
        const QTreeWidgetItem* step = list != nullptr ? list->topLevelItem(row_) : nullptr;
        if (step == nullptr) {
            s.invisible = true;
            return s;
        }
        s.checkable = true;
        s.checked = step->checkState(0) == Qt::Checked;
        s.readOnly = true;
        s.focusable = true;
        s.selectable = true;
        s.selected = step->isSelected();
        s.focused = list->hasFocus() && list->currentItem() == step;
        s.disabled = !list->isEnabled();
        s.invisible =
            !list->isVisible() || !list->viewport()->rect().intersects(list->visualItemRect(step));
        return s;
    }

private:
    QTreeWidgetItem* item() const { return list_ != nullptr ? list_->topLevelItem(row_) : nullptr; }

    int row_;
};

// The list itself: its title and its rows, each made as it is first asked
// for and kept while the list lives.
class StepListAccess final : public QAccessibleWidget {
public:
    explicit StepListAccess(StepList* list) : QAccessibleWidget(list, QAccessible::List) {}
    ~StepListAccess() override {
        for (const QAccessible::Id id : parts_) {
            if (id != 0)
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return kTitleChildren + list()->topLevelItemCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (static_cast<std::size_t>(index) >= parts_.size())
            parts_.resize(static_cast<std::size_t>(index) + 1, 0);
        QAccessible::Id& id = parts_[static_cast<std::size_t>(index)];
        if (id == 0) {
            QAccessibleInterface* part =
                index < kTitleChildren ? static_cast<QAccessibleInterface*>(new StepTitle(list()))
                                       : new StepRow(list(), index - kTitleChildren);
            id = QAccessible::registerAccessibleInterface(part);
        }
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* part) const override {
        const QAccessible::Id id =
            part != nullptr ? QAccessible::uniqueId(const_cast<QAccessibleInterface*>(part)) : 0;
        for (std::size_t i = 0; id != 0 && i < parts_.size(); ++i) {
            if (parts_[i] == id)
                return static_cast<int>(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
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

    mutable std::vector<QAccessible::Id> parts_;
};

QAccessibleInterface* stepListAccess(const QString& className, QObject* object) {
    if (className != QLatin1String(StepList::staticMetaObject.className()))
        return nullptr;
    auto* list = qobject_cast<StepList*>(object);
    return list != nullptr ? new StepListAccess(list) : nullptr;
}

}  // namespace

StepList::StepList(int id, const QString& name, const QString& title, QWidget* parent)
    : QTreeWidget(parent) {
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
    step->setFlags(step->flags() & ~Qt::ItemIsUserCheckable);
    step->setCheckState(0, Qt::Unchecked);
    step->setToolTip(0, text);
}

void StepList::showStep(int row, const QString& text, bool done) {
    QTreeWidgetItem* step = topLevelItem(row);
    if (step == nullptr)
        return;
    const bool renamed = step->text(0) != text;
    const bool ticked = (step->checkState(0) == Qt::Checked) != done;
    step->setText(0, text);
    step->setToolTip(0, text);
    step->setCheckState(0, done ? Qt::Checked : Qt::Unchecked);
    if (!QAccessible::isActive())
        return;
    if (renamed) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        event.setChild(childOfRow(row));
        QAccessible::updateAccessibility(&event);
    }
    if (ticked) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        event.setChild(childOfRow(row));
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace brindle

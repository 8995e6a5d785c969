#include "combo_boxes.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPointer>
#include <memory>

namespace fennick {

void comboTextRule(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Polish)
        return;
    auto* combo = qobject_cast<QComboBox*>(watched);
    if (combo == nullptr)
        return;
    // The item Qt last told. As the box takes a new item, Qt makes it the
    // current one, puts its text into the field and only then tells the
    // item: a text change while the current item is not yet the one told
    // is Qt's to tell.
    auto told = std::make_shared<int>(combo->currentIndex());
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [told](int index) { *told = index; });
    QObject::connect(combo, &QComboBox::editTextChanged, combo, [combo, told] {
        if (combo->currentIndex() != *told || !QAccessible::isActive())
            return;
        QAccessibleEvent renamed(combo, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    });
}

namespace {

// The selection model whose signals a key holds back, until the key has
// been taken.
struct HeldBack {
    QPointer<QItemSelectionModel> model;
    bool wasBlocked = false;
};

HeldBack& heldBack() {
    static HeldBack held;
    return held;
}

void letGo() {
    HeldBack& held = heldBack();
    if (held.model != nullptr)
        held.model->blockSignals(held.wasBlocked);
    held.model = nullptr;
}

// Holds back the signals of `model` while the key being delivered is
// taken: they come back once the event loop runs again, or at the next
// key, whichever is first.
void holdBack(QItemSelectionModel* model) {
    letGo();
    heldBack() = {model, model->blockSignals(true)};
    QMetaObject::invokeMethod(model, &letGo, Qt::QueuedConnection);
}

}  // namespace

// A closed, not editable QComboBox hands a key with a text (but Space,
// which opens its list) to its list view's keyboard search: the view's
// current item is first set to the box's own and then moved to the next
// item that starts with the text, and QListView tells each move as the
// focus of that item, shown or not. The selection model holds the view's
// current item and tells the view of each change; held back, it still
// moves, and the box then takes the item the search found and tells it.
void comboTypeAheadRule(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return;
    letGo();
    auto* combo = qobject_cast<QComboBox*>(watched);
    if (combo == nullptr || combo->isEditable())
        return;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->text().isEmpty() || key->key() == Qt::Key_Space)
        return;
    QAbstractItemView* list = combo->view();
    if (list == nullptr || list->isVisible() || list->selectionModel() == nullptr)
        return;
    holdBack(list->selectionModel());
}

}  // namespace fennick

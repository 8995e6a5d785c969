#pragma once
// What a screen reader hears for the controls of a window, as the tests of
// both programs check it: every field, list, table, tree, progress bar and
// row of tabs has a name that says what it holds (a combo box through a
// label of its own), fields side by side in one box are told apart, a group
// box is heard by its own title, and no name carries a tab, a line break or
// an access-key marker.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "field_names.h"

namespace fennick::test {

// Whether `w` is a part of a composite control that its owner names: the
// pieces of a combo box (its text entry is checked on its own), of a spin
// box, of a scroll area or of an item view (an item view's cell editor
// excepted), and Qt's own helper widgets.
inline bool insidePart(const QWidget* w) {
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    for (const QWidget* up = w->parentWidget(); up != nullptr && !up->isWindow();
         up = up->parentWidget()) {
        if (qobject_cast<const QComboBox*>(up) != nullptr)
            return true;
        if (qobject_cast<const QAbstractSpinBox*>(up) != nullptr)
            return true;
        if (qobject_cast<const QAbstractItemView*>(up) != nullptr)
            return qobject_cast<const QLineEdit*>(w) == nullptr;
    }
    // A combo box's popup is a window of its own inside the combo box.
    for (const QObject* up = w->parent(); up != nullptr; up = up->parent()) {
        if (qobject_cast<const QComboBox*>(up) != nullptr)
            return true;
    }
    return false;
}

// Whether a listener needs a name for `w`: a field, a list, a table, a
// tree, a progress bar, a button or a row of tabs.
inline bool needsName(const QWidget* w) {
    if (insidePart(w) || qobject_cast<const QHeaderView*>(w) != nullptr)
        return false;
    if (qobject_cast<const QLineEdit*>(w) != nullptr ||
        qobject_cast<const QComboBox*>(w) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
        qobject_cast<const QAbstractItemView*>(w) != nullptr ||
        qobject_cast<const QProgressBar*>(w) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(w) != nullptr ||
        qobject_cast<const QTextEdit*>(w) != nullptr ||
        qobject_cast<const QAbstractButton*>(w) != nullptr ||
        qobject_cast<const QTabBar*>(w) != nullptr)
        return true;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w));
    return face != nullptr && face->role() == QAccessible::PageTabList;
}

// The name assistive technology reads for `w`, as the AT-SPI bridge takes
// it from Qt's accessibility tree: the accessible name Qt reports. A combo
// box is the odd one: on this platform Qt reports its current item as its
// name, so a screen reader names it by a label that points at it (the
// labelled-by relation). Of those it takes a label of its own and drops one
// that is an ancestor, such as the title of the group box the combo box
// sits in.
inline QString heardName(QWidget* w) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    if (face == nullptr)
        return {};
    if (face->role() != QAccessible::ComboBox)
        return face->text(QAccessible::Name);
    for (const auto& [label, relation] : face->relations(QAccessible::Label)) {
        if (label == nullptr || relation != QAccessible::Label)
            continue;
        auto* labelWidget = qobject_cast<QLabel*>(label->object());
        if (labelWidget != nullptr && !labelWidget->isAncestorOf(w))
            return label->text(QAccessible::Name);
    }
    return {};
}

// What is wrong with a name a listener hears; empty when nothing is.
inline std::string nameFault(const QString& name) {
    if (name.trimmed().isEmpty())
        return "no name";
    if (name.contains(QLatin1Char('\t')) || name.contains(QLatin1Char('\n')) ||
        name.contains(QLatin1Char('\r')))
        return "raw text in \"" + name.toStdString() + "\"";
    // An access-key marker ("&Data"); a "&" standing alone ("Code 4 & Code
    // 5") is text.
    for (qsizetype i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == QLatin1Char('&') && name[i + 1].isLetterOrNumber())
            return "access-key marker in \"" + name.toStdString() + "\"";
    }
    return {};
}

// `w` for a failure message: its class, object name and the boxes above it.
inline std::string describe(const QWidget* w) {
    std::string text = w->metaObject()->className();
    text += " '" + w->objectName().toStdString() + "'";
    for (const QWidget* up = w->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (const auto* box = qobject_cast<const QGroupBox*>(up); box != nullptr)
            text += " in \"" + box->title().toStdString() + "\"";
        if (up->isWindow())
            break;
    }
    return text;
}

// The faults of the names of the controls shown in `window` (a control
// hidden there is out of a listener's reach): a control without a name or
// with raw text in it, an editable combo box whose text entry has
// no name, two fields in one box that sound the same, a group box heard by
// other than its own title, a label with raw text, and menu items with raw
// text.
inline std::vector<std::string> namingFaults(QWidget& window) {
    std::vector<std::string> faults;
    std::map<std::pair<const QWidget*, QString>, const QWidget*> heard;
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* w : widgets) {
        if (!needsName(w) || (w != &window && !w->isVisibleTo(&window)))
            continue;
        const QString name = heardName(w);
        if (const std::string fault = nameFault(name); !fault.empty()) {
            faults.push_back(describe(w) + ": " + fault);
            continue;
        }
        if (auto* combo = qobject_cast<QComboBox*>(w); combo != nullptr && combo->isEditable()) {
            const std::string fault = nameFault(heardName(combo->lineEdit()));
            if (!fault.empty())
                faults.push_back(describe(w) + ", its text entry: " + fault);
        }
        if (qobject_cast<QAbstractButton*>(w) != nullptr)
            continue;
        const auto [at, added] = heard.emplace(std::pair(w->parentWidget(), name), w);
        if (!added)
            faults.push_back(describe(w) + " sounds like " + describe(at->second) + ": \"" +
                             name.toStdString() + "\"");
    }
    // A group box is heard by its own title, a label in one line.
    for (QGroupBox* box : window.findChildren<QGroupBox*>()) {
        if (box->title().isEmpty() || !box->isVisibleTo(&window))
            continue;
        const QString name = heardName(box);
        if (const std::string fault = nameFault(name); !fault.empty())
            faults.push_back(describe(box) + ": " + fault);
        else if (name != fennick::spokenText(box->title()))
            faults.push_back(describe(box) + " is heard as \"" + name.toStdString() + "\"");
    }
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (insidePart(label) || !label->isVisibleTo(&window))
            continue;
        const QString name = heardName(label);
        if (const std::string fault = nameFault(name); !name.isEmpty() && !fault.empty())
            faults.push_back(describe(label) + ": " + fault);
    }
    for (QMenu* menu : window.findChildren<QMenu*>()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        for (int i = 0; face != nullptr && i < face->childCount(); ++i) {
            QAccessibleInterface* item = face->child(i);
            const auto* action = item != nullptr ? qobject_cast<QAction*>(item->object()) : nullptr;
            if (item == nullptr || item->role() == QAccessible::Separator ||
                (action != nullptr && !action->isVisible()))
                continue;
            if (const std::string fault = nameFault(item->text(QAccessible::Name)); !fault.empty())
                faults.push_back("menu \"" + menu->title().toStdString() + "\" item " +
                                 std::to_string(i) + ": " + fault);
        }
    }
    return faults;
}

// The states of `face` that a screen reader gets: what the AT-SPI bridge of
// this Qt (6.4) sends of them. Listened on its bus, the bridge sends the
// expandable, expanded, collapsed, read-only and focusable states and drops
// the popup, checkable, selectable-text and hot-tracked ones.
inline QAccessible::State heardState(QAccessibleInterface* face) {
    QAccessible::State state = face->state();
    state.hasPopup = false;
    state.checkable = false;
    state.selectableText = false;
    state.hotTracked = false;
    return state;
}

// Whether a screen reader hears the menu item `item` as one that opens a
// menu. No role of Qt reaches AT-SPI as a menu (a popup menu arrives as a
// popup menu, a menu item as a menu item), so such an item is a menu item
// that can be expanded.
inline bool heardAsOpeningAMenu(QAccessibleInterface* item) {
    return item->role() == QAccessible::MenuItem && heardState(item).expandable;
}

// The static texts shown in `window` that a screen reader cannot reach: a
// label that names no field, or another text shown as such, that is neither
// in the heard description of its window or of a box it sits in (a page)
// nor a read-only stop that Tab and a screen reader take.
inline std::vector<std::string> unreachableTexts(QWidget& window) {
    std::vector<std::string> faults;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(w);
        if ((label != nullptr && label->buddy() != nullptr) || insidePart(w) ||
            !w->isVisibleTo(&window))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (face == nullptr || face->role() != QAccessible::StaticText)
            continue;
        const QString text = fennick::spokenText(face->text(QAccessible::Name));
        if (text.isEmpty())
            continue;
        bool reached = false;
        for (QWidget* up = w->parentWidget(); up != nullptr && !reached; up = up->parentWidget()) {
            QAccessibleInterface* holder = QAccessible::queryAccessibleInterface(up);
            reached = holder != nullptr && holder->text(QAccessible::Description).contains(text);
            if (up == &window)
                break;
        }
        const QAccessible::State state = heardState(face);
        reached = reached || (state.focusable && state.readOnly &&
                              (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus);
        if (!reached)
            faults.push_back(describe(w) + ": \"" + text.toStdString() +
                             "\" is out of a listener's reach");
    }
    return faults;
}

}  // namespace fennick::test

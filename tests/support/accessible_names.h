#pragma once
// What a screen reader hears for the controls of a window, as the
// programs' tests of both programs check it: every field, list, table, tree
// and progress bar has a name that says what it holds, fields side by side
// in one box are told apart, and no name carries a tab, a line break or an
// access-key marker.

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
#include <QTextEdit>
#include <QWidget>
#include <map>
#include <string>
#include <utility>
#include <vector>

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
// tree, a progress bar or a button.
inline bool needsName(const QWidget* w) {
    if (insidePart(w) || qobject_cast<const QHeaderView*>(w) != nullptr)
        return false;
    return qobject_cast<const QLineEdit*>(w) != nullptr ||
           qobject_cast<const QComboBox*>(w) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
           qobject_cast<const QAbstractItemView*>(w) != nullptr ||
           qobject_cast<const QProgressBar*>(w) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(w) != nullptr ||
           qobject_cast<const QTextEdit*>(w) != nullptr ||
           qobject_cast<const QAbstractButton*>(w) != nullptr;
}

// The name assistive technology reads for `w`. A combo box is the odd one:
// on this platform Qt reports its current item as its name, so a reader
// names it by the label that points at it (the labelled-by relation: a label
// whose buddy it is, or the titled group box it sits in), unless Qt does
// report the name the program gave it.
inline QString heardName(QWidget* w) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    if (face == nullptr)
        return {};
    if (face->role() != QAccessible::ComboBox)
        return face->text(QAccessible::Name);
    const QString given = w->accessibleName();
    if (!given.isEmpty() && face->text(QAccessible::Name) == given)
        return given;
    for (const auto& [label, relation] : face->relations(QAccessible::Label)) {
        if (label == nullptr || relation != QAccessible::Label)
            continue;
        if (qobject_cast<QLabel*>(label->object()) != nullptr ||
            qobject_cast<QGroupBox*>(label->object()) != nullptr)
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
// no name, two fields in one box that sound the same, and menu items with
// raw text.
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

}  // namespace fennick::test

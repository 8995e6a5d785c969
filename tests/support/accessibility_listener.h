#pragma once
// Hears the program's accessibility events in place of the platform's
// bridge (what a screen reader would be sent) while it lives. Qt passes none
// on until an accessibility bus is there: run such a test with A11Y_BUS
// (and start its SetUp with readyToListen(), desktop_session.h).
// A ReaderCache fed from it keeps names as a long-running screen reader
// does; a Listener keeps what was heard, in order, and answers what a
// screen reader said.

#include <QAccessible>
#include <QApplication>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "desktop_session.h"
#include "first_key_press.h"

namespace fennick::test {

class AccessibilityListener {
public:
    explicit AccessibilityListener(std::function<void(QAccessibleEvent*)> hear)
        : hear_(std::move(hear)), outer_(current_) {
        current_ = this;
        previous_ = QAccessible::installUpdateHandler(&AccessibilityListener::take);
    }
    ~AccessibilityListener() {
        QAccessible::installUpdateHandler(previous_);
        current_ = outer_;
    }
    AccessibilityListener(const AccessibilityListener&) = delete;
    AccessibilityListener& operator=(const AccessibilityListener&) = delete;

private:
    static void take(QAccessibleEvent* event) {
        if (current_ != nullptr)
            current_->hear_(event);
    }

    static inline AccessibilityListener* current_ = nullptr;
    std::function<void(QAccessibleEvent*)> hear_;
    AccessibilityListener* outer_;
    QAccessible::UpdateHandler previous_ = nullptr;
};

// What a screen reader keeps of the objects it has read: each one's name,
// description and value, and whether it is enabled and whether it is
// checked, as it first read them, changed after that only when the program
// tells it they changed (NameChanged, DescriptionChanged, ValueChanged,
// StateChanged), as a reader keeps what the AT-SPI bridge gave it. The
// bridge passes a combo box's ValueChanged on as a change of its name (Qt
// names a combo box by the text it shows), and of a StateChanged only the
// first state it knows of, in the order checked, active, enabled, focused.
// Give it every event an AccessibilityListener hears.
class ReaderCache {
public:
    void hear(QAccessibleEvent* event) {
        const QAccessible::Event type = event->type();
        if (type != QAccessible::NameChanged && type != QAccessible::DescriptionChanged &&
            type != QAccessible::ValueChanged && type != QAccessible::StateChanged)
            return;
        QAccessibleInterface* face = event->accessibleInterface();
        if (face == nullptr)
            return;
        const auto kept = kept_.find(QAccessible::uniqueId(face));
        if (kept == kept_.end())
            return;  // not read yet: it is read as it is met
        if (type == QAccessible::StateChanged) {
            const QAccessible::State changed =
                static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
            const QAccessible::State now = face->state();
            if (changed.checked)
                kept->second.checked = now.checked;
            else if (!changed.active && changed.disabled)
                kept->second.disabled = now.disabled;
            return;
        }
        if (type == QAccessible::NameChanged)
            kept->second.name = face->text(QAccessible::Name);
        else if (type == QAccessible::DescriptionChanged)
            kept->second.description = face->text(QAccessible::Description);
        else
            kept->second.value =
                static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        if (type == QAccessible::ValueChanged && face->role() == QAccessible::ComboBox)
            kept->second.name = face->text(QAccessible::Name);
    }

    // The name of `face` as the reader has it: read the first time it is
    // met, kept after that.
    QString name(QAccessibleInterface* face) { return read(face).name; }
    QString description(QAccessibleInterface* face) { return read(face).description; }
    QString value(QAccessibleInterface* face) { return read(face).value; }
    // The state of `face` as it is now, but whether it is enabled and
    // whether it is checked as the reader has them.
    QAccessible::State state(QAccessibleInterface* face) {
        QAccessible::State now = face->state();
        const Kept& kept = read(face);
        now.disabled = kept.disabled;
        now.checked = kept.checked;
        return now;
    }

    // Reads `face` and everything below it, as a reader reviewing a window.
    void readTree(QAccessibleInterface* face) {
        walk(face, [this](QAccessibleInterface* each) { read(each); });
    }

    // What the reader keeps of the objects under `face` (with it) that
    // differs from what they read now; one line each.
    std::vector<std::string> stale(QAccessibleInterface* face) {
        std::vector<std::string> faults;
        walk(face, [&](QAccessibleInterface* each) {
            const auto kept = kept_.find(QAccessible::uniqueId(each));
            if (kept == kept_.end())
                return;
            const QString name = each->text(QAccessible::Name);
            const QString description = each->text(QAccessible::Description);
            if (kept->second.name != name)
                faults.push_back("kept \"" + kept->second.name.toStdString() + "\", now \"" +
                                 name.toStdString() + "\"");
            if (kept->second.description != description)
                faults.push_back("\"" + name.toStdString() + "\" kept description \"" +
                                 kept->second.description.toStdString() + "\", now \"" +
                                 description.toStdString() + "\"");
            const QAccessible::State state = each->state();
            const auto word = [](bool on, const char* yes, const char* no) {
                return std::string(on ? yes : no);
            };
            if (kept->second.disabled != bool(state.disabled))
                faults.push_back("\"" + name.toStdString() + "\" kept " +
                                 word(kept->second.disabled, "unavailable", "available") +
                                 ", now " + word(state.disabled, "unavailable", "available"));
            if (kept->second.checked != bool(state.checked))
                faults.push_back("\"" + name.toStdString() + "\" kept " +
                                 word(kept->second.checked, "checked", "not checked") + ", now " +
                                 word(state.checked, "checked", "not checked"));
        });
        return faults;
    }

private:
    struct Kept {
        QString name;
        QString description;
        QString value;
        bool disabled = false;
        bool checked = false;
    };

    const Kept& read(QAccessibleInterface* face) {
        const auto [at, added] = kept_.try_emplace(QAccessible::uniqueId(face));
        if (added) {
            const QAccessible::State state = face->state();
            at->second = {face->text(QAccessible::Name), face->text(QAccessible::Description),
                          face->text(QAccessible::Value), bool(state.disabled),
                          bool(state.checked)};
        }
        return at->second;
    }

    static void walk(QAccessibleInterface* face,
                     const std::function<void(QAccessibleInterface*)>& visit) {
        std::set<QAccessible::Id> seen;
        std::vector<QAccessibleInterface*> todo{face};
        while (!todo.empty()) {
            QAccessibleInterface* each = todo.back();
            todo.pop_back();
            if (each == nullptr || !each->isValid() ||
                !seen.insert(QAccessible::uniqueId(each)).second)
                continue;
            visit(each);
            for (int i = 0; i < each->childCount(); ++i)
                todo.push_back(each->child(i));
        }
    }

    std::map<QAccessible::Id, Kept> kept_;
};

// One event the program told a screen reader, with its object as it stood
// then: a focus change with the object's texts, and whether it is enabled
// and checked, as the reader has them (read the first time the object is
// met, kept after that), a change with them as the change left them.
struct HeardEvent {
    QAccessible::Event type;
    QAccessible::Id id;
    QObject* object;  // the event's object (a widget, or the widget of an item)
    QAccessible::Role role;
    QString name;
    QString description;
    QString value;
    QAccessible::State state;
    bool shown;  // the object was on the screen
};

// `e` for a failure message: what it was, the object's texts, role and
// state.
inline std::string describe(const HeardEvent& e) {
    static const std::map<QAccessible::Event, const char*> kKinds{
        {QAccessible::Focus, "focus"},
        {QAccessible::NameChanged, "name"},
        {QAccessible::ValueChanged, "value"},
        {QAccessible::DescriptionChanged, "description"},
        {QAccessible::StateChanged, "state"}};
    static const std::map<QAccessible::Role, const char*> kRoles{
        {QAccessible::PageTab, "page tab"},
        {QAccessible::PageTabList, "page tab list"},
        {QAccessible::PushButton, "button"},
        {QAccessible::CheckBox, "check box"},
        {QAccessible::RadioButton, "radio button"},
        {QAccessible::ComboBox, "combo box"},
        {QAccessible::EditableText, "text"},
        {QAccessible::Table, "table"},
        {QAccessible::Cell, "cell"},
        {QAccessible::List, "list"},
        {QAccessible::ListItem, "list item"},
        {QAccessible::MenuItem, "menu item"},
        {QAccessible::ColumnHeader, "column header"}};
    std::ostringstream out;
    const auto kind = kKinds.find(e.type);
    if (kind != kKinds.end())
        out << kind->second;
    else
        out << "event " << e.type;
    out << " \"" << e.name.toStdString() << "\"";
    if (!e.description.isEmpty())
        out << " described \"" << e.description.toStdString() << "\"";
    if (e.type == QAccessible::ValueChanged)
        out << " value \"" << e.value.toStdString() << "\"";
    const auto role = kRoles.find(e.role);
    if (role != kRoles.end())
        out << " " << role->second;
    else
        out << " role " << e.role;
    if (e.state.checked)
        out << " checked";
    if (e.state.disabled)
        out << " disabled";
    if (e.state.selected)
        out << " selected";
    if (!e.shown)
        out << " (hidden)";
    if (e.object != nullptr)
        out << " (" << e.object->metaObject()->className() << ")";
    return out.str();
}

// `events`, one a line, for a failure message.
inline std::string describe(const std::vector<HeardEvent>& events) {
    std::string text;
    for (const HeardEvent& e : events)
        text += "\n  " + describe(e);
    return events.empty() ? std::string(" nothing") : text;
}

// Hears what the program tells a screen reader while it lives, and keeps
// it: the events of the kinds it listens to, in order, and in `reader` what
// a screen reader running all along keeps of each object (it reads an
// object as the focus comes to it, as a reader does).
class Listener {
public:
    // What a screen reader speaks of: a focus change, and a change of an
    // object's name, value or description.
    explicit Listener(std::vector<QAccessible::Event> kinds = {QAccessible::Focus,
                                                               QAccessible::NameChanged,
                                                               QAccessible::ValueChanged,
                                                               QAccessible::DescriptionChanged})
        : kinds_(std::move(kinds)) {}
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Forgets what was heard; the object that has the focus now is where
    // the reader starts (spoken()).
    void clear() {
        events_.clear();
        QAccessibleInterface* face =
            QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        focus_ = face != nullptr ? QAccessible::uniqueId(face) : 0;
    }
    // Forgets what was heard, now and again when `qtKey` is first pressed:
    // what is kept is what the key made the program say, not what the
    // window manager's late hand-back of the focus to the window made Qt
    // tell again before it.
    void fromKey(int qtKey) {
        clear();
        key_.emplace(qtKey, [this] { clear(); });
    }

    // Every event heard, in order.
    const std::vector<HeardEvent>& events() const { return events_; }
    // The focus changes heard.
    std::vector<HeardEvent> focuses() const {
        return only([](const HeardEvent& e) { return e.type == QAccessible::Focus; });
    }
    // The focus change heard last, or an empty event.
    HeardEvent lastFocus() const {
        const std::vector<HeardEvent> heard = focuses();
        return heard.empty() ? HeardEvent{} : heard.back();
    }
    // The focus changes heard to anything but `control`.
    std::vector<HeardEvent> focusAwayFrom(const QObject* control) const {
        return only([control](const HeardEvent& e) {
            return e.type == QAccessible::Focus && e.object != control;
        });
    }
    // The changes of what a reader calls `control`: its name, or its value,
    // which the bridge passes on as a change of a combo box's name.
    std::vector<HeardEvent> renamed(const QObject* control) const {
        return only([control](const HeardEvent& e) {
            return (e.type == QAccessible::NameChanged || e.type == QAccessible::ValueChanged) &&
                   e.object == control;
        });
    }
    // What a screen reader says of what was heard: every focus change, and
    // each change of the object that has the focus then, from the object
    // that had it as the listener was cleared.
    std::vector<HeardEvent> spoken() const { return spokenFrom(focus_); }
    // The same, with no object taken to have the focus before the first
    // focus change: changes of the object a key leaves are not counted.
    std::vector<HeardEvent> spokenFromFirstFocus() const { return spokenFrom(0); }
    // Whether `news` was spoken as the new description of `control`, which
    // had the focus then (of any object that had it, where `control` is
    // null).
    bool heardAt(const QObject* control, const QString& news) const {
        const std::vector<HeardEvent> said = spoken();
        return std::any_of(said.begin(), said.end(), [&](const HeardEvent& e) {
            return e.type == QAccessible::DescriptionChanged &&
                   (control == nullptr || e.object == control) && e.description == news;
        });
    }
    // Whether `news` was spoken as the new description of whatever had the
    // focus then.
    bool heard(const QString& news) const { return heardAt(nullptr, news); }

    ReaderCache reader;

private:
    void hear(QAccessibleEvent* event) {
        reader.hear(event);
        const QAccessible::Event type = event->type();
        if (std::find(kinds_.begin(), kinds_.end(), type) == kinds_.end())
            return;
        QAccessibleInterface* face = event->accessibleInterface();
        if (face == nullptr)
            return;
        HeardEvent e{type,
                     QAccessible::uniqueId(face),
                     event->object(),
                     face->role(),
                     face->text(QAccessible::Name),
                     face->text(QAccessible::Description),
                     face->text(QAccessible::Value),
                     face->state(),
                     true};
        if (type == QAccessible::Focus) {
            e.name = reader.name(face);
            e.description = reader.description(face);
            e.value = reader.value(face);
            e.state = reader.state(face);
        } else if (type == QAccessible::ValueChanged) {
            e.value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        }
        if (auto* w = qobject_cast<QWidget*>(face->object()))
            e.shown = w->isVisible();
        else
            e.shown = !e.state.invisible;
        events_.push_back(std::move(e));
    }

    std::vector<HeardEvent> only(const std::function<bool(const HeardEvent&)>& keep) const {
        std::vector<HeardEvent> kept;
        std::copy_if(events_.begin(), events_.end(), std::back_inserter(kept), keep);
        return kept;
    }

    std::vector<HeardEvent> spokenFrom(QAccessible::Id focus) const {
        std::vector<HeardEvent> said;
        for (const HeardEvent& e : events_) {
            if (e.type == QAccessible::Focus)
                focus = e.id;
            if (e.type == QAccessible::Focus || e.id == focus)
                said.push_back(e);
        }
        return said;
    }

    std::vector<QAccessible::Event> kinds_;
    std::vector<HeardEvent> events_;
    QAccessible::Id focus_ = 0;
    std::optional<FirstKeyPress> key_;
    // Last, so that it stops first.
    AccessibilityListener hearing_{[this](QAccessibleEvent* e) { hear(e); }};
};

// Presses `key` in `window` (pressOnDesktop()); `listener` keeps what the
// program tells from the key's first press on (Listener::fromKey()).
inline void pressHeard(Listener& listener, const DesktopKey& key, const QWidget& window) {
    listener.fromKey(key.qtKey);
    pressOnDesktop(key, window);
}

}  // namespace fennick::test

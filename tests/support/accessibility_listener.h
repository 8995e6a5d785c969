#pragma once
// Hears the program's accessibility events in place of the platform's
// bridge (what a screen reader would be sent) while it lives. Qt passes none
// on until an accessibility bus is there: run such a test with A11Y_BUS.
// A ReaderCache fed from it keeps names as a long-running screen reader
// does.

#include <QAccessible>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
// description and value as it first read them, changed after that only
// when the program tells it they changed (NameChanged, DescriptionChanged,
// ValueChanged), as a reader keeps what the AT-SPI bridge gave it. The
// bridge passes a combo box's ValueChanged on as a change of its name (Qt
// names a combo box by the text it shows). Give it every event an
// AccessibilityListener hears.
class ReaderCache {
public:
    void hear(QAccessibleEvent* event) {
        const QAccessible::Event type = event->type();
        if (type != QAccessible::NameChanged && type != QAccessible::DescriptionChanged &&
            type != QAccessible::ValueChanged)
            return;
        QAccessibleInterface* face = event->accessibleInterface();
        if (face == nullptr)
            return;
        const auto kept = kept_.find(QAccessible::uniqueId(face));
        if (kept == kept_.end())
            return;  // not read yet: it is read as it is met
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
        });
        return faults;
    }

private:
    struct Kept {
        QString name;
        QString description;
        QString value;
    };

    const Kept& read(QAccessibleInterface* face) {
        const auto [at, added] = kept_.try_emplace(QAccessible::uniqueId(face));
        if (added)
            at->second = {face->text(QAccessible::Name), face->text(QAccessible::Description),
                          face->text(QAccessible::Value)};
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

}  // namespace fennick::test

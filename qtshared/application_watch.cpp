#include "application_watch.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace fennick {
namespace {

class Watcher final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void add(ApplicationRule rule) {
        if (std::find(rules_.begin(), rules_.end(), rule) == rules_.end())
            rules_.push_back(rule);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // By index: a rule may add rules, or send events that come back
        // here, while the list is being walked.
        for (std::size_t i = 0; i < rules_.size(); ++i)
            rules_[i](watched, event);
        return false;
    }

private:
    std::vector<ApplicationRule> rules_;
};

}  // namespace

void watchApplication(std::initializer_list<ApplicationRule> rules) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    // The watcher goes with its application; a new one gets a new watcher.
    static QPointer<Watcher> current;
    Watcher* watcher = current.data();
    if (watcher == nullptr) {
        watcher = new Watcher(app);
        app->installEventFilter(watcher);
        current = watcher;
    }
    for (ApplicationRule rule : rules)
        watcher->add(rule);
}

}  // namespace fennick

#include "application_watch.moc"

#include "application_watch.h"

#include <QCoreApplication>
#include <QObject>
#include <utility>

namespace fennick {
namespace {

class Watcher final : public QObject {
public:
    Watcher(const char* name, std::function<void(QObject*, QEvent*)> watch, QObject* parent)
        : QObject(parent), watch_(std::move(watch)) {
        setObjectName(QLatin1String(name));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        watch_(watched, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> watch_;
};

}  // namespace

void watchApplication(const char* name, std::function<void(QObject*, QEvent*)> watch) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr ||
        app->findChild<QObject*>(QLatin1String(name), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    app->installEventFilter(new Watcher(name, std::move(watch), app));
}

}  // namespace fennick

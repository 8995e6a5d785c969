#pragma once
// Runs a callback when a key's first press reaches the program: a listening
// test keeps what it hears from that key on, not what the window manager's
// late hand-back of the focus to the window makes Qt tell again before it.

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace fennick::test {

class FirstKeyPress : public QObject {
    Q_OBJECT

public:
    FirstKeyPress(int qtKey, std::function<void()> start) : key_(qtKey), start_(std::move(start)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (!seen_ && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) &&
            event->spontaneous() && static_cast<QKeyEvent*>(event)->key() == key_) {
            seen_ = true;
            start_();
        }
        return false;
    }

private:
    int key_;
    std::function<void()> start_;
    bool seen_ = false;
};

}  // namespace fennick::test

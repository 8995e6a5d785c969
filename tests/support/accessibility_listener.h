#pragma once
// Hears the program's accessibility events in place of the platform's
// bridge (what a screen reader would be sent) while it lives. Qt passes none
// on until an accessibility bus is there: run such a test with A11Y_BUS.

#include <QAccessible>
#include <functional>
#include <utility>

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

}  // namespace fennick::test

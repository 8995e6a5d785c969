#include "focus_news.h"

#include <QEvent>
#include <QString>
#include <QWidget>

namespace fennick {

namespace {

// Lives on a control that has been told news: while the news is held, it
// gives the control its own description back when the focus leaves it or
// it hides.
class HeldNews final : public QObject {
    Q_OBJECT

public:
    explicit HeldNews(QWidget* control) : QObject(control), control_(control) {}

    void tell(const QString& news) {
        if (!holding_) {
            own_ = control_->accessibleDescription();
            control_->installEventFilter(this);
            holding_ = true;
        }
        // A screen reader speaks a description that changes: the same news
        // again goes by the control's own description first.
        if (control_->accessibleDescription() == news)
            control_->setAccessibleDescription(own_);
        control_->setAccessibleDescription(news);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == control_ && holding_ && (type == QEvent::FocusOut || type == QEvent::Hide)) {
            control_->removeEventFilter(this);
            holding_ = false;
            control_->setAccessibleDescription(own_);
        }
        return false;
    }

private:
    QWidget* control_;
    QString own_;
    bool holding_ = false;
};

}  // namespace

void tellAtFocus(QWidget& window, const QString& news) {
    QWidget* control = window.focusWidget();
    if (control == nullptr)
        control = &window;
    auto* held = control->findChild<HeldNews*>(QString(), Qt::FindDirectChildrenOnly);
    if (held == nullptr)
        held = new HeldNews(control);
    held->tell(news);
}

}  // namespace fennick

#include "focus_news.moc"

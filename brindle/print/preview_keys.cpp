#include "print/preview_keys.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "field_names.h"
#include "window_place.h"

namespace brindle {

namespace {

// The page count as it is heard.
QString pagesText(int count) {
    return count == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(count);
}

// The page field: the tool bar's text field that is not the zoom box's.
QLineEdit* pageField(const QToolBar& bar, const QComboBox* zoom) {
    for (QLineEdit* edit : bar.findChildren<QLineEdit*>()) {
        if (zoom == nullptr || edit != zoom->lineEdit())
            return edit;
    }
    return nullptr;
}

// Tells assistive technology each zoom the box comes to show. The box is
// heard by the text it shows, and Qt tells only of a change of its chosen
// item, while the zoom commands write the text directly. What the user is
// typing is left to the field's own text events.
void tellZoomChanges(QComboBox* zoom) {
    QObject::connect(zoom, &QComboBox::editTextChanged, zoom, [zoom](const QString& text) {
        if (zoom->lineEdit() != nullptr && zoom->lineEdit()->isModified())
            return;
        QAccessibleValueChangeEvent changed(zoom, text);
        QAccessible::updateAccessibility(&changed);
    });
}

}  // namespace

void prepareForKeys(QPrintPreviewDialog& preview) {
    auto* pages = preview.findChild<QPrintPreviewWidget*>();
    auto* bar = preview.findChild<QToolBar*>();
    if (pages == nullptr || bar == nullptr)
        return;
    // The window opens wide enough for the whole tool bar where the screen
    // leaves room; where it does not, the bar's last buttons are behind its
    // extension button, which Tab reaches after the others.
    preview.setMinimumWidth(
        std::min(bar->sizeHint().width(), fennick::roomOnScreen(preview).width()));
    // The buttons take the focus from Tab only, so that a click leaves it
    // where it was.
    QList<QWidget*> commands;
    for (QAction* action : bar->actions()) {
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            commands << button;
    }
    const QList<QToolButton*> buttons = bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    for (QToolButton* button : buttons)
        button->setFocusPolicy(Qt::TabFocus);
    for (QToolButton* button : buttons) {
        if (!commands.contains(button) && !commands.isEmpty()) {
            button->setAccessibleName(QStringLiteral("More commands"));
            QWidget::setTabOrder(commands.last(), button);
        }
    }
    if (auto* view = pages->findChild<QGraphicsView*>()) {
        view->setAccessibleName(QStringLiteral("Page preview"));
        pages->setFocusProxy(view);
        view->setFocus();
    }

    // The count is found before a name gives the zoom box a label of its own.
    auto* count = bar->findChild<QLabel*>();
    auto* zoom = bar->findChild<QComboBox*>();
    QLineEdit* page = pageField(*bar, zoom);
    if (zoom != nullptr) {
        fennick::nameField(zoom, QStringLiteral("Zoom"));
        tellZoomChanges(zoom);
    }
    if (page != nullptr)
        fennick::nameField(page, QStringLiteral("Page"));
    const auto describe = [pages, page, count] {
        const int n = pages->pageCount();
        if (page != nullptr)
            page->setAccessibleDescription(QStringLiteral("of %1").arg(n));
        if (count != nullptr)
            count->setAccessibleName(pagesText(n));
    };
    describe();
    QObject::connect(pages, &QPrintPreviewWidget::previewChanged, &preview, describe);
}

}  // namespace brindle

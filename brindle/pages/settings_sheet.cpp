#include "pages/settings_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/dialog_buttons.h"
#include "pages/page_text.h"
#include "pages/settings_page.h"
#include "pages/sheet_tabs.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "window_place.h"

namespace brindle::pages {

SettingsSheet::SettingsSheet(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    book_ = new SheetBook(this);
    // No Apply button: pages write only when the sheet closes with OK.
    // Cancel has no access key: Esc cancels, and the pages' controls use
    // its letter ("&Code 11", "&Caps lock").
    buttons_ = okCancelButtons(this, res::loadString(res::str::kOkButton),
                               withoutAccessKey(res::loadString(res::str::kCancelButton)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(book_);
    layout->addWidget(buttons_);
    // The book's fixed size decides the sheet's.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(book_->tabs(), &SheetTabs::tabChosen, this, &SettingsSheet::setActivePage);
    // Ctrl+Tab and Ctrl+PgDown turn to the next page, Ctrl+Shift+Tab and
    // Ctrl+PgUp to the one before, wherever the focus is in the sheet, OK
    // and Cancel included. As shortcuts they come before the focused control,
    // which might take PgUp or PgDown for itself (a list does). Shift+Tab
    // comes as Backtab, and the X11 keyboard offers it as Ctrl+Shift+Tab.
    const struct {
        QList<QKeySequence> keys;
        int step;
    } turns[] = {
        {{Qt::CTRL | Qt::Key_Tab, Qt::CTRL | Qt::Key_PageDown}, 1},
        {{Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab,
          Qt::CTRL | Qt::Key_PageUp},
         -1},
    };
    for (const auto& turn : turns) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(turn.keys);
        connect(shortcut, &QShortcut::activated, this, [this, step = turn.step] {
            if (pageCount() > 0)
                turnTo(((current_ + step) % pageCount() + pageCount()) % pageCount(), true);
        });
    }
}

SheetTabs* SettingsSheet::tabs() const {
    return book_->tabs();
}

void SettingsSheet::addPage(SettingsPage* page) {
    pages_.push_back(page);
    book_->addPage(page, resolve(page->table().caption.forModel(page->model())));
    if (current_ < 0) {
        current_ = 0;
        book_->setCurrentIndex(0);
        page->activate();
    }
}

void SettingsSheet::setActivePage(int index) {
    turnTo(index, false);
}

// One page change is heard once, in the states the page ends in. The page
// takes its states while it is still hidden: shown first, a control would
// be heard as it was and then as it becomes, and one that the page
// disables while it has the focus would push the focus on, control after
// control. The focus leaves the old page before that page hides, for the
// same reason; it goes to the new page's tab, so that the page is heard by
// its name, after a turn by keys from anywhere and after any turn from
// inside the old page.
void SettingsSheet::turnTo(int index, bool byKeys) {
    if (index == current_ || index < 0 || index >= pageCount())
        return;
    // The page keeps the focus on its field; the tab stays.
    if (current_ >= 0 && !pages_[static_cast<std::size_t>(current_)]->validate())
        return;
    current_ = index;
    pages_[static_cast<std::size_t>(index)]->activate();
    tabs()->setCurrentIndex(index);
    const QWidget* focus = focusWidget();
    const bool inPage = focus != nullptr && focus != tabs() && book_->isAncestorOf(focus);
    if ((byKeys || inPage) && !tabs()->hasFocus())
        tabs()->setFocus(Qt::TabFocusReason);
    book_->setCurrentIndex(index);
    orderTabChain();
}

// Tab runs from the tabs through the current page's controls to the
// buttons. A widget joins the focus chain at its end when it is made, and
// the pages' controls are made after the buttons, so they are moved up
// behind the tabs, in the order they have among themselves.
void SettingsSheet::orderTabChain() {
    std::vector<QWidget*> controls;
    for (QWidget* w = tabs()->nextInFocusChain(); w != tabs(); w = w->nextInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus && book_->isAncestorOf(w))
            controls.push_back(w);
    }
    QWidget* previous = tabs();
    for (QWidget* w : controls) {
        setTabOrder(previous, w);
        previous = w;
    }
}

void SettingsSheet::setVisible(bool visible) {
    if (visible && !fitted_)
        fitToPages();
    QDialog::setVisible(visible);
}

void SettingsSheet::fitToPages() {
    fitted_ = true;
    ensurePolished();
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    const QSize buttons = buttons_->sizeHint();
    // Within the room the screen it opens on leaves it, the tabs and the
    // buttons always in view.
    const QSize bounds = kMostSheetSize.boundedTo(fennick::roomOnScreen(*this));
    const QSize most(
        bounds.width() - margins.left() - margins.right(),
        bounds.height() - margins.top() - margins.bottom() - spacing - buttons.height());
    for (SettingsPage* page : pages_)
        page->fitWidth(book_->pageWidth(most.width()));
    ensurePolished();
    book_->fit(most);
    layout()->activate();
    orderTabChain();
}

void SettingsSheet::accept() {
    if (current_ >= 0 && !pages_[static_cast<std::size_t>(current_)]->validate())
        return;
    for (SettingsPage* page : pages_) {
        if (page->wasShown())
            page->commit();
    }
    QDialog::accept();
}

void SettingsSheet::reject() {
    for (SettingsPage* page : pages_)
        page->cancel();
    QDialog::reject();
}

}  // namespace brindle::pages

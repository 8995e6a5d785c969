#include "pages/settings_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_buttons.h"
#include "pages/page_text.h"
#include "pages/settings_page.h"
#include "pages/sheet_tabs.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle::pages {

SettingsSheet::SettingsSheet(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    book_ = new SheetBook(this);
    // No Apply button: pages write only when the sheet closes with OK.
    buttons_ = okCancelButtons(this, res::loadString(res::str::kOkButton),
                               res::loadString(res::str::kCancelButton));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(book_);
    layout->addWidget(buttons_);
    // The book's fixed size decides the sheet's.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(book_->tabs(), &SheetTabs::tabChosen, this, &SettingsSheet::setActivePage);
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
    if (index == current_ || index < 0 || index >= pageCount())
        return;
    // The page keeps the focus on its field; the tab stays.
    if (current_ >= 0 && !pages_[static_cast<std::size_t>(current_)]->validate())
        return;
    current_ = index;
    book_->setCurrentIndex(index);
    pages_[static_cast<std::size_t>(index)]->activate();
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
    const QSize most(
        kMostSheetSize.width() - margins.left() - margins.right(),
        kMostSheetSize.height() - margins.top() - margins.bottom() - spacing - buttons.height());
    for (SettingsPage* page : pages_)
        page->fitWidth(book_->pageWidth(most.width()));
    ensurePolished();
    book_->fit(most);
    layout()->activate();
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

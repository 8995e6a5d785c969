#include "pages/settings_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/dialog_buttons.h"
#include "pages/page_text.h"
#include "pages/settings_page.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle::pages {

SettingsSheet::SettingsSheet(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    tabs_ = new QTabWidget(this);
    // No Apply button: pages write only when the sheet closes with OK.
    QDialogButtonBox* buttons = okCancelButtons(this, res::loadString(res::str::kOkButton),
                                                res::loadString(res::str::kCancelButton));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsSheet::onTabChanged);
}

void SettingsSheet::addPage(SettingsPage* page) {
    pages_.push_back(page);
    switching_ = true;
    tabs_->addTab(page, resolve(page->table().caption.forModel(page->model())));
    switching_ = false;
    if (current_ < 0) {
        current_ = 0;
        page->activate();
    }
}

void SettingsSheet::setActivePage(int index) {
    tabs_->setCurrentIndex(index);
}

void SettingsSheet::onTabChanged(int index) {
    if (switching_ || index == current_ || index < 0)
        return;
    if (current_ >= 0 && !pages_[static_cast<std::size_t>(current_)]->validate()) {
        // The page keeps the focus on its field; the tab stays.
        switching_ = true;
        tabs_->setCurrentIndex(current_);
        switching_ = false;
        return;
    }
    current_ = index;
    pages_[static_cast<std::size_t>(index)]->activate();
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

/*
 * Builds the Data Format tab's page entry and a host widget that fills itself with the Xandrel
 * data-format page; validation reaches that page only after the sheet has activated it once.
 */
#include "models/data_format_host.h"

#include <QVBoxLayout>

#include "pages/data_format_page.h"

namespace brindle::models {

const pages::PageSpec& dataFormatPageSpec() {
    // Built once on first call; every caller gets the same table.
    static const pages::PageSpec table = [] {
        pages::PageSpec s;
        s.dialogId = 278;
        s.caption.base = "Data Format";
        return s;
    }();
    return table;
}

DataFormatPageHost::DataFormatPageHost(DocumentData& document, Interaction& ui)
    : SettingsPage(dataFormatPageSpec(), document.records(), document.modelIndex, ui),
      page_(new xandrel::CXandrel_DATAFORMAT(document, this, &ui)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
}

void DataFormatPageHost::activate() {
    shown_ = true;
    page_->OnSetActive();
}

bool DataFormatPageHost::validate() {
    // A page never activated passes without asking it.
    return !shown_ || page_->validate();
}

void DataFormatPageHost::commit() {
    page_->OnOK();
}

void DataFormatPageHost::cancel() {
    page_->OnCancel();
}

}  // namespace brindle::models

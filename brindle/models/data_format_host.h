#pragma once
// Hosts the Xandrel data-format page (a widget of its own) in a settings
// sheet: the sheet's activate, validate, commit and cancel reach the page's
// OnSetActive, validate, OnOK and OnCancel.

#include "app/document_data.h"
#include "pages/settings_page.h"

namespace brindle::xandrel {
class CXandrel_DATAFORMAT;
}

namespace brindle::models {

class DataFormatPageHost : public pages::SettingsPage {
    Q_OBJECT

public:
    DataFormatPageHost(DocumentData& document, Interaction& ui);

    xandrel::CXandrel_DATAFORMAT& page() { return *page_; }

    bool wasShown() const override { return shown_; }
    // The hosted page is made with the host.
    void prepare() override {}
    void fitWidth(int) override {}
    void activate() override;
    bool validate() override;
    void commit() override;
    void cancel() override;

private:
    xandrel::CXandrel_DATAFORMAT* page_;
    bool shown_ = false;
};

// The tab's entry: dialog 278, "Data Format".
const pages::PageSpec& dataFormatPageSpec();

}  // namespace brindle::models

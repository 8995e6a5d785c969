#include "pages/supplementary_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/page_text.h"
#include "pages/settings_page.h"
#include "pages/symbology_pages.h"
#include "res/id_name.h"
#include "res/ids.h"

namespace brindle::pages {

CSupplementary::CSupplementary(SettingsRecords& records, Interaction& ui, QWidget* parent)
    : QDialog(parent) {
    const PageSpec& spec = supplementaryDialogSpec();
    setObjectName(res::idName(spec.dialogId));
    setWindowTitle(resolve(spec.caption));
    // The dialog has one language version: its texts are the same everywhere.
    page_ = new SettingsPage(spec, records, 0, ui, this);
    page_->activate();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(res::idName(res::ctl::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(res::idName(res::ctl::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page_);
    layout->addWidget(buttons);
}

void CSupplementary::accept() {
    page_->commit();
    QDialog::accept();
}

}  // namespace brindle::pages

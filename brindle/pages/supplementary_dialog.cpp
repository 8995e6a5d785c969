/*
 * Shows the supplementary page table as one settings page above OK and Cancel buttons, naming the
 * dialog by the table's dialog id and titling it by its caption; accepting writes the page's edits
 * to the records before closing.
 */
#include "pages/supplementary_dialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "app/dialog_buttons.h"
#include "pages/page_text.h"
#include "pages/settings_page.h"
#include "pages/symbology_pages.h"
#include "res/id_name.h"
#include "res/ids.h"

namespace brindle::pages {

CSupplementary::CSupplementary(SettingsRecords& records, Interaction& ui, QWidget* parent)
    : QDialog(parent) {
    const PageSpec& table = supplementaryDialogSpec();
    setObjectName(res::idName(table.dialogId));
    setWindowTitle(resolve(table.caption.base));
    // The dialog has one language version: its texts are the same everywhere.
    page_ = new SettingsPage(table, records, 0, ui, this);
    page_->activate();
    QDialogButtonBox* buttons =
        okCancelButtons(this, QStringLiteral("OK"), QStringLiteral("Cancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page_);
    layout->addWidget(buttons);
}

void CSupplementary::accept() {
    // Commits before QDialog::accept, so the records hold the edits by the time the dialog closes
    // and exec returns.
    page_->commit();
    QDialog::accept();
}

}  // namespace brindle::pages

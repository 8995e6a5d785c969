#pragma once
// The OK and Cancel buttons of a dialog, carrying the ids 1 and 2 as their
// object names and wired to the dialog's accept and reject.

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "res/id_name.h"
#include "res/ids.h"

namespace brindle {

inline QDialogButtonBox* okCancelButtons(QDialog* dialog, const QString& okText,
                                         const QString& cancelText) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(okText);
    ok->setObjectName(res::idName(res::ctl::kOk));
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(cancelText);
    cancel->setObjectName(res::idName(res::ctl::kCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace brindle

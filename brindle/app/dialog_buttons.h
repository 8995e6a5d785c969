#pragma once
// Dialog buttons named by their control ids: one button, and the OK and
// Cancel pair carrying the ids 1 and 2 wired to the dialog's accept and
// reject.

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "res/id_name.h"
#include "res/ids.h"

namespace brindle {

inline QPushButton* namedButton(const QString& text, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(res::idName(id));
    return button;
}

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

/*
 * Builds the About box: the application icon beside a version line, with an OK button below that
 * closes it. The dialog, the version label and the button get object names from resource ids, and
 * the title comes from the About command's text in the interface language.
 */
#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "res/icons.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/menus.h"
#include "res/strings.h"

namespace brindle {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(res::idName(res::dlg::kAbout));
    // When the About command has no text, the window title stays unset.
    if (const res::Text* text = res::commandText(res::cmd::kAppAbout))
        setWindowTitle(res::plainCommandText(text->in(res::interfaceLanguage())));

    auto* icon = new QLabel(this);
    icon->setPixmap(res::applicationIcon().pixmap(48, 48));
    // The version is a double printed with two decimals, so 2.25 shows as "2.25" and 2.5 would
    // show as "2.50".
    auto* version = new QLabel(QString::asprintf("Fennick Version %.2f", kProgramVersion), this);
    version->setObjectName(res::idName(res::ctl::kAboutVersion));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(res::idName(res::ctl::kOk));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    // Stretch factor 1 gives the label all the spare width, so the icon keeps its 48 by 48 size.
    row->addWidget(version, 1);
    // Passing this makes the vertical layout the dialog's; the row layout gets its owner when
    // addLayout takes it.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

}  // namespace brindle

/*
 * Shows the scanner list as a modal dialog and writes the user's choice back to HidScanners,
 * whichever way the dialog closes.
 */
#include "link/hid_list_dialog.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "app/qt_interaction.h"
#include "field_names.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "window_place.h"

namespace brindle {

CHIDList1::CHIDList1(HidScanners& scanners, QWidget* parent)
    : QDialog(parent), scanners_(scanners) {
    setObjectName(res::idName(res::dlg::kHidList));
    setWindowTitle(QStringLiteral("HID List"));
    list_ = new QListWidget(this);
    list_->setObjectName(res::idName(res::ctl::kHidListBox));
    fennick::nameField(list_, res::loadString(res::str::kHidScannersName));
    list_->setSortingEnabled(false);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Adds one item per stored line, in list order, so an item's row equals its scanner index.
    for (const std::string& line : scanners_.listLines())
        list_->addItem(fromBytes(line));
    // Nothing starts selected, so closing without a choice leaves scanner 0.
    list_->setCurrentRow(-1);
    connect(list_, &QListWidget::itemActivated, this, [this] { accept(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
}

void CHIDList1::done(int result) {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // done runs for accept and reject alike, so Escape also sets the selection.
    scanners_.setSelected(selected.isEmpty() ? 0 : list_->row(selected.front()));
    QDialog::done(result);
}

int chooseHidScanner(HidScanners& scanners, QWidget* parent) {
    // Over the dialog that asks for it, when one does.
    CHIDList1 dialog(scanners, fennick::windowOnTop(parent));
    dialog.exec();
    // The index is read back from HidScanners, so it is returned whether the dialog was accepted
    // or not.
    return scanners.selected();
}

}  // namespace brindle

#pragma once
// CHIDList1, "HID List" (dialog 124): one line per scanner found (the
// pieces of the scanner list text before each ";") in a list box (1769)
// without buttons. The user selects a line and closes the dialog (a double
// click or Enter closes it too); the line selected then becomes the
// selected scanner, the first one when none is.

#include <QDialog>

#include "link/hid_link.h"

class QListWidget;

namespace brindle {

class CHIDList1 : public QDialog {
    Q_OBJECT

public:
    CHIDList1(HidScanners& scanners, QWidget* parent = nullptr);

    // The dialog's end: sets the selected scanner.
    void done(int result) override;

private:
    HidScanners& scanners_;
    QListWidget* list_ = nullptr;
};

// Shows CHIDList1 modally over the dialog on top, else over `parent`; the
// index chosen. Called on the user-interface thread.
int chooseHidScanner(HidScanners& scanners, QWidget* parent = nullptr);

}  // namespace brindle

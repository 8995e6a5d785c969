#pragma once
// The About dialog: the icon, the program's name and version, and OK.

#include <QDialog>
#include <QIcon>

namespace pelloran {

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(const QIcon& icon, QWidget* parent = nullptr);
};

}  // namespace pelloran

#pragma once
// The About dialog: the icon, the program's name and version, and OK.

#include <QDialog>
#include <QIcon>

namespace pelloran {

// The program's version, as About and --version show it.
inline constexpr char kVersion[] = "2.00";

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(const QIcon& icon, QWidget* parent = nullptr);
};

}  // namespace pelloran

#pragma once
// CAboutDlg, the about box (dialog 100 "About Fennick").

#include <QDialog>

namespace brindle {

// The program's version, as About and --version show it.
inline constexpr double kProgramVersion = 2.25;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace brindle

#pragma once
// CAboutDlg, the about box (dialog 100 "About Fennick").

#include <QDialog>

namespace brindle {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace brindle

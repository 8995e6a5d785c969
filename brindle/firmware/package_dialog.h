#pragma once
// The "Upgrade Firmware" dialog (CFWDownload): a package file (Find), its
// versions, the four steps in a list, and Download. Set-up, Find's checks
// and Download run in a worker while the buttons are disabled; Close asks a
// running worker to stop and waits for it. A 300 ms timer moves the bar and
// the step rows from the worker's values. CUpgradeCodeDlg tells how to put
// a scanner into its upgrade mode.

#include <QDialog>
#include <QTimer>
#include <optional>

#include "firmware/package_upgrade.h"
#include "link/transfer_dialog.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace brindle {

class StepList;

class CUpgradeCodeDlg final : public QDialog {
    Q_OBJECT

public:
    explicit CUpgradeCodeDlg(QWidget* parent = nullptr);
};

class CFWDownload final : public TransferDialog {
    Q_OBJECT

public:
    CFWDownload(firmware::PackageServices services, int model, SerialPortSettings* serial,
                const std::string& modelName, QWidget* parent = nullptr);

    firmware::PackageUpgrade& upgrade() { return *upgrade_; }
    // Find with a chosen file (the file dialog's work after the choice).
    void findPackage(const QString& path);

public slots:
    void reject() override;

private:
    enum class Step { Init, Find, Download };
    void OnFindPackage();
    void OnDownload();
    void OnTimer();
    void run(Step step, std::function<bool()> work);
    void ended(int result) override;
    void showUpgradeCode();

    std::optional<firmware::PackageUpgrade> upgrade_;
    Step step_ = Step::Init;
    bool closeAfterStop_ = false;
    QTimer timer_;
    QLineEdit* fileName_ = nullptr;
    QLineEdit* downloadVersion_ = nullptr;
    QPushButton* find_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* close_ = nullptr;
    QProgressBar* progress_ = nullptr;
    StepList* steps_ = nullptr;
};

}  // namespace brindle

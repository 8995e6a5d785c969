#pragma once
// The "Change Firmware" dialog (CDownload): the model, the file (Find), the
// device's current version (Ask), Download and Cancel. Set-up, Ask, Find's
// checks and Download run in a worker while the buttons are disabled;
// Cancel asks a running worker to stop and waits for it before its own
// steps. A 300 ms timer moves the bar from the worker's progress.

#include <QList>
#include <QTimer>
#include <initializer_list>
#include <memory>
#include <optional>

#include "firmware/download_session.h"
#include "link/transfer_dialog.h"

class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace fennick {
class ScrollingBody;
}

namespace brindle {

// A read-only text of the firmware dialogs, named by its control id.
QLineEdit* firmwareReadOnlyEdit(int id, QWidget* parent);
// The progress bar of the firmware dialogs (0-100), named by its control id.
QProgressBar* firmwareProgressBar(int id, QWidget* parent);
// Row `row` of the firmware dialogs' form: `label`, which names `field`,
// then the field.
void addFirmwareRow(QGridLayout* grid, int row, const QString& label, QWidget* field);
// What a firmware dialog shows above its buttons: the widgets `above`, the
// `fields` and the widgets `below`, one under the other, in an area that
// scrolls when the screen is too small for the dialog (fitOnScreen).
fennick::ScrollingBody* firmwareBody(QDialog* dialog, const QList<QWidget*>& above, QLayout* fields,
                                     const QList<QWidget*>& below);
// Makes Tab run through `controls` in the order given: the order a firmware
// dialog reads, row by row, each from the left, then the buttons below.
void setFirmwareTabOrder(std::initializer_list<QWidget*> controls);

class CDownload final : public TransferDialog {
    Q_OBJECT

public:
    CDownload(firmware::DownloadServices services, int kind, int model, SerialPortSettings* serial,
              const std::string& modelName, QWidget* parent = nullptr);

    firmware::FirmwareDownload& session() { return *session_; }

public slots:
    void reject() override;

private:
    enum class Step { Init, Ask, Find, Download };
    void OnAskVersion();
    void OnFindFile();
    void OnDownload();
    void OnTimer();
    void run(Step step, std::function<bool()> work);
    void ended(int result) override;
    void refresh();
    // Tells a screen reader, at the focus, what `field` (labelled `label`)
    // now shows.
    void tellFound(const QString& label, const QLineEdit* field);

    std::optional<firmware::FirmwareDownload> session_;
    Step step_ = Step::Init;
    bool cancelAfterStop_ = false;
    QTimer timer_;
    QLineEdit* fileName_ = nullptr;
    QString installFolder_;  // where Find opens: the loader files lie there
    QLineEdit* downloadVersion_ = nullptr;
    QLineEdit* currentVersion_ = nullptr;
    QPushButton* find_ = nullptr;
    QPushButton* ask_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* handheld_ = nullptr;
    QLabel* cradle_ = nullptr;
};

}  // namespace brindle

#pragma once
// CExportDlg, "Export to device" (dialog 148): shows the model's name and a
// progress bar, and on "&Export" runs the export (ExportSession) off the
// user-interface thread. While it runs the buttons are disabled and the
// dialog cannot be closed; its messages and questions are shown on the
// user-interface thread and the bar follows the road's progress. A road
// that ends the dialog closes it with IDOK (1) or IDCANCEL (2); after
// "Error Command" it stays open and Export may be pressed again.

#include <QDialog>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "link/export_session.h"

class QProgressBar;
class QPushButton;

namespace brindle {

class CExportDlg : public QDialog {
    Q_OBJECT

public:
    // What the dialog works with; every reference must outlive it. `ui`
    // shows the messages (the dialog calls it on the user-interface thread).
    struct Services {
        SerialPortLibrary& port;
        platform::Clock& clock;
        Interaction& ui;
        const CommandLists& lists;
        HidExportLink hid = {};
    };

    // Built with the serial record (models 0-9, 11-14 and 16).
    CExportDlg(Services services, SerialPortSettings* serialSettings, int model,
               const std::string& deviceName, QWidget* parent = nullptr);
    // Built with the document (models 10, 15, 17 and 18-26); may ask the
    // USB-HID question.
    CExportDlg(Services services, DocumentData* document, const std::string& deviceName, int model,
               QWidget* parent = nullptr);
    ~CExportDlg() override;

    ExportSession& session() { return *session_; }
    bool running() const { return running_; }

    // Button 1105: starts the export.
    void OnExport();

public slots:
    void reject() override;

signals:
    // The export that OnExport started has ended.
    void exportEnded(int outcome);

private:
    class MarshalledInteraction;

    void buildWidgets(const std::string& deviceName);
    void finish(ExportOutcome outcome);

    std::unique_ptr<MarshalledInteraction> ui_;
    std::optional<ExportSession> session_;
    QProgressBar* m_progress = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::thread worker_;
    std::atomic<bool> running_{false};
};

}  // namespace brindle

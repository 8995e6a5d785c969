#pragma once
// CExportDlg, "Export to device" (dialog 148): shows the model's name and a
// progress bar, and on "&Export" runs the export (ExportSession) off the
// user-interface thread. While it runs the buttons are disabled and the
// dialog cannot be closed; its messages and questions are shown on the
// user-interface thread and the bar follows the road's progress. A road
// that ends the dialog closes it with IDOK (1) or IDCANCEL (2); after
// "Error Command" it stays open and Export may be pressed again.

#include <optional>
#include <string>

#include "link/export_session.h"
#include "link/imager_sdk.h"
#include "link/transfer_dialog.h"

class QProgressBar;
class QPushButton;

namespace brindle {

class CExportDlg : public TransferDialog {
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
        // The imager SDK of the Xandrel road; none: that road fails.
        ImagerSdk* imagerSdk = nullptr;
    };

    // Built with the serial record (models 0-9, 11-14 and 16).
    CExportDlg(Services services, SerialPortSettings* serialSettings, int model,
               const std::string& deviceName, QWidget* parent = nullptr);
    // Built with the document (models 10, 15, 17 and 18-26); may ask the
    // USB-HID question.
    CExportDlg(Services services, DocumentData* document, const std::string& deviceName, int model,
               QWidget* parent = nullptr);
    ExportSession& session() { return *session_; }

    // Button 1105: starts the export; transferEnded(ExportOutcome) follows.
    void OnExport();

private:
    void buildWidgets(const std::string& deviceName);
    void ended(int outcome) override;

    std::optional<ExportSession> session_;
    QProgressBar* m_progress = nullptr;
};

}  // namespace brindle

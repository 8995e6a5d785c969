#pragma once
// CImportDlg, "Import from device" (dialog 150): shows the model's name and
// a progress bar, and on "&Import" runs the import (ImportSession) off the
// user-interface thread. Building it may ask the USB-HID question. The
// device control names the scanner as soon as the road identifies it, and
// keeps that name until the dialog closes, also when a later step fails
// (the status bar's scanner pane then names the document's model again).
// When the import ends the settings read go into the document
// (applyImport) and the dialog closes with IDOK (1) or IDCANCEL (2).

#include <functional>
#include <optional>
#include <string>

#include "link/imager_sdk.h"
#include "link/import_session.h"
#include "link/transfer_dialog.h"

class QLabel;
class QProgressBar;

namespace brindle {

class CImportDlg : public TransferDialog {
    Q_OBJECT

public:
    // What the dialog works with; every reference must outlive it.
    struct Services {
        SerialPortLibrary& port;
        platform::Clock& clock;
        Interaction& ui;
        std::function<std::string(int model)> modelName;
        HidImportLink hid = {};
        // The imager SDK of the Xandrel road; none: that road fails.
        ImagerSdk* imagerSdk = nullptr;
    };

    CImportDlg(Services services, CBrindleDoc* document, const std::string& deviceName,
               QWidget* parent = nullptr);

    ImportSession& session() { return *session_; }
    // How the last import ended; nullopt before one ran.
    const std::optional<ImportResult>& importResult() const { return result_; }

    // Button 1007: starts the import; transferEnded(ImportOutcome) follows.
    void OnImport();

private:
    void ended(int outcome) override;

    CBrindleDoc* m_pDocument;
    std::optional<ImportSession> session_;
    std::optional<ImportResult> result_;
    ImportResult running_{};
    QLabel* m_deviceName = nullptr;
    QProgressBar* m_progress = nullptr;
};

}  // namespace brindle

/*
 * Builds the Export dialog's widgets around an ExportSession and hands the export to
 * TransferDialog's start, which runs it and reports back through ended. Either constructor first
 * creates the session, giving it the dialog's interaction() rather than services.ui, and only then
 * builds the widgets. The document constructor may also give the session the imager SDK road. The
 * outcome crosses start as an int and is turned back into ExportOutcome in ended.
 */
#include "link/export_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

#include "app/qt_interaction.h"
#include "field_names.h"
#include "link/xandrel_export.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

namespace {

constexpr res::Text kCaption{"Export to device", "Datenexport", "Esporta al Device",
                             "Enviar a dispositivo"};

}  // namespace

CExportDlg::CExportDlg(Services services, SerialPortSettings* serialSettings, int model,
                       const std::string& deviceName, QWidget* parent)
    : TransferDialog(services.ui, parent) {
    // The session's texts are taken here once, from exportTexts() in the interface language
    // current at construction.
    session_.emplace(ExportSession::Environment{services.port, services.clock, interaction(),
                                                services.lists, exportTexts(), services.hid},
                     serialSettings, model, deviceName);
    buildWidgets(deviceName);
}

// Building the session with the document may already show the "Export to HID Device?" question
// before the dialog has any widgets. Without an imager SDK no ImagerSdk road is set, so
// runProvided ends that road as Failed.
CExportDlg::CExportDlg(Services services, DocumentData* document, const std::string& deviceName,
                       int model, QWidget* parent)
    : TransferDialog(services.ui, parent) {
    session_.emplace(ExportSession::Environment{services.port, services.clock, interaction(),
                                                services.lists, exportTexts(), services.hid},
                     document, deviceName, model);
    // The SDK's texts go to the program's log.
    if (services.imagerSdk)
        provideImagerSdkRoad(*session_, *services.imagerSdk, std::cerr);
    buildWidgets(deviceName);
}

void CExportDlg::buildWidgets(const std::string& deviceName) {
    setObjectName(res::idName(res::dlg::kExport));
    const std::string_view caption = kCaption.in(res::interfaceLanguage());
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));

    auto* name = new QLabel(fromBytes(deviceName), this);
    name->setObjectName(res::idName(res::ctl::kExportDeviceName));
    auto* group = new QGroupBox(this);
    auto* groupRow = new QHBoxLayout(group);
    auto* device = new QLabel(QStringLiteral("Device"), group);
    groupRow->addWidget(device);
    groupRow->addWidget(name, 1);
    // Heard as "Device: <name>".
    fennick::labelField(device, name);

    auto* host = new QLabel(QStringLiteral("Host"), this);
    host->setObjectName(res::idName(res::ctl::kExportHostLabel));
    auto* scanner = new QLabel(QStringLiteral("Scanner"), this);
    scanner->setObjectName(res::idName(res::ctl::kExportScannerLabel));
    auto* ends = new QHBoxLayout;
    ends->addWidget(host);
    ends->addStretch(1);
    ends->addWidget(scanner);

    // OnInitDialog: range 0-100, position 0.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(res::idName(res::ctl::kExportProgress));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    // The bar's text is hidden, so it gets an accessible name of its own from the string table.
    fennick::nameField(m_progress, res::loadString(res::str::kExportProgressName));

    auto* exportButton = new QPushButton(QStringLiteral("&Export"), this);
    exportButton->setObjectName(res::idName(res::ctl::kExportButton));
    exportButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton->setObjectName(res::idName(res::ctl::kCancel));
    connect(exportButton, &QPushButton::clicked, this, &CExportDlg::OnExport);
    // TransferDialog receives the bar and both buttons here; only the Export button is connected
    // in this file.
    setControls(m_progress, exportButton, cancelButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(exportButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(ends);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

void CExportDlg::OnExport() {
    // The work returns the ExportOutcome as an int. The other two arguments are Failed, also as an
    // int, and a closure that closes the session's serial port.
    start([this] { return static_cast<int>(session_->OnExport()); },
          static_cast<int>(ExportOutcome::Failed),
          [this] { session_->link().port().PortClose_Entry(); });
}

void CExportDlg::ended(int outcome) {
    const auto result = static_cast<ExportOutcome>(outcome);
    // StayOpen (after "Error Command") leaves the dialog up for another Export. Completed ends it
    // with 1 (IDOK) and Failed with 2 (IDCANCEL).
    if (result != ExportOutcome::StayOpen)
        done(dialogResult(result));
}

}  // namespace brindle

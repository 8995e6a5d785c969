/*
 * Builds the Import dialog's session and widgets, and hands the import to the TransferDialog base,
 * which runs it off the user-interface thread. The constructor creates the ImportSession with the
 * port, clock, the dialog's interaction and a callback that posts the identified scanner's name to
 * the device label; when an imager SDK is given it becomes the session's Xandrel road. OnImport
 * gives start() the import, the Failed outcome as a number and a step that clears the running
 * result and closes the port. When the run ends, ended() keeps the result, puts a completed import
 * into the document and closes the dialog with 1 or 2.
 */
#include "link/import_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>
#include "app/document.h"

#include "app/qt_interaction.h"
#include "field_names.h"
#include "link/xandrel_import.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

namespace {

// One caption per interface language; the window title takes the one res::interfaceLanguage()
// selects.
constexpr res::Text kCaption{"Import from device", "Datenimport", "Importa dal Device",
                             "Importar del dispositivo"};
// OnInitDialog's range; each road sets its own when it starts.
constexpr int kInitialProgressEnd = 40;

}  // namespace

CImportDlg::CImportDlg(Services services, CBrindleDoc* document, const std::string& deviceName,
                       QWidget* parent)
    : TransferDialog(services.ui, parent), m_pDocument(document) {
    // The identified scanner's name is shown at once, in order with the
    // progress the road reports from its thread.
    const auto named = [this](const std::string& name) {
        // deviceNamed is called on the import's thread, so the label change is queued to this
        // object and runs on the user-interface thread. The name is captured by value because the
        // reference handed to the callback does not outlive the call.
        QMetaObject::invokeMethod(
            this, [this, name] { m_deviceName->setText(fromBytes(name)); }, Qt::QueuedConnection);
    };
    // The session is built here, before any widget exists, and its constructor may already ask the
    // USB-HID question through interaction().
    session_.emplace(
        ImportSession::Environment{services.port, services.clock, interaction(), importTexts(),
                                   services.hid, std::move(services.modelName), named},
        document->data(), deviceName);
    // The SDK's texts go to the program's log.
    if (services.imagerSdk)
        provideImagerSdkRoad(*session_, *services.imagerSdk, std::cerr);

    setObjectName(res::idName(res::dlg::kImport));
    const std::string_view caption = kCaption.in(res::interfaceLanguage());
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));

    // Starts with the name passed in; the callback above replaces it once the road identifies the
    // scanner.
    m_deviceName = new QLabel(fromBytes(deviceName), this);
    m_deviceName->setObjectName(res::idName(res::ctl::kImportDeviceName));
    auto* device = new QHBoxLayout;
    auto* deviceLabel = new QLabel(QStringLiteral("Device"), this);
    device->addWidget(deviceLabel);
    device->addWidget(m_deviceName, 1);
    // Heard as "Device: <name>".
    fennick::labelField(deviceLabel, m_deviceName);

    auto* group = new QGroupBox(this);
    auto* ends = new QHBoxLayout(group);
    auto* scanner = new QLabel(QStringLiteral("Scanner"), group);
    scanner->setObjectName(res::idName(res::ctl::kExportScannerLabel));
    auto* host = new QLabel(QStringLiteral("Host"), group);
    host->setObjectName(res::idName(res::ctl::kExportHostLabel));
    ends->addWidget(scanner);
    ends->addStretch(1);
    ends->addWidget(host);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(res::idName(res::ctl::kImportProgress));
    m_progress->setRange(0, kInitialProgressEnd);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    fennick::nameField(m_progress, res::loadString(res::str::kImportProgressName));

    auto* importButton = new QPushButton(QStringLiteral("&Import"), this);
    importButton->setObjectName(res::idName(res::ctl::kImportButton));
    importButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton->setObjectName(res::idName(res::ctl::kCancel));
    connect(importButton, &QPushButton::clicked, this, &CImportDlg::OnImport);
    setControls(m_progress, importButton, cancelButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(importButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(device);
    layout->addWidget(group);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

void CImportDlg::OnImport() {
    start(
        [this] {
            // running_ is written on the import's thread and read by ended() afterwards; the base
            // class gets only the outcome as an int.
            running_ = session_->OnImport();
            return static_cast<int>(running_.outcome);
        },
        static_cast<int>(ImportOutcome::Failed),
        [this] {
            // running_ returns to its defaults (Failed, nothing written), and the serial port is
            // closed.
            running_ = {};
            session_->link().port().PortClose_Entry();
        });
}

void CImportDlg::ended(int) {
    // Kept so importResult() reports the run; applyImport changes the document only for a
    // completed run that wrote fields.
    result_ = running_;
    applyImport(*m_pDocument, *session_, running_);
    done(dialogResult(running_.outcome));
}

}  // namespace brindle

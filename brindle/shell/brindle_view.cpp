#include "shell/brindle_view.h"

#include <QPainter>
#include <algorithm>
#include <vector>

#include "app/application.h"
#include "firmware/download_commands.h"
#include "firmware/download_dialog.h"
#include "firmware/package_dialog.h"
#include "link/command_lists.h"
#include "link/export_dialog.h"
#include "link/hid_list_dialog.h"
#include "link/hid_roads.h"
#include "link/host_port_dialogs.h"
#include "link/host_port_setup.h"
#include "link/import_dialog.h"
#include "link/talvane_sdk.h"
#include "models/imaging_dialog.h"
#include "models/model_sheets.h"
#include "pages/symbology_sheets.h"
#include "res/ids.h"
#include "res/strings.h"
#include "shell/main_frame.h"
#include "shell/shell.h"

namespace brindle {

namespace cmd = res::cmd;

CBrindleView::CBrindleView(BrindleShell& shell, QWidget* parent)
    : QWidget(parent), shell_(shell), commandLists_(std::make_unique<CommandLists>()) {
    setObjectName(QStringLiteral("BrindleView"));
    // The main window's client area takes the keyboard whenever the window
    // has it back (a dialog ended, say): there the keys reach the window's
    // commands, and a screen reader names the document (the frame names
    // the view after it), not a nameless menu bar.
    setFocusPolicy(Qt::StrongFocus);
}

CBrindleView::~CBrindleView() = default;

const CBitmapFile& CBrindleView::startupPicture() const {
    if (!pictureRead_) {
        pictureRead_ = true;
        picture_.Load(shell_.app().mainPath + QStringLiteral("scan.bmp"));
    }
    return picture_;
}

bool CBrindleView::onCommand(int commandId) {
    switch (commandId) {
        case cmd::kScannerSetup:
            OnScannerSetup();
            return true;
        case cmd::kLinearBarcodesSetup:
            OnLinearBarcodesSetup();
            return true;
        case cmd::kBarcode2DSetup:
            OnBarcode2DSetup();
            return true;
        case cmd::kImagingDialog:
            OnImagingDialog();
            return true;
        case cmd::kHostRs232Setup:
            OnHostRs232Setup();
            return true;
        case cmd::kExportConfig:
            OnExportConfig();
            return true;
        case cmd::kImportConfig:
            OnImportConfig();
            return true;
        case cmd::kDownloadProgram:
            OnDownloadProgram();
            return true;
        case cmd::kDownloadParameters:
            OnDownloadParameters();
            return true;
        case cmd::kDownloadAllScanner:
        case cmd::kToolbarDownloadScanner:
        case cmd::kToolbarDownloadAllScanner:
            OnDownloadAllScanner();
            return true;
        case cmd::kDownloadAllCradle:
        case cmd::kToolbarDownloadAllCradle:
            OnDownloadAllCradle();
            return true;
        case cmd::kDownloadQuillonIbm:
            OnDownloadQuillonIbm();
            return true;
        case cmd::kDownloadQuillonUsb:
            OnDownloadQuillonUsb();
            return true;
        case cmd::kDownloadPackage:
        case cmd::kToolbarDownloadPackage:
            OnDownloadPackage();
            return true;
        case cmd::kPrintAll:
            OnPrintAll();
            return true;
        case cmd::kPrintSelected:
            OnPrintSelected();
            return true;
        case cmd::kPrintBarcodeSheet:
            OnPrintBarcodeSheet();
            return true;
        case cmd::kPreviewAll:
            OnPreviewAll();
            return true;
        case cmd::kPreviewSelected:
            OnPreviewSelected();
            return true;
        case cmd::kPreviewBarcodeSheet:
            OnPreviewBarcodeSheet();
            return true;
        case cmd::kFilePrint:
            OnFilePrint();
            return true;
        case cmd::kFilePrintPreview:
            OnFilePrintPreview();
            return true;
        default:
            return false;
    }
}

void CBrindleView::OnInitialUpdate() {
    if (CMainFrame* frame = shell_.frame())
        frame->setSelectedScannerPane(shell_.currentModel());
    update();
}

void CBrindleView::paintEvent(QPaintEvent*) {
    // The start-up picture is shown centred on black; without one the view
    // is the theme's plain window background.
    QPainter painter(this);
    const CBitmapFile& picture = startupPicture();
    if (!picture.isLoaded()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    painter.fillRect(rect(), Qt::black);
    picture.DrawCentered(painter, width(), height());
}

namespace {
// The DFU bus when libusb cannot start: no devices.
class NoDfuBus final : public platform::usb::DfuBus {
public:
    std::vector<platform::usb::DfuDeviceInfo> list() override { return {}; }
    std::unique_ptr<platform::usb::DfuInterface> open(const std::string&) override {
        return nullptr;
    }
};

// The machine's DFU bus (libusb), or one without devices when libusb cannot
// start.
platform::usb::DfuBus& programDfuBus() {
    static const std::unique_ptr<platform::usb::DfuBus> usb = platform::usb::libusbDfuBus();
    static NoDfuBus none;
    return usb ? *usb : static_cast<platform::usb::DfuBus&>(none);
}
}  // namespace

// Setup > Scanner Setup: the scanner setup sheet of the document's model.
// OK empties the general, RS-232 and interface command lists (they are
// rebuilt from the document before the next export) and marks the document
// modified.
void CBrindleView::OnScannerSetup() {
    CBrindleDoc& doc = shell_.documents().document();
    std::unique_ptr<pages::SettingsSheet> sheet =
        models::buildScannerSetupSheet(doc, shell_.ui(), this);
    if (!sheet)
        return;
    // Some settings are written at once and kept even when the sheet is
    // cancelled (the editing-rules switch of the raw-block models, the
    // imager's prefix/suffix and data-format editors); the document then
    // changed.
    const DocumentData before = doc;
    if (sheet->exec() != QDialog::Accepted) {
        if (static_cast<const DocumentData&>(doc) != before)
            doc.SetModifiedFlag(true);
        return;
    }
    commandLists_->GeneralCommandList.clear();
    commandLists_->Rs232CommandList.clear();
    commandLists_->InterfaceCommandList.clear();
    doc.SetModifiedFlag(true);
}

// Setup > Linear Barcode Setup and Setup > 2D Barcode Setup: the symbology
// sheet of the document's model, run modally; OK marks the document
// modified. The imager and raw-block models have sheets of their own.
void CBrindleView::OnLinearBarcodesSetup() {
    runSymbologySheet(pages::SymbologySheet::Linear);
}

void CBrindleView::OnBarcode2DSetup() {
    runSymbologySheet(pages::SymbologySheet::TwoD);
}

void CBrindleView::runSymbologySheet(pages::SymbologySheet which) {
    CBrindleDoc& doc = shell_.documents().document();
    std::unique_ptr<pages::SettingsSheet> sheet =
        models::buildSymbologySheet(which, doc, shell_.ui(), this);
    if (!sheet)
        return;
    if (sheet->exec() == QDialog::Accepted)
        doc.SetModifiedFlag(true);
}

// Setup > Xandrel Imaging: the Imaging window with the application's image
// path and auto-save flag (which it changes in place) and the document's
// serial record; OK marks the document modified.
void CBrindleView::OnImagingDialog() {
    CBrindleDoc& doc = shell_.documents().document();
    CXandrel dialog(shell_.app().imageSettings, &doc.serialPortSettings, programImagerSdk(),
                    shell_.ui(), this, nullptr, &programSerialPortLibrary());
    if (dialog.exec() == QDialog::Accepted)
        doc.SetModifiedFlag(true);
}

// Tool > Host RS-232 Setup: the dialog edits the document's serial record;
// the profile values are written whatever the result, since "Port Setting"
// may have changed the record before a Cancel. The document is not marked
// modified.
void CBrindleView::OnHostRs232Setup() {
    CBrindleDoc& doc = shell_.documents().document();
    CRS232set dialog(doc.modelIndex, &doc.serialPortSettings, HostPortSource::system(), this);
    dialog.exec();
    doc.LoadSaveProfileSettings(true);
}

// Tool > Export Config: the command lists from the document, then the Export
// dialog, built with the document or with its serial record by model. An
// export that moved the scanner to another line leaves the serial record on
// it; like Host RS-232 Setup, that reaches the profile at once and does not
// mark the document modified (the record is no part of the settings file).
void CBrindleView::OnExportConfig() {
    CBrindleDoc& doc = shell_.documents().document();
    const SerialPortSettings recordBefore = doc.serialPortSettings;
    BuildCommandLists(doc, *commandLists_);
    const int model = doc.modelIndex;
    const std::string& name = shell_.app().catalogue.displayName(model);
    HidScanners& scanners = programHidScanners();
    CExportDlg::Services services{
        programSerialPortLibrary(), *shell_.app().clock, shell_.ui(), *commandLists_,
        hidExportLink(scanners, *shell_.app().clock,
                      [this, &scanners] { return chooseHidScanner(scanners, this); })};
    services.imagerSdk = &programImagerSdk();
    if (exportRoute(model).documentConstructor) {
        CExportDlg dialog(services, &doc, name, model, this);
        dialog.exec();
    } else {
        CExportDlg dialog(services, &doc.serialPortSettings, model, name, this);
        dialog.exec();
    }
    if (doc.serialPortSettings != recordBefore)
        doc.LoadSaveProfileSettings(true);
}
// Tool > Import Config: after the save prompt, the Import dialog reads the
// scanner's settings into the document; an import that wrote them marks it
// modified and refreshes what shows it.
void CBrindleView::OnImportConfig() {
    DocumentManager& documents = shell_.documents();
    if (!documents.SaveModifiedBeforeImport())
        return;
    CBrindleDoc& doc = documents.document();
    const ModelCatalogue& catalogue = shell_.app().catalogue;
    CImportDlg::Services services{programSerialPortLibrary(), *shell_.app().clock, shell_.ui(),
                                  [&catalogue](int model) { return catalogue.displayName(model); },
                                  hidImportLink(programHidScanners(), *shell_.app().clock)};
    services.imagerSdk = &programImagerSdk();
    CImportDlg dialog(services, &doc, catalogue.displayName(doc.modelIndex), this);
    dialog.exec();
    const auto& result = dialog.importResult();
    if (!result || !result->wroteFields)
        return;
    if (result->reset)
        commandLists_->clear();
    emit documents.documentChanged();
}
// After File > New: a USB-HID import when a scanner of the new model is
// connected; for Lumivo and Zentro without one, host port setup and the
// Import dialog. A USB-HID import that filled the document marks it
// modified.
void CBrindleView::OfferImportAfterNew() {
    CBrindleDoc& doc = shell_.documents().document();
    HidScanners& scanners = programHidScanners();
    const ModelCatalogue& catalogue = shell_.app().catalogue;
    const HidImportLink link = hidImportLink(scanners, *shell_.app().clock);
    const NewDocumentImport offer{
        shell_.ui(),
        res::loadStringBytes(res::str::kAppTitle),
        [&scanners](int model) {
            scanners.setSelected(0);
            return scanners.EnumerateHidScanners(model);
        },
        [this, &scanners] { return chooseHidScanner(scanners, this); },
        link.read,
        [this, &doc, &catalogue](int model) {
            CRS232set ports(model, &doc.serialPortSettings, HostPortSource::system(), this);
            ports.exec();
            const CImportDlg::Services services{
                programSerialPortLibrary(), *shell_.app().clock, shell_.ui(),
                [&catalogue](int m) { return catalogue.displayName(m); }};
            CImportDlg dialog(services, &doc, catalogue.displayName(model), this);
            dialog.exec();
        },
    };
    if (brindle::OfferImportAfterNew(doc.data(), offer))
        doc.SetModifiedFlag(true);
}

// Tool > Download ...: every download command ends in the firmware dialog,
// run modally over the main window (so the window manager keeps it above
// that window, also while one of its boxes shows) with its kind, the model
// and the document's serial record. A download that left the record on the
// boot loader's line writes it to the profile at once, as an export that
// moves the line does.
void CBrindleView::runFirmwareDialog(int kind) {
    CBrindleDoc& doc = shell_.documents().document();
    const SerialPortSettings recordBefore = doc.serialPortSettings;
    HidScanners& scanners = programHidScanners();
    firmware::DownloadServices services{
        programSerialPortLibrary(),
        *shell_.app().clock,
        shell_.ui(),
        programDfuBus(),
        scanners,
        shell_.app().mainPath.toStdString(),
        [this, &scanners] { return chooseHidScanner(scanners, this); }};
    CDownload dialog(std::move(services), kind, doc.modelIndex, &doc.serialPortSettings,
                     shell_.app().catalogue.displayName(doc.modelIndex), this);
    dialog.exec();
    if (doc.serialPortSettings != recordBefore)
        doc.LoadSaveProfileSettings(true);
}

firmware::DownloadCommandServices CBrindleView::downloadCommandServices() {
    HidScanners& scanners = programHidScanners();
    return {scanners, *shell_.app().clock, shell_.ui(), res::loadStringBytes(res::str::kAppTitle),
            [this, &scanners] { return chooseHidScanner(scanners, this); }};
}

void CBrindleView::OnDownloadProgram() {
    runFirmwareDialog(firmware::kProgramCommandKind);
}
void CBrindleView::OnDownloadParameters() {
    runFirmwareDialog(firmware::kParametersCommandKind);
}
void CBrindleView::OnDownloadAllScanner() {
    runFirmwareDialog(firmware::downloadAllScannerKind(shell_.documents().document().modelIndex,
                                                       downloadCommandServices()));
}
void CBrindleView::OnDownloadAllCradle() {
    runFirmwareDialog(firmware::downloadAllCradleKind(shell_.documents().document().modelIndex,
                                                      downloadCommandServices()));
}
void CBrindleView::OnDownloadQuillonIbm() {
    runFirmwareDialog(firmware::kQuillonIbmCommandKind);
}
void CBrindleView::OnDownloadQuillonUsb() {
    runFirmwareDialog(firmware::kQuillonUsbCommandKind);
}
// Tool > Download Package: the package dialog, modal over the main window,
// with the model and the document's serial record.
void CBrindleView::OnDownloadPackage() {
    CBrindleDoc& doc = shell_.documents().document();
    HidScanners& scanners = programHidScanners();
    firmware::PackageServices services{
        programSerialPortLibrary(),
        *shell_.app().clock,
        shell_.ui(),
        programDfuBus(),
        scanners,
        [this, &scanners] { return chooseHidScanner(scanners, this); },
        {}};
    CFWDownload dialog(std::move(services), doc.modelIndex, &doc.serialPortSettings,
                       shell_.app().catalogue.displayName(doc.modelIndex), this);
    dialog.exec();
}

void CBrindleView::OnPrintAll() {
    PrintAllGroups = 1;
    BarcodeSheetMode = 0;
    emit printRequested(PrintFlow::Print);
}

void CBrindleView::OnPreviewAll() {
    PrintAllGroups = 1;
    BarcodeSheetMode = 0;
    emit printRequested(PrintFlow::Preview);
}

void CBrindleView::OnPrintSelected() {
    PrintAllGroups = 0;
    BarcodeSheetMode = 0;
    emit printRequested(PrintFlow::Print);
}

void CBrindleView::OnPreviewSelected() {
    PrintAllGroups = 0;
    BarcodeSheetMode = 0;
    emit printRequested(PrintFlow::Preview);
}

void CBrindleView::OnPrintBarcodeSheet() {
    BarcodeSheetMode = 1;
    emit printRequested(PrintFlow::Print);
}

void CBrindleView::OnPreviewBarcodeSheet() {
    BarcodeSheetMode = 1;
    emit printRequested(PrintFlow::Preview);
}

void CBrindleView::OnFilePrint() {
    emit printRequested(PrintFlow::Print);
}
void CBrindleView::OnFilePrintPreview() {
    emit printRequested(PrintFlow::Preview);
}

}  // namespace brindle

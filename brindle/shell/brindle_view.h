#pragma once
// CBrindleView, the one view of the settings document: it shows the
// start-up picture and turns every command of the Setup and Tool menus and
// of the File menu's Print and Preview submenus into the sheet, dialog or
// print run that serves it.

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "app/bitmap_file.h"
#include "firmware/download_commands.h"

namespace brindle {

namespace pages {
enum class SymbologySheet;
}  // namespace pages

class BrindleShell;
struct CommandLists;

// The framework's two print flows.
enum class PrintFlow { Print, Preview };

class CBrindleView : public QWidget {
    Q_OBJECT

public:
    explicit CBrindleView(BrindleShell& shell, QWidget* parent = nullptr);
    ~CBrindleView() override;

    // Hands a view command to its handler; false for an id that is not the view's.
    bool onCommand(int commandId);

    // After a document was created at start-up or read from a file: the
    // status pane names the document's model.
    void OnInitialUpdate();

    // Main path + "scan.bmp", read when first asked for (the first paint,
    // once the window is on screen); a missing or unusable file leaves the
    // picture empty.
    const CBitmapFile& startupPicture() const;

    // What the printing side reads.
    std::int32_t BarcodeSheetMode = 0;  // 1: programming-barcode sheet, 0: settings report
    std::int32_t PrintAllGroups = 0;    // report: 1 every section, 0 the selected groups
    std::array<std::int32_t, 1000> ReportPageTable{};
    // The five command lists, rebuilt from the document before every export.
    CommandLists& commandLists() { return *commandLists_; }

    // Setup menu.
    void OnScannerSetup();
    void OnLinearBarcodesSetup();
    void OnBarcode2DSetup();
    void OnImagingDialog();
    // Tool menu.
    void OnHostRs232Setup();
    void OnExportConfig();
    void OnImportConfig();
    // File > New's offer to fill the new document from a connected scanner.
    void OfferImportAfterNew();
    void OnDownloadProgram();
    void OnDownloadParameters();
    void OnDownloadAllScanner();
    void OnDownloadAllCradle();
    void OnDownloadQuillonIbm();
    void OnDownloadQuillonUsb();
    void OnDownloadPackage();
    // File > Print and File > Preview: set the flags, then start the flow.
    void OnPrintAll();
    void OnPrintSelected();
    void OnPrintBarcodeSheet();
    void OnPreviewAll();
    void OnPreviewSelected();
    void OnPreviewBarcodeSheet();
    // Ctrl+P and the framework's preview: the flags as they stand.
    void OnFilePrint();
    void OnFilePrintPreview();

signals:
    // The hand-off to the printing side: a print or preview run with the
    // flags as they now stand.
    void printRequested(brindle::PrintFlow flow);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void runFirmwareDialog(int kind);
    firmware::DownloadCommandServices downloadCommandServices();
    void runSymbologySheet(pages::SymbologySheet which);

    BrindleShell& shell_;
    mutable CBitmapFile picture_;
    mutable bool pictureRead_ = false;
    std::unique_ptr<CommandLists> commandLists_;
};

}  // namespace brindle

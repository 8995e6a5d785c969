#pragma once
// Resource ids of Brindle: commands, dialogs, controls, strings, menus,
// toolbars and bitmaps. Widgets carry their id as objectName (see idName())
// and actions carry their command id as data, so code and tests find a
// control or trigger a command by its number.

namespace brindle::res {

// Commands (menu items, toolbar buttons, accelerators).
namespace cmd {
// Framework commands.
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintPreview = 57609;
inline constexpr int kFileMruFirst = 57616;  // recent files 1..10: 57616..57625
inline constexpr int kRecentFileCount = 10;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kHelpFinder = 57667;
inline constexpr int kHelp = 57669;
inline constexpr int kDefaultHelp = 57671;

// Setup menu.
inline constexpr int kScannerSetup = 32788;
inline constexpr int kLinearBarcodesSetup = 32792;
inline constexpr int kBarcode2DSetup = 32793;
inline constexpr int kImagingDialog = 32832;

// Tool menu.
inline constexpr int kHostRs232Setup = 32775;
inline constexpr int kExportConfig = 32795;
inline constexpr int kImportConfig = 32794;
inline constexpr int kDownloadProgram = 32799;
inline constexpr int kDownloadParameters = 32800;
inline constexpr int kDownloadAllScanner = 32801;
inline constexpr int kDownloadAllCradle = 32825;
inline constexpr int kDownloadQuillonIbm = 32808;
inline constexpr int kDownloadQuillonUsb = 32809;
inline constexpr int kDownloadPackage = 32837;

// File > Preview and File > Print.
inline constexpr int kPreviewAll = 32805;
inline constexpr int kPreviewSelected = 32806;
inline constexpr int kPreviewBarcodeSheet = 32830;
inline constexpr int kPrintAll = 32804;
inline constexpr int kPrintSelected = 32807;
inline constexpr int kPrintBarcodeSheet = 32829;

// Toolbar-only download buttons.
inline constexpr int kToolbarDownloadScanner = 32780;     // toolbar 128
inline constexpr int kToolbarDownloadAllScanner = 32845;  // toolbar 399
inline constexpr int kToolbarDownloadAllCradle = 32844;   // toolbar 399
inline constexpr int kToolbarDownloadPackage = 32846;     // toolbar 399

// Language menu.
inline constexpr int kLanguageAuto = 32818;
inline constexpr int kLanguageEnglish = 32814;
inline constexpr int kLanguageGerman = 32815;
inline constexpr int kLanguageItalian = 32816;
inline constexpr int kLanguageSpanish = 32817;
}  // namespace cmd

// Dialogs.
namespace dlg {
inline constexpr int kAbout = 100;
inline constexpr int kFileNew = 187;
inline constexpr int kExport = 148;
inline constexpr int kImport = 150;
inline constexpr int kHidList = 124;
inline constexpr int kHostRs232Setup = 177;
inline constexpr int kPortSetting = 178;
// Symbology sheets: the pages, by their dialog templates.
inline constexpr int kLinearSymbologies = 184;
inline constexpr int k2DSymbologies = 185;
inline constexpr int kCode11Page = 188;
inline constexpr int kCode39Page = 157;
inline constexpr int kCode93Page = 158;
inline constexpr int kCode128Page = 159;
inline constexpr int kCodabarPage = 160;
inline constexpr int kEanPage = 151;
inline constexpr int kI25Page = 152;
inline constexpr int kPlesseyPage = 153;
inline constexpr int kTelepenPage = 189;
inline constexpr int kUpcPage = 155;
inline constexpr int kMatrix25Page = 161;
inline constexpr int kChinaPostPage = 190;
inline constexpr int kDataBarPage = 191;
inline constexpr int kItalianPharmaPage = 192;
inline constexpr int kEanUccPage = 241;
inline constexpr int kCode45Page = 144;
inline constexpr int kPdf417Page = 162;
inline constexpr int kCode16kPage = 179;
inline constexpr int kMicroPdfPage = 240;
inline constexpr int kSupplementary = 300;
inline constexpr int kImaging = 263;
}  // namespace dlg

// Controls.
namespace ctl {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAboutVersion = 1164;
inline constexpr int kNewModelCombo = 1196;
inline constexpr int kNewModelLabel = 1197;
inline constexpr int kNewHiddenPicture = 1179;  // always hidden
// Export dialog.
inline constexpr int kExportProgress = 1002;
inline constexpr int kExportScannerLabel = 1005;
inline constexpr int kExportHostLabel = 1006;
inline constexpr int kExportButton = 1105;
inline constexpr int kExportDeviceName = 1138;
// Import dialog (its "Scanner" and "Host" labels are 1005 and 1006 too).
inline constexpr int kImportButton = 1007;
inline constexpr int kImportDeviceName = 1008;
inline constexpr int kImportProgress = 1129;
// HID List dialog.
inline constexpr int kHidListBox = 1769;
// Host RS232 Setup and Port Setting dialogs.
inline constexpr int kHostPortCombo = 1205;
inline constexpr int kPortSettingButton = 1130;  // also "D&efault" of Port Setting
inline constexpr int kPortName = 1133;
inline constexpr int kBaudCombo = 1044;
inline constexpr int kDataBitsCombo = 1126;
inline constexpr int kParityCombo = 1045;
inline constexpr int kStopBitsCombo = 1048;
inline constexpr int kFlowCombo = 1049;
// Property sheets and pages.
inline constexpr int kPreview = 1149;  // the message preview of the enable pages
inline constexpr int kSupplementaryLeft = 1581;
inline constexpr int kSupplementaryRight = 1582;
// Imaging window.
inline constexpr int kImagingPicture = 1562;
inline constexpr int kImagingVerticalBar = 1579;
inline constexpr int kImagingHorizontalBar = 1578;
inline constexpr int kImagingCapture = 1575;
inline constexpr int kImagingSave = 1132;
inline constexpr int kImagingAutoSave = 1582;
inline constexpr int kImagingPath = 1100;
inline constexpr int kImagingPathButton = 1133;
}  // namespace ctl

// Strings.
namespace str {
inline constexpr int kDocTemplate = 128;
inline constexpr int kAppTitle = 129;
inline constexpr int kKeyboardCaption = 329;
inline constexpr int kHidKeyboardCaption = 331;
inline constexpr int kScannerSetupCaption = 61204;
inline constexpr int kLinearBarcodeSetupCaption = 61205;
inline constexpr int kSettingsFileFilter = 61208;
// Firmware download.
inline constexpr int kFileNotFound = 61209;
inline constexpr int kDownloadFirmwareCaption = 61210;
inline constexpr int kOpenFileFailure = 61211;
inline constexpr int kFirmwareDeviceNotReady = 61212;
inline constexpr int kDownloadFirmwareFailure = 61218;
inline constexpr int kDataExportCaption = 61219;
inline constexpr int kNoCommandToSend = 61220;
inline constexpr int kDeviceNotReady = 61221;
inline constexpr int kErrorCommandCaption = 61222;
inline constexpr int kDataImportCaption = 61223;
inline constexpr int kCantDumpParameters = 61224;
inline constexpr int kErrorMessageCaption = 61225;
inline constexpr int kScannerSelected = 61226;
inline constexpr int kImportSaveChanges = 61227;
inline constexpr int kBarcode2DCaption = 61228;
inline constexpr int kNoParametersToPrint = 61229;
inline constexpr int kSaveChangesTo = 61230;
inline constexpr int kOkButton = 61231;
inline constexpr int kCancelButton = 61232;
inline constexpr int kSelectBarcodeType = 61233;
// Items of the EAN and UPC pages' lists.
inline constexpr int kSupplementNone = 61235;
inline constexpr int kSupplement2Digits = 61236;
inline constexpr int kSupplement5Digits = 61237;
inline constexpr int kSupplement25Digits = 61238;
inline constexpr int kSupplementUccEan128 = 61239;
inline constexpr int kSupplement2UccEan128 = 61240;
inline constexpr int kSupplement5UccEan128 = 61241;
inline constexpr int kSupplementAll = 61242;
inline constexpr int kSupplementAutoDetection = 61243;
inline constexpr int kExpandToEan13 = 61244;
inline constexpr int kExpandToUpcA = 61245;
inline constexpr int kFileNotMatch = 61246;
inline constexpr int kCradleScannerMismatch = 61247;
inline constexpr int kDownloadFailureCheckSettings = 61248;
inline constexpr int kReady = 57345;  // idle text of the status bar's message pane
// Names of fields that have no label of their own, for assistive technology.
inline constexpr int kExportProgressName = 61301;
inline constexpr int kImportProgressName = 61302;
inline constexpr int kHostPortName = 61303;
inline constexpr int kHidScannersName = 61304;
inline constexpr int kDownloadProgressName = 61305;
inline constexpr int kUpgradeStepsName = 61306;
inline constexpr int kImagePathName = 61307;
inline constexpr int kPrefixSuffixListName = 61308;
inline constexpr int kDataFormatListName = 61309;
inline constexpr int kControlsAndCodeIdsName = 61310;
inline constexpr int kControlCharactersName = 61311;
inline constexpr int kEditorCommandsName = 61312;
inline constexpr int kCommandHelpName = 61313;
inline constexpr int kRuleOperationName = 61314;
inline constexpr int kSheetPagesName = 61315;
inline constexpr int kImagingPictureName = 61320;
// Messages of the settings editors.
inline constexpr int kDataFormatStrayText = 61340;
}  // namespace str

// Menus, toolbars, frame parts.
inline constexpr int kMainMenu = 128;
inline constexpr int kToolbarStandard = 128;
inline constexpr int kToolbarModel20 = 399;
inline constexpr int kToolbarWindow = 59392;
inline constexpr int kStatusBarWindow = 59393;
inline constexpr int kIndicatorCaps = 59137;
inline constexpr int kIndicatorNum = 59138;
inline constexpr int kIndicatorScroll = 59139;

// Bitmaps.
inline constexpr int kHiddenPictureBitmap = 243;

}  // namespace brindle::res

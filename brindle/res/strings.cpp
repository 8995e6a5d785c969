/*
 * Holds the string table as a constant array sorted by id, found by binary search. Text::in picks
 * a language's text and falls back to English. The loaders turn that UTF-8 text into a QString or
 * into code-page 1252 bytes, and formatString() substitutes one argument. The interface language
 * lives in an atomic that the overloads without a Language argument read at each call, so
 * switching it affects only later loads.
 */
#include "res/strings.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "res/cp1252.h"
#include "res/ids.h"

namespace brindle::res {
namespace {

// One table row: a resource id and its text in up to four languages.
struct Entry {
    int id;
    Text text;
};

// Sorted by id (a test checks it).
constexpr Entry kStrings[] = {
    {str::kDocTemplate,
     {"Fennick\nSample1\nScan Document\nFennick File(*.kbf)\n.kbf\nScan.Document\nScan "
      "Document\n"}},
    {str::kAppTitle, {"Fennick"}},
    {str::kKeyboardCaption, {"Keyboard"}},
    {str::kHidKeyboardCaption, {"HID Keyboard"}},
    {str::kReady, {"Ready"}},
    {str::kScannerSetupCaption,
     {"Scanner Setup", "Scanner einstellen", "Setup Scanner", "Configuración Scanner"}},
    {str::kLinearBarcodeSetupCaption,
     {"Linear Barcode setup", "Linearstrichcode einstellen", "Setup Linear Barcode"}},
    {str::kSettingsFileFilter, {"Fennick File (*.kbf)|*.kbf|All Files (*.*)|*.*||"}},
    {str::kFileNotFound, {"File not found."}},
    {str::kDownloadFirmwareCaption, {"Download Firmware"}},
    {str::kOpenFileFailure, {"Open file failure."}},
    {str::kFirmwareDeviceNotReady, {"Device not ready."}},
    {str::kDownloadFirmwareFailure, {"Download firmware failure."}},
    {str::kDataExportCaption, {"Data Export"}},
    {str::kNoCommandToSend, {"No command to send."}},
    {str::kDeviceNotReady, {"Device not ready."}},
    {str::kErrorCommandCaption, {"Error Command"}},
    {str::kDataImportCaption, {"Data Import"}},
    {str::kCantDumpParameters, {"Can't dump the parameters."}},
    {str::kErrorMessageCaption, {"Error Message"}},
    {str::kScannerSelected,
     {"Scanner selected : %s", "Gewählter Scanner: %s", "Scanner Selezionato: %s"}},
    {str::kImportSaveChanges,
     {"It will open the new recordfile. Would you save changes to ",
      "Öffnet eine neue Aufzeichnungsdatei. Möchten Sie Änderungen speichern in  "}},
    {str::kBarcode2DCaption, {"2D Barcode", "2D-Strichcode"}},
    {str::kNoParametersToPrint,
     {"No parameters setting in scanner.", "Keine Parameter eingestellt im Scanner.",
      "Nessun settaggio parametri nello scanner", "No hay parámetros configurados en escaner."}},
    {str::kSaveChangesTo, {"Save changes to "}},
    {str::kOkButton, {"&OK", "OK", "OK", "Aceptar"}},
    {str::kCancelButton, {"&Cancel", "Abbrechen", "Cancella", "Cancelar"}},
    {str::kSelectBarcodeType, {"Please select barcode type before setting the parameters."}},
    {str::kSupplementNone, {"None"}},
    {str::kSupplement2Digits, {"2 digits"}},
    {str::kSupplement5Digits, {"5 digits"}},
    {str::kSupplement25Digits, {"2,5 digits"}},
    {str::kSupplementUccEan128, {"UCC/EAN128"}},
    {str::kSupplement2UccEan128, {"2, UCC/EAN128"}},
    {str::kSupplement5UccEan128, {"5, UCC/EAN 128"}},
    {str::kSupplementAll, {"All"}},
    {str::kSupplementAutoDetection, {"Auto detection"}},
    {str::kExpandToEan13, {"Expand to EAN 13"}},
    {str::kExpandToUpcA, {"Expand to UPCA"}},
    {str::kFileNotMatch,
     {"This file is not match current device or wrong model type.\nPlease select a correct file "
      "or model."}},
    {str::kCradleScannerMismatch,
     {"Scanner and Cradle model are not match.\nDownload procedure may not complete!"}},
    {str::kDownloadFailureCheckSettings, {"Download failure!\nPlease check your settings."}},
    {str::kExportProgressName,
     {"Export progress", "Exportfortschritt", "Avanzamento esportazione", "Progreso del envío"}},
    {str::kImportProgressName,
     {"Import progress", "Importfortschritt", "Avanzamento importazione",
      "Progreso de la importación"}},
    {str::kHostPortName, {"Port", "Port", "Porta", "Puerto"}},
    {str::kHidScannersName, {"HID scanners"}},
    {str::kDownloadProgressName, {"Download progress"}},
    {str::kUpgradeStepsName, {"Upgrade steps"}},
    {str::kImagePathName, {"Image path"}},
    {str::kPrefixSuffixListName, {"Prefixes and suffixes"}},
    {str::kDataFormatListName, {"Data formats"}},
    {str::kControlsAndCodeIdsName, {"Control characters and code IDs"}},
    {str::kControlCharactersName, {"Control characters"}},
    {str::kEditorCommandsName, {"Editor commands"}},
    {str::kCommandHelpName, {"Command description"}},
    {str::kRuleOperationName, {"Rule %s operation"}},
    {str::kSheetPagesName, {"Pages", "Seiten", "Pagine", "Páginas"}},
    {str::kImagingPictureName, {"Image"}},
    {str::kDataFormatStrayText,
     {"Row %1: \"%2\" in the command text is not part of any command and would be lost. "
      "Please remove it or complete the command."}},
};

// Compares neighbours with >=, so a duplicate id fails just as an out-of-order one does; the
// static_assert below runs it at compile time, and an empty or one-row table passes.
constexpr bool sortedById() {
    for (std::size_t i = 1; i < std::size(kStrings); ++i)
        if (kStrings[i - 1].id >= kStrings[i].id)
            return false;
    return true;
}
static_assert(sortedById(), "the string table must be sorted by id, without duplicates");

// Atomic so that setInterfaceLanguage() and readers on other threads always see a whole value; it
// starts as English.
std::atomic<Language> currentLanguage{Language::English};

// lower_bound needs the order that sortedById() enforces; it returns the first entry whose id is
// not less than `id`, and the equality test then rejects a near miss, giving null for an unknown
// id.
const Entry* find(int id) {
    const auto* it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                      [](const Entry& e, int key) { return e.id < key; });
    return it != std::end(kStrings) && it->id == id ? it : nullptr;
}

}  // namespace

// A null field and any language the switch does not list both give the English text. The view
// points into a static literal, so it stays valid for the whole run.
std::string_view Text::in(Language language) const {
    const char* text = nullptr;
    switch (language) {
        case Language::German:
            text = de;
            break;
        case Language::Italian:
            text = it;
            break;
        case Language::Spanish:
            text = es;
            break;
        case Language::English:
            break;
    }
    return text ? text : en;
}

Language interfaceLanguage() {
    return currentLanguage.load();
}
void setInterfaceLanguage(Language language) {
    currentLanguage.store(language);
}

// An unknown id gives a view of size 0 rather than a failure, so callers that need to tell a
// missing string apart use hasString().
std::string_view stringUtf8(int id, Language language) {
    const Entry* e = find(id);
    return e ? e->text.in(language) : std::string_view();
}

bool hasString(int id) {
    return find(id) != nullptr;
}

QString loadString(int id) {
    return loadString(id, interfaceLanguage());
}

QString loadString(int id, Language language) {
    const std::string_view s = stringUtf8(id, language);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string loadStringBytes(int id) {
    return loadStringBytes(id, interfaceLanguage());
}

// Goes through UTF-16 because utf16ToCp1252 takes a char16_t view; text.utf16() is reinterpreted
// as char16_t, which has the same 16-bit size.
std::string loadStringBytes(int id, Language language) {
    const QString text = loadString(id, language);
    return utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<std::size_t>(text.size())));
}

QString formatString(int id, const QString& arg) {
    return formatString(id, interfaceLanguage(), arg);
}

// Only the first "%s" is replaced, and text with no "%s" is returned unchanged; "%1"-style markers
// are left as they are. For example, kScannerSelected with "X" gives "Scanner selected : X".
QString formatString(int id, Language language, const QString& arg) {
    QString text = loadString(id, language);
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, arg);
    return text;
}

}  // namespace brindle::res

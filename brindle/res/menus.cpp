/*
 * Holds the main menu and the two toolbars as constant tables. A submenu node points at its child
 * array through a span, and a toolbar is a list of command ids. commandText() searches the menu
 * tree depth-first and then the toolbar-only tooltips. toolbarButtonName() checks its own name
 * table before falling back to that menu text. commandPrompt() prefers the string table's
 * description and uses the command's plain text otherwise. All returned Text pointers point into
 * these static arrays.
 */
#include "res/menus.h"

#include <iterator>

#include "res/ids.h"

namespace brindle::res {
namespace {

using K = MenuNode::Kind;
// A separator has id 0 and no text, so findIn() never matches it.
constexpr MenuNode kSeparator{K::Separator, 0, {}};

// Items given only one text show it in every language, because Text::in returns the English text
// when a language's own text is null.
constexpr MenuNode kPrintMenu[] = {
    {K::Command, cmd::kPrintAll, {"A&ll..."}},
    {K::Command, cmd::kPrintSelected, {"Selected...\tCtrl+P"}},
    {K::Command, cmd::kPrintBarcodeSheet, {"Programing Barcode"}},
};

constexpr MenuNode kPreviewMenu[] = {
    {K::Command, cmd::kPreviewAll, {"All"}},
    {K::Command, cmd::kPreviewSelected, {"Selected"}},
    {K::Command, cmd::kPreviewBarcodeSheet, {"Programing Barcode"}},
};

constexpr MenuNode kFileMenu[] = {
    {K::Command,
     cmd::kFileNew,
     {"&New\tCtrl+N", "&Neu\tStrg+N", "&Nuovo\tCtrl+N", "&Nuevo\tCtrl+N"}},
    {K::Command,
     cmd::kFileOpen,
     {"&Open...\tCtrl+O", "Ö&ffnen...\tStrg+O", "&Apri...\tCtrl+O", "&Abrir...\tCtrl+O"}},
    {K::Command,
     cmd::kFileSave,
     {"&Save\tCtrl+S", "&Speichern\tStrg+S", "&Salva\tCtrl+S", "&Guardar\tCtrl+S"}},
    {K::Command,
     cmd::kFileSaveAs,
     {"Save &As...", "Speichern &unter...", "Salva &con nome...", "Guardar &como..."}},
    kSeparator,
    {K::Submenu, 0, {"&Print", "&Drucken", "S&tampa", "&Imprimir"}, kPrintMenu},
    {K::Submenu,
     0,
     {"Pre&view", "&Seitenansicht", "&Anteprima di stampa", "&Vista preliminar"},
     kPreviewMenu},
    {K::Command,
     cmd::kFilePrintSetup,
     {"P&rint Setup", "Drucker&einrichtung", "&Imposta stampante", "&Configurar impresora"}},
    kSeparator,
    {K::RecentFiles, cmd::kFileMruFirst, {"Recent File"}},
    kSeparator,
    {K::Command, cmd::kAppExit, {"E&xit", "&Beenden", "&Esci", "&Salir"}},
};

constexpr MenuNode kSetupMenu[] = {
    {K::Command, cmd::kScannerSetup, {"&Scanner Setup..."}},
    {K::Command, cmd::kLinearBarcodesSetup, {"&Linear Barcodes Setup..."}},
    {K::Command, cmd::kBarcode2DSetup, {"&Barcode in 2D Setup..."}},
    {K::Command, cmd::kImagingDialog, {"&Xandrel Imaging"}},
};

constexpr MenuNode kQuillonMenu[] = {
    {K::Command, cmd::kDownloadQuillonIbm, {"IBM"}},
    {K::Command, cmd::kDownloadQuillonUsb, {"USB"}},
};

constexpr MenuNode kDownloadMenu[] = {
    {K::Command, cmd::kDownloadProgram, {"Download Program"}},
    {K::Command, cmd::kDownloadParameters, {"Download Parameters"}},
    {K::Command, cmd::kDownloadAllScanner, {"Download All(Scanner)"}},
    {K::Command, cmd::kDownloadAllCradle, {"Download All(Cradle)"}},
    {K::Submenu, 0, {"Download Quillon"}, kQuillonMenu},
    {K::Command, cmd::kDownloadPackage, {"Download Package"}},
};

constexpr MenuNode kToolMenu[] = {
    {K::Command, cmd::kHostRs232Setup, {"&Host RS-232 Setup..."}},
    {K::Command, cmd::kExportConfig, {"Export Config (from Host...)"}},
    {K::Command, cmd::kImportConfig, {"Import Config (from Scanner...)"}},
    {K::Submenu, 0, {"&Download Firmware..."}, kDownloadMenu},
};

constexpr MenuNode kLanguageMenu[] = {
    {K::Command, cmd::kLanguageAuto, {"Auto"}},
    {K::Command, cmd::kLanguageEnglish, {"English"}},
    {K::Command, cmd::kLanguageGerman, {"German"}},
    {K::Command, cmd::kLanguageItalian, {"Italian"}},
    {K::Command, cmd::kLanguageSpanish, {"Spanish"}},
};

constexpr MenuNode kHelpMenu[] = {
    {K::Command,
     cmd::kHelpFinder,
     {"&Help Topics", "&Hilfethemen", "&Argomenti della Guida", "&Temas de Ayuda"}},
    kSeparator,
    {K::Command,
     cmd::kAppAbout,
     {"&About Fennick...", "&Info über Fennick...", "&Informazioni su Fennick...",
      "&Acerca de Fennick..."}},
};

// The positions here and in the nested arrays must agree with kToolMenuPosition,
// kDownloadFirmwarePosition and kDownloadQuillonPosition: Tool is index 2, Download Firmware is
// index 3 of Tool, and Download Quillon is index 4 of that submenu. Reordering an item means
// updating those constants.
constexpr MenuNode kMenu128[] = {
    {K::Submenu, 0, {"&File", "&Datei", "&File", "&Archivo"}, kFileMenu},
    {K::Submenu, 0, {"&Setup"}, kSetupMenu},
    {K::Submenu, 0, {"&Tool"}, kToolMenu},
    {K::Submenu, 0, {"&Language"}, kLanguageMenu},
    {K::Submenu, 0, {"&Help", "&Hilfe", "&Guida", "Ay&uda"}, kHelpMenu},
};

// Zeros are separators. This toolbar mixes the toolbar-only scanner download with the menu's own
// cradle and package download commands.
constexpr int kToolbar128[] = {
    cmd::kFileNew,
    cmd::kFileOpen,
    cmd::kFileSave,
    0,
    cmd::kHostRs232Setup,
    0,
    cmd::kExportConfig,
    cmd::kImportConfig,
    cmd::kToolbarDownloadScanner,
    cmd::kDownloadAllCradle,
    cmd::kDownloadPackage,
    0,
    cmd::kScannerSetup,
    cmd::kLinearBarcodesSetup,
    cmd::kBarcode2DSetup,
    0,
    cmd::kPrintSelected,
};

// Matches toolbar 128 except for its three download buttons, which are all toolbar-only ids whose
// tooltips come from kToolbarOnlyTexts.
constexpr int kToolbar399[] = {
    cmd::kFileNew,
    cmd::kFileOpen,
    cmd::kFileSave,
    0,
    cmd::kHostRs232Setup,
    0,
    cmd::kExportConfig,
    cmd::kImportConfig,
    cmd::kToolbarDownloadAllScanner,
    cmd::kToolbarDownloadAllCradle,
    cmd::kToolbarDownloadPackage,
    0,
    cmd::kScannerSetup,
    cmd::kLinearBarcodesSetup,
    cmd::kBarcode2DSetup,
    0,
    cmd::kPrintSelected,
};

// Tooltips of the buttons that have no menu item.
struct ToolbarText {
    int id;
    Text text;
};
// Commands with no menu item; commandText() finds their tooltip here once the menu search fails.
constexpr ToolbarText kToolbarOnlyTexts[] = {
    {cmd::kToolbarDownloadScanner, {"Download All(Scanner)"}},
    {cmd::kToolbarDownloadAllScanner, {"Download All(Scanner)"}},
    {cmd::kToolbarDownloadAllCradle, {"Download All(Cradle)"}},
    {cmd::kToolbarDownloadPackage, {"Download Package"}},
};

// Names of toolbar buttons whose menu text says the command only under its
// menu.
constexpr ToolbarText kToolbarNames[] = {
    {cmd::kPrintSelected,
     {"Print Selected", "Auswahl drucken", "Stampa selezione", "Imprimir selección"}},
};

// Depth-first over commands and submenus in menu order, so the first matching item wins; separator
// and recent-file nodes are never matched. The recursion goes only as deep as the menu nesting.
const Text* findIn(std::span<const MenuNode> nodes, int id) {
    for (const MenuNode& n : nodes) {
        if (n.kind == K::Command && n.id == id)
            return &n.text;
        if (n.kind == K::Submenu)
            if (const Text* t = findIn(n.children, id))
                return t;
    }
    return nullptr;
}

}  // namespace

std::span<const MenuNode> mainMenu() {
    return kMenu128;
}

// Any id other than kToolbarModel20 gets toolbar 128.
std::span<const int> toolbarButtons(int toolbarId) {
    if (toolbarId == kToolbarModel20)
        return kToolbar399;
    return kToolbar128;
}

// The recent-file ids are not commands in the tree, so they fall through both searches to null.
const Text* commandText(int id) {
    if (const Text* t = findIn(kMenu128, id))
        return t;
    for (const ToolbarText& t : kToolbarOnlyTexts)
        if (t.id == id)
            return &t.text;
    return nullptr;
}

// Uses the string table's text up to its first newline. When there is no newline, find() returns
// npos and the whole text is used. When the id has no string, or the first line is empty, the
// plain command text is used instead.
QString commandPrompt(int id, std::string_view commandText, Language language) {
    if (hasString(id)) {
        const std::string_view description = stringUtf8(id, language);
        const std::string_view line = description.substr(0, description.find('\n'));
        if (!line.empty())
            return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
    return plainCommandText(commandText);
}

// kToolbarNames is searched first so its full name overrides the menu text; a command with no text
// at all gets an empty string.
QString toolbarButtonName(int id, Language language) {
    for (const ToolbarText& t : kToolbarNames) {
        if (t.id == id) {
            const std::string_view name = t.text.in(language);
            return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        }
    }
    const Text* text = commandText(id);
    return text != nullptr ? plainCommandText(text->in(language)) : QString();
}

// Steps run in this order because the "..." sits before the tab. "&Open...\tCtrl+O" becomes
// "&Open...", then "Open...", then "Open".
QString plainCommandText(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // With no tab, indexOf gives -1, and left() with a negative count keeps the whole string.
    s = s.left(s.indexOf(QLatin1Char('\t')));
    s.remove(QLatin1Char('&'));
    if (s.endsWith(QLatin1String("...")))
        s.chop(3);
    return s;
}

}  // namespace brindle::res

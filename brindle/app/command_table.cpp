/*
 * Holds the one constant array of command entries and answers lookups on it by id. findCommand
 * scans the array in order, and commandEnabled and commandModelText build on it: an id missing
 * from the array counts as enabled and has no model text. Each entry gives the handler name, the
 * target, the set of models it is enabled for and, for a few downloads, a list of texts by model
 * with a fallback. The array sits in an unnamed namespace, so the span from commandTable is the
 * only way other files reach it.
 */
#include "app/command_table.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "res/ids.h"

namespace brindle {
namespace {

using namespace res::cmd;
using T = CommandTarget;

constexpr ModelSet kAll = kAllModels;

// Model 20 and model 17 each get their own menu text; commandModelText gives every other model the
// entry's otherText, "Download All(Scanner)".
constexpr ModelText kDownloadAllScannerTexts[] = {
    {20, "Download All(Scanner)-For F/W before v1.06"},
    {17, "Download All(Scanner)-For F/W before v2.00"},
};
constexpr ModelText kDownloadAllCradleTexts[] = {
    {20, "Download All(Cradle)-For F/W before v1.06"},
};
constexpr ModelText kDownloadPackageTexts[] = {
    {20, "Download Package-For F/W v1.06 or newer"},
    {17, "Download Package-For F/W v2.00 or newer"},
};

// Several rows share a handler name, but each row needs its own id: findCommand stops at the first
// row whose id matches, so a later row with the same id would never be read.
constexpr CommandInfo kCommands[] = {
    // File menu and framework commands.
    {kFileNew, "OnFileNewModel", T::Document, kAll},
    {kFileOpen, "OnFileOpenSettings", T::App, kAll},
    {kFileSave, "OnFileSave", T::Document, kAll},
    {kFileSaveAs, "OnFileSaveAs", T::Document, kAll},
    {kFilePrintSetup, "OnFilePrintSetup", T::App, kPrintModels},
    // Ctrl+P prints with the flags as they stand, only where printing is offered.
    {kFilePrint, "OnFilePrint", T::View, kPrintModels},
    {kFilePrintPreview, "OnFilePrintPreview", T::View, kAll},
    {kFileMruFirst + 0, "OnOpenRecentFile", T::App, kAll},
    {kFileMruFirst + 1, "OnOpenRecentFile", T::App, kAll},
    {kFileMruFirst + 2, "OnOpenRecentFile", T::App, kAll},
    {kFileMruFirst + 3, "OnOpenRecentFile", T::App, kAll},
    {kFileMruFirst + 4, "OnOpenRecentFile", T::App, kAll},
    {kFileMruFirst + 5, "OnOpenRecentFile", T::App, kAll},
    {kFileMruFirst + 6, "OnOpenRecentFile", T::App, kAll},
    {kFileMruFirst + 7, "OnOpenRecentFile", T::App, kAll},
    {kFileMruFirst + 8, "OnOpenRecentFile", T::App, kAll},
    {kFileMruFirst + 9, "OnOpenRecentFile", T::App, kAll},
    {kAppExit, "OnAppExit", T::App, kAll},
    {kPrintAll, "OnPrintAll", T::View, kPrintModels},
    {kPrintSelected, "OnPrintSelected", T::View, kPrintModels},
    {kPrintBarcodeSheet, "OnPrintBarcodeSheet", T::View, kPrintModels},
    {kPreviewAll, "OnPreviewAll", T::View, kPrintModels},
    {kPreviewSelected, "OnPreviewSelected", T::View, kPrintModels},
    {kPreviewBarcodeSheet, "OnPreviewBarcodeSheet", T::View, kPrintModels},

    // Setup menu.
    {kScannerSetup, "OnScannerSetup", T::View, kAll},
    {kLinearBarcodesSetup, "OnLinearBarcodesSetup", T::View, kAll},
    {kBarcode2DSetup, "OnBarcode2DSetup", T::View,
     allModelsExcept(ModelSet::of({0, 1, 11, 12, 13, 14, 22, 23, 24}))},
    {kImagingDialog, "OnImagingDialog", T::View, ModelSet::of(10)},

    // Tool menu.
    {kHostRs232Setup, "OnHostRs232Setup", T::View, kAll},
    {kExportConfig, "OnExportConfig", T::View, kAll},
    {kImportConfig, "OnImportConfig", T::View, kAll},
    {kDownloadProgram, "OnDownloadProgram", T::View,
     allModelsExcept(ModelSet::of({10, 11, 12}) | ModelSet::range(21, 25))},
    {kDownloadParameters, "OnDownloadParameters", T::View,
     allModelsExcept(ModelSet::of({10, 11, 12}) | ModelSet::range(21, 25))},
    {kDownloadAllScanner, "OnDownloadAllScanner", T::View, allModelsExcept(ModelSet::of({11, 12})),
     kDownloadAllScannerTexts, "Download All(Scanner)"},
    {kDownloadAllCradle, "OnDownloadAllCradle", T::View, ModelSet::of({6, 7, 8, 9, 20, 23, 24}),
     kDownloadAllCradleTexts, "Download All(Cradle)"},
    {kDownloadQuillonIbm, "OnDownloadQuillonIbm", T::View, kAll},
    {kDownloadQuillonUsb, "OnDownloadQuillonUsb", T::View, kAll},
    {kDownloadPackage, "OnDownloadPackage", T::View, ModelSet::of(20), kDownloadPackageTexts,
     "Download Package"},

    // Toolbar-only download buttons: 32780 follows Download All(Scanner)'s
    // enabling; the three of toolbar 399 have no rule.
    {kToolbarDownloadScanner, "OnDownloadAllScanner", T::View,
     allModelsExcept(ModelSet::of({11, 12}))},
    {kToolbarDownloadAllScanner, "OnDownloadAllScanner", T::View, kAll},
    {kToolbarDownloadAllCradle, "OnDownloadAllCradle", T::View, kAll},
    {kToolbarDownloadPackage, "OnDownloadPackage", T::View, kAll},

    // Language menu.
    {kLanguageAuto, "OnLanguageAuto", T::Frame, kAll},
    {kLanguageEnglish, "OnLanguageEnglish", T::Frame, kAll},
    {kLanguageGerman, "OnLanguageGerman", T::Frame, kAll},
    {kLanguageItalian, "OnLanguageItalian", T::Frame, kAll},
    {kLanguageSpanish, "OnLanguageSpanish", T::Frame, kAll},

    // Help menu.
    {kHelpFinder, "WinHelp", T::Frame, kAll},
    {kHelp, "WinHelp", T::Frame, kAll},
    {kDefaultHelp, "WinHelp", T::Frame, kAll},
    {kAppAbout, "OnAppAbout", T::App, kAll},
};

}  // namespace

// The span covers the whole static array in declaration order and stays valid for the life of the
// program.
std::span<const CommandInfo> commandTable() {
    return kCommands;
}

// A linear search over the array; the result points into static storage, or is null when no row
// has this id.
const CommandInfo* findCommand(int id) {
    const auto* it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [id](const CommandInfo& c) { return c.id == id; });
    return it != std::end(kCommands) ? it : nullptr;
}

bool commandEnabled(int id, int model) {
    const CommandInfo* c = findCommand(id);
    // An unknown id yields true. For example, commandEnabled(kImagingDialog, 3) is false, because
    // that row enables model 10 alone.
    return !c || c->enabledFor.contains(model);
}

// Download All(Scanner) with model 17 gives "...before v2.00" and with model 5 gives "Download
// All(Scanner)". A row without texts returns its empty otherText, and an unknown id returns empty
// too.
std::string_view commandModelText(int id, int model) {
    const CommandInfo* c = findCommand(id);
    if (!c)
        return {};
    // The first entry for the model wins.
    for (const ModelText& t : c->modelTexts)
        if (t.model == model)
            return t.text;
    return c->otherText;
}

}  // namespace brindle

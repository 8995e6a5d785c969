/*
 * Builds the settings sheets whose pages depend on the document's model index. The symbology sheet
 * picks the linear or 2D page tables and caption for Lumivo, Zentro, Xandrel and Moltena. The
 * scanner setup sheet for Xandrel adds a data format page and an image transfer page after its
 * table pages. Lumivo, Zentro and Moltena get the shared setup tables with lumivoMiscPage added.
 * Any other model goes to the generic builders in pages.
 */
#include "models/model_sheets.h"

#include <algorithm>

#include "models/caldrix_pages.h"
#include "models/data_format_host.h"
#include "models/moltena_pages.h"
#include "models/xandrel_pages.h"
#include "pages/setup_pages.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle::models {

namespace {

// Dialog id of the indication page in the setup tables; the misc page is placed right after it.
constexpr int kIndicationPage = 107;

}  // namespace

std::unique_ptr<pages::SettingsSheet> buildSymbologySheet(pages::SymbologySheet which,
                                                          DocumentData& document, Interaction& ui,
                                                          QWidget* parent) {
    const bool linear = which == pages::SymbologySheet::Linear;
    // Only the four models named below get their own tables; every other index uses the generic
    // symbology sheet for `which`.
    switch (document.modelIndex) {
        case kLumivoModel:
        case kZentroModel:
            // The 2D sheet of these models carries the setup sheet's caption.
            return linear ? pages::buildSettingsSheet(res::str::kLinearBarcodeSetupCaption,
                                                      caldrixLinearPages(), document, ui, parent)
                          : pages::buildSettingsSheet(res::str::kScannerSetupCaption,
                                                      caldrix2DPages(), document, ui, parent);
        case kXandrelModel:
            return linear ? pages::buildSettingsSheet(res::str::kLinearBarcodeSetupCaption,
                                                      xandrelLinearPages(), document, ui, parent)
                          : pages::buildSettingsSheet(res::str::kBarcode2DCaption, xandrel2DPages(),
                                                      document, ui, parent);
        case kMoltenaModel:
            return linear ? pages::buildSettingsSheet(res::str::kLinearBarcodeSetupCaption,
                                                      moltenaLinearPages(), document, ui, parent)
                          : pages::buildSettingsSheet(res::str::kBarcode2DCaption, moltena2DPages(),
                                                      document, ui, parent);
        default:
            return pages::buildSymbologySheet(which, document, ui, parent);
    }
}

std::unique_ptr<pages::SettingsSheet> buildScannerSetupSheet(DocumentData& document,
                                                             Interaction& ui, QWidget* parent) {
    const std::int32_t model = document.modelIndex;
    if (model == kXandrelModel) {
        auto sheet =
            pages::buildSettingsSheet(res::str::kScannerSetupCaption,
                                      xandrelSetupPagesBeforeDataFormat(), document, ui, parent);
        // Pages follow the order they are added in, so the data format page comes after the table
        // pages and before image transfer.
        sheet->addPage(new DataFormatPageHost(document, ui));
        auto* transfer =
            new pages::SettingsPage(xandrelImageTransferPage(), document.records(), model, ui);
        // The transfer page gets the imager region's items and the imager options before it joins
        // the sheet.
        transfer->setImagerWords(document.imagerRegion.allItems, document.imagerOptions);
        sheet->addPage(transfer);
        return sheet;
    }
    // Models other than Xandrel, Lumivo, Zentro and Moltena use the generic setup sheet.
    if (model != kLumivoModel && model != kZentroModel && model != kMoltenaModel)
        return pages::buildScannerSetupSheet(document, ui, parent);
    std::vector<const pages::PageSpec*> tables = pages::setupSheetPages(model);
    const auto indication =
        std::find_if(tables.begin(), tables.end(),
                     [](const pages::PageSpec* p) { return p->dialogId == kIndicationPage; });
    // Tables [A, 107, B] become [A, 107, misc, B]; with no page 107, the misc page goes last.
    tables.insert(indication == tables.end() ? tables.end() : indication + 1, &lumivoMiscPage());
    return pages::buildSettingsSheet(res::str::kScannerSetupCaption, tables, document, ui, parent);
}

}  // namespace brindle::models

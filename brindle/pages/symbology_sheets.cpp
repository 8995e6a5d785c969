#include "pages/symbology_sheets.h"

#include "pages/settings_page.h"
#include "pages/symbology_pages.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle::pages {

std::unique_ptr<SettingsSheet> buildSymbologySheet(SymbologySheet which, DocumentData& document,
                                                   Interaction& ui, QWidget* parent) {
    const std::int32_t model = document.modelIndex;
    const bool linear = which == SymbologySheet::Linear;
    const std::vector<const PageSpec*> specs =
        linear ? linearSheetPages(model) : barcode2DSheetPages(model);
    if (specs.empty())
        return nullptr;
    auto sheet = std::make_unique<SettingsSheet>(
        res::loadString(linear ? res::str::kLinearBarcodeSetupCaption
                               : res::str::kBarcode2DCaption),
        parent);
    for (const PageSpec* spec : specs)
        sheet->addPage(new SettingsPage(*spec, document.records(), model, ui));
    return sheet;
}

}  // namespace brindle::pages

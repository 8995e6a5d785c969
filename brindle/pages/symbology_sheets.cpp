/*
 * Turns page tables into SettingsSheet widgets for the current document. modelBlock and ssiBlock
 * expose the model's optional raw byte blocks as spans, which are empty when the model has no such
 * block or the block is absent. buildSettingsSheet creates one page per table and binds each
 * SettingsPage to the document's records and to those spans. buildSymbologySheet and
 * buildScannerSetupSheet only choose the caption and the table list for the model.
 */
#include "pages/symbology_sheets.h"

#include "pages/rules_page.h"
#include "pages/settings_page.h"
#include "pages/setup_pages.h"
#include "pages/symbology_pages.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle::pages {

namespace {

// Views the block's own storage without copying it. The span is valid only while the optional
// keeps its value and its data is not reallocated.
template <class Block>
std::span<std::uint8_t> bytesOf(std::optional<Block>& block) {
    if (!block)
        return {};
    return std::span<std::uint8_t>(block->data(), block->size());
}

}  // namespace

std::span<std::uint8_t> modelBlock(DocumentData& document) {
    // Only these three models carry a model block; Moltena exposes its image block here.
    switch (document.modelIndex) {
        case kLumivoModel:
            return bytesOf(document.lumivoModelBlock);
        case kZentroModel:
            return bytesOf(document.zentroModelBlock);
        case kMoltenaModel:
            return bytesOf(document.moltenaImageBlock);
        default:
            return {};
    }
}

std::span<std::uint8_t> ssiBlock(DocumentData& document) {
    // An SSI block is offered only for the Lumivo and Zentro models.
    if (document.modelIndex != kLumivoModel && document.modelIndex != kZentroModel)
        return {};
    return bytesOf(document.ssiValueBlock);
}

std::unique_ptr<SettingsSheet> buildSettingsSheet(int captionId,
                                                  const std::vector<const PageSpec*>& tables,
                                                  DocumentData& document, Interaction& ui,
                                                  QWidget* parent) {
    // An empty table list, for example from a model the generic sheets do not serve, yields no
    // sheet at all.
    if (tables.empty())
        return nullptr;
    auto sheet = std::make_unique<SettingsSheet>(res::loadString(captionId), parent);
    // Both spans are computed once and shared by every page of the sheet.
    const std::span<std::uint8_t> block = modelBlock(document);
    const std::span<std::uint8_t> ssi = ssiBlock(document);
    for (const PageSpec* table : tables) {
        // An editing-rules table gets a CMorvellan page built from the document, and the rest of
        // the table is not used.
        if (table->pageClass == PageClass::EditingRules) {
            sheet->addPage(new CMorvellan(document, ui));
        } else {
            auto* page = new SettingsPage(*table, document.records(), document.modelIndex, ui,
                                          nullptr, block, ssi);
            // Only the Xandrel model passes its imager region items and options to each generic
            // page.
            if (document.modelIndex == kXandrelModel)
                page->setImagerWords(document.imagerRegion.allItems, document.imagerOptions);
            sheet->addPage(page);
        }
    }
    return sheet;
}

std::unique_ptr<SettingsSheet> buildSymbologySheet(SymbologySheet which, DocumentData& document,
                                                   Interaction& ui, QWidget* parent) {
    const std::int32_t model = document.modelIndex;
    if (which == SymbologySheet::Linear) {
        return buildSettingsSheet(res::str::kLinearBarcodeSetupCaption, linearSheetPages(model),
                                  document, ui, parent);
    }
    return buildSettingsSheet(res::str::kBarcode2DCaption, barcode2DSheetPages(model), document, ui,
                              parent);
}

std::unique_ptr<SettingsSheet> buildScannerSetupSheet(DocumentData& document, Interaction& ui,
                                                      QWidget* parent) {
    return buildSettingsSheet(res::str::kScannerSetupCaption, setupSheetPages(document.modelIndex),
                              document, ui, parent);
}

}  // namespace brindle::pages

#pragma once
// The pages of the linear and 2D symbology sheets of the generic models, as
// tables, and which pages each sheet holds on which model.

#include <cstdint>
#include <vector>

#include "pages/page_table.h"

namespace brindle::pages {

// Whether the generic symbology sheets serve the model (every model except
// the imager and the three raw-block models, whose pages are their own).
bool hasGenericSymbologySheets(std::int32_t model);

// The pages of "Linear Barcode setup" and of "2D Barcode" in tab order;
// empty for a model the generic sheets do not serve.
std::vector<const PageSpec*> linearSheetPages(std::int32_t model);
std::vector<const PageSpec*> barcode2DSheetPages(std::int32_t model);

// Every symbology page (for tests walking them all).
std::vector<const PageSpec*> allSymbologyPages();

// The seven supplement flags of the "EAN/UPC Supplementary" dialog.
const PageSpec& supplementaryDialogSpec();

}  // namespace brindle::pages

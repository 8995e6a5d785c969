#pragma once
// The pages of the scanner setup sheet of the generic models, as tables,
// and which pages the sheet holds on which model.

#include <cstdint>
#include <vector>

#include "pages/page_table.h"

namespace brindle::pages {

// Whether this scanner setup sheet serves the model (every model but the
// imager, whose sheet is its own).
bool hasGenericSetupSheet(std::int32_t model);

// The pages of "Scanner Setup" in tab order; empty for the other models.
std::vector<const PageSpec*> setupSheetPages(std::int32_t model);

// The editing-rules page's entry (dialog 324, "Morvellan"; CMorvellan).
const PageSpec& rulesPageSpec();

}  // namespace brindle::pages

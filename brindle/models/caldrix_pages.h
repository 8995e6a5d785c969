#pragma once
// The pages of the Caldrix imagers (Lumivo, model 17, and Zentro, 19): the
// eight linear pages, the OCR page, the three pages of the 2D sheet, and the
// miscellaneous page that models 17, 19 and Moltena (25) share. They edit
// the SSI value block and the model block byte by byte.

#include <vector>

#include "pages/page_table.h"

namespace brindle::models {

// "Linear Barcode setup": Code 11/39/93 ... Postal Code.
std::vector<const pages::PageSpec*> caldrixLinearPages();
// The 2D sheet: Symbologies, Stack Linears, 2D Symbologies, OCR.
std::vector<const pages::PageSpec*> caldrix2DPages();
// "MISC" (dialog 106) of models 17, 19 and 25.
const pages::PageSpec& lumivoMiscPage();

}  // namespace brindle::models

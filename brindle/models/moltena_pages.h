#pragma once
// The symbology pages of the Moltena imager (model 25): eight linear pages
// and four 2D pages, editing the 16-bit values of its image block. Each
// group of settings has a Default button.

#include <vector>

#include "pages/page_table.h"

namespace brindle::models {

std::vector<const pages::PageSpec*> moltenaLinearPages();
std::vector<const pages::PageSpec*> moltena2DPages();

}  // namespace brindle::models

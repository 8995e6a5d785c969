#pragma once
// The two symbology sheets of the generic models, "Linear Barcode setup" and
// "2D Barcode", built from the page tables for the document's model.

#include <QString>
#include <memory>

#include "app/document_data.h"
#include "pages/settings_sheet.h"

namespace brindle {
class Interaction;
}

namespace brindle::pages {

enum class SymbologySheet { Linear, TwoD };

// The sheet with its pages for the document's model; null for a model whose
// sheets are not the generic ones.
std::unique_ptr<SettingsSheet> buildSymbologySheet(SymbologySheet which, DocumentData& document,
                                                   Interaction& ui, QWidget* parent = nullptr);

}  // namespace brindle::pages

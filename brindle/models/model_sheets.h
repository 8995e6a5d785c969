#pragma once
// The settings sheets of the Setup menu for every model: the model-family
// sheets of Lumivo and Zentro (17, 19), Moltena (25) and Xandrel (10), and
// the generic sheets for the others.

#include <memory>

#include "app/document_data.h"
#include "pages/settings_sheet.h"
#include "pages/symbology_sheets.h"

namespace brindle {
class Interaction;
}

namespace brindle::models {

// "Linear Barcode setup" or the 2D sheet for the document's model.
std::unique_ptr<pages::SettingsSheet> buildSymbologySheet(pages::SymbologySheet which,
                                                          DocumentData& document, Interaction& ui,
                                                          QWidget* parent = nullptr);

// "Scanner Setup" for the document's model; the block models' sheet holds
// their miscellaneous page after the indication page.
std::unique_ptr<pages::SettingsSheet> buildScannerSetupSheet(DocumentData& document,
                                                             Interaction& ui,
                                                             QWidget* parent = nullptr);

}  // namespace brindle::models

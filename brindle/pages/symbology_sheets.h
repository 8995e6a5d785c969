#pragma once
// The sheets of the generic models, "Linear Barcode setup", "2D Barcode"
// and "Scanner Setup", built from the page tables for the document's model.

#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/document_data.h"
#include "pages/page_table.h"
#include "pages/settings_sheet.h"

namespace brindle {
class Interaction;
}

namespace brindle::pages {

enum class SymbologySheet { Linear, TwoD };

// The model block that the pages of a raw-block model edit; empty for the
// other models (and for a document that has no block yet).
std::span<std::uint8_t> modelBlock(DocumentData& document);

// The SSI parameter values of models 17 and 19; empty for the others.
std::span<std::uint8_t> ssiBlock(DocumentData& document);

// A sheet of the given pages on the document (captioned with string
// `captionId`); null when there are no pages.
std::unique_ptr<SettingsSheet> buildSettingsSheet(int captionId,
                                                  const std::vector<const PageSpec*>& tables,
                                                  DocumentData& document, Interaction& ui,
                                                  QWidget* parent = nullptr);

// The sheet with its pages for the document's model; null for a model whose
// sheets are not the generic ones.
std::unique_ptr<SettingsSheet> buildSymbologySheet(SymbologySheet which, DocumentData& document,
                                                   Interaction& ui, QWidget* parent = nullptr);

// "Scanner Setup" for the document's model; null for a model whose sheet is
// not the generic one.
std::unique_ptr<SettingsSheet> buildScannerSetupSheet(DocumentData& document, Interaction& ui,
                                                      QWidget* parent = nullptr);

}  // namespace brindle::pages

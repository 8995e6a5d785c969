#pragma once
// The items of the programming-barcode sheet: for every selected settings
// group its heading, and for every setting of it that differs from the
// model's default a label in words and the command that programs a scanner
// with that value. The item tables name their fields by the document's field
// tables and take their command codes from the command tables
// (link/command_codes.h), so a printed barcode programs what an export sends
// under the same code.
//
// Building reads the document and never changes it.

#include <string>
#include <vector>

#include "print/barcode_sheet_layout.h"

namespace brindle {

struct DocumentData;

// The groups in walk order (interface ... Code 4 and Code 5), each selected
// group with its items; settings are compared with the document's defaults
// snapshot.
std::vector<SheetGroup> barcodeSheetGroups(const DocumentData& doc);

}  // namespace brindle

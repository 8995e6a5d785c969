#pragma once
// The programming-barcode sheet as a printout.

#include <string>
#include <vector>

#include "print/barcode_sheet.h"
#include "print/barcode_sheet_layout.h"
#include "print/printout.h"

namespace brindle {

class BarcodeSheetPrintout final : public ElementPrintout {
public:
    BarcodeSheetPrintout(std::vector<SheetGroup> groups, std::string documentTitle)
        : groups_(std::move(groups)), title_(std::move(documentTitle)) {}

    // The sheet of a document; `documentTitle` fills the page header.
    BarcodeSheetPrintout(const DocumentData& doc, std::string documentTitle)
        : BarcodeSheetPrintout(barcodeSheetGroups(doc), std::move(documentTitle)) {}

    const std::vector<SheetGroup>& groups() const { return groups_; }

protected:
    PrintLayout makeLayout(const DeviceMetrics& device) const override {
        return layoutBarcodeSheet(groups_, title_, device);
    }

private:
    std::vector<SheetGroup> groups_;
    std::string title_;
};

}  // namespace brindle

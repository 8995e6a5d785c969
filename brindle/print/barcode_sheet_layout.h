#pragma once
// Layout of the programming-barcode sheet "Scanner Parameter Setting
// Barcode": on every page the title and a page header, then group after group
// a heading and the items of the group, each a label and one Code 39
// programming barcode. The items come from the document (barcode_sheet.h);
// this file places them and breaks the pages.

#include <string>
#include <vector>

#include "print/print_layout.h"
#include "print/print_units.h"

namespace brindle {

struct SheetItem {
    enum class Kind {
        Beside,   // label at the label column, barcode at the barcode column
        Below,    // label at the label column, barcode under it in the same column
        Warning,  // one line of text at the label column, no barcode
    };
    Kind kind = Kind::Beside;
    // Beside: none, one or two lines (the second 100 print units lower).
    // Below and Warning: one line.
    std::vector<std::string> label;
    // The command text (code and value) that the barcode carries framed.
    std::string command;
    // The line printed under the bars.
    std::string textUnderBars;
    int narrowPu = 10;

    bool operator==(const SheetItem&) const = default;
};

struct SheetGroup {
    std::string heading;
    std::vector<SheetItem> items;
    bool operator==(const SheetGroup&) const = default;
};

// Geometry of the sheet, in print units unless noted.
struct SheetGeometry {
    static constexpr int kTop = 500;
    static constexpr int kHeadingX = 500;
    static constexpr int kLabelX = 800;
    static constexpr int kBarcodeX = 2500;
    static constexpr int kBarcodeRaise = 40;
    static constexpr int kBarHeight = 200;
    static constexpr int kItemStep = 350;
    static constexpr int kBelowOffset = 150;
    static constexpr int kSecondLabelLine = 100;
    static constexpr int kMinNarrow = 5;
    static constexpr int kBottomMargin = 500;
    static constexpr int kHeadingStepDevice = 200;  // device units at every resolution
    static constexpr int kTextGapDevice = 6;        // bars to text, device units
};

inline constexpr FontSpec kSheetTitleFont{200, 700, true};
inline constexpr FontSpec kSheetTextFont{0, 700, false};

inline constexpr const char* kSheetTitle = "Scanner Parameter Setting Barcode";
inline constexpr const char* kBarcodeTooWide = "Barcode too wide for the page";

// Places the groups on pages for a device. `documentTitle` fills the page
// header. The layout has at least one page and no trailing page without an
// element of the groups.
PrintLayout layoutBarcodeSheet(const std::vector<SheetGroup>& groups,
                               const std::string& documentTitle, const DeviceMetrics& device);

}  // namespace brindle

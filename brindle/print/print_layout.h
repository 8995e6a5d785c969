#pragma once
// A laid-out printout: for every page the elements to draw, with positions in
// device units from the top-left corner of the printable area. Layout is
// computed first, for one device; painting draws one page's elements on any
// paint device of the same resolution.

#include <string>
#include <variant>
#include <vector>

namespace brindle {

// A "Times New Roman" font: height in print units (the cell height, ascent
// plus descent; 0 for the default height), weight 400 regular or 700 bold.
struct FontSpec {
    int heightPu = 0;
    int weight = 400;
    bool underline = false;
    bool operator==(const FontSpec&) const = default;
};

// A line of text whose box has its top-left corner at (x, y). The text is a
// Windows-1252 byte string.
struct TextElement {
    int x = 0;
    int y = 0;
    std::string text;
    FontSpec font;
    bool operator==(const TextElement&) const = default;
};

// A Code 39 barcode: its first bar's left edge at x, bars from y over height,
// narrow elements of the given width. `data` is the text that the bars carry
// (check character included); `text` is printed under the bars, its box's
// top-left corner at (textX, textY).
struct BarcodeElement {
    int x = 0;
    int y = 0;
    int narrow = 0;
    int height = 0;
    std::string data;
    std::string text;
    int textX = 0;
    int textY = 0;
    FontSpec font;
    bool operator==(const BarcodeElement&) const = default;
};

// A black filled rectangle.
struct RectElement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const RectElement&) const = default;
};

using PrintElement = std::variant<TextElement, BarcodeElement, RectElement>;

struct PrintPage {
    std::vector<PrintElement> elements;
};

struct PrintLayout {
    int dpi = 600;
    std::vector<PrintPage> pages;  // never empty once laid out
    int pageCount() const { return static_cast<int>(pages.size()); }
};

}  // namespace brindle

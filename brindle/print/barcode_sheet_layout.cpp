/*
 * Turns sheet groups into pages of positioned print elements for one device. layoutBarcodeSheet
 * feeds every heading and item, in order, to a SheetLayouter. The layouter keeps a vertical cursor
 * and a 1-based page number, appends each element to the current page, and moves the cursor down
 * after each entry, starting a new page at the bottom limit. finish then puts the sheet title and
 * a numbered header at the front of every page.
 */
#include "print/barcode_sheet_layout.h"

#include <algorithm>
#include <cstdio>

#include "print/code39.h"

namespace brindle {
namespace {

using G = SheetGeometry;

class SheetLayouter {
public:
    // pageHeight_ is the cursor limit: the printable height less the bottom margin. A new page
    // starts the cursor again at top_.
    explicit SheetLayouter(const DeviceMetrics& device)
        : device_(device),
          top_(pu(G::kTop)),
          pageHeight_(device.printableHeight - pu(G::kBottomMargin)),
          line_(top_) {}

    void heading(const std::string& text) {
        place(TextElement{pu(G::kHeadingX), line_, text, kSheetTextFont});
        // The heading step is already in device units, so it is not passed through pu, unlike the
        // item steps.
        advance(G::kHeadingStepDevice);
    }

    void item(const SheetItem& item) {
        const int labelX = pu(G::kLabelX);
        switch (item.kind) {
            case SheetItem::Kind::Beside:
                for (std::size_t i = 0; i < item.label.size(); ++i) {
                    const int y = line_ + (i == 0 ? 0 : pu(G::kSecondLabelLine));
                    place(TextElement{labelX, y, item.label[i], kSheetTextFont});
                }
                barcode(item, pu(G::kBarcodeX), line_ - pu(G::kBarcodeRaise));
                advance(pu(G::kItemStep));
                break;
            case SheetItem::Kind::Below:
                for (const std::string& line : item.label) {
                    place(TextElement{labelX, line_, line, kSheetTextFont});
                }
                barcode(item, labelX, line_ + pu(G::kBelowOffset));
                // A Below item takes two rows, the label and then the bars kBelowOffset lower, so
                // the cursor moves by both.
                advance(pu(G::kBelowOffset) + pu(G::kItemStep));
                break;
            case SheetItem::Kind::Warning:
                for (const std::string& line : item.label) {
                    place(TextElement{labelX, line_, line, kSheetTextFont});
                }
                advance(pu(G::kItemStep));
                break;
        }
    }

    PrintLayout finish(const std::string& documentTitle) {
        // Only place creates pages, so a sheet with no groups would have none; one empty page
        // keeps the at-least-one-page rule.
        if (pages_.empty()) {
            pages_.emplace_back();
        }
        PrintLayout layout;
        layout.dpi = device_.dpi;
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            PrintPage page;
            page.elements.reserve(pages_[i].size() + 2);
            page.elements.push_back(TextElement{pu(1000), pu(100), kSheetTitle, kSheetTitleFont});
            char number[16];
            std::snprintf(number, sizeof number, "%d", static_cast<int>(i + 1));
            page.elements.push_back(
                TextElement{pu(2000), pu(300), documentTitle + "  page " + number, kSheetTextFont});
            for (PrintElement& element : pages_[i]) {
                page.elements.push_back(std::move(element));
            }
            layout.pages.push_back(std::move(page));
        }
        return layout;
    }

private:
    int pu(int n) const { return printUnits(n, device_.dpi); }

    void place(PrintElement element) {
        // Pages are made only here. An advance that crosses into a new page adds no page until
        // something is placed on it, which keeps trailing empty pages out.
        if (pages_.size() < static_cast<std::size_t>(page_)) {
            pages_.resize(static_cast<std::size_t>(page_));
        }
        pages_[static_cast<std::size_t>(page_ - 1)].push_back(std::move(element));
    }

    // A barcode never runs past the printable width: a long one gets a
    // narrower module, down to 5 print units; one that still does not fit is
    // replaced by a warning line.
    void barcode(const SheetItem& item, int x, int y) {
        const std::string data = programmingBarcodeData(item.command);
        const auto encoded = code39Encode(data);
        // Data with a byte above 127 cannot be encoded; the item then gets no barcode and no
        // warning.
        if (!encoded) {
            return;
        }
        const int characters = static_cast<int>(encoded->size());
        // Example: with 3000 available and a width of 400 at module 1, a too-wide barcode gets a
        // module of 3000 / 400 = 7 by integer division. It never grows past the item's own module.
        int narrow = pu(item.narrowPu);
        const int available = device_.printableWidth - x;
        if (code39Width(characters, narrow) > available) {
            narrow = std::min(narrow, std::max(0, available) / code39Width(characters, 1));
            // The max with 1 rules out a zero module even if pu(kMinNarrow) is 0.
            if (narrow < std::max(1, pu(G::kMinNarrow))) {
                place(TextElement{x, y, kBarcodeTooWide, kSheetTextFont});
                return;
            }
        }
        const int height = pu(G::kBarHeight);
        const int end = x + code39Width(characters, narrow);
        // The text under the bars is centred on their midpoint and starts kTextGapDevice device
        // units below them.
        place(BarcodeElement{x, y, narrow, height, data, item.textUnderBars, (x + end) / 2,
                             y + height + G::kTextGapDevice, kSheetTextFont});
    }

    void advance(int step) {
        line_ += step;
        // A step that reaches or passes the limit only moves the cursor to the next page; elements
        // already placed stay on the old one.
        if (line_ >= pageHeight_) {
            ++page_;
            line_ = top_;
        }
    }

    DeviceMetrics device_;
    int top_;
    int pageHeight_;
    int line_;
    int page_ = 1;
    std::vector<std::vector<PrintElement>> pages_;
};

}  // namespace

PrintLayout layoutBarcodeSheet(const std::vector<SheetGroup>& groups,
                               const std::string& documentTitle, const DeviceMetrics& device) {
    SheetLayouter layouter(device);
    for (const SheetGroup& group : groups) {
        layouter.heading(group.heading);
        for (const SheetItem& item : group.items) {
            layouter.item(item);
        }
    }
    return layouter.finish(documentTitle);
}

}  // namespace brindle

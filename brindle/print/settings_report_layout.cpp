/*
 * Splits report units into pages and lays each page out as text elements. paginateSettingsReport
 * records where each page begins; reportPageTable and layoutSettingsReport both read that
 * pagination with the same unit list, so both need the identical units and the same line height
 * that was used when paginating.
 */
#include "print/settings_report_layout.h"

namespace brindle {

using G = ReportGeometry;

ReportPagination paginateSettingsReport(const std::vector<ReportUnit>& units,
                                        const DeviceMetrics& device, int lineHeight) {
    const int dpi = device.dpi;
    const int top = printUnits(G::kTop, dpi);
    const int gap = printUnits(G::kSectionGap, dpi);
    // The bottom sits half an inch above the printable height, as dpi / 2 is half an inch in
    // device units.
    const int bottom = device.printableHeight - dpi / 2;

    ReportPagination pagination;
    int y = top;
    bool pageDrawsSomething = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const ReportUnit& unit = units[i];
        // For example, gap 60, 4 reserved lines and lineHeight 50 need 260 device units.
        const int height = gap + unit.reservedLines * lineHeight;
        // An undrawn unit adds its height only where it fits, and it never forces a page break.
        if (!unit.drawn) {
            if (y + height <= bottom) {
                y += height;
            }
            continue;
        }
        // A page that holds nothing yet keeps even a unit taller than itself:
        // a new page would not fit it either.
        if (y + height > bottom && pageDrawsSomething) {
            // The unit opens the new page, so y restarts at the top with its height already used;
            // the new page holds this unit, so pageDrawsSomething stays true.
            pagination.firstUnit.push_back(i);
            y = top + height;
        } else {
            y += height;
        }
        pageDrawsSomething = true;
    }
    return pagination;
}

std::vector<int> reportPageTable(const std::vector<ReportUnit>& units,
                                 const ReportPagination& pagination) {
    std::vector<int> table;
    table.reserve(pagination.firstUnit.size());
    for (std::size_t page = 0; page < pagination.firstUnit.size(); ++page) {
        const std::size_t first = pagination.firstUnit[page];
        // The size check keeps an out-of-range index from reading past the units.
        table.push_back(page == 0 || first >= units.size() ? 1 : units[first].section);
    }
    return table;
}

PrintLayout layoutSettingsReport(const std::vector<ReportUnit>& units,
                                 const ReportPagination& pagination, const DeviceMetrics& device,
                                 int lineHeight) {
    const int dpi = device.dpi;
    const auto pu = [dpi](int n) { return printUnits(n, dpi); };
    const int top = pu(G::kTop);
    const int gap = pu(G::kSectionGap);

    PrintLayout layout;
    layout.dpi = dpi;
    for (std::size_t page = 0; page < pagination.firstUnit.size(); ++page) {
        const std::size_t first = pagination.firstUnit[page];
        const std::size_t end =
            page + 1 < pagination.firstUnit.size() ? pagination.firstUnit[page + 1] : units.size();
        PrintPage out;
        out.elements.push_back(
            TextElement{pu(G::kTitleX), pu(G::kTitleY), kReportTitle, kReportTitleFont});
        int y = top;
        for (std::size_t i = first; i < end && i < units.size(); ++i) {
            const ReportUnit& unit = units[i];
            // The unit is skipped without moving y, even where pagination counted its height.
            if (!unit.drawn) {
                continue;
            }
            out.elements.push_back(
                TextElement{pu(G::kHeadingX), y, unit.heading, kReportHeadingFont});
            const int captionX =
                unit.ruleColumns ? pu(G::kHeadingX) + pu(G::kRuleCaptionIndent) : pu(G::kCaptionX);
            int rowY = y;
            for (const ReportRow& row : unit.rows) {
                rowY += lineHeight;
                out.elements.push_back(TextElement{captionX, rowY, row.caption, kReportTextFont});
                if (row.value.empty()) {
                    continue;
                }
                // The caption column is converted to device units first, and then the row's shift,
                // which is already in device units, is added.
                const int valueX =
                    unit.ruleColumns ? pu(G::kCaptionX) + row.valueShiftDevice : pu(G::kValueX);
                out.elements.push_back(TextElement{valueX, rowY, row.value, kReportTextFont});
            }
            // Moves past the heading, every row line and the gap, which together come to the gap
            // plus drawnLines() lines.
            y = rowY + lineHeight + gap;
        }
        layout.pages.push_back(std::move(out));
    }
    return layout;
}

}  // namespace brindle

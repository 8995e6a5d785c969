#pragma once
// Pagination and page frame of the settings report: the units of the
// report (settings_report.h) split into pages, and every page laid out as
// its title and, from 500 print units down, the headings and rows of the
// units that fall on it.
//
// Pagination and drawing use one line height, and the pagination reserves
// every line a unit draws, so nothing is drawn below the page bottom (the
// printable height less half an inch) unless one unit alone is taller than
// a whole page.

#include <cstddef>
#include <vector>

#include "print/print_layout.h"
#include "print/print_units.h"
#include "print/settings_report.h"

namespace brindle {

// Geometry of the report, in print units.
struct ReportGeometry {
    static constexpr int kTitleX = 1300;
    static constexpr int kTitleY = 100;
    static constexpr int kTop = 500;
    static constexpr int kHeadingX = 100;
    static constexpr int kCaptionX = 1000;
    static constexpr int kValueX = 2500;
    static constexpr int kSectionGap = 100;
    static constexpr int kRuleCaptionIndent = 200;  // rule captions right of the heading column
};

inline constexpr FontSpec kReportTitleFont{200, 700, true};
inline constexpr FontSpec kReportHeadingFont{0, 700, true};
inline constexpr FontSpec kReportTextFont{0, 400, false};

struct ReportPagination {
    // For every page the index of its first unit; the first page starts at
    // unit 0, and a page runs up to the next page's first unit.
    std::vector<std::size_t> firstUnit{0};

    int pageCount() const { return static_cast<int>(firstUnit.size()); }
};

// Splits the units into pages for a device, with `lineHeight` device units
// per line. A unit that does not fit on the rest of a page opens the next
// one; a unit that draws nothing never opens a page (where it does not fit,
// it takes no room).
ReportPagination paginateSettingsReport(const std::vector<ReportUnit>& units,
                                        const DeviceMetrics& device, int lineHeight);

// The view's page table of a pagination: for every page the number of its
// first section (the first page always 1); a page that starts with the
// editing rules starts with section 9.
std::vector<int> reportPageTable(const std::vector<ReportUnit>& units,
                                 const ReportPagination& pagination);

// Lays the paginated units out, page by page.
PrintLayout layoutSettingsReport(const std::vector<ReportUnit>& units,
                                 const ReportPagination& pagination, const DeviceMetrics& device,
                                 int lineHeight);

}  // namespace brindle

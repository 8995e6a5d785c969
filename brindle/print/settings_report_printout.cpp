/*
 * Builds each device layout of the settings report, with one measured line height shared by
 * pagination and drawing.
 */
#include "print/settings_report_printout.h"

#include <QFontMetrics>
#include <algorithm>

#include "print/print_painter.h"

namespace brindle {

int reportLineHeight(int dpi) {
    const QFontMetrics metrics(printFont(kReportHeadingFont, dpi));
    // The floor of 1 keeps every line advancing y, and a negative leading counts as 0.
    return std::max(1, metrics.height() + std::max(0, metrics.leading()));
}

PrintLayout SettingsReportPrintout::makeLayout(const DeviceMetrics& device) const {
    const int line = reportLineHeight(device.dpi);
    const ReportPagination pagination = paginateSettingsReport(units_, device, line);
    if (pageTable_ != nullptr) {
        // Zeroing first leaves 0 after the last page; pages beyond 1000 are dropped.
        pageTable_->fill(0);
        const std::vector<int> table = reportPageTable(units_, pagination);
        std::copy_n(table.begin(), std::min(table.size(), pageTable_->size()), pageTable_->begin());
    }
    return layoutSettingsReport(units_, pagination, device, line);
}

}  // namespace brindle

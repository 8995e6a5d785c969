#pragma once
// The settings report as a printout. Its units are taken from the document
// when the printout is made; every layout paginates them afresh for the
// device, with the line height of the report's heading font on it.

#include <array>
#include <cstdint>
#include <vector>

#include "print/printout.h"
#include "print/settings_report.h"
#include "print/settings_report_layout.h"

namespace brindle {

// The line height of the report at a resolution: the height of
// `kReportHeadingFont` plus its external leading, in device units.
int reportLineHeight(int dpi);

class SettingsReportPrintout final : public ElementPrintout {
public:
    using PageTable = std::array<std::int32_t, 1000>;

    // `allGroups`: every section ("All"), else the selected groups. When
    // `pageTable` is given, every layout rewrites it: the first section of
    // each page, 0 after the last page.
    SettingsReportPrintout(const DocumentData& doc, bool allGroups, PageTable* pageTable = nullptr)
        : units_(settingsReportUnits(doc, allGroups)), pageTable_(pageTable) {}

    const std::vector<ReportUnit>& units() const { return units_; }

protected:
    PrintLayout makeLayout(const DeviceMetrics& device) const override;

private:
    std::vector<ReportUnit> units_;
    PageTable* pageTable_;
};

}  // namespace brindle

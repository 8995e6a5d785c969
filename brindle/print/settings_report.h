#pragma once
// The sections of the settings report "Scanner parameters setting": for
// every settings group of the document a numbered section with a heading and
// rows of caption and value text, showing the current values whether or not
// they differ from the defaults. Sections 1-4 and 6-35 (number 5 is unused);
// section 9 has two blocks, the string settings and the editing rules.
//
// The section tables name their fields by the document's field tables. This
// file turns a document into the report's units (one per section, two for
// section 9); settings_report_layout.h places them on pages.
//
// Building reads the document and never changes it.

#include <cstdint>
#include <string>
#include <vector>

namespace brindle {

struct DocumentData;

inline constexpr const char* kReportTitle = "Scanner parameters setting";

// One row of a block: its caption and its value text (empty: nothing drawn
// beside the caption).
struct ReportRow {
    std::string caption;
    std::string value;
    // Rule rows only: the value's distance right of the caption column, in
    // device units.
    int valueShiftDevice = 0;
    bool operator==(const ReportRow&) const = default;
};

// One unit of pagination: a section, or one of the two blocks of section 9.
struct ReportUnit {
    int section = 0;  // 1-4, 6-35
    // False for a unit that takes room on its page but draws nothing (the
    // wand-emulation section on the models without a wand port).
    bool drawn = true;
    // The lines the pagination reserves for it (besides the section gap):
    // never fewer than it draws, its heading included.
    int reservedLines = 0;
    std::string heading;
    // Rule rows: captions at the heading column plus 200 print units, values
    // at the caption column plus the row's device shift.
    bool ruleColumns = false;
    std::vector<ReportRow> rows;

    int drawnLines() const { return drawn ? 1 + static_cast<int>(rows.size()) : 0; }
    bool operator==(const ReportUnit&) const = default;
};

// The units that take part in the report, in section order. `allGroups`:
// the "All" report, every section of the model; otherwise only the sections
// whose group is selected.
std::vector<ReportUnit> settingsReportUnits(const DocumentData& doc, bool allGroups);

}  // namespace brindle

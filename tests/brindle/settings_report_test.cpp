// The settings report: its sections, pagination and page layout, without a
// display (fixed line heights stand in for the fonts).
#include "print/settings_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string_view>

#include "app/document_data.h"
#include "app/model_defaults.h"
#include "app/settings_fields.h"
#include "link/command_codes.h"
#include "print/settings_report_layout.h"

using namespace brindle;
using R = RecordId;

namespace brindle {
// gtest finds PrintTo by argument-dependent lookup in ReportRow's namespace, so failing row
// comparisons print {caption, value} plus the value shift when it is nonzero.
void PrintTo(const ReportRow& row, std::ostream* os) {
    *os << "{\"" << row.caption << "\", \"" << row.value << "\"";
    if (row.valueShiftDevice != 0)
        *os << ", +" << row.valueShiftDevice;
    *os << "}";
}
}  // namespace brindle

namespace {

// A document of a model with its defaults, every group unselected.
struct Doc {
    // Model defaults first, then every field named kSelectedFlag or ending in "GroupFlag" is
    // zeroed across all settings records, so a selected report of a fresh Doc starts with nothing
    // selected.
    explicit Doc(int model) {
        data.modelIndex = model;
        applyModelDefaults(data);
        for (const RecordInfo& record : settingsRecords()) {
            for (std::size_t i = 0; i < record.fields.size(); ++i) {
                const std::string_view name = record.fields[i].name;
                if (name == kSelectedFlag || name.ends_with("GroupFlag")) {
                    // The field is addressed by its record id and its index in the record's field
                    // list.
                    wordAt(data.records(), FieldRef{record.id, static_cast<std::uint16_t>(i)}) = 0;
                }
            }
        }
        // The rules flag is cleared too, since in the selected report it acts as the selection of
        // the editing-rules block.
        data.dataRules.dataRulesEnable = 0;
    }
    // Each setter returns *this, so a case can chain its changes.
    Doc& set(R record, std::string_view field, std::int32_t value) {
        wordAt(data.records(), commandField(record, field)) = value;
        return *this;
    }
    Doc& setText(R record, std::string_view field, std::string text) {
        textAt(data.records(), commandField(record, field)) = std::move(text);
        return *this;
    }
    // Rule numbers are 1-based as the report captions count them (Rule1 to Rule10); at() throws
    // for a number outside the rows. Values go in as {operation, a, b}.
    Doc& rule(int n, std::uint8_t operation, std::uint8_t a, std::uint8_t b) {
        data.dataRules.rows.at(static_cast<std::size_t>(n - 1)) = {operation, a, b};
        return *this;
    }
    // Symbology records are selected through kSelectedFlag; group records pass their own
    // "...GroupFlag" name.
    Doc& select(R record, std::string_view flag = kSelectedFlag) { return set(record, flag, 1); }
    DocumentData data;
};

using Rows = std::vector<ReportRow>;

// The units of section `section` (both blocks of section 9).
std::vector<ReportUnit> unitsOf(const std::vector<ReportUnit>& units, int section) {
    // Keeps the report's order, so index 0 and 1 give the two blocks of section 9 in report order.
    std::vector<ReportUnit> out;
    for (const ReportUnit& unit : units) {
        if (unit.section == section)
            out.push_back(unit);
    }
    return out;
}

// Returns the block-th unit of a section; block counts down only on matching units. For section 9,
// block 1: the first match sees 1 and leaves 0, the second match sees 0 and is returned.
const ReportUnit& theUnit(const std::vector<ReportUnit>& units, int section,
                          std::size_t block = 0) {
    // A static empty unit keeps the returned reference valid after ADD_FAILURE, so the caller's
    // comparisons run on and fail against it instead of crashing.
    static const ReportUnit kNone;
    for (const ReportUnit& unit : units) {
        if (unit.section == section && block-- == 0)
            return unit;
    }
    ADD_FAILURE() << "no unit for section " << section;
    return kNone;
}

// The sections in report order, with section 9 listed once per block.
std::vector<int> sectionsOf(const std::vector<ReportUnit>& units) {
    std::vector<int> out;
    for (const ReportUnit& unit : units)
        out.push_back(unit.section);
    return out;
}

// ---- whole sections ------------------------------------------------------------------

struct SectionCase {
    const char* what;
    int model;
    int section;
    // Picks the block within the section; only section 9 uses 1, for its editing-rules block.
    std::size_t block;
    // Runs on the fresh Doc before the report is built, on top of the model's defaults.
    std::function<void(Doc&)> change;
    std::string heading;
    Rows rows;
};

TEST(SettingsReportSections, EveryRowOfASectionWithItsValue) {
    const SectionCase cases[] = {
        {"interface, IBM port 5B on a line model",
         3,
         1,
         0,
         [](Doc& d) {
             // On model 3 this pair prints the IBM port text; ValueTextsByModel shows the same
             // pair on model 14 printing "USB com". The section is its heading plus this single
             // row, the two lines expectedLines gives section 1.
             d.set(R::Interface, "interfaceSelection", 5)
                 .set(R::Interface, "bluetoothConnection", 1);
         },
         "Interface selection",
         {{"Interface selection", "IBM 4683 port 5B"}}},
        {"keyboard on a line model",
         0,
         2,
         0,
         [](Doc& d) {
             // The heading follows the model: "Keyboard wedge" here, "HID Keyboard" on model 20. A
             // negative block delay prints with its sign, and unset fields keep model 0's
             // defaults.
             d.set(R::Keyboard, "keyboardType", 5)
                 .set(R::Keyboard, "keyboardLayout", 6)
                 .set(R::Keyboard, "keyboardSpeed", 7)
                 .set(R::Keyboard, "functionKey", 0)
                 .set(R::Keyboard, "numericKey", 1)
                 .set(R::Keyboard, "capsLock", 1)
                 .set(R::Keyboard, "powerOnSimulation", 3)
                 .set(R::Keyboard, "keyboardInterCharDelay", 12)
                 .set(R::Keyboard, "keyboardBlockDelay", -4);
         },
         "Keyboard wedge",
         {{"Keyboard type", "Macintosh ADB."},
          {"Keyboard layout", "Portugese"},
          {"Keyboard speed", "7"},
          {"Function key", "Disable"},
          {"Numeric Key", "Numeric keypad only"},
          {"Caps lock", "Off"},
          {"Power-on simulation", "Enable"},
          {"Inter-character delay", "12"},
          {"Block transmission delay", "-4"}}},
        {"keyboard on an image model",
         20,
         2,
         0,
         [](Doc& d) {
             // keyboardType 7 has no text on this model and prints an empty value; speed 3 and the
             // delays 2 and 10 are model 20's defaults left untouched.
             d.set(R::Keyboard, "keyboardType", 7)
                 .set(R::Keyboard, "keyboardLayout", 1)
                 .set(R::Keyboard, "numericKey", 2)
                 .set(R::Keyboard, "capsLock", 0);
         },
         "HID Keyboard",
         {{"Keyboard type", ""},
          {"Keyboard layout", "Beligium"},
          {"Keyboard speed", "3"},
          {"Function key", "Enable"},
          {"Numeric Key", "Alt+Keypad"},
          {"Caps lock", "On"},
          {"Power-on simulation", "Disable"},
          {"Inter-character delay", "2"},
          {"Block transmission delay", "10"}}},
        {"RS-232 as stored, flow control 4 outside 6-10",
         0,
         3,
         0,
         [](Doc& d) {
             // flowControl 4 prints "Aux.port" on this model but "RTS/CTS bracket mode" on model
             // 9; baudRate 9 prints "115200 BPS", and stopBits 2 has no text, so its value is
             // empty.
             d.set(R::Rs232, "flowControl", 4)
                 .set(R::Rs232, "rs232InterCharDelay", 5)
                 .set(R::Rs232, "rs232BlockDelay", 6)
                 .set(R::Rs232, "responseDelay", 7)
                 .set(R::Rs232, "baudRate", 9)
                 .set(R::Rs232, "parity", 2)
                 .set(R::Rs232, "dataBits", 1)
                 .set(R::Rs232, "stopBits", 2);
         },
         "RS-232",
         {{"Flow control", "Aux.port"},
          {"Inter-character delay", "5"},
          {"Block-transmission delay", "6"},
          {"Response delay", "7"},
          {"Baud rate", "115200 BPS"},
          {"Parity", "Even"},
          {"Data bit", "7 bits"},
          {"Stop bit", ""}}},
        {"wand emulation",
         5,
         4,
         0,
         [](Doc& d) {
             // The wand section is drawn only on models 0 to 5; model 5 is the last of those.
             d.set(R::Wand, "barSpacePolarity", 1)
                 .set(R::Wand, "initialPolarity", 0)
                 .set(R::Wand, "outputSpeed", 5)
                 .set(R::Wand, "marginDelay", 3)
                 .set(R::Wand, "transmitDelay", 4);
         },
         "Wand emulation",
         {{"Bar/space polarity", "Low/high"},
          {"Initial polarity", "Low"},
          {"Output speed", "20000 pps"},
          {"Margin delay", "3"},
          {"Transmit delay", "4"}}},
        {"indication on 6-10",
         8,
         6,
         0,
         [](Doc& d) {
             // Eight rows on model 8; with the heading that makes the nine lines expectedLines
             // gives models 6 to 10, against seven elsewhere.
             d.set(R::Indication, "powerOnAlert", 0)
                 .set(R::Indication, "beepLoudness", 0)
                 .set(R::Indication, "inquiryBeep", 9)
                 .set(R::Indication, "cradleBeepLoudness", 2);
         },
         "Indication",
         {{"Power on alert", "Disable"},
          {"LED indication", "Enable"},
          {"Beeper indication", "Enable"},
          {"Beep loudness", "0"},
          {"Beep tone freq", "26"},
          {"Beep tone duration", "8"},
          {"Inquiry beep control", "9"},
          {"Cradle beep loudness", "2"}}},
        {"transmission on 6-10",
         8,
         7,
         0,
         [](Doc& d) {
             // Each conversion pair prints as two escapes of backslash, x and two lowercase hex
             // digits: 13 and 10 give 0d and 0a, 0x41 and 0xfe give 41 and fe.
             d.set(R::Transmission, "preambleTransmission", 1)
                 .set(R::Transmission, "dataGroup2Position", 12)
                 .set(R::Transmission, "codeIdPosition", 1)
                 .set(R::Transmission, "codeIdTransmission", 2)
                 .set(R::Transmission, "codeNameTransmission", 1)
                 .set(R::Transmission, "caseConversion", 1)
                 .set(R::Transmission, "gtinEnable", 1)
                 .set(R::Transmission, "charConversion1From", 13)
                 .set(R::Transmission, "charConversion1To", 10)
                 .set(R::Transmission, "charConversion2From", 0x41)
                 .set(R::Transmission, "charConversion2To", 0xfe);
         },
         "Transmission",
         {{"Preamble transmission", "Enable"},
          {"Postamble transmission", "Disable"},
          {"Insert data group1 position", "0"},
          {"Insert data group2 position", "12"},
          {"Insert data group3 position", "0"},
          {"Insert data group4 position", "0"},
          {"Code ID position", "After code data"},
          {"Code ID transmission", "AIM ID"},
          {"Code length transmission", "Disable"},
          {"Code name transmission", "Enable"},
          {"Case conversion", "Upper case"},
          {"GTIN Enable", "Enable"},
          {"Character conversion 1", "\\x0d\\x0a"},
          {"Character conversion 2", "\\x41\\xfe"}}},
        {"transmission outside 6-10",
         3,
         7,
         0,
         [](Doc& d) {
             // Outside 6 to 10 the section ends at case conversion, 11 rows and 12 lines against
             // 15; caseConversion 3 has no text here and prints empty.
             d.set(R::Transmission, "caseConversion", 3)
                 .set(R::Transmission, "codeIdTransmission", 1);
         },
         "Transmission",
         {{"Preamble transmission", "Disable"},
          {"Postamble transmission", "Disable"},
          {"Insert data group1 position", "0"},
          {"Insert data group2 position", "0"},
          {"Insert data group3 position", "0"},
          {"Insert data group4 position", "0"},
          {"Code ID position", "Before code data"},
          {"Code ID transmission", "Proprietary ID"},
          {"Code length transmission", "Disable"},
          {"Code name transmission", "Disable"},
          {"Case conversion", ""}}},
        {"scan on models 0-4",
         3,
         8,
         0,
         [](Doc& d) { d.set(R::Scan, "scanningMode", 6).set(R::Scan, "supplementCheckCount", 2); },
         "Scan",
         {{"Scanning mode", "Statistic"},
          {"Stand-by duration", "6"},
          {"Double read timeout", "50"},
          {"Double confirm", "0"},
          {"Multi field scan", "2"},
          {"Global min. code length", "4"},
          {"Global max. code length", "99"},
          {"Inverted image scan", "Disable"},
          {"CTS trigger", "Disable"}}},
        {"scan on model 5",
         5,
         8,
         0,
         [](Doc& d) {
             // Model 5 adds power saving, position indication and stand mode after the CTS trigger
             // row; positionIndication 7 prints "continue" and standMode 2 prints "LED OFF".
             d.set(R::Scan, "powerSaving", 1)
                 .set(R::Scan, "positionIndication", 7)
                 .set(R::Scan, "standMode", 2);
         },
         "Scan",
         {{"Scanning mode", "Momentary"},
          {"Stand-by duration", "6"},
          {"Double read timeout", "50"},
          {"Double confirm", "0"},
          {"Global min. code length", "4"},
          {"Global max. code length", "99"},
          {"Inverted image scan", "Disable"},
          {"CTS trigger", "Disable"},
          {"Power saving", "Enable"},
          {"Position indication", "continue"},
          {"Stand mode selection", "LED OFF"}}},
        {"scan on model 10: no CTS trigger, handcuff and batch with values",
         10,
         8,
         0,
         [](Doc& d) {
             // Model 10 has no CTS trigger row but adds handcuff and batch rows;
             // isbtConcatenationTimeout 8 prints "700 msec".
             d.set(R::Scan, "standMode", 0)
                 .set(R::Scan, "handcuffAlarmDuration", 30)
                 .set(R::Scan, "batchMode", 1)
                 .set(R::Scan, "isbtConcatenationTimeout", 8);
         },
         "Scan",
         {{"Scanning mode", "Momentary"},
          {"Stand-by duration", "6"},
          {"Double read timeout", "50"},
          {"Double confirm", "0"},
          {"Global min. code length", "4"},
          {"Global max. code length", "99"},
          {"Inverted image scan", "Disable"},
          {"Stand mode selection", "LED ON"},
          {"Handcuff alarm duration", "30"},
          {"Batch mode", "Enable"},
          {"ISBT concatenation timeout", "700 msec"}}},
        {"scan on an image model: position indication has its value",
         21,
         8,
         0,
         [](Doc& d) {
             // On an image model scanningMode 7 prints "Statistic" (6 would print "Presentation"),
             // positionIndication 3 prints "90 second", and an ISBT timeout of 9 has no text.
             d.set(R::Scan, "scanningMode", 7)
                 .set(R::Scan, "positionIndication", 3)
                 .set(R::Scan, "isbtConcatenationTimeout", 9);
         },
         "Scan",
         {{"Scanning mode", "Statistic"},
          {"Stand-by duration", "6"},
          {"Double read timeout", "50"},
          {"Double confirm", "0"},
          {"Global min. code length", "4"},
          {"Global max. code length", "99"},
          {"Inverted image scan", "Disable"},
          {"CTS trigger", "Disable"},
          {"Position indication", "90 second"},
          {"ISBT concatenation timeout", ""}}},
        {"strings on 6-10, escapes as typed",
         8,
         9,
         0,
         [](Doc& d) {
             // The prefix is printed exactly as typed, escape included; an emptied group string
             // still gives its row, with an empty value.
             d.setText(R::Strings, "prefix", "\\x02A");
             d.setText(R::Strings, "insertGroup3", "");
         },
         "String setting",
         {{"Prefix characters setting", "\\x02A"},
          {"Suffix characters setting", "\\x0D"},
          {"Preamble characters setting", "PREAMBLE"},
          {"Postamble characters setting", "POSTAMBLE"},
          {"Insert G1 characters setting", "GROUP1"},
          {"Insert G2 characters setting", "GROUP2"},
          {"Insert G3 characters setting", ""},
          {"Insert G4 characters setting", "GROUP4"},
          {"Configuration ID", "Config.ID"},
          {"GTIN ID", "G"}}},
        {"strings on a line model outside 6-10",
         12,
         9,
         0,
         [](Doc&) {},
         "String setting",
         {{"Prefix characters setting", ""},
          {"Suffix characters setting", "\\x0D"},
          {"Preamble characters setting", "PREAMBLE"},
          {"Postamble characters setting", "POSTAMBLE"},
          {"Insert G1 characters setting", "GROUP1"},
          {"Insert G2 characters setting", "GROUP2"},
          {"Insert G3 characters setting", "GROUP3"},
          {"Insert G4 characters setting", "GROUP4"}}},
        {"strings on an image model",
         20,
         9,
         0,
         [](Doc& d) { d.setText(R::Strings, "stringSlot17", "X"); },
         "String setting",
         {{"Prefix characters setting", ""},
          {"Suffix characters setting", "\\x0D"},
          {"Preamble characters setting", "PREAMBLE"},
          {"Postamble characters setting", "POSTAMBLE"},
          {"Insert G1 characters setting", "GROUP1"},
          {"Insert G2 characters setting", "GROUP2"},
          {"Insert G3 characters setting", "GROUP3"},
          {"Insert G4 characters setting", "GROUP4"},
          {"Insert G5 characters setting", "GROUP5"},
          {"Insert G6 characters setting", "GROUP6"},
          {"Insert G7 characters setting", "GROUP7"},
          {"Insert G8 characters setting", "GROUP8"},
          {"Insert G9 characters setting", "GROUP9"},
          {"Insert G10 characters setting", "GROUP10"},
          {"Configuration ID", "ID"},
          {"GTIN ID", "G"}}},
        {"editing rules as the rules page stores them",
         13,
         9,
         1,
         [](Doc& d) {
             // Each rule text is built from its operation and a, b: operation 0 with 12, 3 reads
             // "Insert GROUP3 at position 12", operation 1 with 2, 7 reads "Cut from 2 to 7", and
             // operation 9 reads "Rule erased" whatever a and b hold. Rule values sit 152 device
             // units right of the value column.
             d.rule(1, 0, 12, 3)
                 .rule(2, 1, 2, 7)
                 .rule(3, 2, 0, 4)
                 .rule(4, 3, 1, 10)
                 .rule(5, 4, 5, 99)
                 .rule(6, 5, 1, 2)
                 .rule(7, 6, 3, 0)
                 .rule(8, 7, 4, 1)
                 .rule(9, 8, 0, 2)
                 .rule(10, 9, 0, 0);
         },
         "Morvellan setting",
         {{"Rule1 setting", "Insert GROUP3 at position 12", 152},
          {"Rule2 setting", "Cut from 2 to 7", 152},
          {"Rule3 setting", "From end of barcode, cut from 0 to 4", 152},
          {"Rule4 setting", "Replace GORUP1 with GROUP10", 152},
          {"Rule5 setting", "Preserve from 5 to 99", 152},
          {"Rule6 setting", "From end of barcode, preserve from 1 to 2", 152},
          {"Rule7 setting", "Search & cut in front of GROUP3 with GROUP3 included", 152},
          {"Rule8 setting", "From end, search & cut behind GRP4 with GRP4 excluded", 152},
          {"Rule9 setting", "From end of barcode, insert GROUP2 at position 0", 152},
          {"Rule10 setting", "Rule erased", 152}}},
        {"editing rules that are off, and an operation no editor stores",
         26,
         9,
         1,
         [](Doc& d) { d.rule(2, 200, 255, 255).rule(3, 1, 255, 0); },
         "Morvellan setting",
         {{"Rule1 setting", "Disable", 200},
          {"Rule2 setting", "", 152},
          {"Rule3 setting", "Cut from 255 to 0", 152},
          {"Rule4 setting", "Disable", 200},
          {"Rule5 setting", "Disable", 200},
          {"Rule6 setting", "Disable", 200},
          {"Rule7 setting", "Disable", 200},
          {"Rule8 setting", "Disable", 200},
          {"Rule9 setting", "Disable", 200},
          {"Rule10 setting", "Disable", 200}}},
        {"Code 11 on a model whose page stores five modes",
         14,
         10,
         0,
         [](Doc& d) {
             // Models that store five modes join verification and transmission in one row: verify
             // 3 prints "One digit / Enable" (4 prints "Two digits / Enable" in the value tests).
             // The two group selections print side by side: 0 and 7 give "07".
             d.set(R::Code11, "readingEnabled", 1)
                 .set(R::Code11, "checkDigitVerify", 3)
                 .set(R::Code11, "checkDigitTransmit", 1)
                 .set(R::Code11, "maxLength", 40)
                 .set(R::Code11, "minLength", 2)
                 .set(R::Code11, "truncateLeading", 1)
                 .set(R::Code11, "truncateEnding", 2)
                 .setText(R::Code11, "codeId", "\\x1d")
                 .set(R::Code11, "insertGroupSelect1", 0)
                 .set(R::Code11, "insertGroupSelect2", 7);
         },
         "Code 11",
         {{"Read", "Enable"},
          {"CheckSum verify & transmit", "One digit / Enable"},
          {"Morvellan", "Enable"},
          {"Max. code length", "40"},
          {"Min. code length", "2"},
          {"Truncate leading", "1"},
          {"Truncate ending", "2"},
          {"Code ID setting", "\\x1d"},
          {"Insert group selection", "07"}}},
        {"Code 11 on a line model",
         2,
         10,
         0,
         [](Doc& d) {
             // Line models keep separate verification and transmission rows; verify 2 prints "Two
             // digits". Group selections 12 and 3 print as "123", each number written in turn.
             d.set(R::Code11, "checkDigitVerify", 2)
                 .set(R::Code11, "insertGroupSelect1", 12)
                 .set(R::Code11, "insertGroupSelect2", 3);
         },
         "Code 11",
         {{"Read", "Disable"},
          {"Check-sum verification", "Two digits"},
          {"Check-sum transmission", "Disable"},
          {"Max. code length", "0"},
          {"Min. code length", "0"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "O"},
          {"Insert group selection", "123"}}},
        {"Code 39",
         13,
         11,
         0,
         [](Doc& d) {
             // On model 13 verify 1 prints the combined "Enable/Disable", and format 2 prints
             // "Full ASCII".
             d.set(R::Code39, "checkDigitVerify", 1)
                 .set(R::Code39, "format", 2)
                 .set(R::Code39, "append", 1)
                 .set(R::Code39, "startStopTransmit", 0);
         },
         "Code 39",
         {{"Read", "Enable"},
          {"CheckSum verify & transmit", "Enable/Disable"},
          {"Morvellan", "Disable"},
          {"Max. code length", "0"},
          {"Min. code length", "1"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "*"},
          {"Insert group selection", "00"},
          {"Format", "Full ASCII"},
          {"Append", "Enable"},
          {"Start/End transmission", "Disable"}}},
        {"Code 93 on a line model", 6, 12, 0, [](Doc&) {}, "Code 93",
         {{"Read", "Disable"}, {"Check-sum verification", "Enable(Two digit)"},
         {"Check-sum transmission", "Disable"}, {"Max. code length", "0"},
         {"Min. code length", "0"}, {"Truncate leading", "0"}, {"Truncate ending", "0"},
         {"Code ID setting", "&"}, {"Insert group selection", "00"}}},
        {"Code 128 on 6-10",
         8,
         13,
         0,
         [](Doc& d) {
             // On 6 to 10 the ISBT row appears, the field separator comes before the ID row, and
             // that ID row shows ucc128IdTextB, so "B" is printed.
             d.set(R::Code128, "isbt", 2)
                 .setText(R::Code128, "ucc128IdText", "A")
                 .setText(R::Code128, "ucc128IdTextB", "B")
                 .set(R::Code128, "format", 1);
         },
         "Code 128",
         {{"Read", "Enable"},
          {"Check-sum verification", "Enable"},
          {"Check-sum transmission", "Disable"},
          {"Max. code length", "0"},
          {"Min. code length", "1"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "#"},
          {"Insert group selection", "00"},
          {"Format", "UCC/EAN-128"},
          {"Append", "Disable"},
          {"ISBT", "With check digit"},
          {"Field separator code", "\\x1D"},
          {"UCC/EAN-128 ID Setting", "B"}}},
        {"Code 128 outside 6-10",
         3,
         13,
         0,
         [](Doc& d) {
             // Outside 6 to 10 there is no ISBT row, the ID row ("setting" in lower case) shows
             // ucc128IdText, so "A", and the emptied field separator prints as an empty value
             // last.
             d.set(R::Code128, "isbt", 2)
                 .setText(R::Code128, "ucc128IdText", "A")
                 .setText(R::Code128, "ucc128IdTextB", "B")
                 .setText(R::Code128, "fieldSeparator", "");
         },
         "Code 128",
         {{"Read", "Enable"},
          {"Check-sum verification", "Enable"},
          {"Check-sum transmission", "Disable"},
          {"Max. code length", "0"},
          {"Min. code length", "1"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "#"},
          {"Insert group selection", "00"},
          {"Format", "Standard"},
          {"Append", "Disable"},
          {"UCC/EAN-128 ID setting", "A"},
          {"Field separator code", ""}}},
        {"Codabar",
         20,
         14,
         0,
         [](Doc& d) {
             // verify 2 prints the combined "Enable/Enable" and startStopType 3 prints
             // "abcd/tn*e".
             d.set(R::Codabar, "checkDigitVerify", 2)
                 .set(R::Codabar, "startStopType", 3)
                 .set(R::Codabar, "startStopTransmit", 1);
         },
         "Codabar",
         {{"Read", "Enable"},
          {"CheckSum verify & transmit", "Enable/Enable"},
          {"Morvellan", "Disable"},
          {"Max. code length", "0"},
          {"Min. code length", "0"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "%"},
          {"Insert group selection", "00"},
          {"Start/End type", "abcd/tn*e"},
          {"Start/End transmission", "Enable"}}},
        {"EAN-8 on 6-12: no verification row",
         9,
         15,
         0,
         [](Doc& d) {
             // Models 6 to 12 have no verification row; supplementDigits 7 prints "All" here,
             // while on model 4 the same value has no text.
             d.set(R::Ean8, "checkDigitTransmit", 1)
                 .set(R::Ean8, "supplementDigits", 7)
                 .set(R::Ean8, "truncationExpansion", 2)
                 .set(R::Ean8, "expansion", 1);
         },
         "EAN-8",
         {{"Read", "Enable"},
          {"Check-sum transmission", "Enable"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "FF"},
          {"Insert group selection", "00"},
          {"Supplement digits", "All"},
          {"Truncatetion/Expansion", "Expand to EAN13"},
          {"Expansion", "Enable"}}},
        {"EAN-13 on an image model",
         15,
         16,
         0,
         [](Doc& d) {
             // On this model the "Check-sum transmission" row follows checkDigitVerify, not
             // checkDigitTransmit: verify 1 with transmit 0 still prints "Enable".
             d.set(R::Ean13, "checkDigitVerify", 1)
                 .set(R::Ean13, "checkDigitTransmit", 0)
                 .set(R::Ean13, "supplementDigits", 4)
                 .set(R::Ean13, "isbnConversion", 1);
         },
         "EAN-13",
         {{"Read", "Enable"},
          {"Check-sum transmission", "Enable"},
          {"Morvellan", "Disable"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "F"},
          {"Insert group selection", "00"},
          {"Supplement digits", "UCC / EAN128"},
          {"ISBN/ISSN conversion", "Enable"}}},
        {"Industrial 2 of 5 on a line model",
         17,
         17,
         0,
         [](Doc&) {},
         "Industrial 2 of 5",
         {{"Read", "Disable"},
          {"Max. code length", "0"},
          {"Min. code length", "0"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "i"},
          {"Insert group selection", "00"}}},
        {"Interleaved 2 of 5 on model 10",
         10,
         18,
         0,
         [](Doc& d) {
             // Model 10 adds the two fixed-length rows, which is why expectedLines gives section
             // 18 twelve lines on 6 to 10 and ten elsewhere.
             d.set(R::Interleaved25, "fixedLength1", 14).set(R::Interleaved25, "fixedLength2", 6);
         },
         "Interleaved 2 of 5",
         {{"Read", "Enable"},
          {"Check-sum verification", "Disable"},
          {"Check-sum transmission", "Disable"},
          {"Max. code length", "0"},
          {"Min. code length", "0"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "i"},
          {"Insert group selection", "00"},
          {"Fix length 1", "14"},
          {"Fix length 2", "6"}}},
        {"Standard 2 of 5 on an image model", 21, 19, 0,
         [](Doc& d) { d.set(R::Standard25, "checkDigitVerify", 2); }, "Standard 2 of 5",
         {{"Read", "Disable"}, {"CheckSum verify & transmit", "Enable/Enable"},
          {"Morvellan", "Disable"}, {"Max. code length", "0"}, {"Min. code length", "0"},
          {"Truncate leading", "0"}, {"Truncate ending", "0"}, {"Code ID setting", "i"},
          {"Insert group selection", "00"}}},
        {"MSI Plessey on an image model",
         20,
         20,
         0,
         [](Doc& d) {
             // verify 5 with transmit 1 prints "Mod 10-10 / Transmit" here; on model 2 verify 5
             // has no text and prints empty.
             d.set(R::MsiPlessey, "checkDigitVerify", 5)
                 .set(R::MsiPlessey, "checkDigitTransmit", 1);
         },
         "MSI/plessey",
         {{"Read", "Disable"},
          {"CheckSum verify & transmit", "Mod 10-10 / Transmit"},
          {"Morvellan", "Enable"},
          {"Max. code length", "0"},
          {"Min. code length", "0"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "@"},
          {"Insert group selection", "00"}}},
        {"Telepen",
         0,
         22,
         0,
         [](Doc& d) { d.set(R::Telepen, "format", 1).set(R::Telepen, "checkDigitVerify", 2); },
         "Telepen",
         {{"Read", "Disable"},
          {"Check-sum verification", "Enable"},
          {"Check-sum transmission", "Disable"},
          {"Max. code length", "0"},
          {"Min. code length", "0"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "S"},
          {"Insert group selection", "00"},
          {"Format", "Full ASCII only"}}},
        {"UPC-A on model 5",
         5,
         23,
         0,
         [](Doc& d) {
             // supplementDigits 3 prints "2,5 digits" on model 5 but "UCC / EAN128" on model 4;
             // truncationExpansion 0 prints "Disable".
             d.set(R::UpcA, "supplementDigits", 3).set(R::UpcA, "truncationExpansion", 0);
         },
         "UPCA",
         {{"Read", "Enable"},
          {"Check-sum verification", "Enable"},
          {"Check-sum transmission", "Enable"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "A"},
          {"Insert group selection", "00"},
          {"Supplement digits", "2,5 digits"},
          {"Truncation/Expansion", "Disable"}}},
        {"UPC-E on an image model",
         20,
         24,
         0,
         [](Doc& d) {
             // Like EAN-13 on an image model, verify 2 shows as "Enable" under the transmission
             // caption; truncationExpansion 3 expands to UPC-A and upcE1 adds its own row.
             d.set(R::UpcE, "checkDigitVerify", 2)
                 .set(R::UpcE, "supplementDigits", 4)
                 .set(R::UpcE, "truncationExpansion", 3)
                 .set(R::UpcE, "upcE1", 1);
         },
         "UPCE",
         {{"Read", "Enable"},
          {"Check-sum transmission", "Enable"},
          {"Morvellan", "Disable"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "E"},
          {"Insert group selection", "00"},
          {"Supplement digits", "UCC/EAN128"},
          {"Truncate/Expansion", "Expand To UPCA"},
          {"Expansion", "Disable"},
          {"UPCE-1", "Enable"}}},
        {"PDF-417 on model 5",
         5,
         26,
         0,
         [](Doc& d) { d.set(R::Pdf417, "escapeSequence", 1); },
         "PDF-417",
         {{"Read", "Enable"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "P"},
          {"Insert group selection", "00"},
          {"Escape sequence transmit", "Enable"}}},
        {"Code-16K", 3, 27, 0, [](Doc& d) { d.setText(R::Code16k, "codeId", "K"); }, "Code-16K",
         {{"Read", "Disable"}, {"Truncate leading", "0"}, {"Truncate ending", "0"},
          {"Code ID setting", "K"}, {"Insert group selection", "00"}}},
        {"China post on an image model", 13, 28, 0,
         [](Doc& d) { d.set(R::ChinaPost, "morvellanEnabled", 1); }, "China post",
         {{"Read", "Disable"}, {"Morvellan", "Enable"}, {"Max. code length", "11"},
          {"Min. code length", "6"}, {"Truncate leading", "0"}, {"Truncate ending", "0"},
          {"Code ID setting", "t"}, {"Insert group selection", "00"}}},
        {"RSS limited on 6-10: check-sum transmission, no lengths", 8, 30, 0, [](Doc&) {},
         "RSS limited",
         {{"Read", "Disable"}, {"Check-sum transmission", "Enable"}, {"Truncate leading", "0"},
          {"Truncate ending", "0"}, {"Code ID setting", "RL"}, {"Insert group selection", "00"},
          {"UCC/EAN128 emulation", "Disable"}}},
        {"RSS-14 on an image model",
         20,
         29,
         0,
         [](Doc& d) { d.set(R::DataBar14, "ucc128Emulation", 1); },
         "RSS-14",
         {{"Read", "Enable"},
          {"Morvellan", "Disable"},
          {"Max. code length", "0"},
          {"Min. code length", "0"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "R4"},
          {"Insert group selection", "00"},
          {"UCC/EAN128 emulation", "Enable"}}},
        {"RSS Expanded on model 17: no length rows",
         17,
         31,
         0,
         [](Doc&) {},
         "RSS Expanded",
         {{"Read", "Enable"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "RX"},
          {"Insert group selection", "00"},
          {"UCC/EAN128 emulation", "Disable"}}},
        {"Italian Pharmacode",
         0,
         32,
         0,
         [](Doc& d) { d.set(R::ItalianPharma, "leadingA", 1); },
         "Italian Pharmacode",
         {{"Read", "Disable"},
          {"Max. code length", "12"},
          {"Min. code length", "9"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "p"},
          {"Insert group selection", "00"},
          {"Leading \"A\"", "Enable"}}},
        {"Micro-PDF on model 15",
         15,
         33,
         0,
         [](Doc& d) { d.set(R::MicroPdf, "escapeSequence", 3); },
         "Micro-PDF",
         {{"Read", "Disable"},
          {"Morvellan", "Disable"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "U"},
          {"Insert group selection", "00"},
          {"Escape sequence transmit", ""}}},
        {"EAN.UCC on model 5",
         5,
         34,
         0,
         [](Doc&) {},
         "EAN.UCC",
         {{"Read", "Disable"},
          {"Max. code length", "99"},
          {"Min. code length", "1"},
          {"Truncate leading", "0"},
          {"Truncate ending", "0"},
          {"Code ID setting", "RC"},
          {"Insert group selection", "00"},
          {"UCC/EAN128 emulation", "Disable"}}},
        {"Code 4 and Code 5",
         8,
         35,
         0,
         [](Doc& d) {
             // The group selections print one after the other, so -1 and 2 give "-12"; dataFormat
             // 0 prints "Hex", and 9 prints "Decimal" on model 7.
             d.set(R::Code45, "insertGroupSelect1", -1)
                 .set(R::Code45, "insertGroupSelect2", 2)
                 .set(R::Code45, "dataFormat", 0);
         },
         "Code 4 & Code 5",
         {{"Read", "Disable"},
          {"Code ID Selection", "N"},
          {"Data Group Characters", "-12"},
          {"Data Transmit Format", "Hex"}}},
    };
    // Each case gets a fresh Doc, so changes never leak between cases.
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc(c.model);
        c.change(doc);
        // Built as the whole report (true), so the section appears whether or not its group is
        // selected.
        const auto units = settingsReportUnits(doc.data, true);
        const ReportUnit& unit = theUnit(units, c.section, c.block);
        EXPECT_TRUE(unit.drawn);
        EXPECT_EQ(unit.heading, c.heading);
        // Compared as whole vectors, so row order, captions, values and value shifts must all
        // match.
        EXPECT_EQ(unit.rows, c.rows);
    }
}

// ---- single values where the models differ ------------------------------------------------

struct ValueCase {
    const char* what;
    int model;
    int section;
    const char* caption;
    std::function<void(Doc&)> change;
    const char* value;
};

TEST(SettingsReportSections, ValueTextsByModel) {
    // Builds a change that sets interface selection and port together; [=] copies both numbers
    // into the returned lambda, which outlives this call.
    const auto iface = [](int selection, int port) {
        return [=](Doc& d) {
            d.set(R::Interface, "interfaceSelection", selection)
                .set(R::Interface, "bluetoothConnection", port);
        };
    };
    // The field name is copied as a pointer, so it must stay valid while the case runs; string
    // literals do.
    const auto word = [](R record, const char* field, int value) {
        return [=](Doc& d) { d.set(record, field, value); };
    };
    // Each case names the caption the given model uses, so the same setting is looked up as
    // "Check-sum verification" on a line model and as "CheckSum verify & transmit" where the rows
    // are joined.
    const ValueCase cases[] = {
        {"IBM port 5B", 3, 1, "Interface selection", iface(5, 1), "IBM 4683 port 5B"},
        {"IBM port 4: none", 3, 1, "Interface selection", iface(5, 4), ""},
        {"USB com on an image model", 14, 1, "Interface selection", iface(5, 1), "USB com"},
        {"keyboard wedge 19", 19, 1, "Interface selection", iface(0, 0), "Keyboard Wedge"},
        {"HID keyboard 20", 20, 1, "Interface selection", iface(0, 0), "HID Keyboard"},
        {"auto detection line", 11, 1, "Interface selection", iface(4, 0),
         "Keyboard / RS-232 / USB auto detection"},
        {"auto detection image", 22, 1, "Interface selection", iface(4, 0),
         "RS-232 / HID auto detection"},
        {"interface 6", 22, 1, "Interface selection", iface(6, 0), ""},
        {"caps lock 1 on 7", 7, 2, "Caps lock", word(R::Keyboard, "capsLock", 1), "On"},
        {"caps lock 1 on 0", 0, 2, "Caps lock", word(R::Keyboard, "capsLock", 1), "Off"},
        {"caps lock 2", 7, 2, "Caps lock", word(R::Keyboard, "capsLock", 2), ""},
        {"bracket mode on 6-10", 9, 3, "Flow control", word(R::Rs232, "flowControl", 4),
         "RTS/CTS bracket mode"},
        {"data bits 2", 9, 3, "Data bit", word(R::Rs232, "dataBits", 2), ""},
        {"scan mode 6 line", 3, 8, "Scanning mode", word(R::Scan, "scanningMode", 6), "Statistic"},
        {"scan mode 6 image", 20, 8, "Scanning mode", word(R::Scan, "scanningMode", 6),
         "Presentation"},
        {"scan mode 7 line", 3, 8, "Scanning mode", word(R::Scan, "scanningMode", 7), ""},
        {"scan mode 7 image", 20, 8, "Scanning mode", word(R::Scan, "scanningMode", 7),
         "Statistic"},
        {"Code 11 three on 2", 2, 10, "Check-sum verification",
         word(R::Code11, "checkDigitVerify", 3), ""},
        {"Code 11 five on 14", 14, 10, "CheckSum verify & transmit",
         word(R::Code11, "checkDigitVerify", 4), "Two digits / Enable"},
        {"Code 11 three on 25", 25, 10, "CheckSum verify & transmit",
         word(R::Code11, "checkDigitVerify", 1), "One digit"},
        {"Code 39 flag on 0", 0, 11, "Check-sum verification",
         word(R::Code39, "checkDigitVerify", 5), "Enable"},
        {"Code 39 three states on 13", 13, 11, "CheckSum verify & transmit",
         word(R::Code39, "checkDigitVerify", 5), ""},
        {"Code 93 line", 6, 12, "Check-sum verification", word(R::Code93, "checkDigitVerify", 2),
         "Enable(Two digit)"},
        {"Code 93 image", 24, 12, "CheckSum verify & transmit",
         word(R::Code93, "checkDigitVerify", 2), "Enable(Two digit)/Enable"},
        {"Morvellan caption on 20", 20, 12, "Morvellan", word(R::Code93, "checkDigitTransmit", 1),
         "Enable"},
        {"check-sum transmission caption on 11", 11, 12, "Check-sum transmission",
         word(R::Code93, "checkDigitTransmit", 1), "Enable"},
        {"EAN-8 supplement 3 on 5", 5, 15, "Supplement digits",
         word(R::Ean8, "supplementDigits", 3), "2,5 digits"},
        {"EAN-8 supplement 3 on 4", 4, 15, "Supplement digits",
         word(R::Ean8, "supplementDigits", 3), "UCC / EAN128"},
        {"EAN-8 supplement 7 on 4", 4, 15, "Supplement digits",
         word(R::Ean8, "supplementDigits", 7), ""},
        {"Interleaved 3 on an image model", 16, 18, "CheckSum verify & transmit",
         word(R::Interleaved25, "checkDigitVerify", 3), ""},
        {"MSI mode 5 on 2", 2, 20, "Check-sum verification",
         word(R::MsiPlessey, "checkDigitVerify", 5), ""},
        {"MSI mode 3 on 17", 17, 20, "Check-sum verification",
         word(R::MsiPlessey, "checkDigitVerify", 3), "Mod 11/10"},
        {"UPC-A supplement 3 on 4", 4, 23, "Supplement digits",
         word(R::UpcA, "supplementDigits", 3), "UCC / EAN128"},
        {"UPC-A expansion 3", 4, 23, "Truncation/Expansion",
         word(R::UpcA, "truncationExpansion", 3), ""},
        {"UPC-A option 2 as a flag on 20", 20, 23, "Check-sum transmission",
         word(R::UpcA, "checkDigitVerify", 2), "Enable"},
        {"UPC-E supplement 3 on 4", 4, 24, "Supplement digits",
         word(R::UpcE, "supplementDigits", 3), "UCC / EAN128"},
        {"Code 4 and 5 decimal", 7, 35, "Data Transmit Format", word(R::Code45, "dataFormat", 9),
         "Decimal"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc(c.model);
        c.change(doc);
        const auto units = settingsReportUnits(doc.data, true);
        const ReportUnit& unit = theUnit(units, c.section);
        // Exactly one row must carry the caption: zero means the model lacks that caption, two
        // means it appears twice.
        int found = 0;
        for (const ReportRow& row : unit.rows) {
            if (row.caption == c.caption) {
                ++found;
                EXPECT_EQ(row.value, c.value);
            }
        }
        EXPECT_EQ(found, 1) << c.caption;
    }
}

// The lines each section draws (heading and rows) on each model; 0 where it
// is not drawn.
int expectedLines(int section, int block, int model) {
    // in(first, last) is inclusive; longModel covers 13 to 16 and 18 to 26, so model 17 and models
    // 0 to 12 are not long.
    const auto in = [model](int first, int last) { return model >= first && model <= last; };
    const bool longModel = in(13, 16) || in(18, 26);
    const bool m6to10 = in(6, 10);
    switch (section) {
        case 1:
            // The heading plus the single interface row.
            return 2;
        case 2:
            // The heading plus the nine keyboard rows.
            return 10;
        case 3:
            return 9;
        case 4:
            // Heading plus five wand rows on models 0 to 5; elsewhere the section is not drawn.
            return in(0, 5) ? 6 : 0;
        case 6:
            return m6to10 ? 9 : 7;
        case 7:
            return m6to10 ? 15 : 12;
        case 8:
            // Tested in order: model 7 fails in(0, 4) and model == 5, then matches in(6, 9) and
            // gets 13; model 20 falls through to 11.
            return in(0, 4) ? 10 : model == 5 ? 12 : in(6, 9) ? 13 : model == 10 ? 12 : 11;
        case 9:
            // The rules block is heading plus ten rule rows, drawn only on long models.
            if (block == 1)
                return longModel ? 11 : 0;
            // The string block: heading plus 16 rows on long models (model 20), plus 10 rows on 6
            // to 10 (model 8), plus 8 rows elsewhere (model 12).
            return longModel ? 17 : m6to10 ? 11 : 9;
        case 10:
        case 12:
            return 10;
        case 11:
            return 13;
        case 13:
            return m6to10 ? 15 : 14;
        case 14:
            return 12;
        case 15:
            // EAN-8 on 6 to 12 and 17 lacks the verification row: nine rows plus heading.
            return in(6, 12) || model == 17 ? 10 : 11;
        case 16:
            return in(11, 12) || model == 17 ? 9 : 10;
        case 17:
            return longModel ? 9 : 8;
        case 18:
            return m6to10 ? 12 : 10;
        case 19:
        case 20:
        case 21:
        case 25:
            return 10;
        case 22:
            return 11;
        case 23:
            return in(6, 12) || model == 17 ? 9 : 10;
        case 24:
            return in(6, 12) || model == 17 ? 11 : 12;
        case 26:
            // PDF-417 is heading plus five rows on 2 to 4 and gains the escape-sequence row on 5
            // to 10.
            return in(2, 4) ? 6 : in(5, 10) ? 7 : 0;
        case 27:
            return in(2, 10) ? 6 : 0;
        case 28:
            return longModel ? 9 : 8;
        case 29:
        case 30:
            // Both RSS sections are absent on models 0 and 1; on an image model such as 20 RSS-14
            // is nine rows plus heading.
            return in(0, 1) ? 0 : m6to10 ? 8 : longModel ? 10 : 9;
        case 31:
            // RSS Expanded has no length rows on 6 to 10 and 17, so six rows plus heading.
            return in(0, 1) ? 0 : m6to10 || model == 17 ? 7 : longModel ? 10 : 9;
        case 32:
            return longModel ? 10 : 9;
        case 33:
            return in(5, 10) ? 7 : model == 15 || model == 18 ? 8 : 0;
        case 34:
            return model == 5 ? 9 : m6to10 ? 7 : model == 15 || model == 18 ? 10 : 0;
        case 35:
            // Code 4 & Code 5 is heading plus four rows, on 6 to 10 only.
            return m6to10 ? 5 : 0;
    }
    // Reached for section 5 and numbers outside 1 to 35; the test checks section 5 separately and
    // never compares this value.
    return -1;
}

TEST(SettingsReportSections, LinesOfEverySectionOnEveryModel) {
    for (int model = 0; model < kModelCount; ++model) {
        Doc doc(model);
        const auto units = settingsReportUnits(doc.data, true);
        for (int section = 1; section <= 35; ++section) {
            const auto found = unitsOf(units, section);
            // Section 9 is checked as two blocks, the string block and the rules block; other
            // sections have one.
            for (int block = 0; block < (section == 9 ? 2 : 1); ++block) {
                SCOPED_TRACE(testing::Message()
                             << "model " << model << " section " << section << " block " << block);
                const int lines = expectedLines(section, block, model);
                // A unit missing from the report counts as 0 lines, the same as one kept but not
                // drawn.
                const int drawn = static_cast<std::size_t>(block) < found.size()
                                      ? found[static_cast<std::size_t>(block)].drawnLines()
                                      : 0;
                // Section 5 must have no unit at all on any model.
                if (section == 5) {
                    EXPECT_TRUE(found.empty());
                } else {
                    EXPECT_EQ(drawn, lines);
                }
            }
        }
    }
}

TEST(SettingsReportSections, SelectedReportTakesTheSelectedGroupsOnly) {
    Doc doc(13);
    // RS-232 is a group and is selected by its group flag; Code 93, EAN-13 and PDF-417 are
    // symbologies selected by kSelectedFlag.
    doc.select(R::Rs232, "rs232GroupFlag").select(R::Code93).select(R::Ean13).select(R::Pdf417);
    doc.data.dataRules.dataRulesEnable = 1;
    // PDF417 is not part of model 13's report, selected or not; the rules
    // block stands alone without the string block.
    EXPECT_EQ(sectionsOf(settingsReportUnits(doc.data, false)), (std::vector<int>{3, 9, 12, 16}));
    // The unit at section 9 is the rules block, the only block of that section in this report.
    EXPECT_EQ(theUnit(settingsReportUnits(doc.data, false), 9).heading, "Morvellan setting");

    // On a model without the editing rules the rules flag selects nothing;
    // the wand group keeps its room where it is not drawn.
    Doc line(12);
    // Model 12 is not a long model, so the rules flag takes no unit here.
    line.data.dataRules.dataRulesEnable = 1;
    line.select(R::Wand, "wandGroupFlag");
    const auto units = settingsReportUnits(line.data, false);
    // The wand group is kept as a unit even though model 12 does not draw it.
    ASSERT_EQ(sectionsOf(units), (std::vector<int>{4}));
    EXPECT_FALSE(units[0].drawn);
    // Its seven reserved lines still take room in pagination though nothing is drawn.
    EXPECT_EQ(units[0].reservedLines, 7);
}

// With the rules enabled on every model, each unit of the whole report must reserve at least as
// many lines as it draws, so pagination never places a unit with too little room.
TEST(SettingsReportSections, ReservationCoversEveryDrawnLine) {
    for (int model = 0; model < kModelCount; ++model) {
        Doc doc(model);
        doc.data.dataRules.dataRulesEnable = 1;
        for (const ReportUnit& unit : settingsReportUnits(doc.data, true)) {
            SCOPED_TRACE(testing::Message() << "model " << model << " section " << unit.section);
            EXPECT_GE(unit.reservedLines, unit.drawnLines());
        }
    }
}

// ---- pagination and layout ---------------------------------------------------------

// The geometry of the page tables: 600 dpi, VERTRES 6000 (page bottom
// 5700), lines of 50.
const DeviceMetrics kPage{600, 4800, 6000};
// A fixed line height in device units, so pagination runs without fonts or a display.
constexpr int kLine = 50;

// Units first, then pages, then the table of each page's first entry; kPage is the default page.
std::vector<int> pageTableOf(const Doc& doc, bool all, const DeviceMetrics& page = kPage) {
    const auto units = settingsReportUnits(doc.data, all);
    return reportPageTable(units, paginateSettingsReport(units, page, kLine));
}

struct TableCase {
    const char* what;
    int model;
    bool all;
    std::function<void(Doc&)> change;
    DeviceMetrics page;
    std::vector<int> table;
};

// Each table lists where each page starts; page 1 is always listed as 1, even when its first unit
// lies in a later section, as the selected cases show.
TEST(SettingsReportPagination, PageTables) {
    const auto none = [](Doc&) {};
    const TableCase cases[] = {
        {"All on model 0", 0, true, none, kPage, {1, 11, 18, 25}},
        {"All on model 7", 7, true, none, kPage, {1, 10, 17, 24, 33}},
        // The rules block does not fit after the string block and opens
        // page 2; the string block stays on page 1.
        {"All on model 20", 20, true, none, kPage, {1, 9, 16, 24}},
        {"Selected: RS-232 only",
         7,
         false,
         [](Doc& d) { d.select(R::Rs232, "rs232GroupFlag"); },
         kPage,
         {1}},
        {"Selected: every symbology of model 0",
         0,
         false,
         [](Doc& d) {
             // Selects every symbology record through its kSelectedFlag; on model 0 the report
             // then starts page 2 at section 17.
             for (const RecordInfo& record : settingsRecords()) {
                 if (record.isSymbology())
                     d.select(record.id);
             }
         },
         kPage,
         {1, 17, 24}},
        {"Selected: rules open page 2 of a short page",
         20,
         false,
         [](Doc& d) {
             // A page 3000 high has its bottom at 2700; the rules block does not fit there, so
             // section 9 opens page 2.
             d.select(R::Keyboard, "keyboardGroupFlag").select(R::Strings, "stringGroupFlag");
             d.select(R::Code128);
             d.data.dataRules.dataRulesEnable = 1;
         },
         DeviceMetrics{600, 4800, 3000},
         {1, 9}},
        {"Selected: an undrawn wand section opens no page",
         7,
         false,
         [](Doc& d) {
             // The wand unit is not drawn on model 7; even with its seven reserved lines past the
             // 2200 bottom it opens no page.
             d.select(R::Interface, "interfaceGroupFlag").select(R::Keyboard, "keyboardGroupFlag");
             d.select(R::Rs232, "rs232GroupFlag").select(R::Wand, "wandGroupFlag");
         },
         DeviceMetrics{600, 4800, 2500},
         {1}},
        {"Selected: a unit taller than the page stays on page 1",
         20,
         false,
         [](Doc& d) { d.select(R::Strings, "stringGroupFlag"); },
         DeviceMetrics{600, 4800, 1500},
         {1}},
        {"a unit ending exactly at the page bottom stays on its page",
         0,
         false,
         // 500 + 250 (interface) + 650 (keyboard) + 600 (RS-232) = 2000.
         [](Doc& d) {
             // Bottom at 2300 - 600/2 = 2000; RS-232 ends exactly there and stays on page 1, and
             // the wand unit opens page 2, giving {1, 4}.
             d.select(R::Interface, "interfaceGroupFlag").select(R::Keyboard, "keyboardGroupFlag");
             d.select(R::Rs232, "rs232GroupFlag").select(R::Wand, "wandGroupFlag");
         },
         DeviceMetrics{600, 4800, 2300},
         {1, 4}},
    };
    // Each case gets its own Doc and its own page size.
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc(c.model);
        c.change(doc);
        EXPECT_EQ(pageTableOf(doc, c.all, c.page), c.table);
    }
}

// Every element of every page lies between the top and the page bottom; all
// that is drawn appears once.
void expectInsidePages(const std::vector<ReportUnit>& units, const DeviceMetrics& page, int line) {
    // Pagination and layout use the same page and line height, so the layout must give as many
    // pages as the pagination.
    const ReportPagination pagination = paginateSettingsReport(units, page, line);
    const PrintLayout layout = layoutSettingsReport(units, pagination, page, line);
    ASSERT_EQ(layout.pageCount(), pagination.pageCount());
    // The same bottom rule as the render tests: half an inch above the printable height.
    const int bottom = page.printableHeight - page.dpi / 2;
    std::size_t texts = 0;
    for (int p = 0; p < layout.pageCount(); ++p) {
        bool drawsSection = false;
        for (const PrintElement& element : layout.pages[static_cast<std::size_t>(p)].elements) {
            const auto& text = std::get<TextElement>(element);
            // With a fixed line height, a text stays inside when its top plus one line is at or
            // above the bottom.
            EXPECT_LE(text.y + line, bottom) << "page " << p + 1 << " \"" << text.text << "\"";
            // A page carrying only the title is blank; that is allowed only when the whole report
            // is one page.
            drawsSection = drawsSection || text.text != kReportTitle;
            ++texts;
        }
        EXPECT_TRUE(drawsSection || layout.pageCount() == 1) << "blank page " << p + 1;
    }
    // One title per page, then for each drawn unit its heading and each row's caption, plus the
    // value when it is not empty.
    std::size_t expected = static_cast<std::size_t>(layout.pageCount());
    for (const ReportUnit& unit : units) {
        if (!unit.drawn)
            continue;
        expected += 1;
        // Undrawn units add nothing; an empty value is not drawn as an element, so its row counts
        // once.
        for (const ReportRow& row : unit.rows)
            expected += row.value.empty() ? 1 : 2;
    }
    EXPECT_EQ(texts, expected);
}

// Each resolution has its own line height: bottoms are 6000 - 300 = 5700, 3150 - 150 = 3000 and
// 2000 - 101 = 1899, since 203 / 2 truncates to 101.
TEST(SettingsReportPagination, NothingBelowThePageBottomOnAnyModel) {
    const DeviceMetrics pages[] = {kPage, DeviceMetrics{300, 2400, 3150}, {203, 1600, 2000}};
    const int lines[] = {kLine, 47, 40};
    for (int model = 0; model < kModelCount; ++model) {
        Doc doc(model);
        doc.data.dataRules.dataRulesEnable = 1;
        const auto units = settingsReportUnits(doc.data, true);
        for (std::size_t i = 0; i < std::size(pages); ++i) {
            SCOPED_TRACE(testing::Message() << "model " << model << " at " << pages[i].dpi);
            expectInsidePages(units, pages[i], lines[i]);
        }
    }
}

TEST(SettingsReportLayout, PlacesHeadingsCaptionsAndValuesInTheirColumns) {
    // 203 dpi: every length is converted on its own (100 + 200 print units
    // make 33 + 67 device units, not the 101 of 300 print units).
    const DeviceMetrics page{203, 1600, 3000};
    Doc doc(13);
    // Only Code 11 is selected, with the rules enabled, so the report is the rules block and Code
    // 11, in that order.
    doc.select(R::Code11);
    doc.data.dataRules.dataRulesEnable = 1;
    // Rule 2 becomes a cut from 3 to 4; the other rules keep their default text.
    doc.rule(2, 1, 3, 4);
    const auto units = settingsReportUnits(doc.data, false);
    // Section 9 here is the rules block alone, with no string block before it.
    ASSERT_EQ(sectionsOf(units), (std::vector<int>{9, 10}));
    const int line = 20;
    const PrintLayout layout =
        layoutSettingsReport(units, paginateSettingsReport(units, page, line), page, line);
    ASSERT_EQ(layout.pageCount(), 1);
    const auto& elements = layout.pages[0].elements;
    const auto at = [&](std::size_t i) { return std::get<TextElement>(elements.at(i)); };

    EXPECT_EQ(at(0), (TextElement{439, 33, kReportTitle, kReportTitleFont}));
    // The rules block at the first section position; its captions at 100,
    // "Disable" 48 device units right of the operation texts.
    EXPECT_EQ(at(1), (TextElement{33, 169, "Morvellan setting", kReportHeadingFont}));
    // Rule rows step 20 device units down from the heading at 169, with the rule captions at x
    // 100.
    EXPECT_EQ(at(2), (TextElement{100, 189, "Rule1 setting", kReportTextFont}));
    // "Disable" sits at the value column 338 plus its shift of 200; the cut text below uses 152.
    EXPECT_EQ(at(3), (TextElement{338 + 200, 189, "Disable", kReportTextFont}));
    EXPECT_EQ(at(4), (TextElement{100, 209, "Rule2 setting", kReportTextFont}));
    EXPECT_EQ(at(5), (TextElement{338 + 152, 209, "Cut from 3 to 4", kReportTextFont}));
    // The next section below the tenth rule, one line and the section gap.
    const int code11 = 169 + 10 * line + line + 33;
    // Index 22 is the Code 11 heading: the title is 0, the rules heading 1, and ten rules of
    // caption plus value fill 2 to 21. Its y is 169 + 200 + 20 + 33 = 422.
    EXPECT_EQ(at(22), (TextElement{33, code11, "Code 11", kReportHeadingFont}));
    // Code 11 captions start at 338, unlike the rule captions at 100, and its values start at 845.
    EXPECT_EQ(at(23), (TextElement{338, code11 + line, "Read", kReportTextFont}));
    EXPECT_EQ(at(24), (TextElement{845, code11 + line, "Disable", kReportTextFont}));
}

TEST(SettingsReportLayout, SectionNineSplitsIntoItsTwoBlocks) {
    Doc doc(20);
    // Keyboard and strings are groups selected by their flags, Code 128 by kSelectedFlag, and the
    // rules by the enable flag.
    doc.select(R::Keyboard, "keyboardGroupFlag").select(R::Strings, "stringGroupFlag");
    doc.select(R::Code128);
    doc.data.dataRules.dataRulesEnable = 1;
    // A page 3000 high: the bottom is at 2700, too low to hold the rules block after the string
    // block.
    const DeviceMetrics page{600, 4800, 3000};
    const auto units = settingsReportUnits(doc.data, false);
    const PrintLayout layout =
        layoutSettingsReport(units, paginateSettingsReport(units, page, kLine), page, kLine);
    ASSERT_EQ(layout.pageCount(), 2);
    // Heading texts of each page joined to their y, so both order and position are compared.
    std::vector<std::vector<std::string>> headings(2);
    for (std::size_t p = 0; p < 2; ++p) {
        for (const PrintElement& element : layout.pages[p].elements) {
            const auto& text = std::get<TextElement>(element);
            if (text.font == kReportHeadingFont)
                headings[p].push_back(text.text + "@" + std::to_string(text.y));
        }
    }
    // Page 1: keyboard at 500, strings below its nine rows; page 2 starts
    // with the rules at the top.
    EXPECT_EQ(headings[0], (std::vector<std::string>{"HID Keyboard@500", "String setting@1100"}));
    // Code 128 follows the rules heading by eleven lines and the section gap: 500 + 11 * 50 + 100
    // = 1150.
    EXPECT_EQ(headings[1], (std::vector<std::string>{"Morvellan setting@500", "Code 128@1150"}));
}

}  // namespace

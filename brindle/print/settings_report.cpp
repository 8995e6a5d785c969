/*
 * Builds the units of the printed settings report for one document from a constexpr table. Each
 * section names a record, its selection flag, the models that draw it and the models that keep
 * room for it, a line figure and its rows; each row names a caption, the models that show it and
 * how its value is formatted. ReportBuilder walks kSections in table order and skips sections not
 * reserved on the document's model or not selected. It formats the value of each row shown on that
 * model from the record's words, then sets the lines the unit reserves. The rules section lists
 * the document's data rules instead of rows.
 */
#include "print/settings_report.h"

#include <cstdio>
#include <initializer_list>
#include <span>
#include <string_view>

#include "app/document_data.h"
#include "app/model_set.h"
#include "app/settings_fields.h"
#include "link/command_codes.h"

namespace brindle {
namespace {

using std::string_view;
using R = RecordId;

constexpr ModelSet anyOf(std::initializer_list<int> list) {
    // ORs one single-model set per listed model into a default ModelSet; anyOf({15, 18}) holds
    // models 15 and 18 and no others.
    ModelSet set;
    for (int model : list) {
        set = set | ModelSet::of(model);
    }
    return set;
}

constexpr ModelSet except(ModelSet from, ModelSet minus) {
    // Tests every model from 0 to kModelCount - 1; for example except(kAll, ModelSet::of(10)) is
    // every model but 10.
    ModelSet set;
    for (int model = 0; model < kModelCount; ++model) {
        if (from.contains(model) && !minus.contains(model)) {
            set = set | ModelSet::of(model);
        }
    }
    return set;
}

constexpr ModelSet range(int first, int last) {
    return ModelSet::range(first, last);
}

constexpr ModelSet kAll = kAllModels;
// The models with the Morvellan editing rules and the long string layout,
// and the others.
constexpr ModelSet kLong = kLongLayout;
constexpr ModelSet kShort = kShortLayout;
constexpr ModelSet k0To4 = range(0, 4);
constexpr ModelSet k0To5 = range(0, 5);
constexpr ModelSet k5To26 = range(5, 26);
constexpr ModelSet k6To10 = range(6, 10);

// ---- value texts ------------------------------------------------------------

enum class Kind : std::uint8_t {
    Flag,       // nonzero "Enable", 0 "Disable"
    Number,     // "%d"
    Text,       // the stored text as it is
    Pair,       // "%d%d" of two fields
    List,       // the text of the value, from 0; nothing outside the list
    Switch,     // nonzero `on`, 0 `off`
    CharPair,   // "\x%02x\x%02x" of two fields
    Interface,  // a list whose value past its end is the IBM interface, by the port field
};

// How one value is read and printed. `field` is always read; `field2` is read by Pair, CharPair
// and Interface; `texts` is the list for List and Interface; `on` and `off` are used by Switch;
// `subTexts` is the second list that Interface falls back to.
struct Value {
    Kind kind = Kind::Flag;
    string_view field;
    string_view field2 = {};
    std::span<const string_view> texts = {};
    string_view on = {};
    string_view off = {};
    std::span<const string_view> subTexts = {};
};

// Each helper fills only the members its kind reads and leaves the rest empty.
constexpr Value flag(string_view field) {
    return {Kind::Flag, field};
}
constexpr Value number(string_view field) {
    return {Kind::Number, field};
}
constexpr Value text(string_view field) {
    return {Kind::Text, field};
}
constexpr Value pair(string_view first, string_view second) {
    return {Kind::Pair, first, second};
}
constexpr Value list(string_view field, std::span<const string_view> texts) {
    return {Kind::List, field, {}, texts};
}
constexpr Value sw(string_view field, string_view on, string_view off) {
    return {Kind::Switch, field, {}, {}, on, off};
}

// One row: its caption, the models that show it, its value.
struct RowDef {
    string_view caption;
    ModelSet models;
    Value value;
};

// The model set defaults to kAll, so a row given without one shows on every model.
constexpr RowDef row(string_view caption, Value value, ModelSet models = kAll) {
    return {caption, models, value};
}

// Lines that the page table of the report was built with, by model; 0 where
// it gives none.
struct Figure {
    // The lines used for any model that no override holds.
    int base = 0;
    struct Override {
        ModelSet models;
        int lines = 0;
    };
    // Three slots. on() fills the first empty one, so a fourth on() leaves the table unbuildable.
    std::array<Override, 3> overrides{};

    // Returns a changed copy, so calls chain: fig(12).on(ModelSet::of(5), 13).on(k6To10, 14) fills
    // two slots and keeps base 12.
    constexpr Figure on(ModelSet models, int lines) const {
        Figure copy = *this;
        for (Override& o : copy.overrides) {
            if (o.models.empty()) {
                o = {models, lines};
                return copy;
            }
        }
        throw "too many overrides";  // fails the constant evaluation
    }
    // The first override whose set holds the model wins, so an earlier set takes precedence where
    // sets overlap. With the Scan figure, model 5 gets 13, a model in k6To10 gets 14 and a model
    // in neither gets 12.
    constexpr int forModel(int model) const {
        for (const Override& o : overrides) {
            if (o.models.contains(model))
                return o.lines;
        }
        return base;
    }
};

constexpr Figure fig(int lines) {
    return Figure{lines, {}};
}

// Rows sections print their RowDefs; a Rules section prints the document's data rules and has no
// rows.
enum class Block : std::uint8_t { Rows, Rules };

struct SectionDef {
    // Not unique: String setting and Morvellan setting both carry 9, and section 5 has no entry.
    int number;
    string_view heading;
    string_view longHeading;  // the heading on the long-layout models, when it differs
    RecordId record;          // the record whose fields the rows name
    string_view flag;         // its selection flag
    // The models whose unit gets a heading and rows. On a model in reservedOn but not in this set,
    // the unit is made with no rows and only keeps its room.
    ModelSet drawnOn;
    ModelSet reservedOn;  // takes room on these models, drawn or not
    Figure figure;
    std::span<const RowDef> rows;
    Block block = Block::Rows;
};

// ---- sections 1 to 9: the general groups -------------------------------------

constexpr string_view kInterfacesHid[] = {
    "HID Keyboard", "RS-232", "Wand emulation", "USB", "RS-232 / HID auto detection", "USB com"};
constexpr string_view kInterfacesLong[] = {
    "Keyboard Wedge", "RS-232", "Wand emulation", "USB", "RS-232 / HID auto detection", "USB com"};
constexpr string_view kInterfacesShort[] = {"Keyboard Wedge", "RS-232", "Wand emulation", "USB",
                                            "Keyboard / RS-232 / USB auto detection"};
constexpr string_view kIbmPorts[] = {"IBM 4683 port 17", "IBM 4683 port 5B", "IBM 4683 port 9B",
                                     "IBM USB"};
// Used to choose which interface list the interface row reads, for the same field.
constexpr ModelSet kHidKeyboardModels = range(13, 16) | anyOf({18, 20});
// The IBM port is the interface group's second word.
constexpr Value kIbmInterface{
    Kind::Interface, "interfaceSelection", "bluetoothConnection", kInterfacesShort, {}, {},
    kIbmPorts};
// All three rows share a caption and a field. A model's sets decide which text list its stored
// value is read through, and the short layout reads its value as an Interface kind.
constexpr RowDef kInterfaceRows[] = {
    row("Interface selection", list("interfaceSelection", kInterfacesHid), kHidKeyboardModels),
    row("Interface selection", list("interfaceSelection", kInterfacesLong),
        except(kLong, kHidKeyboardModels)),
    row("Interface selection", kIbmInterface, kShort),
};

// List values are indexes from 0 into these texts, so a stored 3 reads the fourth text.
constexpr string_view kKeyboardTypes[] = {"IBM AT,PS/2", "IBM PS/2 25,30", "IBM PS/2 55", "IBM XT",
                                          "IBM 5550",    "Macintosh ADB.", "NEC 9801"};
constexpr string_view kKeyboardLayouts[] = {
    "USA",     "Beligium", "Danish",      "France", "Germany",        "Italian", "Portugese",
    "Spanish", "Swedish",  "Switzerland", "UK",     "Latin American", "Japanese"};
constexpr string_view kNumericKeys[] = {"Alphabetic key", "Numeric keypad only", "Alt+Keypad"};
// The two Caps lock lists read the stored value in opposite ways: on k6To10 a 1 prints On, on
// every other model a 0 prints On.
constexpr string_view kCapsLockOnIsOne[] = {"Off", "On"};
constexpr string_view kCapsLockOnIsZero[] = {"On", "Off"};
constexpr RowDef kKeyboardRows[] = {
    row("Keyboard type", list("keyboardType", kKeyboardTypes)),
    row("Keyboard layout", list("keyboardLayout", kKeyboardLayouts)),
    row("Keyboard speed", number("keyboardSpeed")),
    row("Function key", flag("functionKey")),
    row("Numeric Key", list("numericKey", kNumericKeys)),
    row("Caps lock", list("capsLock", kCapsLockOnIsOne), k6To10),
    row("Caps lock", list("capsLock", kCapsLockOnIsZero), except(kAll, k6To10)),
    row("Power-on simulation", flag("powerOnSimulation")),
    row("Inter-character delay", number("keyboardInterCharDelay")),
    row("Block transmission delay", number("keyboardBlockDelay")),
};

// The two flow-control lists differ only at index 4, so a stored 4 prints a different text on
// k6To10 than on the others.
constexpr string_view kFlowControls6To10[] = {
    "None", "RTS/CTS", "Xon/Xoff", "ACK/NAK", "RTS/CTS bracket mode", "Mode B"};
constexpr string_view kFlowControls[] = {"None",    "RTS/CTS",  "Xon/Xoff",
                                         "ACK/NAK", "Aux.port", "Mode B"};
constexpr string_view kBaudRates[] = {"300 BPS",   "600 BPS",   "1200 BPS",  "2400 BPS",
                                      "4800 BPS",  "9600 BPS",  "19200 BPS", "38400 BPS",
                                      "57600 BPS", "115200 BPS"};
constexpr string_view kParities[] = {"None", "Odd", "Even"};
constexpr string_view kDataBits[] = {"8 bits", "7 bits"};
constexpr string_view kStopBits[] = {"One bit", "Two bits"};
constexpr RowDef kRs232Rows[] = {
    row("Flow control", list("flowControl", kFlowControls6To10), k6To10),
    row("Flow control", list("flowControl", kFlowControls), except(kAll, k6To10)),
    row("Inter-character delay", number("rs232InterCharDelay")),
    row("Block-transmission delay", number("rs232BlockDelay")),
    row("Response delay", number("responseDelay")),
    row("Baud rate", list("baudRate", kBaudRates)),
    row("Parity", list("parity", kParities)),
    row("Data bit", list("dataBits", kDataBits)),
    row("Stop bit", list("stopBits", kStopBits)),
};

constexpr string_view kPolarities[] = {"High/low", "Low/high"};
constexpr string_view kInitialPolarities[] = {"Low", "High"};
constexpr string_view kOutputSpeeds[] = {"620 pps",  "1250 pps",  "2500 pps",
                                         "5000 pps", "10000 pps", "20000 pps"};
constexpr RowDef kWandRows[] = {
    row("Bar/space polarity", list("barSpacePolarity", kPolarities)),
    row("Initial polarity", list("initialPolarity", kInitialPolarities)),
    row("Output speed", list("outputSpeed", kOutputSpeeds)),
    row("Margin delay", number("marginDelay")),
    row("Transmit delay", number("transmitDelay")),
};

constexpr RowDef kIndicationRows[] = {
    row("Power on alert", flag("powerOnAlert")),
    row("LED indication", flag("ledIndication")),
    row("Beeper indication", flag("beeperIndication")),
    row("Beep loudness", number("beepLoudness")),
    row("Beep tone freq", number("beepToneFrequency")),
    row("Beep tone duration", number("beepToneDuration")),
    row("Inquiry beep control", number("inquiryBeep"), k6To10),
    row("Cradle beep loudness", number("cradleBeepLoudness"), k6To10),
};

constexpr string_view kCodeIdPositions[] = {"Before code data", "After code data"};
constexpr string_view kCodeIdTransmissions[] = {"Disable", "Proprietary ID", "AIM ID"};
constexpr string_view kCaseConversions[] = {"Disable", "Upper case", "Lower case"};
constexpr RowDef kTransmissionRows[] = {
    row("Preamble transmission", flag("preambleTransmission")),
    row("Postamble transmission", flag("postambleTransmission")),
    row("Insert data group1 position", number("dataGroup1Position")),
    row("Insert data group2 position", number("dataGroup2Position")),
    row("Insert data group3 position", number("dataGroup3Position")),
    row("Insert data group4 position", number("dataGroup4Position")),
    row("Code ID position", list("codeIdPosition", kCodeIdPositions)),
    row("Code ID transmission", list("codeIdTransmission", kCodeIdTransmissions)),
    row("Code length transmission", flag("codeLengthTransmission")),
    row("Code name transmission", flag("codeNameTransmission")),
    row("Case conversion", list("caseConversion", kCaseConversions)),
    row("GTIN Enable", flag("gtinEnable"), k6To10),
    row("Character conversion 1", {Kind::CharPair, "charConversion1From", "charConversion1To"},
        k6To10),
    row("Character conversion 2", {Kind::CharPair, "charConversion2From", "charConversion2To"},
        k6To10),
};

constexpr string_view kScanModesLong[] = {"Good-read off", "Momentary",  "Alternate",
                                          "Timeout off",   "Stand mode", "Test only",
                                          "Presentation",  "Statistic"};
// The long list has Presentation at index 6, so a stored 6 prints Presentation on long-layout
// models and Statistic on short-layout ones, and a stored 7 prints nothing on the short layout.
constexpr string_view kScanModesShort[] = {"Good-read off", "Momentary", "Alternate", "Timeout off",
                                           "Stand mode",    "Test only", "Statistic"};
constexpr string_view kPositionIndications[] = {"Disable",    "30 second",  "60 second",
                                                "90 second",  "120 second", "150 second",
                                                "180 second", "continue"};
constexpr string_view kIsbtTimeouts[] = {"Disable",  "50 msec",  "100 msec", "200 msec", "300 msec",
                                         "400 msec", "500 msec", "600 msec", "700 msec"};
// Rows with their own model sets are dropped on other models, so a section prints a different
// number of rows depending on the model.
constexpr RowDef kScanRows[] = {
    row("Scanning mode", list("scanningMode", kScanModesLong), kLong),
    row("Scanning mode", list("scanningMode", kScanModesShort), kShort),
    row("Stand-by duration", number("standbyDuration")),
    row("Double read timeout", number("doubleReadTimeout")),
    row("Double confirm", number("doubleConfirm")),
    // The scan page keeps its multi-field-scan choice in this field.
    row("Multi field scan", number("supplementCheckCount"), k0To4),
    row("Global min. code length", number("globalMinCodeLength")),
    row("Global max. code length", number("globalMaxCodeLength")),
    row("Inverted image scan", flag("invertedImageScan")),
    row("CTS trigger", flag("ctsTrigger"), except(kAll, ModelSet::of(10))),
    row("Power saving", flag("powerSaving"), ModelSet::of(5)),
    // Position indication, handcuff alarm and batch mode show their values on
    // every model that shows their captions.
    row("Position indication", list("positionIndication", kPositionIndications),
        ModelSet::of(5) | range(11, 26)),
    row("Stand mode selection", sw("standMode", "LED OFF", "LED ON"), range(5, 12)),
    row("Handcuff alarm duration", number("handcuffAlarmDuration"), k6To10),
    row("Batch mode", flag("batchMode"), k6To10),
    row("ISBT concatenation timeout", list("isbtConcatenationTimeout", kIsbtTimeouts),
        k6To10 | range(13, 26)),
};

// stringSlot9 and stringSlot10 are captioned Configuration ID and GTIN ID on k6To10, but Insert G5
// and G6 on kLong; the caption a slot gets depends on which set holds the model.
constexpr RowDef kStringRows[] = {
    row("Prefix characters setting", text("prefix")),
    row("Suffix characters setting", text("suffix")),
    row("Preamble characters setting", text("preamble")),
    row("Postamble characters setting", text("postamble")),
    row("Insert G1 characters setting", text("insertGroup1")),
    row("Insert G2 characters setting", text("insertGroup2")),
    row("Insert G3 characters setting", text("insertGroup3")),
    row("Insert G4 characters setting", text("insertGroup4")),
    row("Configuration ID", text("stringSlot9"), k6To10),
    row("GTIN ID", text("stringSlot10"), k6To10),
    row("Insert G5 characters setting", text("stringSlot9"), kLong),
    row("Insert G6 characters setting", text("stringSlot10"), kLong),
    row("Insert G7 characters setting", text("stringSlot11"), kLong),
    row("Insert G8 characters setting", text("stringSlot12"), kLong),
    row("Insert G9 characters setting", text("stringSlot13"), kLong),
    row("Insert G10 characters setting", text("stringSlot14"), kLong),
    row("Configuration ID", text("stringSlot15"), kLong),
    row("GTIN ID", text("stringSlot16"), kLong),
};

// ---- symbology rows -----------------------------------------------------------

constexpr RowDef kRead = row("Read", flag("readingEnabled"));
// Shared rows that many symbology tables reuse; they show on every model unless lengthRow() gives
// them a set.
constexpr RowDef kMaxLength = row("Max. code length", number("maxLength"));
constexpr RowDef kMinLength = row("Min. code length", number("minLength"));
constexpr RowDef kLeading = row("Truncate leading", number("truncateLeading"));
constexpr RowDef kEnding = row("Truncate ending", number("truncateEnding"));
constexpr RowDef kCodeId = row("Code ID setting", text("codeId"));
constexpr RowDef kGroups =
    row("Insert group selection", pair("insertGroupSelect1", "insertGroupSelect2"));

// The caption Morvellan over a flag field, on the long-layout models unless a set is given.
constexpr RowDef morvellan(string_view field, ModelSet models = kLong) {
    return row("Morvellan", flag(field), models);
}
// A copy of a shared row with its own model set, so the length rows of one section can be limited
// without changing the shared row.
constexpr RowDef lengthRow(RowDef def, ModelSet models) {
    def.models = models;
    return def;
}

// Item C on the models without the editing rules: check-sum transmission.
constexpr RowDef kTransmitShort = row("Check-sum transmission", flag("checkDigitTransmit"), kShort);
// Reads the same checkDigitTransmit field that kTransmitShort captions as check-sum transmission
// on kShort, but captions it Morvellan on kLong.
constexpr RowDef kMorvellanC = morvellan("checkDigitTransmit");

// Three states for kVerifyLong, while kVerifyShort reads the same checkDigitVerify field as a
// flag: a stored 2 prints Enable/Enable on a long model and Enable on a short one.
constexpr string_view kThreeStates[] = {"Disable", "Enable/Disable", "Enable/Enable"};
constexpr RowDef kVerifyLong =
    row("CheckSum verify & transmit", list("checkDigitVerify", kThreeStates), kLong);
constexpr RowDef kVerifyShort = row("Check-sum verification", flag("checkDigitVerify"), kShort);

// Code 11: the check-sum texts follow what the Code 11 page stores. Models
// 13-16 and 18-24 combine verification and transmission in five values,
// the others keep the verification alone in three.
constexpr ModelSet kCode11FiveModes = range(13, 16) | range(18, 24);
// Stored 3 prints One digit / Enable on a kCode11FiveModes model. On the other long-layout models
// the three-text list has no index 3, so nothing is printed.
constexpr string_view kCode11Five[] = {"Disable", "One digit / Disable", "Two digits / Disable",
                                       "One digit / Enable", "Two digits / Enable"};
constexpr string_view kCode11Three[] = {"Disable", "One digit", "Two digits"};
constexpr RowDef kCode11Rows[] = {
    kRead,
    row("CheckSum verify & transmit", list("checkDigitVerify", kCode11Five), kCode11FiveModes),
    row("CheckSum verify & transmit", list("checkDigitVerify", kCode11Three),
        except(kLong, kCode11FiveModes)),
    row("Check-sum verification", list("checkDigitVerify", kCode11Three), kShort),
    kMorvellanC,
    kTransmitShort,
    kMaxLength,
    kMinLength,
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
};

constexpr RowDef kCode39Rows[] = {
    kRead,
    kVerifyLong,
    kVerifyShort,
    kMorvellanC,
    kTransmitShort,
    kMaxLength,
    kMinLength,
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    row("Format", sw("format", "Full ASCII", "Standard")),
    row("Append", flag("append")),
    row("Start/End transmission", flag("startStopTransmit")),
};

constexpr string_view kCode93ThreeStates[] = {"Disable", "Enable(Two digit)/Disable",
                                              "Enable(Two digit)/Enable"};
// On the short layout any nonzero stored value prints Enable(Two digit) and 0 prints Disable; on
// the long layout the value indexes the three-state list.
constexpr RowDef kCode93Rows[] = {
    kRead,
    row("CheckSum verify & transmit", list("checkDigitVerify", kCode93ThreeStates), kLong),
    row("Check-sum verification", sw("checkDigitVerify", "Enable(Two digit)", "Disable"), kShort),
    kMorvellanC,
    kTransmitShort,
    kMaxLength,
    kMinLength,
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
};

constexpr string_view kIsbtModes[] = {"Disable", "Normal", "With check digit"};
// Two UCC/EAN-128 ID rows read different fields, split by k6To10, and their captions differ in
// case.
constexpr RowDef kCode128Rows[] = {
    kRead,
    kVerifyLong,
    kVerifyShort,
    kMorvellanC,
    kTransmitShort,
    kMaxLength,
    kMinLength,
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    row("Format", sw("format", "UCC/EAN-128", "Standard")),
    row("Append", flag("append")),
    row("ISBT", list("isbt", kIsbtModes), k6To10),
    row("UCC/EAN-128 ID setting", text("ucc128IdText"), except(kAll, k6To10)),
    row("Field separator code", text("fieldSeparator")),
    row("UCC/EAN-128 ID Setting", text("ucc128IdTextB"), k6To10),
};

constexpr string_view kStartStopTypes[] = {"ABCD/ABCD", "abcd/abcd", "ABCD/TN*E", "abcd/tn*e"};
constexpr RowDef kCodabarRows[] = {
    kRead,
    kVerifyLong,
    kVerifyShort,
    kMorvellanC,
    kTransmitShort,
    kMaxLength,
    kMinLength,
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    row("Start/End type", list("startStopType", kStartStopTypes)),
    row("Start/End transmission", flag("startStopTransmit")),
};

// EAN and UPC: the check-sum rows by three model sets.
constexpr RowDef kEanVerify0To5 = row("Check-sum verification", flag("checkDigitVerify"), k0To5);
constexpr RowDef kEanVerifyLong = row("Check-sum transmission", flag("checkDigitVerify"), kLong);

// The same stored value reads differently across the two supplement lists: a stored 3 prints UCC /
// EAN128 on k0To4 and 2,5 digits on k5To26.
constexpr string_view kSupplements0To4[] = {"None", "2 digits", "5 digits", "UCC / EAN128",
                                            "Auto detection"};
constexpr string_view kSupplements[] = {"None",          "2 digits",     "5 digits",
                                        "2,5 digits",    "UCC / EAN128", "2, UCC/EAN128",
                                        "5, UCC/EAN128", "All"};
constexpr string_view kSupplementsUpcE[] = {"None",          "2 digits",   "5 digits",
                                            "2,5 digits",    "UCC/EAN128", "2, UCC/EAN128",
                                            "5, UCC/EAN128", "All"};
// k0To4 and k5To26 split the supplement rows between models, with one list for each set.
constexpr RowDef kSupplement0To4 =
    row("Supplement digits", list("supplementDigits", kSupplements0To4), k0To4);
constexpr RowDef kSupplement5Up =
    row("Supplement digits", list("supplementDigits", kSupplements), k5To26);

constexpr string_view kEan8Expansions[] = {"None", "Truncate leading zero", "Expand to EAN13"};
constexpr RowDef kEan8Rows[] = {
    kRead,
    kEanVerify0To5,
    kEanVerifyLong,
    kTransmitShort,
    kMorvellanC,
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    kSupplement0To4,
    kSupplement5Up,
    row("Truncatetion/Expansion", list("truncationExpansion", kEan8Expansions)),
    row("Expansion", flag("expansion")),
};

constexpr RowDef kEan13Rows[] = {
    kRead,
    kEanVerify0To5,
    kEanVerifyLong,
    kTransmitShort,
    kMorvellanC,
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    kSupplement0To4,
    kSupplement5Up,
    row("ISBN/ISSN conversion", flag("isbnConversion")),
    row("ISBN ID setting", text("isbnId"), k6To10),
};

// Here the Morvellan flag reads its own morvellanEnabled field rather than the check-digit field.
constexpr RowDef kIndustrial25Rows[] = {
    kRead,   morvellan("morvellanEnabled"), kMaxLength, kMinLength, kLeading, kEnding, kCodeId,
    kGroups,
};

constexpr RowDef kInterleaved25Rows[] = {
    kRead,
    kVerifyShort,
    kVerifyLong,
    kTransmitShort,
    kMorvellanC,
    kMaxLength,
    kMinLength,
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    row("Fix length 1", number("fixedLength1"), k6To10),
    row("Fix length 2", number("fixedLength2"), k6To10),
};

// Standard 2 of 5, UK Plessey and Matrix 2 of 5.
constexpr RowDef kTwoOfFiveRows[] = {
    kRead,      kVerifyShort, kVerifyLong, kTransmitShort, kMorvellanC, kMaxLength,
    kMinLength, kLeading,     kEnding,     kCodeId,        kGroups,
};

constexpr string_view kMsiModesShort[] = {"Disable", "Mod 10", "Mod 10/10", "Mod 11/10"};
constexpr string_view kMsiModesLong[] = {"Disable",
                                         "Mod 10 / No transmit",
                                         "Mod 10-10 / No transmit",
                                         "Mod 11-10 / No transmit",
                                         "Mod 10 / Transmit",
                                         "Mod 10-10 / Transmit",
                                         "Mod 11-10 / Transmit"};
constexpr RowDef kMsiPlesseyRows[] = {
    kRead,
    row("Check-sum verification", list("checkDigitVerify", kMsiModesShort), kShort),
    row("CheckSum verify & transmit", list("checkDigitVerify", kMsiModesLong), kLong),
    kTransmitShort,
    kMorvellanC,
    kMaxLength,
    kMinLength,
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
};

constexpr RowDef kTelepenRows[] = {
    kRead,          kVerifyShort, kVerifyLong,
    kTransmitShort, kMorvellanC,  kMaxLength,
    kMinLength,     kLeading,     kEnding,
    kCodeId,        kGroups,      row("Format", sw("format", "Full ASCII only", "Numeric only")),
};

constexpr string_view kUpcAExpansions[] = {"Disable", "Truncate leading zero", "Expand to EAN13"};
constexpr RowDef kUpcARows[] = {
    kRead,          kEanVerify0To5,
    kEanVerifyLong, kTransmitShort,
    kMorvellanC,    kLeading,
    kEnding,        kCodeId,
    kGroups,        kSupplement0To4,
    kSupplement5Up, row("Truncation/Expansion", list("truncationExpansion", kUpcAExpansions)),
};

constexpr string_view kUpcEExpansions[] = {"None", "Truncate leading zero", "Expand To EAN13",
                                           "Expand To UPCA"};
constexpr RowDef kUpcERows[] = {
    kRead,
    kEanVerify0To5,
    kEanVerifyLong,
    kTransmitShort,
    kMorvellanC,
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    kSupplement0To4,
    row("Supplement digits", list("supplementDigits", kSupplementsUpcE), k5To26),
    row("Truncate/Expansion", list("truncationExpansion", kUpcEExpansions)),
    row("Expansion", flag("expansion")),
    row("UPCE-1", flag("upcE1")),
};

constexpr RowDef kPdf417Rows[] = {
    kRead,   kLeading, kEnding,
    kCodeId, kGroups,  row("Escape sequence transmit", flag("escapeSequence"), range(5, 10)),
};

constexpr RowDef kCode16kRows[] = {kRead, kLeading, kEnding, kCodeId, kGroups};

constexpr RowDef kChinaPostRows[] = {
    kRead,   morvellan("morvellanEnabled"), kMaxLength, kMinLength, kLeading, kEnding, kCodeId,
    kGroups,
};

// The only models where the RSS-14 and RSS limited length rows show.
constexpr ModelSet kDataBarLengths = range(2, 5) | range(11, 26);
constexpr RowDef kEmulation = row("UCC/EAN128 emulation", flag("ucc128Emulation"));
// RSS-14 and RSS Limited.
constexpr RowDef kDataBarRows[] = {
    kRead,
    row("Check-sum transmission", flag("checkDigitTransmit"), k6To10),
    kMorvellanC,
    lengthRow(kMaxLength, kDataBarLengths),
    lengthRow(kMinLength, kDataBarLengths),
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    kEmulation,
};

// Like kDataBarLengths, but model 17 is left out.
constexpr ModelSet kExpandedLengths = range(2, 5) | range(11, 16) | range(18, 26);
constexpr RowDef kDataBarExpandedRows[] = {
    kRead,
    morvellan("morvellanEnabled"),
    lengthRow(kMaxLength, kExpandedLengths),
    lengthRow(kMinLength, kExpandedLengths),
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    kEmulation,
};

constexpr RowDef kItalianPharmaRows[] = {
    kRead,
    morvellan("morvellanEnabled"),
    kMaxLength,
    kMinLength,
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    row("Leading \"A\"", flag("leadingA")),
};

// Models 15 and 18, which show the Morvellan row in the Micro-PDF and EAN.UCC sections.
constexpr ModelSet kMorvellan2D = anyOf({15, 18});
constexpr string_view kMicroPdfEscapes[] = {"None", "GLI protocol", "ECI protocol"};
constexpr RowDef kMicroPdfRows[] = {
    kRead,
    morvellan("morvellanEnabled", kMorvellan2D),
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    row("Escape sequence transmit", list("escapeSequence", kMicroPdfEscapes)),
};

// The only models where the EAN.UCC length rows show.
constexpr ModelSet kEanUccLengths = anyOf({5, 15, 18});
constexpr RowDef kEanUccRows[] = {
    kRead,
    morvellan("morvellanEnabled", kMorvellan2D),
    lengthRow(kMaxLength, kEanUccLengths),
    lengthRow(kMinLength, kEanUccLengths),
    kLeading,
    kEnding,
    kCodeId,
    kGroups,
    kEmulation,
};

// Uses its own captions over the codeId and group fields instead of the shared rows.
constexpr RowDef kCode45Rows[] = {
    kRead,
    row("Code ID Selection", text("codeId")),
    row("Data Group Characters", pair("insertGroupSelect1", "insertGroupSelect2")),
    row("Data Transmit Format", sw("dataFormat", "Decimal", "Hex")),
};

// ---- the sections -----------------------------------------------------------------

constexpr string_view kSelected = kSelectedFlag;
// Serves as both drawnOn and reservedOn for the Micro-PDF and EAN.UCC sections.
constexpr ModelSet kMicroPdfModels = range(5, 10) | kMorvellan2D;

// Units follow this order. The Morvellan setting entry has no flag and Block::Rules, so its
// selection goes by the data-rule enable word. Its figure is 0 except on the models of its
// override, where it is 10. On any other kLong model it reserves one line more than its rule rows
// draw. Micro-PDF and EAN.UCC also have a figure of 0 outside their overrides.
constexpr SectionDef kSections[] = {
    {1,
     "Interface selection",
     {},
     R::Interface,
     "interfaceGroupFlag",
     kAll,
     kAll,
     fig(3),
     kInterfaceRows},
    {2, "Keyboard wedge", "HID Keyboard", R::Keyboard, "keyboardGroupFlag", kAll, kAll, fig(11),
     kKeyboardRows},
    {3, "RS-232", {}, R::Rs232, "rs232GroupFlag", kAll, kAll, fig(10), kRs232Rows},
    // Its room is kept on every model, also where the section is not drawn.
    {4, "Wand emulation", {}, R::Wand, "wandGroupFlag", k0To5, kAll, fig(7), kWandRows},
    {6,
     "Indication",
     {},
     R::Indication,
     "indicationGroupFlag",
     kAll,
     kAll,
     fig(8).on(k6To10, 10),
     kIndicationRows},
    {7,
     "Transmission",
     {},
     R::Transmission,
     "transmissionGroupFlag",
     kAll,
     kAll,
     fig(13).on(k6To10, 16),
     kTransmissionRows},
    {8,
     "Scan",
     {},
     R::Scan,
     "scanGroupFlag",
     kAll,
     kAll,
     fig(12).on(ModelSet::of(5), 13).on(k6To10, 14),
     kScanRows},
    {9,
     "String setting",
     {},
     R::Strings,
     "stringGroupFlag",
     kAll,
     kAll,
     fig(10).on(k6To10, 12),
     kStringRows},
    {9,
     "Morvellan setting",
     {},
     R::Strings,
     {},
     kLong,
     kLong,
     fig(0).on(anyOf({14, 15}) | range(18, 26), 10),
     {},
     Block::Rules},
    {10, "Code 11", {}, R::Code11, kSelected, kAll, kAll, fig(11), kCode11Rows},
    {11, "Code 39", {}, R::Code39, kSelected, kAll, kAll, fig(14), kCode39Rows},
    {12, "Code 93", {}, R::Code93, kSelected, kAll, kAll, fig(11), kCode93Rows},
    {13, "Code 128", {}, R::Code128, kSelected, kAll, kAll, fig(15).on(k6To10, 16), kCode128Rows},
    {14, "Codabar", {}, R::Codabar, kSelected, kAll, kAll, fig(13), kCodabarRows},
    {15, "EAN-8", {}, R::Ean8, kSelected, kAll, kAll, fig(12).on(k6To10, 11), kEan8Rows},
    {16, "EAN-13", {}, R::Ean13, kSelected, kAll, kAll, fig(11), kEan13Rows},
    {17,
     "Industrial 2 of 5",
     {},
     R::Industrial25,
     kSelected,
     kAll,
     kAll,
     fig(9),
     kIndustrial25Rows},
    {18,
     "Interleaved 2 of 5",
     {},
     R::Interleaved25,
     kSelected,
     kAll,
     kAll,
     fig(11).on(k6To10, 13),
     kInterleaved25Rows},
    {19, "Standard 2 of 5", {}, R::Standard25, kSelected, kAll, kAll, fig(11), kTwoOfFiveRows},
    {20, "MSI/plessey", {}, R::MsiPlessey, kSelected, kAll, kAll, fig(11), kMsiPlesseyRows},
    {21, "UK/plessey", {}, R::UkPlessey, kSelected, kAll, kAll, fig(11), kTwoOfFiveRows},
    {22, "Telepen", {}, R::Telepen, kSelected, kAll, kAll, fig(12), kTelepenRows},
    {23, "UPCA", {}, R::UpcA, kSelected, kAll, kAll, fig(11).on(k6To10, 10), kUpcARows},
    {24, "UPCE", {}, R::UpcE, kSelected, kAll, kAll, fig(13).on(k6To10, 12), kUpcERows},
    {25, "Matrix 25 Eur", {}, R::Matrix25, kSelected, kAll, kAll, fig(11), kTwoOfFiveRows},
    {26,
     "PDF-417",
     {},
     R::Pdf417,
     kSelected,
     range(2, 10),
     range(2, 10),
     fig(7).on(range(5, 10), 8),
     kPdf417Rows},
    {27, "Code-16K", {}, R::Code16k, kSelected, range(2, 10), range(2, 10), fig(7), kCode16kRows},
    {28, "China post", {}, R::ChinaPost, kSelected, kAll, kAll, fig(9), kChinaPostRows},
    {29,
     "RSS-14",
     {},
     R::DataBar14,
     kSelected,
     range(2, 26),
     range(2, 26),
     fig(10).on(k6To10, 9),
     kDataBarRows},
    {30,
     "RSS limited",
     {},
     R::DataBarLimited,
     kSelected,
     range(2, 26),
     range(2, 26),
     fig(10).on(k6To10, 9),
     kDataBarRows},
    {31,
     "RSS Expanded",
     {},
     R::DataBarExpanded,
     kSelected,
     range(2, 26),
     range(2, 26),
     fig(10).on(k6To10, 8),
     kDataBarExpandedRows},
    {32,
     "Italian Pharmacode",
     {},
     R::ItalianPharma,
     kSelected,
     kAll,
     kAll,
     fig(10),
     kItalianPharmaRows},
    {33,
     "Micro-PDF",
     {},
     R::MicroPdf,
     kSelected,
     kMicroPdfModels,
     kMicroPdfModels,
     fig(0).on(range(5, 10), 8),
     kMicroPdfRows},
    {34,
     "EAN.UCC",
     {},
     R::EanUcc,
     kSelected,
     kMicroPdfModels,
     kMicroPdfModels,
     fig(0).on(ModelSet::of(5), 10).on(k6To10, 8),
     kEanUccRows},
    {35, "Code 4 & Code 5", {}, R::Code45, kSelected, k6To10, k6To10, fig(6), kCode45Rows},
};

// ---- building -----------------------------------------------------------------------

std::string formatted(const char* format, auto... args) {
    // A negative return from snprintf, which marks an encoding error, and empty output both give
    // an empty string.
    char buffer[128];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::string fromList(std::span<const string_view> texts, std::int32_t value) {
    // A negative or too large stored value prints nothing rather than a wrong text; for example
    // parity 3 against its three texts gives an empty value.
    if (value < 0 || static_cast<std::size_t>(value) >= texts.size()) {
        return {};
    }
    return std::string(texts[static_cast<std::size_t>(value)]);
}

// What a rule row says. The operands are read as the editing-rules page
// stores them: an insert rule holds the position, then the string group; a
// find rule the string group, then 0 for include and 1 for exclude.
ReportRow ruleRow(int n, const DataRuleRow& rule) {
    // The caption counts from the n passed in, and build() passes 1 for the first rule.
    ReportRow out{formatted("Rule%d setting", n), {}, 152};
    const unsigned a = rule.operandA;
    const unsigned b = rule.operandB;
    // Only 0 reads as included; any other value of operandB reads as excluded.
    const char* findChoice = b == 0 ? "included" : "excluded";
    switch (rule.operation) {
        // kRuleOff shares this switch with labels 0 to 9, so it has to differ from all of them for
        // the switch to compile.
        case kRuleOff:
            out.value = "Disable";
            out.valueShiftDevice = 200;
            break;
        case 0:
            // An insert rule stores the position in operandA and the group in operandB, so a = 3
            // and b = 2 print Insert GROUP2 at position 3.
            out.value = formatted("Insert GROUP%u at position %u", b, a);
            break;
        case 1:
            out.value = formatted("Cut from %u to %u", a, b);
            break;
        case 2:
            out.value = formatted("From end of barcode, cut from %u to %u", a, b);
            break;
        case 3:
            out.value = formatted("Replace GORUP%u with GROUP%u", a, b);
            break;
        case 4:
            out.value = formatted("Preserve from %u to %u", a, b);
            break;
        case 5:
            out.value = formatted("From end of barcode, preserve from %u to %u", a, b);
            break;
        case 6:
            out.value =
                formatted("Search & cut in front of GROUP%u with GROUP%u %s", a, a, findChoice);
            break;
        case 7:
            out.value =
                formatted("From end, search & cut behind GRP%u with GRP%u %s", a, a, findChoice);
            break;
        case 8:
            out.value = formatted("From end of barcode, insert GROUP%u at position %u", b, a);
            break;
        case 9:
            out.value = "Rule erased";
            break;
        default:
            break;  // no rule the editor stores: nothing beside the caption
    }
    return out;
}

// Keeps a reference to the document and reads the model index once at construction; it must not
// outlive the DocumentData it was given.
class ReportBuilder {
public:
    ReportBuilder(const DocumentData& doc, bool allGroups)
        : doc_(doc), model_(doc.modelIndex), all_(allGroups) {}

    std::vector<ReportUnit> build() const {
        std::vector<ReportUnit> units;
        for (const SectionDef& def : kSections) {
            // The reservedOn test comes first, so no selection flag is read for a section that has
            // no place on this model.
            if (!def.reservedOn.contains(model_) || !selected(def)) {
                continue;
            }
            ReportUnit unit;
            unit.section = def.number;
            unit.drawn = def.drawnOn.contains(model_);
            // Only section 2 has a longHeading, so on a long-layout model it is headed HID
            // Keyboard.
            unit.heading = std::string(
                !def.longHeading.empty() && kLong.contains(model_) ? def.longHeading : def.heading);
            if (unit.drawn) {
                if (def.block == Block::Rules) {
                    unit.ruleColumns = true;
                    // One row per data rule, read from dataRules.rows[0] to rows[kDataRuleCount -
                    // 1] and captioned Rule1 and onward.
                    for (int n = 0; n < kDataRuleCount; ++n) {
                        unit.rows.push_back(
                            ruleRow(n + 1, doc_.dataRules.rows[static_cast<std::size_t>(n)]));
                    }
                } else {
                    // A row whose set does not hold the model is left out, so a model shows at
                    // most those rows of a caption whose sets hold it.
                    for (const RowDef& row : def.rows) {
                        if (row.models.contains(model_)) {
                            unit.rows.push_back(
                                {std::string(row.caption), valueText(def.record, row.value)});
                        }
                    }
                }
            }
            // The page table's own figure where it holds every line the unit
            // draws; else one line more than it draws.
            const int figure = def.figure.forModel(model_);
            const int lines = unit.drawnLines();
            // Example: a figure of 11 with 9 lines drawn reserves 11; a figure of 11 with 12 lines
            // drawn reserves 13; a figure of 0 always reserves the drawn lines plus 1.
            unit.reservedLines = figure > 0 && figure >= lines ? figure : lines + 1;
            units.push_back(std::move(unit));
        }
        return units;
    }

private:
    // With allGroups every reserved section is included. Otherwise a rules section goes by
    // dataRulesEnable, and any other section by the nonzero word of its flag field in its own
    // record.
    bool selected(const SectionDef& def) const {
        if (all_) {
            return true;
        }
        if (def.block == Block::Rules) {
            return doc_.dataRules.dataRulesEnable != 0;
        }
        return word(def.record, def.flag) != 0;
    }

    std::string valueText(RecordId record, const Value& value) const {
        // Text values are read through textAt and all other kinds through word(), both at the
        // field's location from commandField.
        switch (value.kind) {
            case Kind::Flag:
                return word(record, value.field) != 0 ? "Enable" : "Disable";
            case Kind::Number:
                return formatted("%d", word(record, value.field));
            case Kind::Text:
                return textAt(doc_.records(), commandField(record, value.field));
            case Kind::Pair:
                // The two numbers are joined with no separator, so 1 and 2 print 12.
                return formatted("%d%d", word(record, value.field), word(record, value.field2));
            case Kind::List:
                return fromList(value.texts, word(record, value.field));
            case Kind::Switch:
                return std::string(word(record, value.field) != 0 ? value.on : value.off);
            case Kind::CharPair:
                // Each field is printed as a backslash, x and two hex digits, so 13 and 10 print
                // \x0d\x0a.
                return formatted("\\x%02x\\x%02x", static_cast<unsigned>(word(record, value.field)),
                                 static_cast<unsigned>(word(record, value.field2)));
            case Kind::Interface: {
                const std::int32_t selection = word(record, value.field);
                // A selection one past the end of the list prints the port from field2 instead.
                // With the five short-layout texts, selection 5 and a port value of 1 print the
                // second port text, selection 2 prints Wand emulation, and selection 6 prints
                // nothing.
                if (selection == static_cast<std::int32_t>(value.texts.size())) {
                    return fromList(value.subTexts, word(record, value.field2));
                }
                return fromList(value.texts, selection);
            }
        }
        // Reached only for a value outside the Kind enumerators, which prints as empty.
        return {};
    }

    std::int32_t word(RecordId record, string_view field) const {
        // Every field is read from the document's records at the place commandField gives for the
        // record and field name.
        return wordAt(doc_.records(), commandField(record, field));
    }

    const DocumentData& doc_;
    int model_;
    bool all_;
};

}  // namespace

std::vector<ReportUnit> settingsReportUnits(const DocumentData& doc, bool allGroups) {
    // The builder lives only for this call. The headings, captions and values it makes are
    // std::string copies, but it reads `doc` throughout the build.
    return ReportBuilder(doc, allGroups).build();
}

}  // namespace brindle

/*
 * Builds the printed barcode sheet as a list of groups, walking kSheetGroups in order and keeping
 * only settings whose current value differs from the document's settings snapshot. An item is
 * dropped when it does not apply to the document's model, or when the command tables send a
 * different setting under its code. Number, pair and text items are read through each group's
 * command row, and string settings come from kStringDefs. The data rules group lists the active
 * editing rules. Each barcode command is the group character, "A", the item letter, then decimal
 * digits, hexadecimal digits or the hexadecimal form of a text. SheetBuilder holds the document
 * and its model for one walk.
 */
#include "print/barcode_sheet.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "app/document_data.h"
#include "app/model_set.h"
#include "app/settings_fields.h"
#include "link/command_codes.h"
#include "link/escape_text.h"

namespace brindle {
namespace {

using std::string_view;
using R = RecordId;

// The models with the long string layout, the editing rules and the
// Morvellan switch at item C of the symbology groups.
constexpr ModelSet kMorvellan = kLongLayout;
// The short-layout models take the plain checksum texts at items B and C of the symbology groups.
constexpr ModelSet kOther = kShortLayout;
// Used as the last variant of byModel so that any model not matched by an earlier set still gets a
// label.
constexpr ModelSet kAll = kAllModels;

// ---- labels ----------------------------------------------------------------

// How an item says its value in words. Texts of a list may hold two lines,
// separated by "\n".
struct Label {
    // A None label, like a missing one, gives the item no label lines.
    enum class Kind : std::uint8_t { None, Switch, List, Format };
    Kind kind = Kind::None;
    string_view on;                     // Switch: the text of a nonzero value; Format: the format
    string_view off;                    // Switch: the text of 0
    std::span<const string_view> list;  // List: the text of each value from 0
    int scale = 1;                      // Format: the value shown is the stored value times this
};

// Any nonzero value shows the "on" text, so a stored 2 reads the same as 1.
constexpr Label sw(string_view on, string_view off) {
    return {Label::Kind::Switch, on, off, {}, 1};
}
// The value is an index from 0. A value outside the list gives no label, though the item still
// prints.
constexpr Label list(std::span<const string_view> texts) {
    return {Label::Kind::List, {}, {}, texts, 1};
}
// Only Number items apply the scale. Pair, HexPair and Text items pass their raw values or the
// shown text to the format.
constexpr Label fmt(string_view format, int scale = 1) {
    return {Label::Kind::Format, format, {}, {}, scale};
}

// A label that depends on the model: the first variant whose models hold the
// document's model applies; none means no label.
struct LabelVariant {
    // labelFor tests these variants in array order, so an earlier set wins where two sets overlap.
    ModelSet models;
    Label label;
};
using Labels = std::array<LabelVariant, 3>;

// The first variant covers every model, so the other two default entries are never reached.
constexpr Labels one(Label label) {
    return {{{kAll, label}}};
}
// The first set is tested first. For caps lock (item F), models 6 to 10 get the reversed texts and
// every other model gets the second pair. A model in neither set gets no label, as happens with
// power saving (item J) outside model 5 and models 6 to 10.
constexpr Labels byModel(ModelSet first, Label a, ModelSet second, Label b) {
    return {{{first, a}, {second, b}}};
}

// ---- item tables -----------------------------------------------------------

enum class ItemKind : std::uint8_t {
    Number,   // "%02d" of one field
    Pair,     // "%d%d" of two fields
    HexPair,  // "%02X%02X" of two fields
    Text,     // the hexadecimal form of a text
};

// field2 is read only by Pair and HexPair items; the others leave it empty.
struct ItemDef {
    char letter;
    ItemKind kind;
    string_view field;
    string_view field2;
    ModelSet models;  // printed on these models only
    Labels labels;
    char group = 0;  // the code's group character when it is not the group's own
};

// The item prints on every model unless a narrower set is passed.
constexpr ItemDef num(char letter, string_view field, Labels labels, ModelSet on = kAll) {
    return {letter, ItemKind::Number, field, {}, on, labels};
}
constexpr ItemDef num(char letter, string_view field, Label label, ModelSet on = kAll) {
    return num(letter, field, one(label), on);
}
// The format receives the text with its escape digits upper-cased, as one "%s" argument.
constexpr ItemDef text(char letter, string_view field, string_view format, ModelSet on = kAll) {
    return {letter, ItemKind::Text, field, {}, on, one(fmt(format))};
}
// Both insert group selections share one barcode, with the two values run together: 3 and 5 give
// "35", and the label shows the same digits.
constexpr ItemDef groups(char letter = 'I') {
    return {letter,
            ItemKind::Pair,
            "insertGroupSelect1",
            "insertGroupSelect2",
            kAll,
            one(fmt("Group selection: %d%d"))};
}

// Group 1 to 7 ---------------------------------------------------------------

constexpr string_view kInterfaces[] = {"Interface-KeyBoard Wedge", "Interface-RS232",
                                       "Interface-Wand emulation", "Interface-USB",
                                       "Interfact-Auto detection"};
constexpr ItemDef kInterfaceItems[] = {num('A', "interfaceSelection", list(kInterfaces))};

constexpr string_view kLayouts[] = {
    "Keyboard layout-USA",         "Keyboard layout-Belgium", "Keyboard layout-Danish",
    "Keyboard layout-France",      "Keyboard layout-Germany", "Keyboard layout-Italian",
    "Keyboard layout-Portuguess",  "Keyboard layout-Spanish", "Keyboard layout-Swedish",
    "Keyboard layout-Switzerland", "Keyboard layout-UK",      "Keyboard layout-Latin American",
    "Keyboard layout-Japanese"};
constexpr string_view kNumericKeys[] = {"Alphabetic key", "Numeric keypad", "Alt + Keyboard"};
constexpr ModelSet k6To10 = ModelSet::range(6, 10);
constexpr ItemDef kKeyboardItems[] = {
    num('B', "keyboardLayout", list(kLayouts)),
    num('C', "keyboardSpeed", fmt("Keyboard speed-%02d")),
    num('D', "functionKey", sw("Enable Function key", "Disable Function key")),
    num('E', "numericKey", list(kNumericKeys)),
    num('F', "capsLock",
        byModel(k6To10, sw("Caps lock on", "Caps lock off"), kAll,
                sw("Caps lock off", "Caps lock on"))),
    num('G', "powerOnSimulation", sw("Enable power on simulation", "Disable power on simulation")),
    num('H', "keyboardInterCharDelay", fmt("Inter-character delay %d msece")),
    num('I', "keyboardBlockDelay", fmt("Block transmission delay %d msece", 10)),
};

constexpr string_view kFlowControls[] = {"No Flow control", "Flow control-RTS/CTS",
                                         "Flow control-Xon/Xoff", "Flow control-ACK/NAK",
                                         "Flow control-RTS/CTS bracket mode"};
constexpr string_view kBaudRates[] = {
    "Baud rate:300 BPS",  "Baud rate:600 BPS",  "Baud rate:1200 BPS",  "Baud rate:2400 BPS",
    "Baud rate:4800 BPS", "Baud rate:9600 BPS", "Baud rate:19200 BPS", "Baud rate:38400 BPS"};
constexpr string_view kParities[] = {"Parity: None", "Parity: Odd", "Parity: Even"};
// With a scale of 100, a stored response delay of 3 labels as 300 while its command ends in "03".
constexpr ItemDef kRs232Items[] = {
    num('A', "flowControl", list(kFlowControls)),
    num('B', "rs232InterCharDelay", fmt("Inter character delay %d msec")),
    num('C', "rs232BlockDelay", fmt("Block delay %d msec", 10)),
    num('D', "responseDelay", fmt("Response delay %d msec", 100)),
    num('E', "baudRate", list(kBaudRates)),
    num('F', "parity", list(kParities)),
    num('G', "dataBits", sw("Data bits: 7 bits", "Data bits: 8 bits")),
    num('H', "stopBits", sw("Stop bits: 2 bits", "Stop bits: 1 bit")),
};

constexpr string_view kSpeeds[] = {"Speed: 620 pps",  "Speed: 1250 pps",  "Speed: 2500 pps",
                                   "Speed: 5000 pps", "Speed: 10000 pps", "Speed: 20000 pps"};
// The letters jump from C to F; the codes follow the letters given here, not the position in the
// array.
constexpr ItemDef kWandItems[] = {
    num('A', "barSpacePolarity",
        sw("Bar/spzce polarity: Low/high", "Bar/spzce polarity: High/low")),
    num('B', "initialPolarity", sw("Initial polarity: High", "Initial polarity: Low")),
    num('C', "outputSpeed", list(kSpeeds)),
    num('F', "marginDelay", fmt("Margin delay: %d pixel", 10)),
    num('G', "transmitDelay", fmt("Transmit delay: %d msec", 10)),
};

constexpr string_view kLoudness[] = {"No beep",           "Loundness-Level 1", "Loundness-Level 2",
                                     "Loundness-Level 3", "Loundness-Level 4", "Loundness-Level 5",
                                     "Loundness-Level 6", "Loundness-Level 7"};
constexpr string_view kCradleLoudness[] = {
    "Cradle loundness: Off",     "Cradle loundness: Level 1", "Cradle loundness: Level 2",
    "Cradle loundness: Level 3", "Cradle loundness: Level 4", "Cradle loundness: Level 5",
    "Cradle loundness: Level 6", "Cradle loundness: Level 7"};
constexpr ItemDef kIndicationItems[] = {
    num('A', "powerOnAlert", sw("Enable power on alert", "Disable power on alert")),
    num('B', "ledIndication", sw("Enable LED indication", "Disable LED indication")),
    num('C', "beeperIndication", sw("Enable buzzer indication", "Disable buzzer indication")),
    num('D', "beepLoudness", list(kLoudness)),
    num('E', "beepToneFrequency", fmt("Frequency: %d Hz", 100)),
    num('F', "beepToneDuration", fmt("Duration: %d msec", 10)),
    num('J', "inquiryBeep", fmt("Inquiry beep: %d second", 10)),
    num('K', "cradleBeepLoudness", list(kCradleLoudness)),
};

constexpr string_view kCodeIdTransmissions[] = {"Disabe Code ID", "Proprietary Code ID",
                                                "AIM Code ID"};
constexpr string_view kCaseConversions[] = {"Disable case conversion", "Case conversion-Upper",
                                            "Case conversion-Lower"};
// GTIN and the character conversions are not printed on these models.
constexpr ModelSet kDigit9Models = (kAll - ModelSet::of({14, 15, 18}));
// The last three items override the group to '9', so GTIN prints as "9AK" and does not clash with
// case conversion at "6AK". Both look up their values in the Transmission row's record, since
// itemGroup passes that row's record for every item.
constexpr ItemDef kTransmissionItems[] = {
    num('A', "preambleTransmission", sw("Enable Preamble", "Disable Preamble")),
    num('B', "postambleTransmission", sw("Enable Postamble", "Disable Postamble")),
    num('C', "dataGroup1Position", fmt("Data group 1 position:%02d")),
    num('D', "dataGroup2Position", fmt("Data group 2 position:%02d")),
    num('E', "dataGroup3Position", fmt("Data group 3 position:%02d")),
    num('F', "dataGroup4Position", fmt("Data group 4 position:%02d")),
    num('G', "codeIdPosition",
        sw("Code ID Position : After data", "Code ID Position : Before data")),
    num('H', "codeIdTransmission", list(kCodeIdTransmissions)),
    num('I', "codeLengthTransmission", sw("Enabe Code Length", "Disable Code Length")),
    num('J', "codeNameTransmission", sw("Enabe Code Name", "Disable Code Name")),
    num('K', "caseConversion", list(kCaseConversions)),
    {'K',
     ItemKind::Number,
     "gtinEnable",
     {},
     kDigit9Models,
     one(sw("Enable GTIN", "Disable GTIN")),
     '9'},
    {'M', ItemKind::HexPair, "charConversion1From", "charConversion1To", kDigit9Models,
     one(fmt("Character conversion 1 - %c %c")), '9'},
    {'O', ItemKind::HexPair, "charConversion2From", "charConversion2To", kDigit9Models,
     one(fmt("Character conversion 2 - %c %c")), '9'},
};

constexpr string_view kScanModes[] = {"Good-read off", "Momentary", "Alternate", "Timeout off",
                                      "Stand mode"};
constexpr string_view kPositionIndications[] = {
    "Disable Scan position indication",     "Scan position indication: 30 second",
    "Scan position indication: 60 second",  "Scan position indication: 90 second",
    "Scan position indication: 120 second", "Scan position indication: 150 second",
    "Scan position indication: 180 second", "Scan position indication: continue"};
constexpr string_view kIsbtTimeouts[] = {"Disable Concatenation",
                                         "ISBT concatenation timeout: 50 msec",
                                         "ISBT concatenation timeout: 100 msec",
                                         "ISBT concatenation timeout: 200 msec",
                                         "ISBT concatenation timeout: 300 msec",
                                         "ISBT concatenation timeout: 400 msec",
                                         "ISBT concatenation timeout: 500 msec",
                                         "ISBT concatenation timeout: 600 msec",
                                         "ISBT concatenation timeout: 700 msec"};
// Power saving (item J) is a switch on model 5 and a minutes format with scale 10 on models 6 to
// 10.
constexpr ItemDef kScanItems[] = {
    num('A', "scanningMode", list(kScanModes)),
    num('B', "standbyDuration", fmt("Standby duration %d second")),
    num('C', "doubleReadTimeout", fmt("Double read timeout: %d msec", 10)),
    num('D', "doubleConfirm", fmt("Double confirm %d time")),
    num('E', "supplementCheckCount", fmt("Supplement check count %d times")),
    num('F', "globalMinCodeLength", fmt("Global min. code length:%d")),
    num('G', "globalMaxCodeLength", fmt("Global max. code length:%d")),
    num('H', "invertedImageScan", sw("Enable inverted image scan", "Disable inverted image scan")),
    num('I', "ctsTrigger", sw("Enable CTS trigger", "Disable CTS trigger")),
    num('J', "powerSaving",
        byModel(ModelSet::of(5), sw("Enable power saving", "Disable power saving"), k6To10,
                fmt("Power saving: %d minute", 10))),
    num('K', "positionIndication", list(kPositionIndications)),
    num('L', "standMode", sw("LED OFF", "LED ON")),
    num('M', "handcuffAlarmDuration", fmt("Handcuff alarm duration %d second")),
    num('N', "batchMode", sw("Enable batch mode", "Disable batch mode")),
    num('O', "isbtConcatenationTimeout", list(kIsbtTimeouts)),
};

// Symbology groups -------------------------------------------------------------

constexpr Label kMorvellanSwitch = sw("Enable Morvellan", "Disable Morvellan");
constexpr string_view kVerify3[] = {"Disable checksum", "Enable checksum",
                                    "Enable checksum and transmission"};

constexpr ItemDef kRead = num('A', "readingEnabled", sw("Read Enable", "Read Disable"));
// The long layout reads check digit verification as one of three values, and the short layout
// reads it as a plain switch.
constexpr ItemDef kVerify =
    num('B', "checkDigitVerify",
        byModel(kMorvellan, list(kVerify3), kOther, sw("Enable checksum", "Disable checksum")));
// Same code and field as kVerify; only the label texts differ.
constexpr ItemDef kVerifyChescksum =
    num('B', "checkDigitVerify",
        byModel(kMorvellan, list(kVerify3), kOther, sw("Enable chescksum", "Disable chescksum")));
// On the long layout, item C shows the Morvellan texts while it reads checkDigitTransmit.
// sharesCode decides whether this item or a morvellan() item at the same letter prints on a model.
constexpr ItemDef kTransmit =
    num('C', "checkDigitTransmit",
        byModel(kMorvellan, kMorvellanSwitch, kOther,
                sw("Enable checksum transmission", "Disable checksum transmission")));
constexpr ItemDef kTransmitChescksum =
    num('C', "checkDigitTransmit",
        byModel(kMorvellan, kMorvellanSwitch, kOther,
                sw("Enable chescksum transmission", "Disable chescksum transmission")));
// The Morvellan switch of the records that have one, printed on the given models.
constexpr ItemDef morvellan(ModelSet on = kMorvellan) {
    // Reads its own field at letter C and is restricted to the given models, the long layout
    // unless others are passed.
    return num('C', "morvellanEnabled", kMorvellanSwitch, on);
}
constexpr ItemDef kMax = num('D', "maxLength", fmt("Max. length: %d"));
constexpr ItemDef kMin = num('E', "minLength", fmt("Min. length: %d"));
constexpr ItemDef kLeading = num('F', "truncateLeading", fmt("Truncate leading: %d"));
constexpr ItemDef kEnding = num('G', "truncateEnding", fmt("Truncate ending: %d"));
constexpr ItemDef kCodeId = text('H', "codeId", "Code ID:%s");
constexpr ItemDef kInsertGroups = groups();

// Code 11: the check-sum modes of the Code 11 page. Models 13-16 and 18-24
// combine transmission and verification in five values, the others have three.
constexpr string_view kCode11Verify5[] = {
    "Disable checksum", "Checksum with 1 digit", "Checksum with 2 digits",
    "Checksum with 1 digit and transmission", "Checksum with 2 digits and transmission"};
constexpr ModelSet kCode11FiveModes = ModelSet::range(13, 16) | ModelSet::range(18, 24);
// Models outside the five-mode set get the first three texts, so a stored 3 or 4 on those models
// prints with no label.
constexpr ItemDef kCode11Items[] = {
    kRead,
    num('B', "checkDigitVerify",
        byModel(kCode11FiveModes, list(kCode11Verify5), kAll,
                list(std::span<const string_view>(kCode11Verify5).first(3)))),
    kTransmit,
    kMax,
    kMin,
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
};

constexpr ItemDef kCode39Items[] = {
    kRead,
    kVerify,
    kTransmit,
    kMax,
    kMin,
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    num('J', "format", sw("Full ASCII format", "Standard format")),
    num('K', "append", sw("Enable append", "Disable append")),
    num('M', "startStopTransmit",
        sw("Enable start/end transmission", "Disable start/end transmission")),
};

constexpr ItemDef kCode93Items[] = {
    kRead, kVerify, kTransmit, kMax, kMin, kLeading, kEnding, kCodeId, kInsertGroups,
};

// Item L of Code 128 carries the ISBT switch or the UCC/EAN 128 identifier
// text, by model as the command tables send it; 8AK the second identifier
// where no other setting goes under 8AK. A long-layout scanner reads DAL as
// the ISBT number and 8AK as insert group 7 (which the string group prints),
// so the identifier texts are not printed under those codes there: their
// barcodes would program something other than their labels say.
constexpr ItemDef kCode128Items[] = {
    kRead,
    kVerify,
    kTransmit,
    kMax,
    kMin,
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    num('J', "format", sw("UCC/EAN 128 format", "Standard format")),
    num('K', "append", sw("Enable append", "Disable append")),
    num('L', "isbt", sw("Enable ISBT", "Disable ISBT")),
    text('L', "ucc128IdText", "UCC/EAN 128 ID: %s"),
    text('M', "fieldSeparator", "Concatenation code: %s"),
    {'K', ItemKind::Text, "ucc128IdTextB", {}, kAll, one(fmt("UCC/EAN 128 ID: %s")), '8'},
};

constexpr string_view kStartStopTypes[] = {
    "Start/stop type: ABCD/ABCD", "Start/stop type: abcd/abcd", "Start/stop type: ABCD/TN*E",
    "Start/stop type: abcd/tn*e"};
constexpr ItemDef kCodabarItems[] = {
    kRead,
    kVerify,
    kTransmit,
    kMax,
    kMin,
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    num('J', "startStopType", list(kStartStopTypes)),
    num('K', "startStopTransmit",
        sw("Enable start/end transmission", "Disable start/end transmission")),
};

// Limits check digit verification (item B) of the EAN and UPC groups to these models; elsewhere
// item B is not printed at all.
constexpr ModelSet k0To5 = ModelSet::range(0, 5);
constexpr string_view kSupplements0To4[] = {"No supplement",
                                            "Supplement-2 digits",
                                            "Supplement-5 digits",
                                            "Supplement-UCC/EAN 128",
                                            "Auto detect supplement",
                                            "Supplement-2, UCC/EAN128",
                                            "Supplement-5, UCC/EAN128",
                                            "Supplement-All"};
constexpr string_view kSupplements5Up[] = {"No supplement",
                                           "Supplement-2 digits",
                                           "Supplement-5 digits",
                                           "Supplement-2,5 digits",
                                           "Supplement-UCC/EAN 128",
                                           "Supplement-2, UCC/EAN128",
                                           "Supplement-5, UCC/EAN128",
                                           "Supplement-All"};
// Models 0 to 4 and the rest share the first three texts and part the way from index 3 on. Index 3
// reads "UCC/EAN 128" on models 0 to 4 and "2,5 digits" on the others.
constexpr ItemDef supplements(char letter = 'J') {
    return num(letter, "supplementDigits",
               byModel(ModelSet::range(0, 4), list(kSupplements0To4), kAll, list(kSupplements5Up)));
}
constexpr string_view kTruncationExpansion[] = {"None truncation/expansion",
                                                "Truncate leading zero", "Expand to EAN 13"};
constexpr string_view kTruncationExpansionUpcE[] = {
    "None truncation/expansion", "Truncate leading zero", "Expand to EAN 13", "Expand to UPCA"};
constexpr ItemDef kExpansion = num('L', "expansion", sw("Enable expansion", "Disable expansion"));

constexpr ItemDef kEan8Items[] = {
    kRead,
    num('B', "checkDigitVerify", sw("Enable checksum", "Disable checksum"), k0To5),
    kTransmit,
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    supplements(),
    num('K', "truncationExpansion", list(kTruncationExpansion)),
    kExpansion,
};

constexpr ItemDef kEan13Items[] = {
    kRead,
    num('B', "checkDigitVerify", sw("Enable checksum", "Disable checksum"), k0To5),
    kTransmit,
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    supplements(),
    num('L', "isbnConversion", sw("Enable ISBN/ISSN conversion", "Disable ISBN/ISSN conversion")),
    text('M', "isbnId", "ISBN ID:%s"),
};

// Industrial 2 of 5 has no checksum items, and its Morvellan switch prints only on models 14, 15
// and 18.
constexpr ItemDef kIndustrial25Items[] = {
    kRead,         morvellan(ModelSet::of({14, 15, 18})), kMax, kMin, kLeading, kEnding, kCodeId,
    kInsertGroups,
};

constexpr ItemDef kInterleaved25Items[] = {
    kRead,
    kVerifyChescksum,
    kTransmitChescksum,
    kMax,
    kMin,
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    num('L', "fixedLength1", fmt("Fix length 1: %d")),
    num('M', "fixedLength2", fmt("Fix length 2: %d")),
};

constexpr ItemDef kStandard25Items[] = {
    kRead,   kVerifyChescksum, kTransmitChescksum, kMax, kMin, kLeading,
    kEnding, kCodeId,          kInsertGroups,
};

// MSI Plessey: the check-digit modes of the MSI Plessey page. Models 13-16
// and 18-26 add the three modes with transmission.
constexpr string_view kMsiModes[] = {"Disable chescksum",
                                     "Chescksum-mode 10",
                                     "Chescksum-mode 10/10",
                                     "Chescksum-mode 11/10",
                                     "Chescksum-mode 10 and transmission",
                                     "Chescksum-mode 10/10 and transmission",
                                     "Chescksum-mode 11/10 and transmission"};
// The long layout offers all seven modes. The other models see the first four, so values 4 to 6
// print there with no label.
constexpr ItemDef kMsiPlesseyItems[] = {
    kRead,
    num('B', "checkDigitVerify",
        byModel(kMorvellan, list(kMsiModes), kAll,
                list(std::span<const string_view>(kMsiModes).first(4)))),
    kTransmitChescksum,
    kMax,
    kMin,
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
};

constexpr ItemDef kUkPlesseyItems[] = {
    kRead,   kVerifyChescksum, kTransmitChescksum, kMax, kMin, kLeading,
    kEnding, kCodeId,          kInsertGroups,
};

constexpr ItemDef kTelepenItems[] = {
    kRead,
    kVerifyChescksum,
    kTransmitChescksum,
    kMax,
    kMin,
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    num('J', "format", sw("Full ASCII format", "Numeric format")),
};

constexpr ItemDef kUpcVerify =
    num('B', "checkDigitVerify", sw("Enable chescksum", "Disable chescksum"), k0To5);
// UPCA has no length items and no expansion item L; its truncation list has three values.
constexpr ItemDef kUpcAItems[] = {
    kRead,         kUpcVerify,    kTransmitChescksum,
    kLeading,      kEnding,       kCodeId,
    kInsertGroups, supplements(), num('K', "truncationExpansion", list(kTruncationExpansion)),
};

constexpr ItemDef kUpcEItems[] = {
    kRead,
    kUpcVerify,
    kTransmitChescksum,
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    supplements(),
    num('K', "truncationExpansion", list(kTruncationExpansionUpcE)),
    kExpansion,
    num('M', "upcE1", sw("Enable UPCE-1", "Disable UPCE-1")),
};

constexpr ItemDef kMatrix25Items[] = {
    kRead,   kVerifyChescksum, kTransmitChescksum, kMax, kMin, kLeading,
    kEnding, kCodeId,          kInsertGroups,
};

constexpr ItemDef kPdf417Items[] = {
    kRead,
    morvellan(),
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    num('J', "escapeSequence",
        sw("Enable escape sequence transmit", "Disable escape sequence transmit")),
};

constexpr ItemDef kCode16kItems[] = {
    kRead, morvellan(), kLeading, kEnding, kCodeId, kInsertGroups,
};

constexpr ItemDef kChinaPostItems[] = {
    kRead, morvellan(), kMax, kMin, kLeading, kEnding, kCodeId, kInsertGroups,
};

constexpr ItemDef kEmulation = num(
    'K', "ucc128Emulation", sw("Enable UCC/EAN 128 emulation", "Disable UCC/EAN 128 emulation"));
// The same items serve both RSS-14 and RSS Limited; only the group character differs.
constexpr ItemDef kDataBarItems[] = {
    kRead, kTransmitChescksum, kMax, kMin, kLeading, kEnding, kCodeId, kInsertGroups, kEmulation,
};

constexpr ItemDef kDataBarExpandedItems[] = {
    kRead, morvellan(), kMax, kMin, kLeading, kEnding, kCodeId, kInsertGroups, kEmulation,
};

constexpr ItemDef kItalianPharmaItems[] = {
    kRead,
    morvellan(),
    kMax,
    kMin,
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    num('J', "leadingA", sw("Enable leading \"A\"", "Disable leading \"A\"")),
};

constexpr string_view kMicroPdfEscapes[] = {"Disable escape sequence transmit",
                                            "Escape sequence transmit\n-GLI protocol",
                                            "Escape sequence transmit\n-ECI protocol"};
constexpr ItemDef kMicroPdfItems[] = {
    kRead,
    morvellan(),
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    num('J', "escapeSequence", list(kMicroPdfEscapes)),
};

// The length items read the same fields as kMax and kMin, with a differently capitalised label.
constexpr ItemDef kEanUccItems[] = {
    kRead,
    morvellan(),
    num('D', "maxLength", fmt("Max. Length: %d")),
    num('E', "minLength", fmt("Min. Length: %d")),
    kLeading,
    kEnding,
    kCodeId,
    kInsertGroups,
    kEmulation,
};

constexpr ItemDef kCode45Items[] = {
    kRead,
    kCodeId,
    kInsertGroups,
    num('K', "dataFormat", sw("Data format-Decimal", "Data format-Hex")),
};

// ---- groups --------------------------------------------------------------------

enum class GroupKind : std::uint8_t { Items, Strings, Rules };

// items is empty for the Strings and Rules kinds, which are built from kStringDefs and the data
// rules.
struct GroupDef {
    char group;
    string_view heading;
    GroupKind kind;
    std::span<const ItemDef> items;
};

// The array order is the printed order, and the group character starts every code in its group.
constexpr GroupDef kSheetGroups[] = {
    {'1', "Interface", GroupKind::Items, kInterfaceItems},
    {'2', "Keyboard", GroupKind::Items, kKeyboardItems},
    {'3', "RS232", GroupKind::Items, kRs232Items},
    {'4', "Wand", GroupKind::Items, kWandItems},
    {'5', "Indication", GroupKind::Items, kIndicationItems},
    {'6', "Transmission", GroupKind::Items, kTransmissionItems},
    {'7', "Scan", GroupKind::Items, kScanItems},
    {'8', "String settings", GroupKind::Strings, {}},
    {'9', "Morvellan settings", GroupKind::Rules, {}},
    {'A', "Code 11", GroupKind::Items, kCode11Items},
    {'B', "Code 39", GroupKind::Items, kCode39Items},
    {'C', "Code 93", GroupKind::Items, kCode93Items},
    {'D', "Code 128", GroupKind::Items, kCode128Items},
    {'E', "Codabar", GroupKind::Items, kCodabarItems},
    {'F', "EAN 8", GroupKind::Items, kEan8Items},
    {'G', "EAN 13", GroupKind::Items, kEan13Items},
    {'H', "Industrial 2 of 5", GroupKind::Items, kIndustrial25Items},
    {'I', "Interleaved 2 of 5", GroupKind::Items, kInterleaved25Items},
    {'J', "Standard 2 of 5", GroupKind::Items, kStandard25Items},
    {'K', "MSI Plessey", GroupKind::Items, kMsiPlesseyItems},
    {'L', "UK Plessey", GroupKind::Items, kUkPlesseyItems},
    {'M', "Telepen", GroupKind::Items, kTelepenItems},
    {'N', "UPCA", GroupKind::Items, kUpcAItems},
    {'O', "UPCE", GroupKind::Items, kUpcEItems},
    {'P', "Matrix 25 Eur", GroupKind::Items, kMatrix25Items},
    {'Q', "PDF-417", GroupKind::Items, kPdf417Items},
    {'R', "Code-16K", GroupKind::Items, kCode16kItems},
    {'S', "China post", GroupKind::Items, kChinaPostItems},
    {'T', "RSS-14", GroupKind::Items, kDataBarItems},
    {'U', "RSS Limited", GroupKind::Items, kDataBarItems},
    {'V', "RSS Expanded", GroupKind::Items, kDataBarExpandedItems},
    {'W', "Italian Pharmacode", GroupKind::Items, kItalianPharmaItems},
    {'X', "Micro PDF417", GroupKind::Items, kMicroPdfItems},
    {'Y', "EAN.UCC composite", GroupKind::Items, kEanUccItems},
    {'Z', "Code 4 & Code 5", GroupKind::Items, kCode45Items},
};

// String settings: each text with the default it is compared with (the
// snapshot, or a fixed text where the snapshot has none), its label and the
// line printed instead of a barcode that would carry more than 4 characters.
struct StringDef {
    char letter;
    RecordId record;
    string_view field;
    ModelSet models;
    string_view fixedDefault;  // empty: the snapshot's default
    string_view label;
    string_view warning;  // empty: no length limit
};

// The record holding every prefix, suffix, insert group and identifier text.
constexpr RecordId kStrings = R::Strings;
constexpr ModelSet k18To26 = ModelSet::range(18, 26);
constexpr StringDef kStringDefs[] = {
    {'A',
     kStrings,
     "prefix",
     kAll,
     {},
     "Prefix characters:%s",
     "Prefix length is over 4 characters. The barcode can't be read"},
    {'B',
     kStrings,
     "suffix",
     kAll,
     {},
     "Suffix characters:%s",
     "Suffix length is over 4 characters. The barcode can't be read"},
    {'C',
     kStrings,
     "preamble",
     kAll,
     {},
     "Preamble characters:%s",
     "Preamble length is over 4 characters. The barcode can't be read"},
    {'D',
     kStrings,
     "postamble",
     kAll,
     {},
     "Postamble characters:%s",
     "Postamble length is over 4 characters. The barcode can't be read"},
    {'E',
     kStrings,
     "insertGroup1",
     kAll,
     {},
     "GROUP1 characters:%s",
     "GROUP1 length is over 4 characters. The barcode can't be read"},
    {'F',
     kStrings,
     "insertGroup2",
     kAll,
     {},
     "GROUP2 characters:%s",
     "GROUP2 length is over 4 characters. The barcode can't be read"},
    {'G',
     kStrings,
     "insertGroup3",
     kAll,
     {},
     "GROUP3 characters:%s",
     "GROUP3 length is over 4 characters. The barcode can't be read"},
    {'H',
     kStrings,
     "insertGroup4",
     kAll,
     {},
     "GROUP4 characters:%s",
     "GROUP4 length is over 4 characters. The barcode can't be read"},
    // Long layout: insert groups 5 to 10 and the three identifiers.
    {'I', kStrings, "stringSlot9", kMorvellan, "GROUP5", "GROUP5 characters:%s",
     "GROUP5 length is over 4 characters. The barcode can't be read"},
    {'J', kStrings, "stringSlot10", kMorvellan, "GROUP6", "GROUP6 characters:%s",
     "GROUP6 length is over 4 characters. The barcode can't be read"},
    {'K', kStrings, "stringSlot11", kMorvellan, "GROUP7", "GROUP7 characters:%s",
     "GROUP7 length is over 4 characters. The barcode can't be read"},
    {'L', kStrings, "stringSlot12", kMorvellan, "GROUP8", "GROUP8 characters:%s",
     "GROUP8 length is over 4 characters. The barcode can't be read"},
    {'M', kStrings, "stringSlot13", kMorvellan, "GROUP9", "GROUP9 characters:%s",
     "GROUP9 length is over 4 characters. The barcode can't be read"},
    {'N', kStrings, "stringSlot14", kMorvellan, "GROUP10", "GROUP10 characters:%s",
     "GROUP10 length is over 4 characters. The barcode can't be read"},
    {'O', kStrings, "stringSlot15", kMorvellan, "ID", "Configuration ID characters:%s",
     "Configuration ID length is 2 characters. The barcode can't be read"},
    {'P', kStrings, "stringSlot16", kMorvellan, "G", "GTIN ID characters:%s",
     "GTIN ID length is 2 characters."},
    // The UCC.EAN identifier: the string slot itself, or the Code 128 text on
    // the models whose command tables send that text under 8AQ.
    {'Q', kStrings, "stringSlot17", k18To26, "#", "UCC.EAN ID characters:%s",
     "UCC.EAN ID length is 2 characters."},
    {'Q', R::Code128, "ucc128IdText", k18To26, "#", "UCC.EAN ID characters:%s",
     "UCC.EAN ID length is 2 characters."},
    // Short layout: the configuration and GTIN identifiers.
    {'I',
     kStrings,
     "stringSlot9",
     kOther,
     {},
     "Configuration ID characters:%s",
     "Configuration ID length is over 4 characters. The barcode can't be read"},
    {'J', kStrings, "stringSlot10", kOther, {}, "GTIN ID:%s", {}},
};

// ---- the command tables ----------------------------------------------------------

struct CodeField {
    RecordId record;
    string_view field;
};

// The field that the command tables send under a code on a model, if any.
std::optional<CodeField> sentField(char group, char letter, int model) {
    // A row's own item matches only when its form is not Zeros, so a code that a row sends as
    // zeros falls through to the row's companions and then to later rows.
    const auto fromRow = [&](const CommandRow& row) -> std::optional<CodeField> {
        if (row.group == group) {
            const CommandItem* item = row.item(letter, model);
            if (item != nullptr && item->form != ValueForm::Zeros) {
                return CodeField{row.record, item->field};
            }
        }
        for (const ItemCommand& companion : row.companions) {
            if (companion.group == group && companion.item.letter == letter &&
                companion.item.models.contains(model)) {
                return CodeField{companion.record, companion.item.field};
            }
        }
        return std::nullopt;
    };
    // The first match wins, searching general rows, then symbology rows, then the string items for
    // group '8' and the supplement items for group '4'.
    for (const auto rows : {generalRows(), symbologyRows()}) {
        for (const CommandRow& row : rows) {
            if (auto found = fromRow(row)) {
                return found;
            }
        }
    }
    if (group == '8') {
        for (const StringItem& item : stringItems()) {
            if (item.letter == letter && item.models.contains(model)) {
                return CodeField{item.record, item.field};
            }
        }
    }
    if (group == '4') {
        for (const ItemCommand& item : supplementItems()) {
            if (item.item.letter == letter && item.item.models.contains(model)) {
                return CodeField{item.record, item.item.field};
            }
        }
    }
    // No entry means no other setting is sent under the code, so sharesCode lets the item print.
    return std::nullopt;
}

// A sheet item prints on a model unless the command tables send another
// setting under its code there: a barcode must program what its label says.
bool sharesCode(char group, char letter, RecordId record, string_view field, int model) {
    // Code 128 has two items at letter L, isbt and ucc128IdText, and on a given model at most the
    // one that matches what the tables send under DAL passes.
    const auto sent = sentField(group, letter, model);
    return !sent || (sent->record == record && sent->field == field);
}

// ---- formatting ------------------------------------------------------------------

// printf-style formatting of the tables' formats. A zero byte written by
// "%c" ends the text, as it ends a C string.
std::string formatted(string_view format, auto... args) {
    // The format is copied so that snprintf gets a terminated string, which a string_view does not
    // promise.
    const std::string f(format);
    // A first call with a null buffer measures the output. A format error or an empty result gives
    // an empty string.
    const int length = std::snprintf(nullptr, 0, f.c_str(), args...);
    if (length <= 0) {
        return {};
    }
    // One extra byte for the terminator that snprintf writes.
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), f.c_str(), args...);
    // Cutting at the first zero byte means a character conversion from 0 labels only as far as
    // "Character conversion 1 - ".
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// Group 'D' and letter 'L' give "DAL".
std::string code(char group, char letter) {
    return std::string{group, 'A', letter};
}

// The text with the digits of every escape in upper case, as the label and
// the line under the bars show it.
std::string withUpperEscapes(string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const EscapeUnit unit = readEscapeUnit(out, i);
        if (unit.length == 4) {
            for (std::size_t d = i + 2; d < i + 4; ++d) {
                if (out[d] >= 'a' && out[d] <= 'f') {
                    out[d] = static_cast<char>(out[d] - 'a' + 'A');
                }
            }
        }
        i += unit.length;
    }
    return out;
}

// The barcode carries this hexadecimal form, built from the raw text, while labels show the
// upper-cased text.
std::string hexOf(string_view text) {
    std::string hex;
    EscapeTextToHex(hex, text);
    return hex;
}

// The value shown in a label: the stored value times the scale, in the
// 32 bits of the setting.
int scaled(std::int32_t value, int scale) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) *
                                     static_cast<std::uint32_t>(scale));
}

// "a\nb" gives {"a", "b"}. An empty text gives one empty line, and a trailing newline gives an
// empty last line.
std::vector<std::string> lines(string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != string_view::npos; start = nl + 1) {
        out.emplace_back(text.substr(start, nl - start));
    }
    out.emplace_back(text.substr(start));
    return out;
}

// Returns null when no variant's set holds the model.
const Label* labelFor(const Labels& labels, int model) {
    for (const LabelVariant& variant : labels) {
        if (variant.models.contains(model)) {
            return &variant.label;
        }
    }
    return nullptr;
}

// A list label may split into two lines at "\n"; switch and format labels are one line.
std::vector<std::string> numberLabel(const Label* label, std::int32_t value) {
    if (label == nullptr) {
        return {};
    }
    switch (label->kind) {
        case Label::Kind::Switch:
            return {std::string(value != 0 ? label->on : label->off)};
        case Label::Kind::List:
            if (value >= 0 && static_cast<std::size_t>(value) < label->list.size()) {
                return lines(label->list[static_cast<std::size_t>(value)]);
            }
            return {};
        case Label::Kind::Format:
            return {formatted(label->on, scaled(value, label->scale))};
        case Label::Kind::None:
            break;
    }
    return {};
}

// ---- the walk ------------------------------------------------------------------

class SheetBuilder {
public:
    // The model is read once, and every variant, item and string filter tests it.
    explicit SheetBuilder(const DocumentData& doc) : doc_(doc), model_(doc.modelIndex) {}

    // Groups whose builder returns nullopt (disabled, or not for this model) are left out. An
    // enabled group with no changed items still appears, with no items.
    std::vector<SheetGroup> build() {
        std::vector<SheetGroup> out;
        for (const GroupDef& group : kSheetGroups) {
            std::optional<SheetGroup> built;
            switch (group.kind) {
                case GroupKind::Items:
                    built = itemGroup(group);
                    break;
                case GroupKind::Strings:
                    built = stringGroup(group);
                    break;
                case GroupKind::Rules:
                    built = ruleGroup(group);
                    break;
            }
            if (built) {
                out.push_back(std::move(*built));
            }
        }
        return out;
    }

private:
    // A missing command row, or a zero in the row's enable flag, drops the whole group. Every
    // item, including those with another group character, reads its values from the row's record.
    std::optional<SheetGroup> itemGroup(const GroupDef& def) {
        const CommandRow* row = findRow(def.group);
        if (row == nullptr || word(row->record, row->flag) == 0) {
            return std::nullopt;
        }
        SheetGroup group{std::string(def.heading), {}};
        for (const ItemDef& item : def.items) {
            const char groupChar = item.group != 0 ? item.group : def.group;
            if (!item.models.contains(model_) ||
                !sharesCode(groupChar, item.letter, row->record, item.field, model_)) {
                continue;
            }
            if (auto built = numberOrTextItem(item, groupChar, row->record)) {
                group.items.push_back(std::move(*built));
            }
        }
        return group;
    }

    // Returns nullopt when the value matches the snapshot, so the sheet prints only changed
    // settings.
    std::optional<SheetItem> numberOrTextItem(const ItemDef& def, char groupChar, RecordId record) {
        const std::string itemCode = code(groupChar, def.letter);
        const Label* label = labelFor(def.labels, model_);
        SheetItem item;
        switch (def.kind) {
            case ItemKind::Number: {
                const std::int32_t value = word(record, def.field);
                if (value == defaultWord(record, def.field)) {
                    return std::nullopt;
                }
                // "%02d" pads to two digits, so 5 sends "05"; 123 sends all three digits.
                item.command = itemCode + formatted("%02d", value);
                item.label = numberLabel(label, value);
                break;
            }
            case ItemKind::Pair:
            case ItemKind::HexPair: {
                const std::int32_t first = word(record, def.field);
                const std::int32_t second = word(record, def.field2);
                // The pair is skipped only when both values match their defaults. Changing either
                // one prints both.
                if (first == defaultWord(record, def.field) &&
                    second == defaultWord(record, def.field2)) {
                    return std::nullopt;
                }
                if (def.kind == ItemKind::Pair) {
                    // No padding: 1 and 12 give "112", the same as 11 and 2.
                    item.command = itemCode + formatted("%d%d", first, second);
                    if (label != nullptr) {
                        item.label = {formatted(label->on, first, second)};
                    }
                } else {
                    // Each value is padded to two hexadecimal digits, so 0x41 and 0x42 give
                    // "4142"; a value above 255 prints more digits.
                    item.command = itemCode + formatted("%02X%02X", static_cast<unsigned>(first),
                                                        static_cast<unsigned>(second));
                    if (label != nullptr) {  // each character as its byte
                        // Masking with 0xFF hands "%c" one byte of each value.
                        item.label = {formatted(label->on, first & 0xFF, second & 0xFF)};
                    }
                }
                break;
            }
            case ItemKind::Text: {
                const string_view value = text(record, def.field);
                if (value == defaultText(record, def.field)) {
                    return std::nullopt;
                }
                const std::string shown = withUpperEscapes(value);
                // The command uses the raw text, while the label and the line under the bars use
                // the text with upper-cased escape digits.
                item.command = itemCode + hexOf(value);
                if (label != nullptr) {
                    item.label = {formatted(label->on, shown.c_str())};
                }
                item.textUnderBars = shown;
                break;
            }
        }
        // Number and pair items repeat the command under the bars, for example "2AC05".
        if (def.kind != ItemKind::Text) {
            item.textUnderBars = item.command;
        }
        return item;
    }

    std::optional<SheetGroup> stringGroup(const GroupDef& def) {
        // A zero string group flag turns off the whole string group, whatever the texts hold.
        if (word(R::Strings, kStringGroupFlag) == 0) {
            return std::nullopt;
        }
        SheetGroup group{std::string(def.heading), {}};
        for (const StringDef& item : kStringDefs) {
            if (!item.models.contains(model_) ||
                !sharesCode(def.group, item.letter, item.record, item.field, model_)) {
                continue;
            }
            const string_view value = text(item.record, item.field);
            const string_view compared = item.fixedDefault.empty()
                                             ? defaultText(item.record, item.field)
                                             : item.fixedDefault;
            if (value == compared) {
                continue;
            }
            // An entry with a warning and more than 4 characters, as counted by CountEscapedChars,
            // prints the warning line instead of a barcode. The GTIN ID on the short layout has no
            // warning and is never limited.
            if (!item.warning.empty() && CountEscapedChars(value) > 4) {
                group.items.push_back(
                    {SheetItem::Kind::Warning, {std::string(item.warning)}, {}, {}, 10});
                continue;
            }
            const std::string shown = withUpperEscapes(value);
            // The barcode is the code and the hexadecimal text, with the shown text under the bars
            // and a last value of 10.
            group.items.push_back({SheetItem::Kind::Below,
                                   {formatted(item.label, shown.c_str())},
                                   code(def.group, item.letter) + hexOf(value),
                                   shown,
                                   10});
        }
        return group;
    }

    std::optional<SheetGroup> ruleGroup(const GroupDef& def) {
        // The rules group prints only on long-layout models, and only when data rules are enabled.
        if (doc_.dataRules.dataRulesEnable == 0 || !kMorvellan.contains(model_)) {
            return std::nullopt;
        }
        SheetGroup group{std::string(def.heading), {}};
        // Model 14 gets 5 in the item's last field, as opposed to the 10 that every other item of
        // the sheet gets.
        const int narrow = model_ == 14 ? 5 : 10;
        for (int n = 0; n < kDataRuleCount; ++n) {
            const DataRuleRow& rule = doc_.dataRules.rows[static_cast<std::size_t>(n)];
            // Rows set to kRuleOff are skipped, but the rule number n + 1 still follows the row
            // index, so labels may skip numbers.
            if (rule.operation == kRuleOff) {
                continue;
            }
            // The command as the command lists send it, without ">" and CR.
            std::string line;
            appendRuleCommand(line, n, rule);
            // Drops the first and last byte of the line, which the comment above names as ">" and
            // CR.
            const std::string command = line.substr(1, line.size() - 2);
            group.items.push_back({SheetItem::Kind::Below,
                                   {formatted("Rule%1d:", n + 1)},
                                   command,
                                   ruleText(command),
                                   narrow});
        }
        return group;
    }

    // What a rule command does, in words. The operands are read as the
    // editing-rules page stores them: an insert rule holds the position, then
    // the string group; a find rule the string group, then 0 for include and
    // 1 for exclude.
    static std::string ruleText(const std::string& command) {
        // The operation is the digit at index 2, the first operand the two digits at 3 and 4, and
        // the second operand everything after. If the characters from index 2 are "00305", the
        // text is "Insert G5 at pos 3".
        const int operation = command[2] - '0';
        const int a = std::stoi(command.substr(3, 2));
        const int b = std::stoi(command.substr(5));
        // Only the find operations 6 and 7 use this, and they name the same string group twice.
        const char* findChoice = b == 0 ? "include" : "exclude";
        switch (operation) {
            case 0:
                return formatted("Insert G%d at pos %d", b, a);
            case 1:
                return formatted("Cut pos %d to %d", a, b);
            case 2:
                return formatted("From end, cut pos %d to %d", a, b);
            case 3:
                return formatted("Replace G%d with G%d", a, b);
            case 4:
                return formatted("Keep from pos %d to %d", a, b);
            case 5:
                return formatted("From end, keep pos %d to %d", a, b);
            case 6:
                return formatted("Find & cut in front of G%d, %s G%d", a, findChoice, a);
            case 7:
                return formatted("From end, find & cut behind G%d, %s G%d", a, findChoice, a);
            case 8:
                return formatted("From end, insert G%d at pos %d", b, a);
            // Any other operation digit reads as an erased rule.
            default:
                return "Rule erased";
        }
    }

    // The current value comes from the document's records, and the default from the settings
    // snapshot. Both go through the same commandField locator, so the two sides of every
    // comparison address the same setting.
    std::int32_t word(RecordId record, string_view field) const {
        return wordAt(doc_.records(), commandField(record, field));
    }
    std::int32_t defaultWord(RecordId record, string_view field) const {
        return wordAt(doc_.settingsSnapshot, commandField(record, field));
    }
    const std::string& text(RecordId record, string_view field) const {
        return textAt(doc_.records(), commandField(record, field));
    }
    const std::string& defaultText(RecordId record, string_view field) const {
        return textAt(doc_.settingsSnapshot, commandField(record, field));
    }

    // A reference, so the builder must not outlive the document it reads.
    const DocumentData& doc_;
    int model_;
};

}  // namespace

// Each call builds the groups anew from the document's current state.
std::vector<SheetGroup> barcodeSheetGroups(const DocumentData& doc) {
    return SheetBuilder(doc).build();
}

}  // namespace brindle

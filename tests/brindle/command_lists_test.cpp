/*
 * Tests how a document's settings become five command lists: the appenders that format single
 * values and rule commands, the row tables that map group and item letters to fields per model,
 * and BuildCommandLists on whole documents. Helpers fill a TestDoc with chosen values in every
 * general group and symbology record and select every group. The tests then build the lists and
 * compare their exact text, or split it into CR-ended lines. Per-model differences are checked
 * against a feature string for each model. Edits are checked by diffing the sorted lines built
 * before and after one change.
 */
#include "link/command_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/document.h"
#include "command_test_doc.h"

using namespace brindle;
using brindle::test::TestDoc;

namespace {

// ---- a document with every group selected and a distinct value per field ----

constexpr const char* kSymbologyRecords[26] = {
    "code11Settings",          "code39Settings",        "code93Settings",
    "code128Settings",         "codabarSettings",       "ean8Settings",
    "ean13Settings",           "industrial25Settings",  "interleaved25Settings",
    "standard25Settings",      "msiPlesseySettings",    "ukPlesseySettings",
    "telepenSettings",         "upcASettings",          "upcESettings",
    "matrix25Settings",        "pdf417Settings",        "code16kSettings",
    "chinaPostSettings",       "dataBar14Settings",     "dataBarLimitedSettings",
    "dataBarExpandedSettings", "italianPharmaSettings", "microPdfSettings",
    "eanUccSettings",          "code45Settings",
};  // indexed by letter - 'A'

// Callers pass only 'A' to 'Z', because the index is letter minus 'A'. For example, 'D' gives
// entry 3, "code128Settings", and 'M' gives entry 12, "telepenSettings".
std::string rec(char letter) {
    return kSymbologyRecords[letter - 'A'];
}

// Sets the eight general group flags, the "selected" field of all 26 symbology records and the
// rules switch to the same value. Passing false clears them all, so a test can then turn on a
// single group by hand.
void selectEveryGroup(TestDoc& doc, bool on = true) {
    doc.set("interfaceSettings", "interfaceGroupFlag", on);
    doc.set("keyboardSettings", "keyboardGroupFlag", on);
    doc.set("rs232Settings", "rs232GroupFlag", on);
    doc.set("wandSettings", "wandGroupFlag", on);
    doc.set("indicationSettings", "indicationGroupFlag", on);
    doc.set("transmissionSettings", "transmissionGroupFlag", on);
    doc.set("scanSettings", "scanGroupFlag", on);
    doc.set("stringSettings", "stringGroupFlag", on);
    for (char l = 'A'; l <= 'Z'; ++l)
        doc.set(rec(l), "selected", on);
    doc.setRulesEnabled(on);
}

// Writes a value into each word field of the general records and fills the string and rule tables.
// Some values are out of range on purpose, so the expected lists show their clamping: 255 for a
// hex pair, a 2 that goes out as flag 01, and operands above 99.
void fillGeneralGroups(TestDoc& doc) {
    // Sets each field/value pair of one record, capturing doc by reference.
    const auto words = [&](const char* record,
                           std::initializer_list<std::pair<const char*, int>> values) {
        for (const auto& [field, value] : values)
            doc.set(record, field, value);
    };
    // The three reserved fields get 7, yet model 7 sends them as 000000 in
    // ">1#04010203050000000001". Only selection 04, the two bluetooth values, row items 03 and 05,
    // and upgrade flag 01 carry values.
    words("interfaceSettings", {{"interfaceSelection", 4},
                                {"bluetoothConnection", 1},
                                {"bluetoothReconnect", 2},
                                {"interfaceRowItem4", 3},
                                {"interfaceRowItem5", 5},
                                {"interfaceReserved1", 7},
                                {"interfaceReserved2", 7},
                                {"interfaceReserved3", 7},
                                {"upgradeMode", 1}});
    words("keyboardSettings", {{"keyboardType", 1},
                               {"keyboardLayout", 12},
                               {"keyboardSpeed", 3},
                               {"functionKey", 1},
                               {"numericKey", 2},
                               {"capsLock", 1},
                               {"powerOnSimulation", 5},
                               {"keyboardInterCharDelay", 20},
                               {"keyboardBlockDelay", 99}});
    // The eight values appear in field order as two-digit pairs in ">3#0210300409010001": 02 10 30
    // 04 09 01 00 01.
    words("rs232Settings", {{"flowControl", 2},
                            {"rs232InterCharDelay", 10},
                            {"rs232BlockDelay", 30},
                            {"responseDelay", 4},
                            {"baudRate", 9},
                            {"parity", 1},
                            {"dataBits", 0},
                            {"stopBits", 1}});
    // supplementPrefix979 is 2, but in the ">4AP" line it goes out as 01. The six prefix fields
    // alternate 1 and 0 so each of >4AJ to >4AP can be told apart.
    words("wandSettings", {{"barSpacePolarity", 1},
                           {"initialPolarity", 0},
                           {"outputSpeed", 5},
                           {"marginDelay", 12},
                           {"transmitDelay", 34},
                           {"supplementAutoDiscrimination", 1},
                           {"supplementPrefix378_379", 0},
                           {"supplementPrefix414_419", 1},
                           {"supplementPrefix434_439", 0},
                           {"supplementPrefix977", 1},
                           {"supplementPrefix978", 0},
                           {"supplementPrefix979", 2}});
    // The three beepLampOption values 5, 6 and 7 go out as 000000 on models 7 and 23 in
    // ">5#0102010726100000000103".
    words("indicationSettings", {{"powerOnAlert", 1},
                                 {"ledIndication", 2},
                                 {"beeperIndication", 1},
                                 {"beepLoudness", 7},
                                 {"beepToneFrequency", 26},
                                 {"beepToneDuration", 10},
                                 {"beepLampOption1", 5},
                                 {"beepLampOption2", 6},
                                 {"beepLampOption3", 7},
                                 {"inquiryBeep", 1},
                                 {"cradleBeepLoudness", 3}});
    // charConversion1 gives ">9AM0AFF" on model 7, which is 10 as 0A and 255 as FF.
    // charConversion2 gives ">9AO4161".
    words("transmissionSettings", {{"preambleTransmission", 1},
                                   {"postambleTransmission", 0},
                                   {"dataGroup1Position", 1},
                                   {"dataGroup2Position", 2},
                                   {"dataGroup3Position", 3},
                                   {"dataGroup4Position", 4},
                                   {"codeIdPosition", 1},
                                   {"codeIdTransmission", 2},
                                   {"codeLengthTransmission", 0},
                                   {"codeNameTransmission", 1},
                                   {"caseConversion", 3},
                                   {"ibmCode39Conversion", 9},
                                   {"ibmUsbDeviceUsage", 9},
                                   {"maxTransmitMessage", 9},
                                   {"ibmSliceControl", 9},
                                   {"ibmMaxSliceLength", 9},
                                   {"gtinEnable", 1},
                                   {"charConversion1From", 10},
                                   {"charConversion1To", 255},
                                   {"charConversion2From", 0x41},
                                   {"charConversion2To", 0x61}});
    // The fifteen values map one-to-one onto the pairs of ">7#023050010304600100020101150025". For
    // example, globalMaxCodeLength 60 is the seventh pair.
    words("scanSettings", {{"scanningMode", 2},
                           {"standbyDuration", 30},
                           {"doubleReadTimeout", 50},
                           {"doubleConfirm", 1},
                           {"supplementCheckCount", 3},
                           {"globalMinCodeLength", 4},
                           {"globalMaxCodeLength", 60},
                           {"invertedImageScan", 1},
                           {"ctsTrigger", 0},
                           {"powerSaving", 2},
                           {"positionIndication", 1},
                           {"standMode", 1},
                           {"handcuffAlarmDuration", 15},
                           {"batchMode", 0},
                           {"isbtConcatenationTimeout", 25}});

    // Escapes are written in backslash-x text form. "\\x0d" goes out as the pair 0D and "\\xe9" as
    // E9. Empty entries let the tests tell the short string form, which omits them, from the long
    // form, which sends them as 00.
    const char* const texts[17] = {"",  "\\x0d", "PRE", "", "A", "",      "", "",  "CF",
                                   "G", "",      "",    "", "",  "\\xe9", "", "]E"};
    // The slot names run in item-letter order. Entry i goes out as ">8A" followed by the letter
    // 'A' + i, so entry 2, preamble "PRE", becomes ">8AC505245".
    const char* const names[17] = {"prefix",       "suffix",       "preamble",     "postamble",
                                   "insertGroup1", "insertGroup2", "insertGroup3", "insertGroup4",
                                   "stringSlot9",  "stringSlot10", "stringSlot11", "stringSlot12",
                                   "stringSlot13", "stringSlot14", "stringSlot15", "stringSlot16",
                                   "stringSlot17"};
    // names and texts have the same 17 entries, and the loop pairs them by index.
    for (int i = 0; i < 17; ++i)
        doc.setText("stringSettings", names[i], texts[i]);

    // Rule 0 goes out as ">9031406". Rules 1 and 6 to 9 are never set, so they go out as
    // ">9nEfffff".
    doc.setRule(0, {3, 14, 6});
    // The operand 150 is clamped to 99, which gives ">9209902".
    doc.setRule(2, {0, 150, 2});  // operand above 99
    doc.setRule(3, {9, 0, 0});    // erase
    // The operation 12 is clamped to 9, which gives ">9490102".
    doc.setRule(4, {12, 1, 2});   // operation outside 0-9
    // The second operand 255 is clamped to 99, which gives ">9560199".
    doc.setRule(5, {6, 1, 255});  // include/exclude left unselected
}

// Gives each symbology record shared values and a length that differs by record, then adds
// record-specific fields for the letters whose rows have extra items. The maxLength is 10 plus the
// letter's index, so row A sends 10, B sends 11 and P sends 25.
void fillSymbologies(TestDoc& doc) {
    for (char l = 'A'; l <= 'Z'; ++l) {
        const std::string r = rec(l);
        doc.setIfPresent(r, "readingEnabled", 1);
        // 11 shows which form a model uses for check-digit verify. It goes out as "11" in decimal,
        // as "01" as a flag, or as "0b" in lower-case hex.
        doc.setIfPresent(r, "checkDigitVerify", 11);
        doc.setIfPresent(r, "checkDigitTransmit", 1);
        doc.setIfPresent(r, "maxLength", 10 + (l - 'A'));
        doc.setIfPresent(r, "minLength", 4);
        doc.setIfPresent(r, "truncateLeading", 2);
        doc.setIfPresent(r, "truncateEnding", 3);
        // The default code identifier is the record's own lower-case letter. Record A gets "a",
        // which goes out as 6100, one unit padded with 00.
        doc.setText(r, "codeId", std::string(1, static_cast<char>(l - 'A' + 'a')));
        doc.setIfPresent(r, "insertGroupSelect1", 1);
        doc.setIfPresent(r, "insertGroupSelect2", 2);
        doc.setIfPresent(r, "morvellanEnabled", 1);
        doc.setIfPresent(r, "spare", 5);
    }
    // Records B to G override the code identifier to cover each case: one letter, an escape, two
    // letters, an escape followed by a letter, three letters (only two are sent) and empty (0000).
    doc.setText(rec('B'), "codeId", "M");
    doc.setText(rec('C'), "codeId", "\\x1d");
    doc.setText(rec('D'), "codeId", "AB");
    doc.setText(rec('E'), "codeId", "\\x1DA");
    doc.setText(rec('F'), "codeId", "ABC");
    doc.setText(rec('G'), "codeId", "");

    doc.set(rec('B'), "format", 1);
    doc.set(rec('B'), "append", 0);
    doc.set(rec('B'), "startStopTransmit", 1);
    doc.set(rec('D'), "format", 1);
    doc.set(rec('D'), "append", 3);
    doc.set(rec('D'), "isbt", 1);
    // On model 4 this text is item L of row D. On models that send the ISBT flag, it goes out in
    // the string block in place of slot 17 instead. ucc128IdTextB goes out on its own ">8AK" line
    // after row D on some models.
    doc.setText(rec('D'), "ucc128IdText", "]C1");
    doc.setText(rec('D'), "fieldSeparator", "\\x1d");
    doc.setText(rec('D'), "ucc128IdTextB", "]");
    doc.set(rec('E'), "startStopType", 2);
    doc.set(rec('E'), "startStopTransmit", 1);
    doc.set(rec('F'), "supplementDigits", 2);
    doc.set(rec('F'), "truncationExpansion", 1);
    doc.set(rec('F'), "expansion", 1);
    doc.set(rec('G'), "supplementDigits", 3);
    doc.set(rec('G'), "spare", 0);
    doc.set(rec('G'), "isbnConversion", 1);
    doc.setText(rec('G'), "isbnId", "I");
    doc.set(rec('I'), "spare", 1);
    doc.setText(rec('I'), "spareText", "");
    doc.set(rec('I'), "fixedLength1", 14);
    doc.set(rec('I'), "fixedLength2", 6);
    doc.set(rec('M'), "format", 1);
    doc.set(rec('N'), "supplementDigits", 1);
    doc.set(rec('N'), "truncationExpansion", 0);
    doc.set(rec('O'), "supplementDigits", 2);
    doc.set(rec('O'), "truncationExpansion", 1);
    doc.set(rec('O'), "expansion", 0);
    doc.set(rec('O'), "upcE1", 1);
    doc.set(rec('Q'), "escapeSequence", 1);
    doc.set(rec('X'), "escapeSequence", 2);
    // ucc128Emulation goes out as the closing "01" of rows T, U, V and Y.
    for (char l : {'T', 'U', 'V', 'Y'})
        doc.set(rec(l), "ucc128Emulation", 1);
    doc.set(rec('W'), "leadingA", 1);
    doc.set(rec('Y'), "spare", 7);
    doc.set(rec('Z'), "dataFormat", 1);
}

// Fills the values before selecting the groups, so each row and block appears when the document is
// built.
TestDoc fullDocument(int model) {
    TestDoc doc(model);
    fillGeneralGroups(doc);
    fillSymbologies(doc);
    selectEveryGroup(doc);
    return doc;
}

// Builds into fresh lists, so each call's result depends only on the document.
CommandLists build(const TestDoc& doc) {
    CommandLists lists;
    BuildCommandLists(doc.data, lists);
    return lists;
}

// The lines of a list, each with its CR; a bare CR is a line of its own.
std::vector<std::string> linesOf(const CommandList& list) {
    // The CR stays on its line, so joining the lines gives back the list text exactly. For
    // example, "\r>8AB0D\r" splits into "\r" and ">8AB0D\r".
    std::vector<std::string> lines;
    std::string line;
    for (char c : list.text()) {
        line += c;
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
        }
    }
    // Text after the last CR, if any, becomes a final line without a CR.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// ---- value forms --------------------------------------------------------

TEST(CommandValues, NumberFormsKeepTheirWidth) {
    // Each case appends to a buffer that already holds "x", which checks that the appenders keep
    // existing content.
    struct Case {
        ValueForm form;
        std::int32_t value;
        const char* text;
    };
    // The clamping rules shown here are as follows. A Flag is 01 for any nonzero value, including
    // -1. Decimal2 clamps to 00–99, and Digit clamps to one digit from 0 to 9. The hex forms clamp
    // to 00–FF, in upper or lower case. UpgradeFlag is 03 for any nonzero value, and Zeros is
    // always 00.
    const Case cases[] = {
        {ValueForm::Flag, 0, "00"},        {ValueForm::Flag, 1, "01"},
        {ValueForm::Flag, 2, "01"},        {ValueForm::Flag, -1, "01"},
        {ValueForm::Decimal2, 0, "00"},    {ValueForm::Decimal2, 7, "07"},
        {ValueForm::Decimal2, 99, "99"},   {ValueForm::Decimal2, 100, "99"},
        {ValueForm::Decimal2, -3, "00"},   {ValueForm::Digit, 4, "4"},
        {ValueForm::Digit, 12, "9"},       {ValueForm::Digit, -1, "0"},
        {ValueForm::HexUpper, 10, "0A"},   {ValueForm::HexUpper, 255, "FF"},
        {ValueForm::HexUpper, 256, "FF"},  {ValueForm::HexUpper, -5, "00"},
        {ValueForm::HexLower, 2, "02"},    {ValueForm::HexLower, 11, "0b"},
        {ValueForm::HexLower, 171, "ab"},  {ValueForm::HexLower, 1000, "ff"},
        {ValueForm::UpgradeFlag, 1, "03"}, {ValueForm::UpgradeFlag, 7, "03"},
        {ValueForm::UpgradeFlag, 0, "00"}, {ValueForm::Zeros, 0, "00"},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        appendNumberValue(out, c.form, c.value);
        EXPECT_EQ(out, std::string("x") + c.text) << int(c.form) << " " << c.value;
    }
}

TEST(CommandValues, TextForms) {
    struct Case {
        ValueForm form;
        const char* text;
        const char* value;
    };
    // A backslash-x escape with two hex digits counts as one unit in either letter case. "\\x4"
    // has only one hex digit, so the backslash and the x are sent as plain characters. Text sends
    // every unit as an upper-case pair. TextOr00 turns empty text into 00. OneByteText sends a
    // pair only for exactly one unit; otherwise it sends 00.
    const Case cases[] = {
        // A code identifier is always its first two units.
        {ValueForm::CodeId, "", "0000"},
        {ValueForm::CodeId, "A", "4100"},
        {ValueForm::CodeId, "AB", "4142"},
        {ValueForm::CodeId, "\\x1D", "1D00"},
        {ValueForm::CodeId, "\\x1d", "1D00"},
        {ValueForm::CodeId, "\\x1DA", "1D41"},
        {ValueForm::CodeId, "A\\x1D", "411D"},
        {ValueForm::CodeId, "ABC", "4142"},
        {ValueForm::CodeId, "\\x4", "5C78"},
        {ValueForm::Text, "", ""},
        {ValueForm::Text, "]C1", "5D4331"},
        {ValueForm::Text, "\\x0d\xE9", "0DE9"},
        {ValueForm::TextOr00, "", "00"},
        {ValueForm::TextOr00, "PREAMBLE", "505245414D424C45"},
        {ValueForm::OneByteText, "", "00"},
        {ValueForm::OneByteText, "I", "49"},
        {ValueForm::OneByteText, "\\x1b", "1B"},
        {ValueForm::OneByteText, "IS", "00"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendTextValue(out, c.form, c.text);
        EXPECT_EQ(out, c.value) << int(c.form) << " " << c.text;
    }
}

TEST(CommandValues, RuleCommands) {
    struct Case {
        int n;
        DataRuleRow rule;
        const char* line;
    };
    // A rule line is ">9", the rule number, the operation as one digit, two two-digit operands and
    // a CR. For example, {3, 14, 6} becomes ">90" "3" "14" "06". kRuleOff gives "Efffff", and
    // values above the ranges are clamped (200 to 9, 150 to 99, 255 to 99).
    const Case cases[] = {
        {0, {3, 14, 6}, ">9031406\r"},  {9, {kRuleOff, 1, 2}, ">99Efffff\r"},
        {2, {0, 150, 2}, ">9209902\r"}, {1, {8, 12, 2}, ">9181202\r"},
        {3, {9, 0, 0}, ">9390000\r"},   {4, {200, 1, 1}, ">9490101\r"},
        {5, {6, 1, 255}, ">9560199\r"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendRuleCommand(out, c.n, c.rule);
        EXPECT_EQ(out, c.line);
    }
}

// ---- the rows of the tables ----------------------------------------------

// Every row has, for every model that sends it, exactly one value per item
// letter, letters running from A without a gap.
TEST(CommandRows, EveryModelGetsOneVariantOfEachItem) {
    // Both tables are checked alike through pointers, because a row's items may hold several
    // variants of one letter, each for its own set of models.
    std::vector<const CommandRow*> rows;
    for (const CommandRow& r : generalRows())
        rows.push_back(&r);
    for (const CommandRow& r : symbologyRows())
        rows.push_back(&r);
    for (const CommandRow* row : rows) {
        for (int model = 0; model < kModelCount; ++model) {
            if (!row->models.contains(model))
                continue;
            // For each model the row sends, the letters of that model's items must run A, B, C,
            // and so on. A missing letter or a second variant of a letter fails at that item.
            char expected = 'A';
            for (const CommandItem& item : row->items) {
                if (!item.models.contains(model))
                    continue;
                EXPECT_EQ(item.letter, expected) << row->group << " model " << model;
                expected = static_cast<char>(item.letter + 1);
            }
        }
    }
}

// Every field a table names is in the document's field table of its record,
// with the kind its form reads.
TEST(CommandRows, EveryNamedFieldIsInTheDocumentsTables) {
    // commandField resolves a field name within a record. The kind it reports must be Text for
    // text forms and Word for every other form, including row flags.
    const auto check = [](RecordId record, std::string_view field, bool text) {
        SCOPED_TRACE(std::string(recordInfo(record).typeName) + "." + std::string(field));
        const FieldRef ref = commandField(record, field);
        EXPECT_EQ(fieldInfo(ref).kind, text ? FieldKind::Text : FieldKind::Word);
    };
    const auto checkItem = [&](RecordId record, const CommandItem& item) {
        // Zeros items send only 00 and must name no field.
        if (item.form == ValueForm::Zeros) {
            EXPECT_TRUE(item.field.empty());
            return;
        }
        check(record, item.field, isTextForm(item.form));
        // field2 is an item's second field and is checked with the same kind as the first.
        if (!item.field2.empty())
            check(record, item.field2, isTextForm(item.form));
    };
    for (auto rows : {generalRows(), symbologyRows()}) {
        for (const CommandRow& row : rows) {
            check(row.record, row.flag, false);
            for (const CommandItem& item : row.items)
                checkItem(row.record, item);
            for (const ItemCommand& c : row.companions)
                checkItem(c.record, c.item);
        }
    }
    for (const ItemCommand& c : supplementItems())
        checkItem(c.record, c.item);
    // Each record that triggers the supplement items must have the selected flag.
    for (RecordId record : supplementTriggerRecords())
        check(record, kSelectedFlag, false);
    for (const StringItem& item : stringItems())
        check(item.record, item.field, true);
    check(RecordId::Strings, kStringGroupFlag, false);
    // A name missing from a record makes commandField throw; Code11 has no isbt field.
    EXPECT_THROW(commandField(RecordId::Code11, "isbt"), std::logic_error);
}

// The readers of the tables (the barcode sheet, the imports) find an item by
// its code and model.
TEST(CommandRows, ItemsByCodeAndModel) {
    struct Case {
        char group;
        char letter;
        int model;
        ValueForm form;
        std::string_view field;
    };
    // One code can resolve to different items by model. For example, item B of row A is HexLower
    // on model 14 but Decimal2 on model 3, and item L of row D is the isbt flag on model 7 but the
    // identifier text on model 4.
    const Case cases[] = {
        {'D', 'L', 7, ValueForm::Decimal2, "isbt"},
        {'D', 'L', 4, ValueForm::TextOr00, "ucc128IdText"},
        {'A', 'B', 14, ValueForm::HexLower, "checkDigitVerify"},
        {'A', 'B', 3, ValueForm::Decimal2, "checkDigitVerify"},
        {'B', 'B', 3, ValueForm::Flag, "checkDigitVerify"},
        {'S', 'C', 3, ValueForm::Zeros, ""},
        {'S', 'C', 13, ValueForm::Flag, "morvellanEnabled"},
        {'B', 'H', 0, ValueForm::CodeId, "codeId"},
        {'5', 'G', 0, ValueForm::Zeros, ""},
        {'7', 'M', 20, ValueForm::Decimal2, "handcuffAlarmDuration"},
    };
    for (const Case& c : cases) {
        const CommandRow* row = findRow(c.group);
        ASSERT_NE(row, nullptr) << c.group;
        const CommandItem* item = row->item(c.letter, c.model);
        ASSERT_NE(item, nullptr) << c.group << c.letter << c.model;
        EXPECT_EQ(item->form, c.form) << c.group << c.letter << c.model;
        EXPECT_EQ(item->field, c.field) << c.group << c.letter << c.model;
    }
    // No table row has group '8', and row B has no item N on model 0.
    EXPECT_EQ(findRow('8'), nullptr);
    EXPECT_EQ(findRow('B')->item('N', 0), nullptr);
}

TEST(CommandRows, SymbologyOrderAndLists) {
    std::string symbology, barcode2D;
    for (const CommandRow& row : symbologyRows()) {
        (row.list == CommandListId::Barcode2D ? barcode2D : symbology) += row.group;
    }
    EXPECT_EQ(symbology, "AMBCDEFGHIJKLNOPSTUVWYZ");
    EXPECT_EQ(barcode2D, "QRX");

    // In the built lists, in that order.
    const CommandLists lists = build(fullDocument(7));
    std::string sent;
    for (const std::string& line : linesOf(lists.SymbologyCommandList)) {
        // Only lines with '#' as their third character are rows. This skips companion lines such
        // as ">8AK5D" that follow row D.
        if (line[2] == '#')
            sent += line[1];
    }
    EXPECT_EQ(sent, "AMBCDEFGHIJKLNOPSTUVWYZ");
    sent.clear();
    for (const std::string& line : linesOf(lists.Barcode2DCommandList))
        sent += line[1];
    EXPECT_EQ(sent, "QRX");
}

// ---- whole lists ----------------------------------------------------------

TEST(CommandLists, ShortLayoutModelWithEveryGroupSelected) {
    // Model 7 uses the short layout: flag or decimal check digits, the ISBT flag in row D,
    // companion lines for rows 6 and 4, and a string block that sends only non-empty slots.
    const CommandLists lists = build(fullDocument(7));

    EXPECT_EQ(lists.InterfaceCommandList.text(), ">1#040102030500000001\r");
    EXPECT_EQ(lists.Rs232CommandList.text(), ">3#0210300409010001\r");
    EXPECT_EQ(lists.GeneralCommandList.text(),
              ">5#0102010726100000000103\r"
              ">6#0100010203040102000103\r>9AK01\r>9AM0AFF\r>9AO4161\r"
              ">2#011203010201012099\r"
              ">4#01000500001234\r"
              ">4AJ01\r>4AK00\r>4AL01\r>4AM00\r>4AN01\r>4AO00\r>4AP01\r"
              ">7#023050010304600100020101150025\r"
              "\r>8AB0D\r>8AC505245\r>8AE41\r>8AI4346\r>8AJ47\r");
    // Every row begins with readingEnabled 01. Row D is followed by its ">8AK5D" companion, which
    // carries ucc128IdTextB "]".
    EXPECT_EQ(lists.SymbologyCommandList.text(),
              ">A#01110110040203610012\r"
              ">M#010101220402036D001201\r"
              ">B#010101110402034D001201000501\r"
              ">C#010101120402031D0012\r"
              ">D#010101130402034142120103011D\r>8AK5D\r"
              ">E#010101140402031D41120201\r"
              ">F#01010100000203414212020101\r"
              ">G#0101010000020300001203000149\r"
              ">H#01010117040203680012\r"
              ">I#0101011804020369001201001406\r"
              ">J#010101190402036A0012\r"
              ">K#011101200402036B0012\r"
              ">L#010101210402036C0012\r"
              ">N#010101000002036E00120100\r"
              ">O#010101000002036F001202010001\r"
              ">P#01010125040203700012\r"
              ">S#01000028040203730012\r"
              ">T#010001290402037400120001\r"
              ">U#010001300402037500120001\r"
              ">V#010000310402037600120001\r"
              ">W#0100003204020377001201\r"
              ">Y#010000340402037900120001\r"
              ">Z#010000000000007A00120001\r");
    EXPECT_EQ(lists.Barcode2DCommandList.text(),
              ">Q#0100000000020371001201\r"
              ">R#01000000000203720012\r"
              ">X#0100000000020378001202\r");
}

TEST(CommandLists, LongLayoutModelWithEveryGroupSelected) {
    // Model 23 uses the long layout. Check-digit verify 11 goes out as lower-case hex "0b" on most
    // rows. The string block sends all slots A to Q, followed by the rule block and a final
    // ">8AQ5D45". Row 6 has no companion lines, row 4 has no supplement lines, and row Z is
    // absent.
    const CommandLists lists = build(fullDocument(23));

    EXPECT_EQ(lists.InterfaceCommandList.text(), ">1#040102030500000001\r");
    EXPECT_EQ(lists.Rs232CommandList.text(), ">3#0210300409010001\r");
    // Slot 17 "]E" appears twice, once at the end of the string block and once after the rule
    // block. Rules 1 and 6 to 9, never set, go out as Efffff.
    EXPECT_EQ(lists.GeneralCommandList.text(),
              ">5#0102010726100000000103\r"
              ">6#0100010203040102000103\r"
              ">2#011203010201012099\r"
              ">4#01000500001234\r"
              ">7#023050010304600100020101150025\r"
              "\r>8AA00\r>8AB0D\r>8AC505245\r>8AD00\r>8AE41\r>8AF00\r>8AG00\r>8AH00\r"
              ">8AI4346\r>8AJ47\r>8AK00\r>8AL00\r>8AM00\r>8AN00\r>8AOE9\r>8AP00\r"
              ">8AQ5D45\r"
              "\r>9031406\r>91Efffff\r>9209902\r>9390000\r>9490102\r>9560199\r"
              ">96Efffff\r>97Efffff\r>98Efffff\r>99Efffff\r"
              ">8AQ5D45\r");
    EXPECT_EQ(lists.SymbologyCommandList.text(),
              ">A#010b0110040203610012\r"
              ">M#010b01220402036D001201\r"
              ">B#010b01110402034D001201000501\r"
              ">C#010b01120402031D0012\r"
              ">D#010b01130402034142120103011D\r"
              ">E#010b01140402031D41120201\r"
              ">F#01010100000203414212020101\r"
              ">G#0101010000020300001203000149\r"
              ">H#01050117040203680012\r"
              ">I#010b011804020369001201001406\r"
              ">J#010b01190402036A0012\r"
              ">K#010b01200402036B0012\r"
              ">L#010b01210402036C0012\r"
              ">N#010101000002036E00120100\r"
              ">O#010101000002036F001202010001\r"
              ">P#010b0125040203700012\r"
              ">S#01000128040203730012\r"
              ">T#010001290402037400120001\r"
              ">U#010001300402037500120001\r"
              ">V#010001310402037600120001\r"
              ">W#0100013204020377001201\r"
              ">Y#010000340402037900120001\r");
    EXPECT_EQ(lists.Barcode2DCommandList.text(),
              ">Q#0100000000020371001201\r"
              ">R#01000000000203720012\r"
              ">X#0100000000020378001202\r");
}

// Rows with the exact field values of known examples.
TEST(CommandLists, KnownRows) {
    // Each case starts from a document with default values for one model. It sets only the named
    // fields and one selection, then compares the whole text of a single list.
    struct Case {
        int model;
        std::function<void(TestDoc&)> setup;
        CommandListId list;
        std::string text;
    };
    const Case cases[] = {
        {3,
         [](TestDoc& d) {
             // Record B on model 3 sends maxLength 48 and minLength 1 as decimal pairs, and the
             // code identifier "M" as 4D00.
             const char* f[] = {"readingEnabled",
                                "checkDigitVerify",
                                "checkDigitTransmit",
                                "maxLength",
                                "minLength",
                                "format",
                                "append",
                                "spare",
                                "startStopTransmit"};
             const int v[] = {1, 0, 0, 48, 1, 0, 0, 0, 0};
             for (int i = 0; i < 9; ++i)
                 d.set("code39Settings", f[i], v[i]);
             d.setText("code39Settings", "codeId", "M");
             d.set("code39Settings", "selected", 1);
         },
         CommandListId::Symbology, ">B#010000480100004D000000000000\r"},
        {0,
         [](TestDoc& d) {
             const char* f[] = {"powerOnAlert",    "ledIndication",     "beeperIndication",
                                "beepLoudness",    "beepToneFrequency", "beepToneDuration",
                                "beepLampOption1", "beepLampOption2",   "beepLampOption3"};
             // On model 0 the lamp options 3, 4 and 5 go out as 000000, and the last two pairs are
             // 00 because inquiryBeep and cradleBeepLoudness stay at their defaults.
             const int v[] = {1, 1, 1, 7, 26, 10, 3, 4, 5};
             for (int i = 0; i < 9; ++i)
                 d.set("indicationSettings", f[i], v[i]);
             d.set("indicationSettings", "indicationGroupFlag", 1);
         },
         CommandListId::General, ">5#0101010726100000000000\r"},
        {0,
         [](TestDoc& d) {
             d.set("interfaceSettings", "interfaceSelection", 4);
             d.set("interfaceSettings", "interfaceRowItem4", 2);
             d.set("interfaceSettings", "interfaceGroupFlag", 1);
         },
         CommandListId::Interface, ">1#040000020000000000\r"},
        // A selection outside 0-5 is sent as its two digits like any other value.
        {0,
         [](TestDoc& d) {
             d.set("interfaceSettings", "interfaceSelection", 7);
             d.set("interfaceSettings", "interfaceGroupFlag", 1);
         },
         CommandListId::Interface, ">1#070000000000000000\r"},
        {12,
         [](TestDoc& d) {
             // Model 12 sends no ">9AK" companion for gtinEnable, so only the row itself appears.
             d.set("transmissionSettings", "gtinEnable", 1);
             d.set("transmissionSettings", "transmissionGroupFlag", 1);
         },
         CommandListId::General, ">6#0000000000000000000000\r"},
        {20,
         [](TestDoc& d) {
             // The scan group flag alone brings out ">1AI03" on model 20. This is the upgrade flag
             // in UpgradeFlag form, although upgradeMode belongs to the interface record.
             d.set("interfaceSettings", "upgradeMode", 1);
             d.set("scanSettings", "scanGroupFlag", 1);
         },
         CommandListId::General, ">7#000000000000000000000000000000\r>1AI03\r"},
        {14,
         [](TestDoc& d) {
             // On model 14, item L of row D is the ISBT flag, so the "]C1" text set here does not
             // appear in row D.
             d.set("code128Settings", "isbt", 1);
             d.setText("code128Settings", "ucc128IdText", "]C1");
             d.set("code128Settings", "selected", 1);
         },
         CommandListId::Symbology, ">D#0000000000000000000000000100\r"},
        {4,
         [](TestDoc& d) {
             // On model 4, item L of row D is the text, so "]C1" goes out as 5D4331 followed by
             // the isbt flag 00.
             d.set("code128Settings", "isbt", 1);
             d.setText("code128Settings", "ucc128IdText", "]C1");
             d.set("code128Settings", "selected", 1);
         },
         CommandListId::Symbology, ">D#0000000000000000000000005D433100\r"},
        {16,
         [](TestDoc& d) {
             // On model 16, item C of rows Q and X differs: Q sends the Morvellan flag 01, but X
             // sends zeros.
             for (const char* r : {"pdf417Settings", "microPdfSettings"}) {
                 d.set(r, "morvellanEnabled", 1);
                 d.set(r, "selected", 1);
             }
         },
         CommandListId::Barcode2D, ">Q#0000010000000000000000\r>X#0000000000000000000000\r"},
    };
    for (const Case& c : cases) {
        TestDoc doc(c.model);
        c.setup(doc);
        // The CommandLists index operator returns the list named by each case's id.
        EXPECT_EQ(build(doc)[c.list].text(), c.text) << c.model;
    }
}

// ---- model sets --------------------------------------------------------------

// What each model sends of the parts that differ by model, one column each:
//  0 check-digit mode of the hex rows (x lower-case hex pair, l flag or decimal)
//  1 item C of rows S, V, W   2 of row Y   3 of row Q   4 of row R   5 of row X
//    (m the Morvellan flag, - zeros)
//  6 item L of Code 128 (i ISBT flag, t identifier text)
//  7 8AK after the Code 128 row   8 8AQ after the Code 128 row   9 row Z
// 10 9AK, 9AM, 9AO after the transmission row   11 1AI after the scan row
// 12 4AJ-4AP   13 string form (L long, S short)   14 8AI and 8AJ
// 15 8AQ in the string block (s slot 17, c Code 128 identifier, - none)
// 16 editing rules
constexpr const char* kModelFeatures[kModelCount] = {
    "l-----t-----pS---",  // 0
    "l-----t-----pS---",  // 1
    "l-----t-----pS---",  // 2
    "l-----t-----pS---",  // 3
    "l-----t-----pS---",  // 4
    "l-----t-----pS---",  // 5
    "l-----ik-zg-pSi--",  // 6
    "l-----ik-zg-pSi--",  // 7
    "l-----ik-zg-pSi--",  // 8
    "l-----ik-zg-pSi--",  // 9
    "l-----t------S---",  // 10
    "l-----t------S---",  // 11
    "l-----t------S---",  // 12
    "xm----t------Licr",  // 13
    "xm----i------Licr",  // 14
    "xmmmmmi------Lisr",  // 15
    "xm-mm-i------Licr",  // 16
    "l-----t------S---",  // 17
    "xmmmmmi------Licr",  // 18
    "xm----t------Licr",  // 19
    "xm--m-i----u-Lisr",  // 20
    "xm--m-i-q----Li-r",  // 21
    "xm----i-q----Li-r",  // 22
    "xm----i-q----Lisr",  // 23
    "xm----i-q----Li-r",  // 24
    "xm----i------Licr",  // 25
    "xm----i------Licr",  // 26
};

TEST(CommandLists, EveryModelSendsItsOwnVariants) {
    // The full document is built for every model. Its lists are read back into a 17-character
    // string with one letter per column of kModelFeatures, and that string must match the model's
    // entry.
    for (int model = 0; model < kModelCount; ++model) {
        SCOPED_TRACE(model);
        const CommandLists lists = build(fullDocument(model));
        const auto has = [](const CommandList& list, std::string_view what) {
            return list.text().find(what) != std::string_view::npos;
        };
        // Finds the first row line of a letter in the list that holds it. If the model does not
        // send that row, it returns an empty string, so substr then yields "" and no feature
        // letter is found.
        const auto row = [&](char letter) {
            const CommandList& list = std::string_view("QRX").find(letter) != std::string_view::npos
                                          ? lists.Barcode2DCommandList
                                          : lists.SymbologyCommandList;
            for (const std::string& line : linesOf(list)) {
                if (line[1] == letter && line[2] == '#')
                    return line;
            }
            return std::string();
        };
        const auto itemC = [&](char letter) {
            // In a row line, ">X#" takes three characters and each item takes two, so item C sits
            // at offset 7. "01" there means the Morvellan flag was sent with value 1.
            return row(letter).substr(7, 2) == "01" ? 'm' : '-';
        };
        const CommandList& general = lists.GeneralCommandList;

        std::string seen;
        // Offset 5 is item B of row A, check-digit verify. A value of 11 reads "0b" only in
        // lower-case hex form.
        seen += row('A').substr(5, 2) == "0b" ? 'x' : 'l';
        // Rows S, V and W must agree on item C; otherwise the column gets '?' and cannot match the
        // table.
        seen += itemC('S') == itemC('V') && itemC('V') == itemC('W') ? itemC('S') : '?';
        seen += itemC('Y');
        seen += itemC('Q');
        seen += itemC('R');
        seen += itemC('X');
        seen += row('D').find("5D4331") != std::string::npos ? 't' : 'i';
        seen += has(lists.SymbologyCommandList, ">8AK") ? 'k' : '-';
        // 'q' means the general list ends with slot 17 "]E" and no ">8AQ" line follows the Code
        // 128 row in the symbology list.
        seen += linesOf(general).back() == ">8AQ5D45\r" && !has(lists.SymbologyCommandList, ">8AQ")
                    ? 'q'
                    : '-';
        seen += has(lists.SymbologyCommandList, ">Z#") ? 'z' : '-';
        seen += has(general, ">9AK01\r>9AM0AFF\r>9AO4161\r") ? 'g' : '-';
        seen += has(general, ">1AI03\r") ? 'u' : '-';
        seen += has(general, ">4AJ01\r") ? 'p' : '-';
        // The long form sends empty slot A as ">8AA00", and the short form leaves it out.
        seen += has(general, ">8AA00\r") ? 'L' : 'S';
        seen += has(general, ">8AI4346\r>8AJ47\r") ? 'i' : '-';
        // 's' means slot 17 goes out as its own text. 'c' means it goes out as the Code 128
        // identifier "]C1" in its place.
        seen += has(general, ">8AP00\r>8AQ5D45\r")     ? 's'
                : has(general, ">8AP00\r>8AQ5D4331\r") ? 'c'
                                                       : '-';
        seen += has(general, ">9031406\r") ? 'r' : '-';
        EXPECT_EQ(seen, kModelFeatures[model]);
    }
}

// ---- edited documents -----------------------------------------------------

// From the full document, one edit changes exactly the listed lines.
TEST(CommandLists, EditsChangeOnlyTheirLines) {
    // Each case lists the lines an edit removes and the lines it adds in the chosen list. Lines
    // that do not change do not count.
    struct Case {
        int model;
        std::function<void(TestDoc&)> edit;
        CommandListId list;
        std::vector<std::string> before;  // lines that disappear
        std::vector<std::string> after;   // lines that take their place
    };
    const Case cases[] = {
        {7,
         [](TestDoc& d) { d.set("rs232Settings", "baudRate", 5); },
         CommandListId::Rs232,
         {">3#0210300409010001\r"},
         {">3#0210300405010001\r"}},
        {7,
         [](TestDoc& d) { d.set("code39Settings", "checkDigitVerify", 0); },
         CommandListId::Symbology,
         {">B#010101110402034D001201000501\r"},
         {">B#010001110402034D001201000501\r"}},
        {23,
         [](TestDoc& d) { d.set("code39Settings", "checkDigitVerify", 2); },
         CommandListId::Symbology,
         {">B#010b01110402034D001201000501\r"},
         {">B#010201110402034D001201000501\r"}},
        {7,
         [](TestDoc& d) { d.setText("code11Settings", "codeId", "\\x1d"); },
         CommandListId::Symbology,
         {">A#01110110040203610012\r"},
         {">A#011101100402031D0012\r"}},
        {7,
         [](TestDoc& d) { d.setText("stringSettings", "prefix", "\\x02"); },
         CommandListId::General,
         {},
         {">8AA02\r"}},
        {23,
         [](TestDoc& d) { d.setText("stringSettings", "suffix", ""); },
         CommandListId::General,
         {">8AB0D\r"},
         {">8AB00\r"}},
        {7,
         [](TestDoc& d) { d.set("transmissionSettings", "charConversion2To", 300); },
         CommandListId::General,
         {">9AO4161\r"},
         {">9AO41FF\r"}},
        {23,
         [](TestDoc& d) {
             d.setRule(1, {1, 5, 9});
         },
         CommandListId::General,
         {">91Efffff\r"},
         {">9110509\r"}},
        {23,
         [](TestDoc& d) { d.set("scanSettings", "globalMaxCodeLength", 100); },
         CommandListId::General,
         {">7#023050010304600100020101150025\r"},
         {">7#023050010304990100020101150025\r"}},
        {23,
         [](TestDoc& d) { d.setText("stringSettings", "stringSlot17", ""); },
         CommandListId::General,
         {">8AQ5D45\r", ">8AQ5D45\r"},
         {">8AQ00\r", ">8AQ00\r"}},
        {7,
         [](TestDoc& d) { d.setText("code128Settings", "ucc128IdTextB", ""); },
         CommandListId::Symbology,
         {">8AK5D\r"},
         {">8AK00\r"}},
    };
    for (const Case& c : cases) {
        TestDoc doc = fullDocument(c.model);
        const std::vector<std::string> before = linesOf(build(doc)[c.list]);
        c.edit(doc);
        const std::vector<std::string> after = linesOf(build(doc)[c.list]);

        // The lines only before and only after the edit, each sorted.
        std::vector<std::string> sortedBefore = before, sortedAfter = after, gone, added;
        // Both line lists are sorted because set_difference needs sorted input. Duplicates are
        // kept, so a line sent twice counts twice in the diff.
        std::sort(sortedBefore.begin(), sortedBefore.end());
        std::sort(sortedAfter.begin(), sortedAfter.end());
        std::set_difference(sortedBefore.begin(), sortedBefore.end(), sortedAfter.begin(),
                            sortedAfter.end(), std::back_inserter(gone));
        std::set_difference(sortedAfter.begin(), sortedAfter.end(), sortedBefore.begin(),
                            sortedBefore.end(), std::back_inserter(added));
        EXPECT_EQ(gone, c.before) << c.model;
        EXPECT_EQ(added, c.after) << c.model;
        // The edit must change as many lines as it adds, apart from the listed ones. This catches
        // an edit that would add or drop an unlisted line.
        EXPECT_EQ(before.size() - c.before.size(), after.size() - c.after.size());
    }
}

// ---- conditions of the blocks ----------------------------------------------

TEST(CommandLists, NothingSelectedLeavesEveryListEmpty) {
    // Model 15 is used with every group, the symbologies and the rules switched off.
    TestDoc doc = fullDocument(15);
    selectEveryGroup(doc, false);
    CommandLists lists;
    // The stale text shows that building replaces whatever the lists held, rather than appending
    // to it.
    lists.GeneralCommandList.append(">stale\r");
    BuildCommandLists(doc.data, lists);
    EXPECT_TRUE(lists.allEmpty());
    for (auto id : {CommandListId::General, CommandListId::Symbology, CommandListId::Barcode2D,
                    CommandListId::Rs232, CommandListId::Interface}) {
        EXPECT_EQ(lists[id].count(), 0u);
    }
}

TEST(CommandLists, OnlyTheRs232GroupFillsOnlyItsList) {
    // After everything is cleared, only the RS-232 flag is set again, and its row must be the only
    // output.
    TestDoc doc = fullDocument(2);
    selectEveryGroup(doc, false);
    doc.set("rs232Settings", "rs232GroupFlag", 1);
    const CommandLists lists = build(doc);
    EXPECT_EQ(lists.Rs232CommandList.text(), ">3#0210300409010001\r");
    EXPECT_TRUE(lists.GeneralCommandList.empty());
    EXPECT_TRUE(lists.SymbologyCommandList.empty());
    EXPECT_TRUE(lists.Barcode2DCommandList.empty());
    EXPECT_TRUE(lists.InterfaceCommandList.empty());
}

TEST(CommandLists, StringAndRuleBlocksFollowTheirFlags) {
    // Both strings below hold the shared long-form string block and the rule block; each case
    // joins them as its flags and model allow.
    const std::string longStrings =
        "\r>8AA00\r>8AB0D\r>8AC505245\r>8AD00\r>8AE41\r>8AF00\r>8AG00\r>8AH00\r"
        ">8AI4346\r>8AJ47\r>8AK00\r>8AL00\r>8AM00\r>8AN00\r>8AOE9\r>8AP00\r";
    const std::string rules =
        "\r>9031406\r>91Efffff\r>9209902\r>9390000\r>9490102\r>9560199\r"
        ">96Efffff\r>97Efffff\r>98Efffff\r>99Efffff\r";
    // Slot 17 goes out as the Code 128 identifier on 18, as it stands on 20
    // and not at all in this block on 22.
    const std::string slotFromCode128 = ">8AQ5D4331\r";
    const std::string slotAsItStands = ">8AQ5D45\r";
    struct Case {
        int model;
        bool strings;
        bool rules;
        std::string general;
    };
    // Model 5 uses the short form and has no rule block, so with rules on and strings off its
    // general list stays empty.
    const Case cases[] = {
        {18, true, true, longStrings + slotFromCode128 + rules},
        {18, false, true, rules},
        {18, true, false, longStrings + slotFromCode128},
        {18, false, false, ""},
        {20, true, false, longStrings + slotAsItStands},
        {22, true, true, longStrings + rules},
        {5, true, true, "\r>8AB0D\r>8AC505245\r>8AE41\r"},
        {5, false, true, ""},
    };
    for (const Case& c : cases) {
        // No selectEveryGroup call is made here, so only the string and rule switches set in each
        // case decide what the general list holds.
        TestDoc doc(c.model);
        fillGeneralGroups(doc);
        fillSymbologies(doc);
        doc.set("stringSettings", "stringGroupFlag", c.strings);
        doc.setRulesEnabled(c.rules);
        EXPECT_EQ(build(doc).GeneralCommandList.text(), c.general)
            << c.model << " strings " << c.strings << " rules " << c.rules;
    }
}

// Long texts are sent whole: a list grows past any size the block needs.
TEST(CommandLists, ListsGrowAsLongTextsNeed) {
    // Slot 17 is left out here, so its line comes from the Code 128 text set below.
    const char* const names[16] = {"prefix",       "suffix",       "preamble",     "postamble",
                                   "insertGroup1", "insertGroup2", "insertGroup3", "insertGroup4",
                                   "stringSlot9",  "stringSlot10", "stringSlot11", "stringSlot12",
                                   "stringSlot13", "stringSlot14", "stringSlot15", "stringSlot16"};
    // On model 18, slot 17 goes out as the Code 128 identifier, which ends the list with
    // ">8AQ5D4331".
    TestDoc doc(18);
    doc.set("stringSettings", "stringGroupFlag", 1);
    doc.setText("code128Settings", "ucc128IdText", "]C1");
    std::string expected = "\r";
    // Each slot line is ">8A", a letter, 120 hex characters for 60 'Z's and a CR, making 125
    // characters. The 16 lines make 2000 characters, and the opening CR and the 11-character slot
    // 17 line bring the total to 2012.
    for (int i = 0; i < 16; ++i) {
        doc.setText("stringSettings", names[i], std::string(60, 'Z'));
        expected += ">8A" + std::string(1, static_cast<char>('A' + i));
        for (int k = 0; k < 60; ++k)
            expected += "5A";
        expected += "\r";
    }
    expected += ">8AQ5D4331\r";

    const CommandLists lists = build(doc);
    EXPECT_EQ(lists.GeneralCommandList.text(), expected);
    // count must equal the text length. The test checks that the whole text goes out, not just a
    // fixed-size prefix.
    EXPECT_EQ(lists.GeneralCommandList.count(), expected.size());
    EXPECT_GT(lists.GeneralCommandList.count(), 2000u);
}

TEST(CommandLists, ShortStringFormWithEveryTextEmptySendsABareCr) {
    // On model 3 every string starts empty, so the short form sends only the opening CR of the
    // block.
    TestDoc doc(3);
    doc.set("stringSettings", "stringGroupFlag", 1);
    const CommandLists lists = build(doc);
    EXPECT_EQ(lists.GeneralCommandList.text(), "\r");
    EXPECT_EQ(lists.GeneralCommandList.count(), 1u);
}

TEST(CommandLists, BuildingTwiceGivesTheSameListsAndLeavesTheDocumentAsItWas) {
    for (int model : {7, 14, 23}) {
        const TestDoc original = fullDocument(model);
        // Builds from a copy, so the untouched original can show whether building changed the
        // data.
        TestDoc doc = original;
        const CommandLists first = build(doc);
        // Building into lists that already hold the same output must give identical text again.
        CommandLists second = first;
        BuildCommandLists(doc.data, second);
        EXPECT_EQ(first.GeneralCommandList.text(), second.GeneralCommandList.text());
        EXPECT_EQ(first.SymbologyCommandList.text(), second.SymbologyCommandList.text());
        EXPECT_TRUE(doc.data == original.data) << model;
    }
}

// Building reads the document only: on every model's defaults, with every
// group selected and escapes in lower case, the document and its file bytes
// stay as they were and it is not marked modified.
TEST(CommandLists, BuildingLeavesTheDocumentByteIdentical) {
    for (int model = 0; model < kModelCount; ++model) {
        SCOPED_TRACE(model);
        // Uses the full document type instead of TestDoc, starting from the defaults OnNewDocument
        // sets for the model.
        CBrindleDoc doc;
        doc.modelIndex = model;
        doc.OnNewDocument();
        for (const RecordInfo& info : settingsRecords()) {
            for (std::size_t i = 0; i < info.fields.size(); ++i) {
                const std::string_view name = info.fields[i].name;
                // Every field named kSelectedFlag or ending in "GroupFlag" is set through its
                // record id and field index, which selects every group the model has.
                if (name == kSelectedFlag || name.ends_with("GroupFlag")) {
                    doc.word({info.id, static_cast<std::uint16_t>(i)}) = 1;
                }
            }
        }
        doc.dataRules.dataRulesEnable = 1;
        // The escapes are written in lower case, so converting them to upper-case pairs for output
        // must leave the stored text as it was.
        doc.stringSettings.suffix = "\\x0d";
        doc.code39Settings.codeId = "\\x1d";
        doc.code128Settings.ucc128IdText = "\\x1e";
        doc.stringSettings.stringSlot17 = "x";

        // The saved bytes and a copy of the data are taken before building. Both must match
        // afterwards, and the document must not be marked modified.
        const std::vector<std::uint8_t> bytes = doc.saveToBytes();
        const DocumentData before = doc.data();
        CommandLists lists;
        BuildCommandLists(doc, lists);
        // A non-empty symbology list shows that the selections took effect, so the comparisons
        // after it check a real build.
        EXPECT_FALSE(lists.SymbologyCommandList.empty());
        EXPECT_EQ(doc.saveToBytes(), bytes);
        EXPECT_TRUE(doc.data() == before);
        EXPECT_FALSE(doc.IsModified());
    }
}

}  // namespace

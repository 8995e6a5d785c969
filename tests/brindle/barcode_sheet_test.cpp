/*
 * Checks what barcodeSheetGroups builds from a document: which groups appear, their headings, and
 * for each changed setting a SheetItem with its label lines, command, text under the bars and
 * narrow module. Each case builds a document of one model with that model's defaults. It selects
 * exactly one group by its group character, applies its change and compares that single group's
 * items. Fields left at their defaults give no item. Labels, commands and even whether an item
 * exists depend on the model, so the same setting is often checked on several models.
 */
#include "print/barcode_sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "app/document_data.h"
#include "app/model_defaults.h"
#include "link/command_codes.h"

using namespace brindle;
using R = RecordId;

namespace brindle {
// gtest finds this overload by argument-dependent lookup in namespace brindle; the kind prints as
// its integer value and the label lines as quoted strings.
void PrintTo(const SheetItem& item, std::ostream* os) {
    *os << "{kind " << static_cast<int>(item.kind) << ", label [";
    for (const std::string& line : item.label)
        *os << '"' << line << "\" ";
    *os << "], command \"" << item.command << "\", under \"" << item.textUnderBars << "\", narrow "
        << item.narrowPu << "}";
}
}  // namespace brindle

namespace {

// A document of a model with that model's defaults and snapshot.
struct Doc {
    // Every case starts from these defaults, so only the fields a case touches can produce items.
    explicit Doc(int model) {
        data.modelIndex = model;
        applyModelDefaults(data);
    }
    // Writes a 32-bit word into the record field that commandField finds by record and field name;
    // returning *this lets a case chain its changes.
    Doc& set(R record, std::string_view field, std::int32_t value) {
        wordAt(data.records(), commandField(record, field)) = value;
        return *this;
    }
    // Same as set, for text fields; the text is moved into place.
    Doc& setText(R record, std::string_view field, std::string text) {
        textAt(data.records(), commandField(record, field)) = std::move(text);
        return *this;
    }
    // rows.at throws for an index past the rule table, which fails the test instead of writing out
    // of range; a row holds the operation and two operands.
    Doc& rule(int n, std::uint8_t operation, std::uint8_t a, std::uint8_t b) {
        data.dataRules.rows.at(static_cast<std::size_t>(n)) = {operation, a, b};
        return *this;
    }
    // Selects the sheet group of a group character.
    Doc& select(char group) {
        // Groups '8' and '9' are handled apart from findRow: strings by their own group flag,
        // rules by the rules' enable field; every other character sets the flag named by its
        // command row.
        if (group == '8') {
            set(R::Strings, kStringGroupFlag, 1);
        } else if (group == '9') {
            data.dataRules.dataRulesEnable = 1;
        } else {
            const CommandRow* row = findRow(group);
            set(row->record, row->flag, 1);
        }
        return *this;
    }
    DocumentData data;
};

// An empty label gives an item with no label lines at all; the sheet uses this form for values it
// shows no text for.
SheetItem beside(const std::string& label, const std::string& command) {
    return {SheetItem::Kind::Beside,
            label.empty() ? std::vector<std::string>{} : std::vector<std::string>{label}, command,
            command, 10};
}
// A Beside item whose text under the bars is the value instead of the command, as for code IDs and
// identifiers.
SheetItem withText(const std::string& label, const std::string& command, const std::string& under) {
    return {SheetItem::Kind::Beside, {label}, command, under, 10};
}
// A Below item, whose bars sit under the label; the narrow module defaults to 10 print units.
SheetItem below(const std::string& label, const std::string& command, const std::string& under,
                int narrow = 10) {
    return {SheetItem::Kind::Below, {label}, command, under, narrow};
}
// A Warning item carries only its text: no command and nothing under the bars.
SheetItem warning(const std::string& text) {
    return {SheetItem::Kind::Warning, {text}, "", "", 10};
}

// what names the case in failure messages; change runs after the group is selected.
struct Case {
    const char* what;
    int model;
    char group;
    std::function<void(Doc&)> change;
    std::vector<SheetItem> items;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Doc doc(c.model);
        doc.select(c.group);
        c.change(doc);
        const std::vector<SheetGroup> groups = barcodeSheetGroups(doc.data);
        // Exactly one group is selected, so exactly one group must come back, even when it has no
        // items.
        ASSERT_EQ(groups.size(), 1u) << c.what;
        EXPECT_EQ(groups[0].items, c.items) << c.what;
    }
}

}  // namespace

// Groups 1 to 7. Caps lock labels are swapped on model 7: there value 2 reads "on", while on model
// 0 it reads "off" and 0 reads "on".
TEST(BarcodeSheet, GeneralGroupItems) {
    runCases({
        {"interface 5 has no label",
         0,
         '1',
         [](Doc& d) { d.set(R::Interface, "interfaceSelection", 5); },
         {beside("", "1AA05")}},
        {"interface 1",
         0,
         '1',
         [](Doc& d) { d.set(R::Interface, "interfaceSelection", 1); },
         {beside("Interface-RS232", "1AA01")}},
        {"caps lock inverted on model 7",
         7,
         '2',
         [](Doc& d) { d.set(R::Keyboard, "capsLock", 2); },
         {beside("Caps lock on", "2AF02")}},
        {"caps lock on model 0",
         0,
         '2',
         [](Doc& d) { d.set(R::Keyboard, "capsLock", 2); },
         {beside("Caps lock off", "2AF02")}},
        {"caps lock 0 on model 0",
         0,
         '2',
         [](Doc& d) { d.set(R::Keyboard, "capsLock", 0); },
         {beside("Caps lock on", "2AF00")}},
        {"items in table order",
         0,
         '2',
         [](Doc& d) {
             // These are set in another order than the items come back; items follow the table
             // order 2AB, 2AC, 2AE, 2AH, 2AI. Values pad to two digits (5 → 05), but 100 keeps
             // three. Layout 13 gets no label text, and the block delay label shows 5 × 10 = 50.
             d.set(R::Keyboard, "keyboardBlockDelay", 5)
                 .set(R::Keyboard, "numericKey", 2)
                 .set(R::Keyboard, "keyboardLayout", 13)
                 .set(R::Keyboard, "keyboardSpeed", 100)
                 .set(R::Keyboard, "keyboardInterCharDelay", 3);
         },
         {beside("", "2AB13"), beside("Keyboard speed-100", "2AC100"),
          beside("Alt + Keyboard", "2AE02"), beside("Inter-character delay 3 msece", "2AH03"),
          beside("Block transmission delay 50 msece", "2AI05")}},
        {"RS-232 scaled labels and flags",
         0,
         '3',
         [](Doc& d) {
             // The delays scale differently: block delay 5 reads 50 msec, response delay 3 reads
             // 300 msec. Baud 8 and parity 3 get no label, and data bits 5 reads "7 bits".
             d.set(R::Rs232, "rs232BlockDelay", 5)
                 .set(R::Rs232, "responseDelay", 3)
                 .set(R::Rs232, "baudRate", 8)
                 .set(R::Rs232, "parity", 3)
                 .set(R::Rs232, "dataBits", 5);
         },
         {beside("Block delay 50 msec", "3AC05"), beside("Response delay 300 msec", "3AD03"),
          beside("", "3AE08"), beside("", "3AF03"), beside("Data bits: 7 bits", "3AG05")}},
        {"wand",
         0,
         '4',
         [](Doc& d) {
             // Margin delay 4 reads 40 pixel; output speed 6 gets no label.
             d.set(R::Wand, "barSpacePolarity", 1)
                 .set(R::Wand, "outputSpeed", 6)
                 .set(R::Wand, "marginDelay", 4);
         },
         {beside("Bar/spzce polarity: Low/high", "4AA01"), beside("", "4AC06"),
          beside("Margin delay: 40 pixel", "4AF04")}},
        {"indication",
         0,
         '5',
         [](Doc& d) {
             // Frequency 25 reads 2500 Hz and inquiry beep 3 reads 30 second; loudness 8 gets no
             // label.
             d.set(R::Indication, "beepLoudness", 8)
                 .set(R::Indication, "beepToneFrequency", 25)
                 .set(R::Indication, "inquiryBeep", 3)
                 .set(R::Indication, "cradleBeepLoudness", 1);
         },
         {beside("", "5AD08"), beside("Frequency: 2500 Hz", "5AE25"),
          beside("Inquiry beep: 30 second", "5AJ03"),
          beside("Cradle loundness: Level 1", "5AK01")}},
        {"GTIN and character conversions on model 6",
         6,
         '6',
         [](Doc& d) {
             // On model 6 the GTIN switch and both conversions go out under 9A commands. Each
             // conversion carries its from and to values as hex: 'A' and 'a' give 4161. A from
             // value of 0x141 keeps all three hex digits in the command (14162), while the label
             // shows A. Setting codeIdTransmission to 0 adds no item.
             d.set(R::Transmission, "codeIdTransmission", 0)
                 .set(R::Transmission, "gtinEnable", 1)
                 .set(R::Transmission, "charConversion1From", 'A')
                 .set(R::Transmission, "charConversion1To", 'a')
                 .set(R::Transmission, "charConversion2From", 0x141)
                 .set(R::Transmission, "charConversion2To", 'b');
         },
         {beside("Enable GTIN", "9AK01"), beside("Character conversion 1 - A a", "9AM4161"),
          beside("Character conversion 2 - A b", "9AO14162")}},
        {"no GTIN or conversions on model 15",
         15,
         '6',
         [](Doc& d) {
             // On model 15 neither GTIN nor a conversion is listed; only the case conversion
             // remains, as 6AK03 without a label.
             d.set(R::Transmission, "caseConversion", 3)
                 .set(R::Transmission, "gtinEnable", 1)
                 .set(R::Transmission, "charConversion1To", 'a');
         },
         {beside("", "6AK03")}},
        {"power saving on model 8",
         8,
         '7',
         [](Doc& d) { d.set(R::Scan, "powerSaving", 3); },
         {beside("Power saving: 30 minute", "7AJ03")}},
        {"power saving on model 5",
         5,
         '7',
         [](Doc& d) { d.set(R::Scan, "powerSaving", 3); },
         {beside("Enable power saving", "7AJ03")}},
        {"power saving on model 0",
         0,
         '7',
         [](Doc& d) { d.set(R::Scan, "powerSaving", 3); },
         {beside("", "7AJ03")}},
        {"scan labels",
         0,
         '7',
         [](Doc& d) {
             // Standby 7 reads 7 second, stand mode 2 reads LED OFF, and ISBT timeout 9 gets no
             // label.
             d.set(R::Scan, "standbyDuration", 7)
                 .set(R::Scan, "standMode", 2)
                 .set(R::Scan, "isbtConcatenationTimeout", 9);
         },
         {beside("Standby duration 7 second", "7AB07"), beside("LED OFF", "7AL02"),
          beside("", "7AO09")}},
    });
}

// String items are Below items. The command is the slot's tag followed by each character's two hex
// digits, and the text under the bars is the string itself. A \x escape counts as one character,
// and its hex shows upper-case in the label and the text.
TEST(BarcodeSheet, StringItems) {
    // The common tail of the over-four warning, joined to the slot's name.
    const std::string over4 = " length is over 4 characters. The barcode can't be read";
    // Slot labels and limits differ by layout. Slot 9 is GROUP5 on model 13 but Configuration ID
    // on model 12. Five characters give the over-four warning, while the long-layout Configuration
    // ID and GTIN ID slots give a 2-character warning. The short-layout GTIN ID takes any length,
    // and model 13 lists no UCC.EAN ID.
    runCases({
        {"prefix",
         0,
         '8',
         [](Doc& d) { d.setText(R::Strings, "prefix", "AB"); },
         {below("Prefix characters:AB", "8AA4142", "AB")}},
        {"escapes show upper-case digits",
         0,
         '8',
         [](Doc& d) { d.setText(R::Strings, "suffix", "\\x0D\\x0a"); },
         {below("Suffix characters:\\x0D\\x0A", "8AB0D0A", "\\x0D\\x0A")}},
        {"four characters still get a barcode",
         0,
         '8',
         [](Doc& d) { d.setText(R::Strings, "prefix", "\\x01\\x02AB"); },
         {below("Prefix characters:\\x01\\x02AB", "8AA01024142", "\\x01\\x02AB")}},
        {"five characters give the warning",
         0,
         '8',
         [](Doc& d) { d.setText(R::Strings, "prefix", "ABCDE"); },
         {warning("Prefix length is over 4 characters. The barcode can't be read")}},
        {"emptied suffix",
         0,
         '8',
         [](Doc& d) { d.setText(R::Strings, "suffix", ""); },
         {below("Suffix characters:", "8AB", "")}},
        {"GROUP5 on a long-layout model",
         13,
         '8',
         [](Doc& d) { d.setText(R::Strings, "stringSlot9", "AB"); },
         {below("GROUP5 characters:AB", "8AI4142", "AB")}},
        {"configuration ID on a short-layout model",
         12,
         '8',
         [](Doc& d) { d.setText(R::Strings, "stringSlot9", "AB"); },
         {below("Configuration ID characters:AB", "8AI4142", "AB")}},
        {"long configuration ID, short layout",
         12,
         '8',
         [](Doc& d) { d.setText(R::Strings, "stringSlot9", "ABCDE"); },
         {warning("Configuration ID" + over4)}},
        {"long configuration ID, long layout",
         13,
         '8',
         [](Doc& d) { d.setText(R::Strings, "stringSlot15", "ABCDE"); },
         {warning("Configuration ID length is 2 characters. The barcode can't be read")}},
        {"GTIN ID of any length on a short-layout model",
         12,
         '8',
         [](Doc& d) { d.setText(R::Strings, "stringSlot10", "ABCDEF"); },
         {below("GTIN ID:ABCDEF", "8AJ414243444546", "ABCDEF")}},
        {"GTIN ID on a long-layout model",
         16,
         '8',
         [](Doc& d) { d.setText(R::Strings, "stringSlot16", "ABCDEF"); },
         {warning("GTIN ID length is 2 characters.")}},
        {"no UCC.EAN ID on model 13",
         13,
         '8',
         [](Doc& d) { d.setText(R::Strings, "stringSlot17", "X"); },
         {}},
        {"UCC.EAN ID slot on model 20",
         20,
         '8',
         [](Doc& d) { d.setText(R::Strings, "stringSlot17", "X"); },
         {below("UCC.EAN ID characters:X", "8AQ58", "X")}},
        // Model 18 sends the Code 128 identifier under 8AQ, not the slot.
        {"UCC.EAN ID of model 18",
         18,
         '8',
         [](Doc& d) {
             // The slot is set too, yet model 18 takes the UCC.EAN ID from Code 128's identifier:
             // Y gives 8AQ59.
             d.setText(R::Strings, "stringSlot17", "X").setText(R::Code128, "ucc128IdText", "Y");
         },
         {below("UCC.EAN ID characters:Y", "8AQ59", "Y")}},
    });
}

TEST(BarcodeSheet, EditingRules) {
    // A rule command is 9, the row index as one digit, the operation digit, then both operands as
    // two digits each: rule(0, 0, 5, 2) gives 9 0 0 05 02. Labels count from 1, so index 9 reads
    // Rule10. Model 14 draws these bars with a narrow module of 5.
    runCases({
        {"insert, find, replace and erase",
         13,
         '9',
         [](Doc& d) {
             // Operation 0 inserts the second operand's group at the first operand's position, 3
             // replaces one group with another, 6 and 7 find and cut, 8 inserts from the end, and
             // 9 erases. Rows 2, 5, 7 and 8 are left alone and give no item.
             d.rule(0, 0, 5, 2)
                 .rule(1, 3, 3, 7)
                 .rule(3, 6, 3, 0)
                 .rule(4, 7, 4, 1)
                 .rule(6, 8, 12, 2)
                 .rule(9, 9, 0, 0);
         },
         {below("Rule1:", "9000502", "Insert G2 at pos 5"),
          below("Rule2:", "9130307", "Replace G3 with G7"),
          below("Rule4:", "9360300", "Find & cut in front of G3, include G3"),
          below("Rule5:", "9470401", "From end, find & cut behind G4, exclude G4"),
          below("Rule7:", "9681202", "From end, insert G2 at pos 12"),
          below("Rule10:", "9990000", "Rule erased")}},
        {"positions",
         13,
         '9',
         [](Doc& d) { d.rule(2, 1, 0, 9).rule(5, 5, 1, 2); },
         {below("Rule3:", "9210009", "Cut pos 0 to 9"),
          below("Rule6:", "9550102", "From end, keep pos 1 to 2")}},
        {"every rule off: the heading alone", 18, '9', [](Doc&) {}, {}},
        {"narrow modules on model 14",
         14,
         '9',
         [](Doc& d) { d.rule(0, 4, 1, 2); },
         {below("Rule1:", "9040102", "Keep from pos 1 to 2", 5)}},
    });
    // On short-layout model 12 the rules group is left out entirely, even when selected and
    // changed, whereas model 18 with no changed rules still shows the heading.
    Doc shortLayout(12);
    shortLayout.select('9').rule(0, 1, 1, 2);
    EXPECT_TRUE(barcodeSheetGroups(shortLayout.data).empty());
}

TEST(BarcodeSheet, SymbologyItems) {
    // Symbology commands start with the group's letter; several settings have a label on some
    // models, none on others, or no item at all.
    runCases({
        {"Code 11 five modes on model 13",
         13,
         'A',
         [](Doc& d) { d.set(R::Code11, "checkDigitVerify", 3); },
         {beside("Checksum with 1 digit and transmission", "AAB03")}},
        {"Code 11 three modes on model 12",
         12,
         'A',
         [](Doc& d) { d.set(R::Code11, "checkDigitVerify", 3); },
         {beside("", "AAB03")}},
        {"Code 11 three modes on model 25",
         25,
         'A',
         [](Doc& d) { d.set(R::Code11, "checkDigitVerify", 3); },
         {beside("", "AAB03")}},
        {"Code 39 verification and lengths",
         12,
         'B',
         [](Doc& d) {
             // Two group selections make one item: 10 and 2 are written unpadded one after the
             // other, giving BAI102; max length 100 keeps three digits.
             d.set(R::Code39, "checkDigitVerify", 2)
                 .set(R::Code39, "maxLength", 100)
                 .set(R::Code39, "insertGroupSelect1", 10)
                 .set(R::Code39, "insertGroupSelect2", 2)
                 .set(R::Code39, "startStopTransmit", 1);
         },
         {beside("Enable checksum", "BAB02"), beside("Max. length: 100", "BAD100"),
          beside("Group selection: 102", "BAI102"),
          beside("Enable start/end transmission", "BAM01")}},
        {"three-state verification",
         13,
         'B',
         [](Doc& d) {
             // On model 13 verification 3 has no label; the first group selection, not set here,
             // supplies the 0 of 03.
             d.set(R::Code39, "checkDigitVerify", 3).set(R::Code39, "insertGroupSelect2", 3);
         },
         {beside("", "BAB03"), beside("Group selection: 03", "BAI03")}},
        {"Morvellan switch at C",
         14,
         'C',
         [](Doc& d) { d.set(R::Code93, "checkDigitTransmit", 1); },
         {beside("Enable Morvellan", "CAC01")}},
        {"transmission at C",
         5,
         'C',
         [](Doc& d) {
             // Model 5 labels the switch as checksum transmission where model 14 says Morvellan;
             // the code ID shows A under the bars and hex 41 in the command.
             d.set(R::Code93, "checkDigitTransmit", 1).setText(R::Code93, "codeId", "A");
         },
         {beside("Enable checksum transmission", "CAC01"), withText("Code ID:A", "CAH41", "A")}},
        {"ISBT on model 7",
         7,
         'D',
         [](Doc& d) { d.set(R::Code128, "isbt", 1).setText(R::Code128, "ucc128IdText", "B"); },
         {beside("Enable ISBT", "DAL01")}},
        {"identifier on model 5",
         5,
         'D',
         [](Doc& d) { d.set(R::Code128, "isbt", 1).setText(R::Code128, "ucc128IdText", "B"); },
         {withText("UCC/EAN 128 ID: B", "DAL42", "B")}},
        // Model 14 sends ISBT under DAL; its identifier text goes under 8AQ.
        {"ISBT on model 14",
         14,
         'D',
         [](Doc& d) { d.set(R::Code128, "isbt", 1).setText(R::Code128, "ucc128IdText", "B"); },
         {beside("Enable ISBT", "DAL01")}},
        {"second identifier on model 0",
         0,
         'D',
         [](Doc& d) {
             // On model 0 the second identifier goes out under 8AK although it belongs to the Code
             // 128 group; it follows the field separator DAM, whose escapes print upper-case.
             d.setText(R::Code128, "ucc128IdTextB", "C")
                 .setText(R::Code128, "fieldSeparator", "\\x1d\\x1e");
         },
         {withText("Concatenation code: \\x1D\\x1E", "DAM1D1E", "\\x1D\\x1E"),
          withText("UCC/EAN 128 ID: C", "8AK43", "C")}},
        // On the long-layout models 8AK is the string GROUP7.
        {"no second identifier on model 13",
         13,
         'D',
         [](Doc& d) { d.setText(R::Code128, "ucc128IdTextB", "C"); },
         {}},
        {"Codabar",
         12,
         'E',
         [](Doc& d) {
             // Codabar selections 1 and 3 read 13, start/stop type 4 gets no label, and
             // verification 3 reads "Enable checksum" on model 12.
             d.set(R::Codabar, "checkDigitVerify", 3)
                 .set(R::Codabar, "insertGroupSelect1", 1)
                 .set(R::Codabar, "insertGroupSelect2", 3)
                 .set(R::Codabar, "startStopType", 4);
         },
         {beside("Enable checksum", "EAB03"), beside("Group selection: 13", "EAI13"),
          beside("", "EAJ04")}},
        {"Codabar three states",
         13,
         'E',
         [](Doc& d) { d.set(R::Codabar, "checkDigitVerify", 3); },
         {beside("", "EAB03")}},
        {"EAN-8 on model 4",
         4,
         'F',
         [](Doc& d) {
             // On model 4 verification 0 reads "Disable checksum" and supplement 3 reads UCC/EAN
             // 128; on model 6 that label belongs to supplement 4, and verification 1 adds no
             // item.
             d.set(R::Ean8, "checkDigitVerify", 0)
                 .set(R::Ean8, "supplementDigits", 3)
                 .set(R::Ean8, "truncationExpansion", 3);
         },
         {beside("Disable checksum", "FAB00"), beside("Supplement-UCC/EAN 128", "FAJ03"),
          beside("", "FAK03")}},
        {"EAN-8 on model 6",
         6,
         'F',
         [](Doc& d) { d.set(R::Ean8, "checkDigitVerify", 1).set(R::Ean8, "supplementDigits", 4); },
         {beside("Supplement-UCC/EAN 128", "FAJ04")}},
        {"EAN-13",
         5,
         'G',
         [](Doc& d) { d.set(R::Ean13, "supplementDigits", 3).setText(R::Ean13, "isbnId", "ISBN"); },
         {beside("Supplement-2,5 digits", "GAJ03"),
          withText("ISBN ID:ISBN", "GAM4953424E", "ISBN")}},
        {"Industrial Morvellan on model 13",
         13,
         'H',
         [](Doc& d) { d.set(R::Industrial25, "morvellanEnabled", 1); },
         {}},
        {"Industrial Morvellan on model 14",
         14,
         'H',
         [](Doc& d) { d.set(R::Industrial25, "morvellanEnabled", 1); },
         {beside("Enable Morvellan", "HAC01")}},
        {"Interleaved",
         0,
         'I',
         [](Doc& d) {
             // Fixed length 100 keeps three digits, giving IAL100; both switches at 1 give their
             // "Enable" labels.
             d.set(R::Interleaved25, "checkDigitVerify", 1)
                 .set(R::Interleaved25, "checkDigitTransmit", 1)
                 .set(R::Interleaved25, "fixedLength1", 100);
         },
         {beside("Enable chescksum", "IAB01"), beside("Enable chescksum transmission", "IAC01"),
          beside("Fix length 1: 100", "IAL100")}},
        {"MSI modes on model 1",
         1,
         'K',
         [](Doc& d) { d.set(R::MsiPlessey, "checkDigitVerify", 3); },
         {beside("Chescksum-mode 11/10", "KAB03")}},
        {"MSI mode 4 on model 0",
         0,
         'K',
         [](Doc& d) { d.set(R::MsiPlessey, "checkDigitVerify", 4); },
         {beside("", "KAB04")}},
        {"MSI modes with transmission on model 13",
         13,
         'K',
         [](Doc& d) { d.set(R::MsiPlessey, "checkDigitVerify", 4); },
         {beside("Chescksum-mode 10 and transmission", "KAB04")}},
        {"UK Plessey on model 13",
         13,
         'L',
         [](Doc& d) { d.set(R::UkPlessey, "checkDigitVerify", 2); },
         {beside("Enable checksum and transmission", "LAB02")}},
        {"UK Plessey on model 17",
         17,
         'L',
         [](Doc& d) {
             // On model 17 verification and transmission are separate items; on model 13
             // verification 2 alone reads "checksum and transmission".
             d.set(R::UkPlessey, "checkDigitVerify", 2).set(R::UkPlessey, "checkDigitTransmit", 1);
         },
         {beside("Enable chescksum", "LAB02"), beside("Enable chescksum transmission", "LAC01")}},
        {"Telepen on model 20",
         20,
         'M',
         [](Doc& d) { d.set(R::Telepen, "checkDigitTransmit", 1).set(R::Telepen, "format", 1); },
         {beside("Enable Morvellan", "MAC01"), beside("Full ASCII format", "MAJ01")}},
        {"UPC-A on model 5",
         5,
         'N',
         [](Doc& d) {
             // On model 5 supplement 8 and truncation 3 get no labels; on model 6 verification 1
             // adds no item.
             d.set(R::UpcA, "checkDigitVerify", 0)
                 .set(R::UpcA, "supplementDigits", 8)
                 .set(R::UpcA, "truncationExpansion", 3);
         },
         {beside("Disable chescksum", "NAB00"), beside("", "NAJ08"), beside("", "NAK03")}},
        {"UPC-A check digit on model 6",
         6,
         'N',
         [](Doc& d) { d.set(R::UpcA, "checkDigitVerify", 1); },
         {}},
        {"UPC-E",
         0,
         'O',
         [](Doc& d) { d.set(R::UpcE, "truncationExpansion", 3).set(R::UpcE, "upcE1", 1); },
         {beside("Expand to UPCA", "OAK03"), beside("Enable UPCE-1", "OAM01")}},
        {"PDF417 code ID emptied",
         0,
         'Q',
         [](Doc& d) { d.setText(R::Pdf417, "codeId", ""); },
         {withText("Code ID:", "QAH", "")}},
        {"PDF417 Morvellan on model 10",
         10,
         'Q',
         [](Doc& d) { d.set(R::Pdf417, "morvellanEnabled", 1); },
         {}},
        {"PDF417 Morvellan on model 13",
         13,
         'Q',
         [](Doc& d) {
             // The read switch QAA comes before the Morvellan switch QAC; model 10 lists no
             // Morvellan item for the same change.
             d.set(R::Pdf417, "morvellanEnabled", 1).set(R::Pdf417, "readingEnabled", 0);
         },
         {beside("Read Disable", "QAA00"), beside("Enable Morvellan", "QAC01")}},
        {"Code 16K",
         13,
         'R',
         [](Doc& d) {
             // The escape \x1d prints upper-case and goes out as 1D; selections 1 and 2 read 12.
             d.set(R::Code16k, "morvellanEnabled", 1)
                 .setText(R::Code16k, "codeId", "\\x1d")
                 .set(R::Code16k, "insertGroupSelect1", 1)
                 .set(R::Code16k, "insertGroupSelect2", 2);
         },
         {beside("Enable Morvellan", "RAC01"), withText("Code ID:\\x1D", "RAH1D", "\\x1D"),
          beside("Group selection: 12", "RAI12")}},
        {"China Post Morvellan on model 0",
         0,
         'S',
         [](Doc& d) { d.set(R::ChinaPost, "morvellanEnabled", 1); },
         {}},
        {"RSS-14 on model 0",
         0,
         'T',
         [](Doc& d) { d.set(R::DataBar14, "checkDigitTransmit", 0); },
         {beside("Disable chescksum transmission", "TAC00")}},
        {"RSS-14 on model 18",
         18,
         'T',
         [](Doc& d) {
             // Model 18 labels TAC as Morvellan, where model 0 says checksum transmission.
             d.set(R::DataBar14, "checkDigitTransmit", 1).set(R::DataBar14, "ucc128Emulation", 1);
         },
         {beside("Enable Morvellan", "TAC01"), beside("Enable UCC/EAN 128 emulation", "TAK01")}},
        {"Italian Pharmacode",
         13,
         'W',
         [](Doc& d) {
             // The leading-A switch gives WAJ01, with the A quoted in its label.
             d.set(R::ItalianPharma, "morvellanEnabled", 1).set(R::ItalianPharma, "leadingA", 1);
         },
         {beside("Enable Morvellan", "WAC01"), beside("Enable leading \"A\"", "WAJ01")}},
        {"MicroPDF417 escape sequences",
         0,
         'X',
         [](Doc& d) { d.set(R::MicroPdf, "escapeSequence", 1); },
         {{SheetItem::Kind::Beside,
           {"Escape sequence transmit", "-GLI protocol"},
           "XAJ01",
           "XAJ01",
           10}}},
        {"MicroPDF417 escape value 3",
         0,
         'X',
         [](Doc& d) { d.set(R::MicroPdf, "escapeSequence", 3); },
         {beside("", "XAJ03")}},
        {"EAN.UCC lengths",
         0,
         'Y',
         [](Doc& d) { d.set(R::EanUcc, "maxLength", 5); },
         {beside("Max. Length: 5", "YAD05")}},
        {"Code 4 and Code 5",
         0,
         'Z',
         [](Doc& d) { d.set(R::Code45, "dataFormat", 1); },
         {beside("Data format-Decimal", "ZAK01")}},
    });
}

// Selection decides which groups appear; differences from the defaults only decide their items.
TEST(BarcodeSheet, GroupsFollowTheirSelectionFlags) {
    // Nothing selected: no group, whatever differs.
    Doc none(0);
    // A changed field in a group that is not selected shows nothing.
    none.set(R::Code39, "maxLength", 20);
    EXPECT_TRUE(barcodeSheetGroups(none.data).empty());

    // A selected group without changes keeps its heading.
    Doc untouched(0);
    untouched.select('B');
    const auto groups = barcodeSheetGroups(untouched.data);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (SheetGroup{"Code 39", {}}));

    // Every group selected: the headings in walk order; the rules only on
    // the long-layout models.
    const std::vector<std::string> walk = {"Interface",
                                           "Keyboard",
                                           "RS232",
                                           "Wand",
                                           "Indication",
                                           "Transmission",
                                           "Scan",
                                           "String settings",
                                           "Morvellan settings",
                                           "Code 11",
                                           "Code 39",
                                           "Code 93",
                                           "Code 128",
                                           "Codabar",
                                           "EAN 8",
                                           "EAN 13",
                                           "Industrial 2 of 5",
                                           "Interleaved 2 of 5",
                                           "Standard 2 of 5",
                                           "MSI Plessey",
                                           "UK Plessey",
                                           "Telepen",
                                           "UPCA",
                                           "UPCE",
                                           "Matrix 25 Eur",
                                           "PDF-417",
                                           "Code-16K",
                                           "China post",
                                           "RSS-14",
                                           "RSS Limited",
                                           "RSS Expanded",
                                           "Italian Pharmacode",
                                           "Micro PDF417",
                                           "EAN.UCC composite",
                                           "Code 4 & Code 5"};
    // Model 0 and model 13 take the same walk, except for the rules group.
    for (const int model : {0, 13}) {
        Doc all(model);
        // All 35 group characters are selected with every field at its default, which shows the
        // heading order and that defaults give no items.
        for (const char group : std::string("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
            all.select(group);
        }
        std::vector<std::string> headings;
        for (const SheetGroup& group : barcodeSheetGroups(all.data)) {
            headings.push_back(group.heading);
            EXPECT_TRUE(group.items.empty()) << model << " " << group.heading;
        }
        std::vector<std::string> expected = walk;
        if (model == 0) {
            // Index 8 is "Morvellan settings", the rules group of character '9', which model 0
            // does not show.
            expected.erase(expected.begin() + 8);
        }
        EXPECT_EQ(headings, expected) << model;
    }
}

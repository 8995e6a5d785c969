/*
 * Builds, at compile time, the tables of scanner programming commands and hands them out through
 * span getters and findRow. The tables hold the general rows of groups 1 to 7, the symbology rows,
 * the item commands that follow some rows, the EAN/UPC supplement items and the string items.
 * Symbology rows are made by joining small fixed-size item arrays, so runs shared by many rows are
 * written once: lengths, truncations, code identifier and insert groups. An item that differs by
 * model appears as variants of one letter with complementary model sets, and CommandRow::item
 * picks the variant for a model. The append functions write a value as the ASCII digits its
 * ValueForm sets, clamping numbers to the form's range, and commandField turns a field name into a
 * record index at run time.
 */
#include "link/command_codes.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <stdexcept>

#include "link/escape_text.h"

namespace brindle {

namespace {

using F = ValueForm;
using L = CommandListId;
using R = RecordId;

// These helpers give an item with no second field, on every model unless a model set is passed.
constexpr CommandItem flag(char letter, std::string_view field, ModelSet on = kAllModels) {
    return {letter, F::Flag, field, {}, on};
}
constexpr CommandItem dec2(char letter, std::string_view field, ModelSet on = kAllModels) {
    return {letter, F::Decimal2, field, {}, on};
}
constexpr CommandItem hexLower(char letter, std::string_view field, ModelSet on = kAllModels) {
    return {letter, F::HexLower, field, {}, on};
}
// A Zeros item names no field; it only holds its row position with "00".
constexpr CommandItem zeros(char letter, ModelSet on = kAllModels) {
    return {letter, F::Zeros, {}, {}, on};
}
constexpr CommandItem textOr00(char letter, std::string_view field, ModelSet on = kAllModels) {
    return {letter, F::TextOr00, field, {}, on};
}

// ---- general rows -------------------------------------------------------

constexpr CommandItem kInterfaceItems[] = {
    dec2('A', "interfaceSelection"),
    dec2('B', "bluetoothConnection"),
    dec2('C', "bluetoothReconnect"),
    dec2('D', "interfaceRowItem4"),
    dec2('E', "interfaceRowItem5"),
    zeros('F'),
    zeros('G'),
    zeros('H'),
    dec2('I', "upgradeMode"),
};

constexpr CommandItem kKeyboardItems[] = {
    dec2('A', "keyboardType"),       dec2('B', "keyboardLayout"),
    dec2('C', "keyboardSpeed"),      dec2('D', "functionKey"),
    dec2('E', "numericKey"),         dec2('F', "capsLock"),
    flag('G', "powerOnSimulation"),  dec2('H', "keyboardInterCharDelay"),
    dec2('I', "keyboardBlockDelay"),
};

constexpr CommandItem kRs232Items[] = {
    dec2('A', "flowControl"),     dec2('B', "rs232InterCharDelay"),
    dec2('C', "rs232BlockDelay"), dec2('D', "responseDelay"),
    dec2('E', "baudRate"),        dec2('F', "parity"),
    dec2('G', "dataBits"),        dec2('H', "stopBits"),
};

// D and E are zeros so that marginDelay at F still lands in byte 5.
constexpr CommandItem kWandItems[] = {
    dec2('A', "barSpacePolarity"),
    dec2('B', "initialPolarity"),
    dec2('C', "outputSpeed"),
    zeros('D'),
    zeros('E'),
    dec2('F', "marginDelay"),
    dec2('G', "transmitDelay"),
};

constexpr CommandItem kIndicationItems[] = {
    flag('A', "powerOnAlert"),
    dec2('B', "ledIndication"),
    flag('C', "beeperIndication"),
    dec2('D', "beepLoudness"),
    dec2('E', "beepToneFrequency"),
    dec2('F', "beepToneDuration"),
    zeros('G'),
    zeros('H'),
    zeros('I'),
    dec2('J', "inquiryBeep"),
    dec2('K', "cradleBeepLoudness"),
};

// Flag items send "01" for any stored value other than 0, so a field holding 2 still sends "01".
constexpr CommandItem kTransmissionItems[] = {
    flag('A', "preambleTransmission"),   flag('B', "postambleTransmission"),
    dec2('C', "dataGroup1Position"),     dec2('D', "dataGroup2Position"),
    dec2('E', "dataGroup3Position"),     dec2('F', "dataGroup4Position"),
    flag('G', "codeIdPosition"),         dec2('H', "codeIdTransmission"),
    flag('I', "codeLengthTransmission"), flag('J', "codeNameTransmission"),
    dec2('K', "caseConversion"),
};

constexpr CommandItem kScanItems[] = {
    dec2('A', "scanningMode"),
    dec2('B', "standbyDuration"),
    dec2('C', "doubleReadTimeout"),
    dec2('D', "doubleConfirm"),
    dec2('E', "supplementCheckCount"),
    dec2('F', "globalMinCodeLength"),
    dec2('G', "globalMaxCodeLength"),
    flag('H', "invertedImageScan"),
    flag('I', "ctsTrigger"),
    dec2('J', "powerSaving"),
    dec2('K', "positionIndication"),
    flag('L', "standMode"),
    dec2('M', "handcuffAlarmDuration"),
    flag('N', "batchMode"),
    dec2('O', "isbtConcatenationTimeout"),
};

// Companions of the transmission row on models 6-9 and of the scan row on model 20.
constexpr ItemCommand kTransmissionCompanions[] = {
    {'9', R::Transmission, flag('K', "gtinEnable", kModels6To9), L::General},
    {'9',
     R::Transmission,
     {'M', F::HexUpper, "charConversion1From", "charConversion1To", kModels6To9},
     L::General},
    {'9',
     R::Transmission,
     {'O', F::HexUpper, "charConversion2From", "charConversion2To", kModels6To9},
     L::General},
};

// On model 20, item 1AI is sent after the scan row in UpgradeFlag's "03"/"00" form, not as the two
// decimal digits the interface row uses for the same field.
constexpr ItemCommand kScanCompanions[] = {
    {'1', R::Interface, {'I', F::UpgradeFlag, "upgradeMode", {}, ModelSet::of(20)}, L::General},
};

// Each row is sent when its group flag field is set. The interface and RS-232 rows go to their own
// command lists and the rest to the general list. generalRows returns the rows in this order.
constexpr CommandRow kGeneralRows[] = {
    {'1', R::Interface, "interfaceGroupFlag", L::Interface, kAllModels, kInterfaceItems, {}},
    {'2', R::Keyboard, "keyboardGroupFlag", L::General, kAllModels, kKeyboardItems, {}},
    {'3', R::Rs232, "rs232GroupFlag", L::Rs232, kAllModels, kRs232Items, {}},
    {'4', R::Wand, "wandGroupFlag", L::General, kAllModels, kWandItems, {}},
    {'5', R::Indication, "indicationGroupFlag", L::General, kAllModels, kIndicationItems, {}},
    {'6', R::Transmission, "transmissionGroupFlag", L::General, kAllModels, kTransmissionItems,
     kTransmissionCompanions},
    {'7', R::Scan, "scanGroupFlag", L::General, kAllModels, kScanItems, kScanCompanions},
};

// Group 4 items J to P continue the letters after the wand row's last item, G; they apply to
// models 0 to 9 only.
constexpr ItemCommand kSupplementItems[] = {
    {'4', R::Wand, flag('J', "supplementAutoDiscrimination", kModels0To9), L::General},
    {'4', R::Wand, flag('K', "supplementPrefix378_379", kModels0To9), L::General},
    {'4', R::Wand, flag('L', "supplementPrefix414_419", kModels0To9), L::General},
    {'4', R::Wand, flag('M', "supplementPrefix434_439", kModels0To9), L::General},
    {'4', R::Wand, flag('N', "supplementPrefix977", kModels0To9), L::General},
    {'4', R::Wand, flag('O', "supplementPrefix978", kModels0To9), L::General},
    {'4', R::Wand, flag('P', "supplementPrefix979", kModels0To9), L::General},
};

constexpr RecordId kSupplementTriggers[] = {R::Ean8, R::Ean13, R::UpcA, R::UpcE};

// ---- symbology rows -----------------------------------------------------

template <std::size_t... N>
constexpr auto join(const std::array<CommandItem, N>&... parts) {
    // The result has one slot per item of all parts; the fold copies each part at offset i, then
    // moves i past it, left to right. For example, join(kReading, kVerifyFlag, kTransmit) gives A,
    // B and C in slots 0, 1 and 2.
    std::array<CommandItem, (N + ...)> all{};
    std::size_t i = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + i), i += N), ...);
    return all;
}

constexpr std::array<CommandItem, 1> kReading = {flag('A', "readingEnabled")};

// Item B: the check-digit mode as a lower-case hex pair on the image-layout
// models, as a flag or two decimal digits on the line models.
constexpr std::array<CommandItem, 2> kVerifyHexOrFlag = {
    hexLower('B', "checkDigitVerify", kLongLayout), flag('B', "checkDigitVerify", kShortLayout)};
// Both variants are letter B; a long-layout model takes the hex pair and a line model two decimal
// digits, since the two sets do not overlap.
constexpr std::array<CommandItem, 2> kVerifyHexOrDec = {
    hexLower('B', "checkDigitVerify", kLongLayout), dec2('B', "checkDigitVerify", kShortLayout)};
constexpr std::array<CommandItem, 1> kVerifyFlag = {flag('B', "checkDigitVerify")};
constexpr std::array<CommandItem, 1> kTransmit = {flag('C', "checkDigitTransmit")};

// Rows with no length fields still fill bytes 3 and 4 with "00".
constexpr std::array<CommandItem, 2> kNoLengths = {zeros('D'), zeros('E')};
constexpr std::array<CommandItem, 2> kLengths = {dec2('D', "maxLength"), dec2('E', "minLength")};
constexpr std::array<CommandItem, 2> kTruncations = {dec2('F', "truncateLeading"),
                                                     dec2('G', "truncateEnding")};
constexpr std::array<CommandItem, 2> kIdAndGroups = {
    CommandItem{'H', F::CodeId, "codeId"},
    CommandItem{'I', F::Digit, "insertGroupSelect1", "insertGroupSelect2"}};

// B to I of the rows that follow the common template.
constexpr auto kLengthsToGroups = join(kLengths, kTruncations, kIdAndGroups);

// B zeros, C the symbology's Morvellan flag on some models and zeros on the others.
constexpr std::array<CommandItem, 3> morvellanAtC(ModelSet on) {
    // The two C variants split all models between them: for kPdf417, models 15, 16 and 18 send the
    // flag and every other model sends "00".
    return {zeros('B'), flag('C', "morvellanEnabled", on), zeros('C', (kAllModels - on))};
}

// Code 11 has twelve entries but only nine letters, A to I, because B appears once per layout.
constexpr auto kCode11 = join(kReading, kVerifyHexOrDec, kTransmit, kLengthsToGroups);
constexpr auto kCode39 = join(kReading, kVerifyHexOrFlag, kTransmit, kLengthsToGroups,
                              std::array{flag('J', "format"), flag('K', "append"),
                                         dec2('L', "spare"), flag('M', "startStopTransmit")});
constexpr auto kCode93 = join(kReading, kVerifyHexOrFlag, kTransmit, kLengthsToGroups);

// Item L of Code 128: the ISBT flag on the models whose Code 128 page has it,
// the UCC/EAN-128 identifier text on the others.
constexpr ModelSet kIsbtModels =
    kModels6To9 | ModelSet::range(14, 16) | ModelSet::of(18) | ModelSet::range(20, 26);
// L is split between kIsbtModels and its complement, so model 6 sends the ISBT value as two digits
// and model 0 sends the identifier text, or "00" when it is empty.
constexpr auto kCode128 =
    join(kReading, kVerifyHexOrFlag, kTransmit, kLengthsToGroups,
         std::array{flag('J', "format"), dec2('K', "append"), dec2('L', "isbt", kIsbtModels),
                    textOr00('L', "ucc128IdText", (kAllModels - kIsbtModels)),
                    textOr00('M', "fieldSeparator")});
constexpr ItemCommand kCode128Companions[] = {
    // The UCC/EAN-128 identifier of models 6-9 travels as string item 8AK.
    {'8', R::Code128, textOr00('K', "ucc128IdTextB", kModels6To9), L::Symbology},
    // Models 21-24 edit the identifier in string slot 17 and send it with the row.
    {'8', R::Strings, textOr00('Q', "stringSlot17", ModelSet::range(21, 24)), L::General},
};

constexpr auto kCodabar =
    join(kReading, kVerifyHexOrFlag, kTransmit, kLengthsToGroups,
         std::array{dec2('J', "startStopType"), flag('K', "startStopTransmit")});
constexpr auto kEan8 =
    join(kReading, kVerifyFlag, kTransmit, kNoLengths, kTruncations, kIdAndGroups,
         std::array{dec2('J', "supplementDigits"), dec2('K', "truncationExpansion"),
                    flag('L', "expansion")});
constexpr auto kEan13 =
    join(kReading, kVerifyFlag, kTransmit, kNoLengths, kTruncations, kIdAndGroups,
         std::array{dec2('J', "supplementDigits"), flag('K', "spare"), flag('L', "isbnConversion"),
                    CommandItem{'M', F::OneByteText, "isbnId"}});
// Industrial 2 of 5 has no check-digit transmit item: C is the Morvellan flag on every model, and
// B is a spare value in the layout's form.
constexpr auto kIndustrial25 =
    join(kReading,
         std::array{hexLower('B', "spare", kLongLayout), flag('B', "spare", kShortLayout),
                    flag('C', "morvellanEnabled")},
         kLengthsToGroups);
constexpr auto kInterleaved25 =
    join(kReading, kVerifyHexOrFlag, kTransmit, kLengthsToGroups,
         std::array{flag('J', "spare"), textOr00('K', "spareText"), dec2('L', "fixedLength1"),
                    dec2('M', "fixedLength2")});
constexpr auto kStandard25 = join(kReading, kVerifyHexOrFlag, kTransmit, kLengthsToGroups);
constexpr auto kMsiPlessey = join(kReading, kVerifyHexOrDec, kTransmit, kLengthsToGroups);
constexpr auto kUkPlessey = join(kReading, kVerifyHexOrFlag, kTransmit, kLengthsToGroups);
constexpr auto kTelepen =
    join(kReading, kVerifyHexOrFlag, kTransmit, kLengthsToGroups, std::array{flag('J', "format")});
constexpr auto kUpcA =
    join(kReading, kVerifyFlag, kTransmit, kNoLengths, kTruncations, kIdAndGroups,
         std::array{dec2('J', "supplementDigits"), dec2('K', "truncationExpansion")});
constexpr auto kUpcE =
    join(kReading, kVerifyFlag, kTransmit, kNoLengths, kTruncations, kIdAndGroups,
         std::array{dec2('J', "supplementDigits"), dec2('K', "truncationExpansion"),
                    flag('L', "expansion"), flag('M', "upcE1")});
constexpr auto kMatrix25 = join(kReading, kVerifyHexOrFlag, kTransmit, kLengthsToGroups);
constexpr auto kPdf417 = join(kReading, morvellanAtC(ModelSet::of({15, 16, 18})), kNoLengths,
                              kTruncations, kIdAndGroups, std::array{flag('J', "escapeSequence")});
constexpr auto kCode16k = join(kReading, morvellanAtC(ModelSet::of({15, 16, 18, 20, 21})),
                               kNoLengths, kTruncations, kIdAndGroups);
constexpr auto kChinaPost = join(kReading, morvellanAtC(kLongLayout), kLengthsToGroups);
constexpr auto kDataBar14 = join(kReading, std::array{zeros('B')}, kTransmit, kLengthsToGroups,
                                 std::array{zeros('J'), flag('K', "ucc128Emulation")});
// DataBar Limited uses a copy of DataBar-14's items, in the same layout.
constexpr auto kDataBarLimited = kDataBar14;
constexpr auto kDataBarExpanded = join(kReading, morvellanAtC(kLongLayout), kLengthsToGroups,
                                       std::array{zeros('J'), flag('K', "ucc128Emulation")});
constexpr auto kItalianPharma =
    join(kReading, morvellanAtC(kLongLayout), kLengthsToGroups, std::array{flag('J', "leadingA")});
constexpr auto kMicroPdf =
    join(kReading, morvellanAtC(ModelSet::of({15, 18})), kNoLengths, kTruncations, kIdAndGroups,
         std::array{dec2('J', "escapeSequence")});
constexpr auto kEanUcc = join(kReading, morvellanAtC(ModelSet::of({15, 18})), kLengthsToGroups,
                              std::array{zeros('J'), flag('K', "ucc128Emulation")});
// Only reading, code identifier, insert groups and dataFormat carry fields; bytes 1 to 6 and item
// J are zeros.
constexpr auto kCode45 = join(
    kReading, std::array{zeros('B'), zeros('C'), zeros('D'), zeros('E'), zeros('F'), zeros('G')},
    kIdAndGroups, std::array{zeros('J'), flag('K', "dataFormat")});

// Every symbology row is sent under its record's "selected" flag; by default it goes to the
// symbology list, on all models, with no companions.
constexpr CommandRow symbologyRow(char letter, RecordId record, std::span<const CommandItem> items,
                                  CommandListId list = L::Symbology, ModelSet on = kAllModels,
                                  std::span<const ItemCommand> companions = {}) {
    return {letter, record, kSelectedFlag, list, on, items, companions};
}

// This is the send order, not letter order, and symbologyRows returns it unchanged. Code 45 is
// sent only by models 6 to 9, and PDF417, Code 16K and MicroPDF go to the 2D list.
const CommandRow kSymbologyRows[] = {
    symbologyRow('A', R::Code11, kCode11),
    symbologyRow('M', R::Telepen, kTelepen),
    symbologyRow('B', R::Code39, kCode39),
    symbologyRow('C', R::Code93, kCode93),
    symbologyRow('D', R::Code128, kCode128, L::Symbology, kAllModels, kCode128Companions),
    symbologyRow('E', R::Codabar, kCodabar),
    symbologyRow('F', R::Ean8, kEan8),
    symbologyRow('G', R::Ean13, kEan13),
    symbologyRow('H', R::Industrial25, kIndustrial25),
    symbologyRow('I', R::Interleaved25, kInterleaved25),
    symbologyRow('J', R::Standard25, kStandard25),
    symbologyRow('K', R::MsiPlessey, kMsiPlessey),
    symbologyRow('L', R::UkPlessey, kUkPlessey),
    symbologyRow('N', R::UpcA, kUpcA),
    symbologyRow('O', R::UpcE, kUpcE),
    symbologyRow('P', R::Matrix25, kMatrix25),
    symbologyRow('S', R::ChinaPost, kChinaPost),
    symbologyRow('T', R::DataBar14, kDataBar14),
    symbologyRow('U', R::DataBarLimited, kDataBarLimited),
    symbologyRow('V', R::DataBarExpanded, kDataBarExpanded),
    symbologyRow('W', R::ItalianPharma, kItalianPharma),
    symbologyRow('Q', R::Pdf417, kPdf417, L::Barcode2D),
    symbologyRow('R', R::Code16k, kCode16k, L::Barcode2D),
    symbologyRow('X', R::MicroPdf, kMicroPdf, L::Barcode2D),
    symbologyRow('Y', R::EanUcc, kEanUcc),
    symbologyRow('Z', R::Code45, kCode45, L::Symbology, kModels6To9),
};

// ---- string settings ----------------------------------------------------

// Slot 17 carries the UCC/EAN-128 identifier on the image-layout models. The
// models whose Code 128 page edits the identifier text send it from the Code
// 128 record; 15, 20 and 23 edit the slot itself; 21, 22 and 24 send it with
// the Code 128 row instead.
constexpr ModelSet kSlot17FromCode128 = (kLongLayout - ModelSet::of({15, 20, 21, 22, 23, 24}));

// Letter Q appears twice with disjoint model sets. Models 15, 20 and 23 send slot 17 from the
// string record. The other long-layout models, except 21, 22 and 24, send the Code 128 identifier
// text. Models 21, 22, 24 and every line model send no string Q item.
constexpr StringItem kStringItems[] = {
    {'A', R::Strings, "prefix", kAllModels},
    {'B', R::Strings, "suffix", kAllModels},
    {'C', R::Strings, "preamble", kAllModels},
    {'D', R::Strings, "postamble", kAllModels},
    {'E', R::Strings, "insertGroup1", kAllModels},
    {'F', R::Strings, "insertGroup2", kAllModels},
    {'G', R::Strings, "insertGroup3", kAllModels},
    {'H', R::Strings, "insertGroup4", kAllModels},
    {'I', R::Strings, "stringSlot9", kLongLayout | kModels6To9},
    {'J', R::Strings, "stringSlot10", kLongLayout | kModels6To9},
    {'K', R::Strings, "stringSlot11", kLongLayout},
    {'L', R::Strings, "stringSlot12", kLongLayout},
    {'M', R::Strings, "stringSlot13", kLongLayout},
    {'N', R::Strings, "stringSlot14", kLongLayout},
    {'O', R::Strings, "stringSlot15", kLongLayout},
    {'P', R::Strings, "stringSlot16", kLongLayout},
    {'Q', R::Strings, "stringSlot17", ModelSet::of({15, 20, 23})},
    {'Q', R::Code128, "ucc128IdText", kSlot17FromCode128},
};

// ---- value forms --------------------------------------------------------

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

std::int32_t clampTo(std::int32_t value, std::int32_t low, std::int32_t high) {
    return std::clamp(value, low, high);
}

// Writes value / base, then value % base, so the value must be below base squared, which the
// callers' clamping keeps: 200 in base 16 gives "C8", and 7 in base 10 gives "07".
void appendTwoDigits(std::string& out, int value, int base, const char* digits) {
    out += digits[value / base];
    out += digits[value % base];
}

}  // namespace

// Numbers are clamped, not wrapped: Decimal2 writes "00" for -5 and "99" for 150, and HexUpper
// writes "FF" for 300. Text forms append nothing here.
void appendNumberValue(std::string& out, ValueForm form, std::int32_t value) {
    switch (form) {
        case F::Flag:
            out += value != 0 ? "01" : "00";
            return;
        case F::UpgradeFlag:
            out += value != 0 ? "03" : "00";
            return;
        case F::Decimal2:
            appendTwoDigits(out, clampTo(value, 0, 99), 10, kUpperDigits);
            return;
        case F::Digit:
            out += kUpperDigits[clampTo(value, 0, 9)];
            return;
        case F::HexUpper:
            appendTwoDigits(out, clampTo(value, 0, 255), 16, kUpperDigits);
            return;
        case F::HexLower:
            appendTwoDigits(out, clampTo(value, 0, 255), 16, kLowerDigits);
            return;
        case F::Zeros:
            out += "00";
            return;
        case F::CodeId:
        case F::Text:
        case F::TextOr00:
        case F::OneByteText:
            break;
    }
}

void appendTextValue(std::string& out, ValueForm form, std::string_view escapeText) {
    switch (form) {
        case F::CodeId: {
            // bytes starts at zero and both bytes are written, so CodeId adds exactly four hex
            // digits.
            std::array<std::uint8_t, 2> bytes{};
            UnescapeHexText(bytes, escapeText);
            appendTwoDigits(out, bytes[0], 16, kUpperDigits);
            appendTwoDigits(out, bytes[1], 16, kUpperDigits);
            return;
        }
        case F::Text:
            EscapeTextToHex(out, escapeText);
            return;
        case F::TextOr00:
            if (escapeText.empty()) {
                out += "00";
            } else {
                EscapeTextToHex(out, escapeText);
            }
            return;
        case F::OneByteText:
            // The count is of escaped units, not of characters in the string, so an escape that
            // stands for one unit is still sent; an empty text, or one of two or more units, sends
            // "00".
            if (CountEscapedChars(escapeText) == 1) {
                EscapeTextToHex(out, escapeText);
            } else {
                out += "00";
            }
            return;
        // Number forms append nothing here.
        default:
            break;
    }
}

// Rule 3 with operation 2 and operands 5 and 12 gives ">9320512" then CR; the same rule switched
// off gives ">93Efffff" then CR. An operation above 9 is written as 9.
void appendRuleCommand(std::string& out, int n, const DataRuleRow& rule) {
    out += ">9";
    out += kUpperDigits[clampTo(n, 0, 9)];
    if (rule.operation == kRuleOff) {
        out += "Efffff";
    } else {
        out += kUpperDigits[std::min<int>(rule.operation, 9)];
        appendNumberValue(out, F::Decimal2, rule.operandA);
        appendNumberValue(out, F::Decimal2, rule.operandB);
    }
    out += '\r';
}

// Returns the first variant of the letter whose model set holds the model, or null when the row
// has no such letter for that model. For kCode11, item B on model 14 is the hex pair and on model
// 3 two decimal digits.
const CommandItem* CommandRow::item(char letter, int model) const {
    for (const CommandItem& it : items) {
        if (it.letter == letter && it.models.contains(model))
            return &it;
    }
    return nullptr;
}

// The tables' field names are checked only when looked up here, and the error message names the
// field and the record's type. The index found is narrowed to 16 bits.
FieldRef commandField(RecordId record, std::string_view name) {
    const RecordInfo& info = recordInfo(record);
    const auto index = info.indexOf(name);
    if (!index) {
        throw std::logic_error(std::string("no field ") + std::string(name) + " in " +
                               info.typeName);
    }
    return {record, static_cast<std::uint16_t>(*index)};
}

// The spans cover static arrays and stay valid for the whole run.
std::span<const CommandRow> generalRows() {
    return kGeneralRows;
}
std::span<const CommandRow> symbologyRows() {
    return kSymbologyRows;
}

// General rows are searched first, though their groups 1 to 7 never match a symbology letter;
// groups 8 and 9, which only carry item commands, give null.
const CommandRow* findRow(char group) {
    for (const CommandRow& row : kGeneralRows) {
        if (row.group == group)
            return &row;
    }
    for (const CommandRow& row : kSymbologyRows) {
        if (row.group == group)
            return &row;
    }
    return nullptr;
}

// Like the getters above, these return spans over static arrays.
std::span<const ItemCommand> supplementItems() {
    return kSupplementItems;
}
std::span<const RecordId> supplementTriggerRecords() {
    return kSupplementTriggers;
}
std::span<const StringItem> stringItems() {
    return kStringItems;
}

}  // namespace brindle

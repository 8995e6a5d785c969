/*
 * Reads a scanner's settings into a document over an open serial link. run first identifies the
 * model with the model query, falling back to the version query on an unconfirmed reply. On a
 * confirmed reply it applies that model's import defaults. It then walks the table from
 * groupQueries in order and asks each query the model supports, and readGroupReply stores every
 * field by its position and form into the document's records. The tables are built once:
 * symbologyQueries composes each symbology's fields from the common positions plus its own, and
 * allQueries appends them after the general groups.
 */
#include "link/command_line_import.h"

#include <array>
#include <cctype>
#include <limits>
#include <vector>

#include "app/model_defaults.h"
#include "link/command_codes.h"
#include "link/escape_text.h"

namespace brindle {

namespace {

using F = QueryForm;
using R = RecordId;

// Both end in a carriage return and are written as they stand.
constexpr std::string_view kModelQuery = ">!OM\r";
constexpr std::string_view kVersionQuery = ">!VR\r";

// ---- identification ----

struct IdentityText {
    std::string_view text;
    int model;
};
// identifiedModel returns the first entry, in this order, whose text occurs at or after the
// reply's first '/'; the trailing space of the last text is part of what must match.
constexpr std::array<IdentityText, 15> kIdentities = {{
    {"/Ozzandel", 0},
    {"/Falquin", 1},
    {"/Brennock", 2},
    {"/Hessaly", 3},
    {"/Ulmasket", 4},
    {"/Trovaine", 5},
    {"/Sildane", 6},
    {"/Pemmick", 7},
    {"/Jorvast", 8},
    {"/Cuvenna", 9},
    {"/Belquin", 11},
    {"/Ostrive", 12},
    {"/Nimbrel", 14},
    {"/Kasprel", 18},
    {"/Voskar ", 15},
}};

// ---- the queries ----

constexpr QueryField d2(int position, R record, std::string_view field,
                        ModelSet models = kAllModels) {
    // Positions are offsets from where the query's key starts in the reply, so the key's first
    // character is position 0; `models` limits the models whose replies fill the field.
    return {static_cast<std::uint8_t>(position), F::Dec2, record, field, models};
}
constexpr QueryField as(QueryForm form, int position, R record, std::string_view field,
                        ModelSet models = kAllModels) {
    return {static_cast<std::uint8_t>(position), form, record, field, models};
}

constexpr QueryField kInterface[] = {d2(1, R::Interface, "interfaceSelection")};
constexpr QueryField kKeyboard[] = {
    d2(1, R::Keyboard, "keyboardType"),        d2(3, R::Keyboard, "keyboardLayout"),
    d2(5, R::Keyboard, "keyboardSpeed"),       d2(7, R::Keyboard, "functionKey"),
    d2(9, R::Keyboard, "numericKey"),          d2(11, R::Keyboard, "capsLock"),
    d2(13, R::Keyboard, "powerOnSimulation"),  d2(15, R::Keyboard, "keyboardInterCharDelay"),
    d2(17, R::Keyboard, "keyboardBlockDelay"),
};
// The same layout scannerLineSettings reads from the export's RS-232 row: flow at 1, baud index at
// 9, parity at 11, data bits at 13, stop bits at 15.
constexpr QueryField kRs232[] = {
    d2(1, R::Rs232, "flowControl"),     d2(3, R::Rs232, "rs232InterCharDelay"),
    d2(5, R::Rs232, "rs232BlockDelay"), d2(7, R::Rs232, "responseDelay"),
    d2(9, R::Rs232, "baudRate"),        d2(11, R::Rs232, "parity"),
    d2(13, R::Rs232, "dataBits"),       d2(15, R::Rs232, "stopBits"),
};
// Positions 7, 9, 15 and 17 are not read; only models 0 to 9 ask this query.
constexpr QueryField kWand[] = {
    d2(1, R::Wand, "barSpacePolarity"),
    d2(3, R::Wand, "initialPolarity"),
    d2(5, R::Wand, "outputSpeed"),
    d2(11, R::Wand, "marginDelay"),
    d2(13, R::Wand, "transmitDelay"),
    d2(19, R::Wand, "supplementAutoDiscrimination"),
    d2(21, R::Wand, "supplementPrefix378_379"),
    d2(23, R::Wand, "supplementPrefix414_419"),
    d2(25, R::Wand, "supplementPrefix434_439"),
    d2(27, R::Wand, "supplementPrefix977"),
    d2(29, R::Wand, "supplementPrefix978"),
    d2(31, R::Wand, "supplementPrefix979"),
};
constexpr QueryField kIndication[] = {
    d2(1, R::Indication, "powerOnAlert"),        d2(3, R::Indication, "ledIndication"),
    d2(5, R::Indication, "beeperIndication"),    d2(7, R::Indication, "beepLoudness"),
    d2(9, R::Indication, "beepToneFrequency"),   d2(11, R::Indication, "beepToneDuration"),
    d2(13, R::Indication, "beepLampOption1"),    d2(15, R::Indication, "beepLampOption2"),
    d2(17, R::Indication, "beepLampOption3"),    d2(19, R::Indication, "inquiryBeep"),
    d2(21, R::Indication, "cradleBeepLoudness"),
};
// Positions 27 and 31 are two hex digits; the rest are decimal.
constexpr QueryField kTransmission[] = {
    d2(1, R::Transmission, "preambleTransmission"),
    d2(3, R::Transmission, "postambleTransmission"),
    d2(5, R::Transmission, "dataGroup1Position"),
    d2(7, R::Transmission, "dataGroup2Position"),
    d2(9, R::Transmission, "dataGroup3Position"),
    d2(11, R::Transmission, "dataGroup4Position"),
    d2(13, R::Transmission, "codeIdPosition"),
    d2(15, R::Transmission, "codeIdTransmission"),
    d2(17, R::Transmission, "codeLengthTransmission"),
    d2(19, R::Transmission, "codeNameTransmission"),
    d2(21, R::Transmission, "caseConversion"),
    d2(23, R::Transmission, "ibmCode39Conversion"),
    d2(25, R::Transmission, "ibmUsbDeviceUsage"),
    as(F::Hex2R, 27, R::Transmission, "maxTransmitMessage"),
    d2(29, R::Transmission, "ibmSliceControl"),
    as(F::Hex2R, 31, R::Transmission, "ibmMaxSliceLength"),
};
// Read from the '>9?' reply, which only models 6 to 9 ask, into the same Transmission record as
// the '>6?' fields; position 21 here is a different field from caseConversion at 21 there.
constexpr QueryField kTransmissionExtra[] = {
    d2(21, R::Transmission, "gtinEnable"),
    as(F::Hex2H, 25, R::Transmission, "charConversion1From"),
    as(F::Hex2H, 27, R::Transmission, "charConversion1To"),
    as(F::Hex2H, 29, R::Transmission, "charConversion2From"),
    as(F::Hex2H, 31, R::Transmission, "charConversion2To"),
};
// At 9 the count uses Count1E, so a reply's "1E" stores 30, where a decimal read would stop at the
// 'E' and give 1.
constexpr QueryField kScan[] = {
    d2(1, R::Scan, "scanningMode"),
    d2(3, R::Scan, "standbyDuration"),
    d2(5, R::Scan, "doubleReadTimeout"),
    d2(7, R::Scan, "doubleConfirm"),
    as(F::Count1E, 9, R::Scan, "supplementCheckCount"),
    d2(11, R::Scan, "globalMinCodeLength"),
    d2(13, R::Scan, "globalMaxCodeLength"),
    d2(15, R::Scan, "invertedImageScan"),
    d2(17, R::Scan, "ctsTrigger"),
    d2(19, R::Scan, "powerSaving"),
    d2(21, R::Scan, "positionIndication"),
    d2(23, R::Scan, "standMode"),
    d2(25, R::Scan, "handcuffAlarmDuration"),
    d2(27, R::Scan, "batchMode"),
    d2(29, R::Scan, "isbtConcatenationTimeout"),
};

// The string queries: one text each, read from position 3.
constexpr QueryField kPrefix[] = {as(F::String, 3, R::Strings, "prefix")};
constexpr QueryField kSuffix[] = {as(F::String, 3, R::Strings, "suffix")};
constexpr QueryField kPreamble[] = {as(F::String, 3, R::Strings, "preamble")};
constexpr QueryField kPostamble[] = {as(F::String, 3, R::Strings, "postamble")};
constexpr QueryField kGroup1[] = {as(F::String, 3, R::Strings, "insertGroup1")};
constexpr QueryField kGroup2[] = {as(F::String, 3, R::Strings, "insertGroup2")};
constexpr QueryField kGroup3[] = {as(F::String, 3, R::Strings, "insertGroup3")};
constexpr QueryField kGroup4[] = {as(F::String, 3, R::Strings, "insertGroup4")};
constexpr QueryField kSlot9[] = {as(F::String, 3, R::Strings, "stringSlot9")};
constexpr QueryField kSlot10[] = {as(F::String, 3, R::Strings, "stringSlot10")};
constexpr QueryField kUccId[] = {as(F::String, 3, R::Code128, "ucc128IdTextB")};

// ---- symbology replies ----

// The common positions of a symbology reply.
enum Common : unsigned {
    kP1 = 1u << 0,   // readingEnabled
    kP3 = 1u << 1,   // checkDigitVerify
    kP5 = 1u << 2,   // checkDigitTransmit
    kP7 = 1u << 3,   // maxLength
    kP9 = 1u << 4,   // minLength
    kP11 = 1u << 5,  // truncateLeading
    kP13 = 1u << 6,  // truncateEnding
    kP15 = 1u << 7,  // codeId, and the insert groups at 19 and 20
    // symbologyFields reads bits 0 to 7 only, so this takes every common position.
    kAllCommon = 0xFF,
};

// Index i up to 7 is the field of bit i in Common, at position 2i + 1; indexes 8 and 9 are the
// single-digit insert-group selects at 19 and 20.
constexpr std::array<QueryField, 10> commonFields(R record) {
    return {{d2(1, record, "readingEnabled"), d2(3, record, "checkDigitVerify"),
             d2(5, record, "checkDigitTransmit"), d2(7, record, "maxLength"),
             d2(9, record, "minLength"), d2(11, record, "truncateLeading"),
             d2(13, record, "truncateEnding"), as(F::Pairs2, 15, record, "codeId"),
             as(F::Dec1, 19, record, "insertGroupSelect1"),
             as(F::Dec1, 20, record, "insertGroupSelect2")}};
}

// The fields of a symbology query: the common positions chosen, then the
// further ones.
std::vector<QueryField> symbologyFields(R record, unsigned common,
                                        std::initializer_list<QueryField> further) {
    const auto all = commonFields(record);
    std::vector<QueryField> fields;
    // A clear bit drops its field; bit 7 brings the two insert-group selects along with the code
    // identifier, so fields stay in position order.
    for (std::size_t i = 0; i < 8; ++i) {
        if ((common & (1u << i)) == 0)
            continue;
        fields.push_back(all[i]);
        if (i == 7) {
            fields.push_back(all[8]);
            fields.push_back(all[9]);
        }
    }
    fields.insert(fields.end(), further.begin(), further.end());
    return fields;
}

// Positions 1, 3, 5, 11, 13 and 15 plus 19 and 20: everything but the lengths at 7 and 9.
constexpr unsigned kNoLengths = kP1 | kP3 | kP5 | kP11 | kP13 | kP15;
constexpr ModelSet kBelow10 = ModelSet::range(0, 9);
constexpr ModelSet k6To9 = ModelSet::range(6, 9);
constexpr ModelSet kXYModels = ModelSet::range(5, 9) | ModelSet::of({14, 15, 18});
constexpr ModelSet kIsbtModels = ModelSet::range(5, 9);

struct SymbologyQuery {
    std::string_view command;
    ModelSet models;
    // Bar position set after this query; 0 never moves the bar.
    int progress;
    // When false, the bar stays put for models that don't ask the query.
    bool progressWhenSkipped;
    std::vector<QueryField> fields;
};

const std::vector<SymbologyQuery>& symbologyQueries() {
    // Built once on the first call; the vector is a function-local static that allQueries also
    // reads from.
    static const std::vector<SymbologyQuery> queries = [] {
        const auto sym = [](std::string_view command, int progress, R record, unsigned common,
                            std::initializer_list<QueryField> further, ModelSet models = kAllModels,
                            bool whenSkipped = true) {
            return SymbologyQuery{command, models, progress, whenSkipped,
                                  symbologyFields(record, common, further)};
        };
        std::vector<SymbologyQuery> q;
        q.push_back(sym(">A?\r", 16, R::Code11, kAllCommon, {}));
        q.push_back(sym(">B?\r", 17, R::Code39, kAllCommon,
                        {d2(21, R::Code39, "format"), d2(23, R::Code39, "append"),
                         d2(25, R::Code39, "spare"), d2(27, R::Code39, "startStopTransmit")}));
        q.push_back(sym(">C?\r", 18, R::Code93, kAllCommon, {}));
        // Position 25 is read twice with disjoint model sets: isbt for models 5 to 9 and the
        // one-pair ucc128IdText for every other model, so each model stores only one of them.
        q.push_back(sym(">D?\r", 19, R::Code128, kAllCommon,
                        {d2(21, R::Code128, "format"), d2(23, R::Code128, "append"),
                         d2(25, R::Code128, "isbt", kIsbtModels),
                         as(F::Pairs1, 25, R::Code128, "ucc128IdText", kAllModels - kIsbtModels),
                         as(F::Pairs1, 27, R::Code128, "fieldSeparator")}));
        // A raw query with a single string field, not built by sym; it shares progress 19 with
        // '>D?'.
        q.push_back({">8AK?\r", k6To9, 19, true, {kUccId[0]}});
        q.push_back(
            sym(">E?\r", 20, R::Codabar, kAllCommon,
                {d2(21, R::Codabar, "startStopType"), d2(23, R::Codabar, "startStopTransmit")}));
        q.push_back(sym(">F?\r", 21, R::Ean8, kNoLengths,
                        {d2(21, R::Ean8, "supplementDigits"),
                         d2(23, R::Ean8, "truncationExpansion"), d2(25, R::Ean8, "expansion")}));
        q.push_back(
            sym(">G?\r", 22, R::Ean13, kNoLengths,
                {d2(21, R::Ean13, "supplementDigits"), d2(23, R::Ean13, "spare"),
                 d2(25, R::Ean13, "isbnConversion"), as(F::Pairs1, 27, R::Ean13, "isbnId")}));
        {
            // Industrial 2 of 5 reads positions 3 and 5 into other fields.
            SymbologyQuery h = sym(">H?\r", 23, R::Industrial25, kAllCommon & ~(kP3 | kP5), {});
            // With positions 3 and 5 dropped from the common set, the fields start 1, 7, 9 ...;
            // inserting after the first restores the order 1, 3, 5, 7.
            h.fields.insert(h.fields.begin() + 1, {d2(3, R::Industrial25, "spare"),
                                                   d2(5, R::Industrial25, "morvellanEnabled")});
            q.push_back(std::move(h));
        }
        q.push_back(sym(
            ">I?\r", 24, R::Interleaved25, kAllCommon,
            {d2(21, R::Interleaved25, "spare"), as(F::Pairs1, 23, R::Interleaved25, "spareText"),
             d2(25, R::Interleaved25, "fixedLength1"), d2(27, R::Interleaved25, "fixedLength2")}));
        q.push_back(sym(">J?\r", 25, R::Standard25, kAllCommon, {}));
        q.push_back(sym(">K?\r", 26, R::MsiPlessey, kAllCommon, {}));
        q.push_back(sym(">L?\r", 27, R::UkPlessey, kAllCommon, {}));
        q.push_back(sym(">M?\r", 28, R::Telepen, kAllCommon, {d2(21, R::Telepen, "format")}));
        q.push_back(
            sym(">N?\r", 29, R::UpcA, kNoLengths,
                {d2(21, R::UpcA, "supplementDigits"), d2(23, R::UpcA, "truncationExpansion")}));
        q.push_back(
            sym(">O?\r", 30, R::UpcE, kNoLengths,
                {d2(21, R::UpcE, "supplementDigits"), d2(23, R::UpcE, "truncationExpansion"),
                 d2(25, R::UpcE, "expansion"), d2(27, R::UpcE, "upcE1")}));
        q.push_back(sym(">P?\r", 31, R::Matrix25, kAllCommon, {}));
        // The last two arguments: only models 0 to 9 ask it, and for other models the bar is not
        // moved to 32.
        q.push_back(sym(">Q?\r", 32, R::Pdf417, kP1 | kP11 | kP13 | kP15,
                        {d2(21, R::Pdf417, "escapeSequence")}, kBelow10, false));
        q.push_back(sym(">R?\r", 33, R::Code16k, kP1 | kP11 | kP13 | kP15, {}, kBelow10));
        q.push_back(sym(">S?\r", 34, R::ChinaPost, kAllCommon & ~(kP3 | kP5), {}));
        q.push_back(sym(">T?\r", 35, R::DataBar14, kAllCommon & ~kP3,
                        {d2(23, R::DataBar14, "ucc128Emulation")}));
        q.push_back(sym(">U?\r", 36, R::DataBarLimited, kAllCommon & ~kP3,
                        {d2(23, R::DataBarLimited, "ucc128Emulation")}));
        q.push_back(sym(">V?\r", 37, R::DataBarExpanded, kAllCommon & ~(kP3 | kP5),
                        {d2(23, R::DataBarExpanded, "ucc128Emulation")}));
        q.push_back(sym(">W?\r", 38, R::ItalianPharma, kAllCommon & ~(kP3 | kP5),
                        {d2(21, R::ItalianPharma, "leadingA")}));
        q.push_back(sym(">X?\r", 39, R::MicroPdf, kP1 | kP11 | kP13 | kP15,
                        {d2(21, R::MicroPdf, "escapeSequence")}, kXYModels, false));
        q.push_back(sym(">Y?\r", 40, R::EanUcc, kAllCommon & ~(kP3 | kP5),
                        {d2(23, R::EanUcc, "ucc128Emulation")}, kXYModels, false));
        // Code 4/5: position 1, the code identifier and the insert groups.
        {
            SymbologyQuery z = sym(">Z?\r", 0, R::Code45, kP1 | kP15,
                                   {d2(23, R::Code45, "dataFormat")}, k6To9, false);
            q.push_back(std::move(z));
        }
        return q;
    }();
    return queries;
}

const std::vector<GroupQuery>& allQueries() {
    static const std::vector<GroupQuery> queries = [] {
        // Asked in this order. '>9?' shares progress 6 with '>6?', and '>8AI?' and '>8AJ?' share
        // 15 with '>8AH?', so a skipped extra query only sets the same position again.
        std::vector<GroupQuery> q = {
            {">1?\r", kAllModels, 1, true, kInterface},
            {">2?\r", kAllModels, 2, true, kKeyboard},
            {">3?\r", kAllModels, 3, true, kRs232},
            {">4?\r", kBelow10, 4, true, kWand},
            {">5?\r", kAllModels, 5, true, kIndication},
            {">6?\r", kAllModels, 6, true, kTransmission},
            {">9?\r", k6To9, 6, true, kTransmissionExtra},
            {">7?\r", kAllModels, 7, true, kScan},
            {">8AA?\r", kAllModels, 8, true, kPrefix},
            {">8AB?\r", kAllModels, 9, true, kSuffix},
            {">8AC?\r", kAllModels, 10, true, kPreamble},
            {">8AD?\r", kAllModels, 11, true, kPostamble},
            {">8AE?\r", kAllModels, 12, true, kGroup1},
            {">8AF?\r", kAllModels, 13, true, kGroup2},
            {">8AG?\r", kAllModels, 14, true, kGroup3},
            {">8AH?\r", kAllModels, 15, true, kGroup4},
            {">8AI?\r", k6To9, 15, true, kSlot9},
            {">8AJ?\r", k6To9, 15, true, kSlot10},
        };
        for (const SymbologyQuery& s : symbologyQueries())
            q.push_back({s.command, s.models, s.progress, s.progressWhenSkipped, s.fields});
        return q;
    }();
    return queries;
}

// The characters of a field: as many as the reply holds of `count` from
// `position`.
std::string_view fieldText(std::string_view reply, std::size_t position, std::size_t count) {
    // A position past the end gives an empty text; a field cut short by the reply's end gives what
    // is there.
    if (position >= reply.size())
        return {};
    return reply.substr(position, count);
}

// The string form: pairs from position 3 up to a pair "00" or "OK".
std::string stringField(std::string_view group) {
    std::size_t end = 3;
    // Stops at the first "00" or "OK" pair, or when fewer than two characters remain.
    while (end + 1 < group.size()) {
        const std::string_view pair = group.substr(end, 2);
        if (pair == "00" || pair == "OK")
            break;
        end += 2;
    }
    // Example: from position 3 the pairs "41", "42", "00" stop at end 7, so the four characters
    // "4142" become two characters with codes 65 and 66. A group of four characters or fewer gives
    // an empty text.
    const std::string_view pairs = fieldText(group, 3, end > 3 ? end - 3 : 0);
    return HexPairsToEscapedText(pairs, pairs.size() / 2);
}

void storeField(DocumentData& doc, const QueryField& f, std::string_view group) {
    const FieldRef ref = commandField(f.record, f.field);
    const auto text = [&](std::size_t count) { return fieldText(group, f.position, count); };
    switch (f.form) {
        case F::Dec2:
            wordAt(doc.records(), ref) = atoiText(text(2));
            break;
        case F::Dec1:
            wordAt(doc.records(), ref) = atoiText(text(1));
            break;
        case F::Hex2R:
            // Example: "1F" stores 31 in both hex forms; they differ on lowercase, which
            // RadixTextToNumber reads as hex and HexTextToNumber counts as 0.
            wordAt(doc.records(), ref) = RadixTextToNumber(text(2), 16);
            break;
        case F::Hex2H:
            wordAt(doc.records(), ref) = HexTextToNumber(text(2), 2);
            break;
        case F::Pairs1:
            textAt(doc.records(), ref) = HexPairsToEscapedText(text(2), 1);
            break;
        case F::Pairs2:
            textAt(doc.records(), ref) = HexPairsToEscapedText(text(4), 2);
            break;
        // String ignores f.position and always reads the pair run from 3; every other form reads
        // at f.position.
        case F::String:
            textAt(doc.records(), ref) = stringField(group);
            break;
        case F::Count1E:
            // 0x1E is 30; any other text is read as a decimal number.
            wordAt(doc.records(), ref) = text(2) == "1E" ? 30 : atoiText(text(2));
            break;
    }
}

int decimalDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

}  // namespace

// ---- helpers ----

std::string HexPairsToEscapedText(std::string_view text, std::size_t pairs) {
    std::string out;
    for (std::size_t i = 0; i < pairs && 2 * i + 1 < text.size(); ++i) {
        const char first = text[2 * i];
        const char second = text[2 * i + 1];
        // A first digit of 2 to 7 becomes one character of code 16 * first + low, from 32 to 127,
        // and an unreadable low digit counts as 0. Any other pair is kept written out as a
        // backslash, 'x' and the two characters.
        if (first >= '2' && first <= '7') {
            const int low = std::max(hexDigitValue(second), 0);
            out += static_cast<char>(16 * (first - '0') + low);
        } else {
            out += "\\x";
            out += first;
            out += second;
        }
    }
    // The text is cut where either written-out stop pair first appears, so "4100" read as two
    // pairs gives the character of code 65 alone.
    for (const std::string_view stop : {std::string_view("\\x00"), std::string_view("\\xOK")}) {
        const auto at = out.find(stop);
        if (at != std::string::npos)
            out.resize(at);
    }
    return out;
}

int HexTextToNumber(std::string_view text, std::size_t count) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Digits past the text's end, and characters other than 0-9 and A-F, count as 0 yet still
        // shift: "1" with count 2 gives 16.
        const char c = i < text.size() ? text[i] : '\0';
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : 0;
        value = value * 16 + digit;
    }
    return value;
}

// Above radix 10, 0-9 and any letter A-Z in either case map to 0-35; other characters, and any
// radix above 36, give 100.
int RadixDigitValue(char c, int radix) {
    if (radix > 36)
        return 100;
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (radix <= 10)
        return std::max(decimalDigit(upper), 0);
    if (upper >= '0' && upper <= '9')
        return upper - '0';
    if (upper >= 'A' && upper <= 'Z')
        return upper - 'A' + 10;
    return 100;
}

int RadixTextToNumber(std::string_view text, int radix) {
    // Long texts would overflow: the sum is kept in 64 bits and saturates
    // at the largest int (the replies only ever hold two digits).
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    std::int64_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i + 1 == text.size()) {
            value += RadixDigitValue(text[i], radix);
            break;
        }
        // radix to the power of the digits that follow, by repeated
        // squaring in single precision.
        float power = 1.0f;
        float base = static_cast<float>(radix);
        // Example: "1F" in radix 16: the '1' has one digit after it, so power is 16 and value 16;
        // the last digit then adds 15, total 31.
        for (std::size_t e = text.size() - 1 - i; e > 0; e >>= 1) {
            if (e & 1)
                power *= base;
            base *= base;
        }
        const float term = power * static_cast<float>(RadixDigitValue(text[i], radix));
        if (term >= static_cast<float>(kMax))
            return static_cast<int>(kMax);
        value += static_cast<std::int64_t>(power) * RadixDigitValue(text[i], radix);
        if (value >= kMax)
            return static_cast<int>(kMax);
    }
    return static_cast<int>(value);
}

int atoiText(std::string_view text) {
    std::size_t i = 0;
    // As with atoi: leading whitespace, one optional sign, then digits up to the first other
    // character; "1E" gives 1 and an empty text 0.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Saturates at the largest int instead of overflowing.
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    std::int64_t value = 0;
    for (; i < text.size() && decimalDigit(text[i]) >= 0; ++i)
        value = std::min(value * 10 + decimalDigit(text[i]), kMax);
    return static_cast<int>(negative ? -value : value);
}

std::optional<int> identifiedModel(std::string_view reply) {
    // Only the text from the first '/' on is searched, and a reply without one names no model.
    const auto slash = reply.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view from = reply.substr(slash);
    for (const IdentityText& id : kIdentities) {
        if (from.find(id.text) != std::string_view::npos)
            return id.model;
    }
    return std::nullopt;
}

std::span<const GroupQuery> groupQueries() {
    return allQueries();
}

void readGroupReply(DocumentData& doc, const GroupQuery& query, std::string_view reply) {
    // The reply is a zero-terminated text.
    reply = reply.substr(0, reply.find('\0'));
    const auto at = reply.find(query.key());
    // A reply without the query's key leaves the document untouched.
    if (at == std::string_view::npos)
        return;
    const std::string_view group = reply.substr(at);
    for (const QueryField& f : query.fields) {
        // Fields meant for other models are skipped, so the same position can feed different
        // fields per model.
        if (f.models.contains(doc.modelIndex))
            storeField(doc, f, group);
    }
}

// ---- the road ----

ImportResult CommandLineImport::fail(const std::string& text, const std::string& caption) {
    // Closes the port, shows the error and returns a value-initialized result.
    link_.port().PortClose_Entry();
    ui_.message(text, caption, MessageIcon::Error);
    return {};
}

CommandLineImport::Asked CommandLineImport::ask(std::string_view command, std::int64_t waitMs) {
    // reply_ is cleared and stale input dropped first, so the classification below sees only this
    // command's answer.
    reply_.clear();
    link_.discardInput();
    if (!link_.write(command))
        return Asked::WriteFailed;
    // The whole wait passes before reading, however early the scanner answers.
    link_.clock().sleepMs(waitMs);
    link_.readInto(reply_, kReplyBytes);
    if (reply_.empty())
        return Asked::Silent;
    return replyHoldsOk(reply_) ? Asked::Confirmed : Asked::Unconfirmed;
}

ImportResult CommandLineImport::run(DocumentData& work, const SerialPortSettings& record,
                                    const std::function<void(const std::string&)>& named) {
    // Each wait below divides a constant by this rate, so faster lines wait less.
    const std::int64_t rate = BaudRateOfCode(record.baudCode);
    const std::string& notReady = texts_.deviceNotReady;

    // Which scanner is it?
    Asked asked = ask(kModelQuery, kDumpWait / rate);
    // A model-query reply without OK gets the version query, asked the same way; silence or a
    // failed write after either ends the run.
    if (asked == Asked::Unconfirmed)
        asked = ask(kVersionQuery, kDumpWait / rate);
    if (asked == Asked::Silent || asked == Asked::WriteFailed)
        return fail(notReady, texts_.dataImport);
    bool reset = false;
    // Only a confirmed reply sets the model, applies its import defaults and marks the result as
    // reset; an unrecognised model text keeps the document's modelIndex.
    if (asked == Asked::Confirmed) {
        if (const auto model = identifiedModel(reply_))
            work.modelIndex = *model;
        if (named)
            named(modelName_ ? modelName_(work.modelIndex) : std::string());
        // The status bar's scanner pane shows the model from now on; a
        // later failure drops the copy and the session names the
        // document's model there again.
        ui_.setSelectedScanner(work.modelIndex);
        applyImportDefaults(work);
        reset = true;
    } else if (!link_.SendSerialCommandExpectOk(kVersionQuery, reply_)) {
        return fail(texts_.cantDump, texts_.errorMessage);
    }

    // One query per group.
    bool first = true;
    for (const GroupQuery& query : groupQueries()) {
        const bool runs = query.models.contains(work.modelIndex);
        if (runs) {
            // The first query asked waits longer than the rest; skipped queries don't count as
            // first.
            asked = ask(query.command, (first ? kFirstQueryWait : kLaterQueryWait) / rate);
            first = false;
            if (asked == Asked::Silent || asked == Asked::WriteFailed)
                return fail(notReady, std::string(query.command));
            // An unconfirmed reply gets a second try through SendSerialCommandExpectOk; only if
            // that fails does the run stop.
            if (asked == Asked::Unconfirmed &&
                !link_.SendSerialCommandExpectOk(query.command, reply_)) {
                return fail(texts_.cantDump, texts_.errorMessage);
            }
            readGroupReply(work, query, reply_);
        }
        // A skipped query still sets its position unless progressWhenSkipped is false; progress 0
        // never sets one.
        if (query.progress > 0 && (runs || query.progressWhenSkipped))
            ui_.setProgress(query.progress);
    }

    ui_.setProgress(kProgressEnd);
    link_.port().PortClose_Entry();
    ui_.message(texts_.importComplete, texts_.appTitle, MessageIcon::None);
    return {ImportOutcome::Completed, true, reset};
}

}  // namespace brindle

/*
 * Holds one constant table that says, for each byte of the parameter image, which document field
 * it carries and how it is coded, and drives every encoder and decoder from that table. Small
 * constexpr builders assemble the rows. A row starts with every byte unwritten, the symbology
 * template fills the common bytes, and with and unsignedAt patch copies of it. BuildParamImage and
 * DecodeParamImage walk the same table for group rows, texts, rules and symbology rows.
 * ApplyCommandLineToImage writes command lines straight into an image's bytes and does not consult
 * the table.
 */
#include "link/param_image.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "link/command_codes.h"
#include "link/escape_text.h"

namespace brindle {

namespace {

using C = ParamCoding;
using R = RecordId;

// Builders for the table's bytes; because kRows is constexpr, every row is assembled at compile
// time. A raw byte reads back signed unless rawUnsigned or unsignedAt sets unsignedRead.
constexpr ParamByte raw(std::string_view field) {
    return {C::Raw, field};
}
constexpr ParamByte rawUnsigned(std::string_view field) {
    ParamByte b{C::Raw, field};
    b.unsignedRead = true;
    return b;
}
constexpr ParamByte bcd(std::string_view field) {
    return {C::Bcd, field};
}
constexpr ParamByte pair(std::string_view high, std::string_view low) {
    return {C::Pair, high, low};
}
constexpr ParamByte text(std::string_view field, std::uint8_t length) {
    return {C::Text, field, {}, length};
}

// A row from its bytes, listed as (position, byte).
struct Placed {
    std::size_t at;
    ParamByte byte;
};
// Every position not listed stays ParamByte{}, coding None, so the encoder leaves that byte alone;
// a position listed twice keeps the later entry.
constexpr ParamRow row(char key, RecordId record, std::uint16_t start,
                       std::initializer_list<Placed> bytes) {
    ParamRow r{key, record, start, {}};
    for (const Placed& p : bytes)
        r.bytes[p.at] = p.byte;
    return r;
}

// Group rows sit back to back from byte 0: '1' gives 0, '3' gives 32 and '7' gives 96.
constexpr std::uint16_t groupStart(char key) {
    return static_cast<std::uint16_t>(kParamRowSize * static_cast<std::size_t>(key - '1'));
}

// ---- group rows ----

// Models whose scanners keep the data-group positions as BCD.
constexpr ModelSet kBcdPositionModels = ModelSet::range(21, 24);

// Read back as BCD on models 21-24 and as an unsigned byte on the others; encodeBcd stays empty,
// so on every model the byte is written as the low 8 bits of the field.
constexpr ParamByte positionByte(std::string_view field) {
    ParamByte b = rawUnsigned(field);
    b.decodeBcd = kBcdPositionModels;
    return b;
}

// Written as BCD on the two named models and read back as BCD on models 20 and 24; on any other
// model both directions use the raw, signed byte.
constexpr ParamByte handcuffByte() {
    ParamByte b = raw("handcuffAlarmDuration");
    b.encodeBcd = ModelSet::of({kLumivoModel, kZentroModel});
    b.decodeBcd = ModelSet::of({20, 24});
    return b;
}

// ---- symbology rows ----

constexpr std::uint16_t symbologyStart(char key) {
    // 'A' gives 320, 'B' gives 336 and 'Y' gives 704; the table has no 'Z' row.
    return static_cast<std::uint16_t>(kParamSymbologyStart +
                                      kParamRowSize * static_cast<std::size_t>(key - 'A'));
}

// The template every symbology row starts from; `letters` are bytes 14-15.
constexpr ParamRow symbology(char key, RecordId record, std::string_view letters) {
    // Fills bytes 0-7, 9 and 14. The two-byte codeId text also covers byte 8, and the letters also
    // cover byte 15, so bytes 10-13 stay unwritten until with places fields there.
    ParamRow r = row(key, record, symbologyStart(key),
                     {{0, raw("readingEnabled")},
                      {1, raw("checkDigitVerify")},
                      {2, raw("checkDigitTransmit")},
                      {3, bcd("maxLength")},
                      {4, bcd("minLength")},
                      {5, bcd("truncateLeading")},
                      {6, bcd("truncateEnding")},
                      {7, text("codeId", 2)},
                      {9, pair("insertGroupSelect1", "insertGroupSelect2")},
                      {14, {C::Letters, letters}}});
    return r;
}

// A copy of the row with bytes changed (a ParamByte{} entry: not written).
constexpr ParamRow with(ParamRow r, std::initializer_list<Placed> bytes) {
    for (const Placed& p : bytes)
        r.bytes[p.at] = p.byte;
    return r;
}
constexpr ParamByte kNone{};

// A copy with the raw bytes at the positions read back unsigned.
constexpr ParamRow unsignedAt(ParamRow r, std::initializer_list<std::size_t> at) {
    for (const std::size_t i : at)
        r.bytes[i].unsignedRead = true;
    return r;
}

constexpr std::string_view kXZero = "X0";
// The explicit length keeps both zero bytes; a view built from the literal alone would stop at the
// first NUL, and the Letters byte would then write nothing.
constexpr std::string_view kZeroZero{"\0\0", 2};

// Group rows must come before the symbology rows: BuildParamImage leaves its first loop at the
// first key above '7', and its second loop takes only keys from 'A', so a group row placed after a
// symbology row would never be written.
constexpr ParamRow kRows[] = {
    row('1', R::Interface, groupStart('1'),
        {{0, raw("interfaceSelection")},
         {1, raw("bluetoothConnection")},
         {2, raw("bluetoothReconnect")},
         {8, raw("upgradeMode")}}),
    row('2', R::Keyboard, groupStart('2'),
        {{0, raw("keyboardType")},
         {1, bcd("keyboardLayout")},
         {2, raw("keyboardSpeed")},
         {3, raw("functionKey")},
         {4, raw("numericKey")},
         {5, raw("capsLock")},
         {6, raw("powerOnSimulation")},
         {7, bcd("keyboardInterCharDelay")},
         {8, bcd("keyboardBlockDelay")}}),
    row('3', R::Rs232, groupStart('3'),
        {{0, raw("flowControl")},
         {1, bcd("rs232InterCharDelay")},
         {2, bcd("rs232BlockDelay")},
         {3, bcd("responseDelay")},
         {4, raw("baudRate")},
         {5, raw("parity")},
         {6, raw("dataBits")},
         {7, raw("stopBits")}}),
    row('4', R::Wand, groupStart('4'),
        {{0, raw("barSpacePolarity")},
         {1, raw("initialPolarity")},
         {2, raw("outputSpeed")},
         {5, raw("marginDelay")},
         {6, raw("transmitDelay")}}),
    row('5', R::Indication, groupStart('5'),
        {{0, raw("powerOnAlert")},
         {1, raw("ledIndication")},
         {2, raw("beeperIndication")},
         {3, raw("beepLoudness")},
         {4, bcd("beepToneFrequency")},
         {5, bcd("beepToneDuration")},
         {6, raw("beepLampOption1")},
         {7, raw("beepLampOption2")},
         {8, raw("beepLampOption3")},
         {9, raw("inquiryBeep")},
         {10, raw("cradleBeepLoudness")}}),
    row('6', R::Transmission, groupStart('6'),
        {{0, raw("preambleTransmission")},
         {1, raw("postambleTransmission")},
         {2, positionByte("dataGroup1Position")},
         {3, positionByte("dataGroup2Position")},
         {4, positionByte("dataGroup3Position")},
         {5, positionByte("dataGroup4Position")},
         {6, raw("codeIdPosition")},
         {7, raw("codeIdTransmission")},
         {8, raw("codeLengthTransmission")},
         {9, raw("codeNameTransmission")},
         {10, raw("caseConversion")},
         {11, raw("ibmCode39Conversion")},
         {12, bcd("ibmUsbDeviceUsage")},
         {13, bcd("maxTransmitMessage")},
         {14, bcd("ibmSliceControl")},
         {15, rawUnsigned("ibmMaxSliceLength")}}),
    row('7', R::Scan, groupStart('7'),
        {{0, raw("scanningMode")},
         {1, bcd("standbyDuration")},
         {2, bcd("doubleReadTimeout")},
         {3, bcd("doubleConfirm")},
         {4, bcd("supplementCheckCount")},
         {5, bcd("globalMinCodeLength")},
         {6, bcd("globalMaxCodeLength")},
         {7, bcd("invertedImageScan")},
         {8, raw("ctsTrigger")},
         {9, raw("powerSaving")},
         {10, raw("positionIndication")},
         {11, raw("standMode")},
         {12, handcuffByte()},
         {13, raw("batchMode")},
         {14, bcd("isbtConcatenationTimeout")}}),

    symbology('A', R::Code11, "H0"),
    with(symbology('B', R::Code39, "A0"), {{10, raw("format")},
                                           {11, raw("append")},
                                           {12, raw("spare")},
                                           {13, raw("startStopTransmit")}}),
    symbology('C', R::Code93, "G0"),
    unsignedAt(with(symbology('D', R::Code128, "C0"), {{10, raw("format")},
                                                       {11, raw("append")},
                                                       {12, raw("isbt")},
                                                       {13, text("fieldSeparator", 1)}}),
               {10, 11, 12}),
    unsignedAt(with(symbology('E', R::Codabar, "F0"),
                    {{10, raw("startStopType")}, {11, raw("startStopTransmit")}}),
               {10, 11}),
    unsignedAt(with(symbology('F', R::Ean8, "E4"), {{3, kNone},
                                                    {4, kNone},
                                                    {10, raw("supplementDigits")},
                                                    {11, raw("truncationExpansion")},
                                                    {12, raw("expansion")}}),
               {10, 11, 12}),
    unsignedAt(with(symbology('G', R::Ean13, "E0"), {{3, kNone},
                                                     {4, kNone},
                                                     {10, raw("supplementDigits")},
                                                     {11, raw("spare")},
                                                     {12, raw("isbnConversion")},
                                                     {13, text("isbnId", 1)}}),
               {10, 11, 12}),
    with(symbology('H', R::Industrial25, "S0"), {{1, raw("spare")}, {2, raw("morvellanEnabled")}}),
    unsignedAt(with(symbology('I', R::Interleaved25, "I0"), {{10, raw("spare")},
                                                             {11, text("spareText", 1)},
                                                             {12, raw("fixedLength1")},
                                                             {13, raw("fixedLength2")}}),
               {10, 12, 13}),
    unsignedAt(symbology('J', R::Standard25, "R0"), {0, 1, 2}),
    symbology('K', R::MsiPlessey, "M0"),
    symbology('L', R::UkPlessey, "P0"),
    with(symbology('M', R::Telepen, "B0"), {{10, raw("format")}}),
    unsignedAt(with(symbology('N', R::UpcA, "E0"), {{3, kNone},
                                                    {4, kNone},
                                                    {10, raw("supplementDigits")},
                                                    {11, raw("truncationExpansion")}}),
               {0, 1, 2, 10, 11}),
    with(symbology('O', R::UpcE, "E0"), {{3, kNone},
                                         {4, kNone},
                                         {10, raw("supplementDigits")},
                                         {11, raw("truncationExpansion")},
                                         {12, raw("expansion")},
                                         {13, raw("upcE1")}}),
    symbology('P', R::Matrix25, kXZero),
    with(symbology('Q', R::Pdf417, "L0"),
         {{1, kNone}, {2, raw("morvellanEnabled")}, {3, kNone}, {4, kNone}}),
    with(symbology('R', R::Code16k, "K0"),
         {{1, kNone}, {2, raw("morvellanEnabled")}, {3, kNone}, {4, kNone}}),
    with(symbology('S', R::ChinaPost, kXZero), {{1, kNone}, {2, raw("morvellanEnabled")}}),
    unsignedAt(with(symbology('T', R::DataBar14, "e0"),
                    {{1, kNone}, {2, raw("checkDigitTransmit")}, {11, raw("ucc128Emulation")}}),
               {11}),
    unsignedAt(with(symbology('U', R::DataBarLimited, "e0"),
                    {{1, kNone}, {2, raw("checkDigitTransmit")}, {11, raw("ucc128Emulation")}}),
               {11}),
    unsignedAt(with(symbology('V', R::DataBarExpanded, "e0"),
                    {{1, kNone}, {2, raw("morvellanEnabled")}, {11, raw("ucc128Emulation")}}),
               {11}),
    unsignedAt(with(symbology('W', R::ItalianPharma, kZeroZero),
                    {{1, kNone}, {2, raw("morvellanEnabled")}, {10, raw("leadingA")}}),
               {10}),
    unsignedAt(with(symbology('X', R::MicroPdf, "L0"), {{1, kNone},
                                                        {2, raw("morvellanEnabled")},
                                                        {3, kNone},
                                                        {4, kNone},
                                                        {10, raw("escapeSequence")}}),
               {10}),
    unsignedAt(with(symbology('Y', R::EanUcc, "e0"), {{1, kNone},
                                                      {2, raw("morvellanEnabled")},
                                                      {10, raw("spare")},
                                                      {11, raw("ucc128Emulation")}}),
               {10, 11}),
};

// Slots 1-14 run 12 bytes each from 112; slot 15 takes 280-283, and slots 16 and 17 take 284-285
// and 286-287, ending exactly where the rules begin at 288.
constexpr ParamTextSlot kTextSlots[] = {
    {"prefix", 112, 12},       {"suffix", 124, 12},       {"preamble", 136, 12},
    {"postamble", 148, 12},    {"insertGroup1", 160, 12}, {"insertGroup2", 172, 12},
    {"insertGroup3", 184, 12}, {"insertGroup4", 196, 12}, {"stringSlot9", 208, 12},
    {"stringSlot10", 220, 12}, {"stringSlot11", 232, 12}, {"stringSlot12", 244, 12},
    {"stringSlot13", 256, 12}, {"stringSlot14", 268, 12}, {"stringSlot15", 280, 4},
    {"stringSlot16", 284, 2},  {"stringSlot17", 286, 2},
};

// Marks an erased rule or an unused operand; the rule encoder and decoder pass it through as it is
// instead of converting it as BCD.
constexpr std::uint8_t kErased = 0xFF;

// Tens go to the high nibble and units to the low: 37 gives 0x37 and 5 gives 0x05, while negative
// values and anything above 99 give 0x00.
std::uint8_t toBcd(std::int32_t value) {
    if (value < 0 || value > 99)
        return 0;
    return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

// The nibbles are not checked for being decimal: 0x37 gives 37, but 0x3A gives 40 and 0xFF gives
// 165.
std::int32_t fromBcd(std::uint8_t byte) {
    return (byte >> 4) * 10 + (byte & 0x0F);
}

// The byte 0xF0 gives -16 when read signed and 240 when unsignedRead is set.
std::int32_t fromRaw(std::uint8_t byte, bool unsignedRead) {
    return unsignedRead ? byte : static_cast<std::int8_t>(byte);
}

// Writes the complete hex pairs of `pairs` into `out` from its start, at
// most out.size() bytes; how many were written.
std::size_t writeHexPairs(std::string_view pairs, std::span<std::uint8_t> out) {
    // Stops at the first character hexDigitValue rejects, at a trailing odd character, or when out
    // is full. For example, "41G2" writes the single byte 0x41 and returns 1, and the rest of out
    // keeps its values.
    std::size_t written = 0;
    for (std::size_t i = 0; i + 1 < pairs.size() && written < out.size(); i += 2) {
        const int high = hexDigitValue(pairs[i]);
        const int low = hexDigitValue(pairs[i + 1]);
        if (high < 0 || low < 0)
            break;
        out[written++] = static_cast<std::uint8_t>((high << 4) | low);
    }
    return written;
}

// The text field of "8A" + letter: its place in the image and its length.
struct TextField {
    std::size_t start;
    std::size_t length;
};
// 'A' gives 112 and 'C' gives 136, twelve bytes each up to 'N' at 268; 'O', 'P' and 'Q' have fixed
// places, and any other letter has no field.
std::optional<TextField> commandTextField(char letter) {
    if (letter >= 'A' && letter <= 'N')
        return TextField{kParamTextsStart + 12 * static_cast<std::size_t>(letter - 'A'), 12};
    if (letter == 'O')
        return TextField{280, 4};
    if (letter == 'P')
        return TextField{284, 1};
    if (letter == 'Q')
        return TextField{286, 1};
    return std::nullopt;
}

}  // namespace

// The span views the static table, so it stays valid for the whole run of the program.
std::span<const ParamRow> paramRows() {
    return kRows;
}

// A linear search in table order. Each key appears once in the table, so the first match is the
// row; '8' or 'Z' give null.
const ParamRow* findParamRow(char key) {
    for (const ParamRow& r : kRows) {
        if (r.key == key)
            return &r;
    }
    return nullptr;
}

std::span<const ParamTextSlot> paramTextSlots() {
    return kTextSlots;
}

// Each field marks its first byte. A text also marks the rest of its length, and letters mark as
// many bytes as the letters have; marks are cut off after byte 15. For the bare symbology template
// this leaves bytes 10-13 false.
std::array<bool, kParamRowSize> paramRowWrites(const ParamRow& paramRow) {
    std::array<bool, kParamRowSize> writes{};
    for (std::size_t i = 0; i < kParamRowSize; ++i) {
        const ParamByte& b = paramRow.bytes[i];
        std::size_t width = 1;
        if (b.coding == C::None)
            width = 0;
        else if (b.coding == C::Text)
            width = b.length;
        else if (b.coding == C::Letters)
            width = b.field.size();
        for (std::size_t j = i; j < i + width && j < kParamRowSize; ++j)
            writes[j] = true;
    }
    return writes;
}

// out must point at a row of at least 16 bytes, and only bytes with a coding are written. A Raw
// field becomes BCD when the document's model is in encodeBcd, otherwise its low 8 bits, so 300
// gives 0x2C. A Pair puts the first field in the high nibble: 3 and 5 give 0x35.
void EncodeParamRow(const DocumentData& doc, const ParamRow& paramRow, std::uint8_t* out) {
    const SettingsRecords& records = doc.records();
    // Each field is looked up through the row's record and the byte's field name every time it is
    // used.
    const auto word = [&](std::string_view name) {
        return wordAt(records, commandField(paramRow.record, name));
    };
    for (std::size_t i = 0; i < kParamRowSize; ++i) {
        const ParamByte& b = paramRow.bytes[i];
        switch (b.coding) {
            case C::None:
                break;
            case C::Raw:
                out[i] = b.encodeBcd.contains(doc.modelIndex)
                             ? toBcd(word(b.field))
                             : static_cast<std::uint8_t>(word(b.field) & 0xFF);
                break;
            case C::Bcd:
                out[i] = toBcd(word(b.field));
                break;
            case C::Pair:
                out[i] = static_cast<std::uint8_t>((word(b.field) * 16 | word(b.field2)) & 0xFF);
                break;
            // The escape text is unescaped into exactly length bytes, starting at this byte of the
            // row.
            case C::Text:
                UnescapeHexText(std::span<std::uint8_t>(out + i, b.length),
                                textAt(records, commandField(paramRow.record, b.field)));
                break;
            case C::Letters:
                std::copy(b.field.begin(), b.field.end(), out + i);
                break;
        }
    }
}

// texts points at image byte 112, so each slot's start is taken relative to it: prefix lands at
// offset 0 and stringSlot15 at offset 168.
void EncodeParamTexts(const DocumentData& doc, std::uint8_t* texts) {
    for (const ParamTextSlot& slot : kTextSlots) {
        UnescapeHexText(
            std::span<std::uint8_t>(texts + (slot.start - kParamTextsStart), slot.length),
            textAt(doc.records(), commandField(R::Strings, slot.field)));
    }
}

// rules points at image byte 288, and each document rule takes three bytes. A rule that is off
// becomes FF FF FF whatever its operands hold; otherwise operation 2 with operands 15 and 0xFF
// gives 02 15 FF.
void EncodeParamRules(const DocumentData& doc, std::uint8_t* rules) {
    for (std::size_t i = 0; i < doc.dataRules.rows.size(); ++i) {
        const DataRuleRow& rule = doc.dataRules.rows[i];
        std::uint8_t* out = rules + 3 * i;
        if (rule.operation == kRuleOff) {
            out[0] = out[1] = out[2] = kErased;
            continue;
        }
        out[0] = toBcd(rule.operation);
        out[1] = rule.operandA == kErased ? kErased : toBcd(rule.operandA);
        out[2] = rule.operandB == kErased ? kErased : toBcd(rule.operandB);
    }
}

// Writes over image in place, so when the buffer holds a scanner's image, every byte the table
// does not name keeps that scanner's value, including bytes 720-839.
void BuildParamImage(const DocumentData& doc, ParamImage& image) {
    for (const ParamRow& r : kRows) {
        if (r.key > '7')
            break;
        EncodeParamRow(doc, r, image.data() + r.start);
    }
    EncodeParamTexts(doc, image.data() + kParamTextsStart);
    EncodeParamRules(doc, image.data() + kParamRulesStart);
    image[318] = kErased;
    image[319] = kErased;
    for (const ParamRow& r : kRows) {
        if (r.key >= 'A')
            EncodeParamRow(doc, r, image.data() + r.start);
    }
}

// The word lambda returns a reference, so each assignment writes straight into the document
// record. Letters bytes are constants of the table and are not read back.
void DecodeParamRow(DocumentData& doc, const ParamRow& paramRow, const std::uint8_t* in) {
    SettingsRecords& records = doc.records();
    const auto word = [&](std::string_view name) -> std::int32_t& {
        return wordAt(records, commandField(paramRow.record, name));
    };
    for (std::size_t i = 0; i < kParamRowSize; ++i) {
        const ParamByte& b = paramRow.bytes[i];
        switch (b.coding) {
            case C::None:
            case C::Letters:
                break;
            case C::Raw:
                // Membership of the document's model in decodeBcd picks the reading: the byte 0x21
                // gives 21 as BCD and 33 as a raw byte.
                word(b.field) = b.decodeBcd.contains(doc.modelIndex)
                                    ? fromBcd(in[i])
                                    : fromRaw(in[i], b.unsignedRead);
                break;
            case C::Bcd:
                word(b.field) = fromBcd(in[i]);
                break;
            case C::Pair:
                // The byte is made signed before the shift, so the high field keeps the sign: 0x35
                // gives 3 and 5, while 0xF3 gives -1 and 3.
                word(b.field) = static_cast<std::int8_t>(in[i]) >> 4;
                word(b.field2) = in[i] & 0x0F;
                break;
            case C::Text:
                EscapeControlBytes(std::span<const std::uint8_t>(in + i, b.length),
                                   textAt(records, commandField(paramRow.record, b.field)));
                break;
        }
    }
    // The Code 128 row carries no UCC/EAN-128 identifier: it is the one the
    // texts brought in slot 17.
    if (paramRow.record == R::Code128)
        doc.code128Settings.ucc128IdText = doc.stringSettings.stringSlot17;
}

// Reads as many rules as the document has rows, three bytes each. The byte 0x15 gives 15, and 0xFF
// in any position stays 0xFF.
void DecodeParamRules(DocumentData& doc, const std::uint8_t* rules) {
    const auto value = [](std::uint8_t byte) {
        return byte == kErased ? kErased : static_cast<std::uint8_t>(fromBcd(byte));
    };
    for (std::size_t i = 0; i < doc.dataRules.rows.size(); ++i) {
        DataRuleRow& rule = doc.dataRules.rows[i];
        rule.operation = value(rules[3 * i]);
        rule.operandA = value(rules[3 * i + 1]);
        rule.operandB = value(rules[3 * i + 2]);
    }
}

// The fixed-extent span makes callers pass exactly the 720 bytes that travel; nothing past byte
// 719 is read.
void DecodeParamImage(DocumentData& doc, std::span<const std::uint8_t, kParamImageSerialSize> image,
                      ParamTextDecoder decodeText,
                      const std::function<void(int position)>& progress) {
    const auto report = [&](int position) {
        if (progress)
            progress(position);
    };
    // Positions start at 2: row 1 reports nothing, and rows 2-7 report 2-7 before each is decoded.
    int position = 2;
    for (const ParamRow& r : kRows) {
        // This loop uses continue rather than break, so it does not rely on the group rows coming
        // first in the table.
        if (r.key > '7')
            continue;
        if (r.key > '1')
            report(position++);
        DecodeParamRow(doc, r, image.data() + r.start);
    }
    // Each slot's bytes go through decodeText, and the returned string replaces the whole field in
    // the strings record.
    for (const ParamTextSlot& slot : kTextSlots) {
        textAt(doc.records(), commandField(R::Strings, slot.field)) =
            decodeText(image.subspan(slot.start, slot.length));
    }
    DecodeParamRules(doc, image.data() + kParamRulesStart);
    report(8);
    for (const ParamRow& r : kRows) {
        if (r.key < 'A')
            continue;
        DecodeParamRow(doc, r, image.data() + r.start);
        // Only row A reports progress; rows B-Y decode without a report.
        if (r.key == 'A')
            report(9);
    }
}

int ApplyCommandLineToImage(std::string_view line, ParamImage& image) {
    // The leading '>' is optional. After it is dropped, at least two characters are needed to tell
    // which kind of line this is.
    if (!line.empty() && line.front() == '>')
        line.remove_prefix(1);
    if (line.size() < 2)
        return 1;
    const char c0 = line[0];
    const char c1 = line[1];
    const std::span<std::uint8_t> all(image);

    // For example, "3#0A05" writes 0x0A at byte 32 and 0x05 at byte 33, while bytes 34-47 keep
    // their values.
    if (c0 >= '1' && c0 <= '7' && c1 == '#') {
        writeHexPairs(
            line.substr(2),
            all.subspan(kParamRowSize * static_cast<std::size_t>(c0 - '1'), kParamRowSize));
        return 1;
    }
    // For example, "8AC41" writes 0x41 at byte 136 and zeroes bytes 137-147. A letter outside A-Q
    // falls through, and because '8' matches none of the later cases, such a line changes nothing.
    if (c0 == '8' && c1 == 'A' && line.size() >= 3) {
        if (const auto field = commandTextField(line[2])) {
            const auto target = all.subspan(field->start, field->length);
            const std::size_t written = writeHexPairs(line.substr(3), target);
            std::fill(target.begin() + static_cast<std::ptrdiff_t>(written), target.end(), 0);
            return 1;
        }
    }
    // Rule r sits at 288 + 3r, so rule 9 ends at byte 317, just before the two 0xFF bytes.
    if (c0 == '9' && c1 >= '0' && c1 <= '9') {
        const auto rule = all.subspan(kParamRulesStart + 3 * static_cast<std::size_t>(c1 - '0'), 3);
        // A bare "9r" leaves the rule as it was.
        if (line.size() < 3)
            return 1;
        if (line[2] == 'E') {
            std::fill(rule.begin(), rule.end(), kErased);
            return 1;
        }
        if (line[2] < '0' || line[2] > '9')
            return 1;
        // For example, "9231507" stores 3 at byte 294, then 0x15 and 0x07 at bytes 295 and 296.
        // Hex pairs of decimal digits give the same bytes toBcd would, and a single digit's value
        // equals its BCD form.
        rule[0] = static_cast<std::uint8_t>(line[2] - '0');
        writeHexPairs(line.substr(3), rule.subspan(1));
        return 1;
    }
    // "B#" addresses byte 336, the same start symbologyStart gives for row B.
    if (c0 >= 'A' && c0 <= 'Z' && c1 == '#') {
        writeHexPairs(
            line.substr(2),
            all.subspan(kParamSymbologyStart + kParamRowSize * static_cast<std::size_t>(c0 - 'A'),
                        kParamRowSize));
        return 1;
    }
    return 1;
}

// Lets other files use the file-local BCD conversions, with the same results and out-of-range
// behaviour.
std::uint8_t paramToBcd(std::int32_t value) {
    return toBcd(value);
}

std::int32_t paramFromBcd(std::uint8_t byte) {
    return fromBcd(byte);
}

}  // namespace brindle

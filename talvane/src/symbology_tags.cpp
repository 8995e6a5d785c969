/*
 * Builds, once, the table that the symbology item code walks. For each index it records the name,
 * the sub-record kind and offset inside SymbologyConfig, and the tags used to write and read
 * flags, set the length limits, apply defaults, enable, and query ranges. row() derives a row's
 * tags from a three-character prefix by one common rule, and build() then overrides the rows that
 * differ. symbologyTable() returns the same vector on every call. kOcrTags describes the OCR
 * settings, with their mask bits, field offsets and text widths, and subRecordSize gives each
 * kind's record size.
 */
#include "symbology_tags.h"

#include <cstddef>

#include "talvane.h"

namespace talvane {

const char kCodeIdentifiers[48] = "zzahjbliywddexROrPsycccjBCAfqJLKgTm?=<fnQtoWcNM";

// Width 0 marks a 32-bit integer field; a nonzero width is a text buffer whose text must end in a
// NUL to be written. Readers pick entries by position (0, 2, 3, 4 and 5), so the order matters.
// OCRGPG takes mask bit 0x80 and OCRGPH takes 0x40.
const OcrTag kOcrTags[6] = {
    {"OCRENA", 0x8, offsetof(OcrRecord, mode), 0},
    {"OCRDIR", 0x10, offsetof(OcrRecord, direction), 0},
    {"OCRTMP", 0x20, offsetof(OcrRecord, templateText), sizeof(OcrRecord::templateText)},
    {"OCRGPG", 0x80, offsetof(OcrRecord, groupG), sizeof(OcrRecord::groupG)},
    {"OCRGPH", 0x40, offsetof(OcrRecord, groupH), sizeof(OcrRecord::groupH)},
    {"OCRCHK", 0x100, offsetof(OcrRecord, checkChars), sizeof(OcrRecord::checkChars)},
};

// An unknown kind gives 0, which no record's size field can match.
uint32_t subRecordSize(SubRecord kind) {
    switch (kind) {
        case SubRecord::Lengths:
            return sizeof(SymbologyRecord);
        case SubRecord::Flags:
            return sizeof(SymbologyFlagsRecord);
        case SubRecord::Ocr:
            return sizeof(OcrRecord);
    }
    return 0;
}

namespace {

// The byte offset of a member in SymbologyConfig becomes the row's offset. Cache access and
// whole-item records both locate sub-records by it.
#define AT(member) static_cast<uint32_t>(offsetof(SymbologyConfig, member))

using Flags = std::vector<FlagTag>;
using Tags = std::vector<std::string>;

// A row by the common rule: P + "ENA" (bit 0) then the options; the mask-0x1
// read asks P + "ENA" and the options, unless given.
SymbologyTags row(int index, const char* name, const std::string& p, SubRecord kind,
                  uint32_t offset, Flags options = {}, Tags read = {},
                  DefaultsAction defaults = DefaultsAction::Tags) {
    // The empty braces start the tag lists empty, for the steps below to fill.
    SymbologyTags t{index, name, kind, offset, {}, {}, {}, {}, defaults, {}, {}, {}};
    // The enable flag is always bit 0 and always the first write flag.
    t.writeFlags.push_back({p + "ENA", 0, FlagKind::Bit});
    for (auto& o : options)
        t.writeFlags.push_back(o);
    // Without given read tags, a read asks for the same tags that a write sends.
    if (read.empty())
        for (const auto& f : t.writeFlags)
            read.push_back(f.tag);
    t.readFlags = std::move(read);
    if (kind == SubRecord::Lengths) {
        t.maxTag = p + "MAX";
        t.minTag = p + "MIN";
        // The range query uses the MIN tag. Only Lengths rows get one, so Flags and OCR rows are
        // never asked for a range.
        t.rangeTag = t.minTag;
    }
    // Rows with another defaults action get no DFT tag; defaultsStep handles them.
    if (defaults == DefaultsAction::Tags)
        t.defaultsTags = {p + "DFT"};
    t.enableTags = {p + "ENA"};
    return t;
}

std::vector<SymbologyTags> build() {
    const auto L = SubRecord::Lengths, F = SubRecord::Flags;
    const auto B = FlagKind::Bit;
    const auto copy = DefaultsAction::Copy, enableDefault = DefaultsAction::EnableDefault;
    // These are shared by UPC-E0 and UPC-E1, which sit at the same offset and so share one flags
    // word. Only their enable bits differ: bit 0 for E0 and bit 12 for E1.
    const Flags upcEOptions = {{"UPECKX", 2, B}, {"UPENSX", 6, B},  {"UPEEXP", 11, B},
                               {"UPEARQ", 9, B}, {"UPEADS", 10, B}, {"UPEAD2", 7, B},
                               {"UPEAD5", 8, B}};
    std::vector<SymbologyTags> t;
    t.push_back(row(0, "Aztec Code", "AZT", L, AT(aztecCode), {{"AZTRUN", 14, B}}));
    {
        auto mesa = row(1, "Aztec Mesa", "1MS", F, AT(aztecMesa), {}, {}, copy);
        // Aztec Mesa has no bit-0 flag; six enables at bits 17 to 22 replace the common one, and
        // enabling sends the same tags in reverse order.
        mesa.writeFlags = {{"1MSENA", 18, B}, {"3MSENA", 19, B}, {"9MSENA", 20, B},
                           {"IMSENA", 17, B}, {"EMSENA", 22, B}, {"UMSENA", 21, B}};
        mesa.readFlags = {"1MSENA", "3MSENA", "9MSENA", "IMSENA", "EMSENA", "UMSENA"};
        mesa.enableTags = {"UMSENA", "EMSENA", "IMSENA", "9MSENA", "3MSENA", "1MSENA"};
        t.push_back(mesa);
    }
    t.push_back(row(2, "Codabar", "CBR", L, AT(codabar),
                    {{"CBRSSX", 3, B}, {"CBRCK2", 1, FlagKind::CheckThree}, {"CBRCCT", 29, B}}));
    t.push_back(row(3, "Code 11", "C11", L, AT(code11), {{"C11CK2", 1, B}}));
    t.push_back(row(4, "Code 128", "128", L, AT(code128)));
    t.push_back(row(5, "Code 39", "C39", L, AT(code39),
                    {{"C39APP", 4, B},
                     {"C39SSX", 3, B},
                     {"C39ASC", 5, B},
                     {"C39CK2", 1, FlagKind::CheckThree}}));
    t.push_back(row(6, "Code 49", "C49", L, AT(code49)));
    t.push_back(row(7, "Code 93", "C93", L, AT(code93)));
    t.push_back(row(8, "Composite", "COM", L, AT(composite), {{"COMUPC", 13, B}}, {}, copy));
    t.push_back(row(9, "Data Matrix", "IDM", L, AT(dataMatrix)));
    t.push_back(row(
        10, "EAN-8", "EA8", F, AT(ean8),
        {{"EA8CKX", 2, B}, {"EA8ARQ", 9, B}, {"EA8ADS", 10, B}, {"EA8AD2", 7, B}, {"EA8AD5", 8, B}},
        {"EA8"}));
    t.push_back(row(
        11, "EAN-13", "E13", F, AT(ean13),
        {{"E13CKX", 2, B}, {"E13ARQ", 9, B}, {"E13ADS", 10, B}, {"E13AD2", 7, B}, {"E13AD5", 8, B}},
        {"E13"}));
    t.push_back(row(12, "Interleaved 2 of 5", "I25", L, AT(interleaved25),
                    {{"I25CK2", 1, FlagKind::CheckThree}}));
    t.push_back(row(13, "MaxiCode", "MAX", L, AT(maxiCode)));
    t.push_back(row(14, "MicroPDF", "MPD", L, AT(microPdf)));
    {
        auto ocr = row(15, "OCR", "OCR", SubRecord::Ocr, AT(ocr));
        // With both flag lists cleared, OCR reads and writes go only through kOcrTags, while the
        // row keeps its OCRDFT and OCRENA tags.
        ocr.writeFlags.clear();
        ocr.readFlags.clear();
        t.push_back(ocr);
    }
    t.push_back(row(16, "PDF417", "PDF", L, AT(pdf417)));
    t.push_back(row(17, "Postnet", "NET", F, AT(postnet), {{"NETCKX", 2, B}}, {"NET"}, copy));
    t.push_back(row(18, "QR Code", "QRC", L, AT(qrCode)));
    {
        auto bar = row(19, "GS1 DataBar", "RSE", L, AT(gs1DataBar));
        // Three enables at bits 23 to 25 replace the common one, and each has its own defaults
        // tag.
        bar.writeFlags = {{"RSEENA", 23, FlagKind::DataBar},
                          {"RSLENA", 24, FlagKind::DataBar},
                          {"RSSENA", 25, FlagKind::DataBar}};
        bar.readFlags = {"RSEENA", "RSLENA", "RSSENA"};
        bar.defaultsTags = {"RSSDFT", "RSLDFT", "RSEDFT"};
        bar.enableTags = {"RSSENA", "RSLENA", "RSEENA"};
        t.push_back(bar);
    }
    t.push_back(row(20, "UPC-A", "UPA", F, AT(upcA),
                    {{"UPACKX", 2, B},
                     {"UPANSX", 6, B},
                     {"UPAARQ", 9, B},
                     {"UPAADS", 10, B},
                     {"UPAAD2", 7, B},
                     {"UPAAD5", 8, B}},
                    {"UPA"}));
    {
        // UPC-E0 reads "UE0" plus the shared "UPE", and the read asks "UPE" only once per body.
        auto e0 = row(21, "UPC-E0", "UPE", F, AT(upcE), {}, {"UE0", "UPE"});
        e0.writeFlags = {{"UPEEN0", 0, B}};
        e0.writeFlags.insert(e0.writeFlags.end(), upcEOptions.begin(), upcEOptions.end());
        e0.enableTags = {"UPEEN0"};
        t.push_back(e0);
        // UPC-E1's defaults come from the UpcE1 action, which copies UPC-E0's values with bit 12
        // cleared.
        auto e1 = row(22, "UPC-E1", "UPE", F, AT(upcE), {}, {"UE1", "UPE"}, DefaultsAction::UpcE1);
        e1.writeFlags = {{"UPEEN1", 12, B}};
        e1.writeFlags.insert(e1.writeFlags.end(), upcEOptions.begin(), upcEOptions.end());
        e1.enableTags = {"UPEEN1"};
        t.push_back(e1);
    }
    t.push_back(row(23, "ISBT 128", "ISB", F, AT(isbt128), {}, {}, enableDefault));
    t.push_back(row(24, "British Post", "BPO", F, AT(britishPost), {}, {}, enableDefault));
    t.push_back(row(25, "Canadian Post", "CAN", F, AT(canadianPost), {}, {}, enableDefault));
    t.push_back(row(26, "Australian Post", "AUS", F, AT(australianPost),
                    {{"AUSBAR", 16, B}, {"AUSINT", 17, FlagKind::AusInt}}, {"AUS"}, copy));
    t.push_back(row(27, "Straight 2 of 5 IATA", "A25", L, AT(iata25)));
    t.push_back(row(28, "Codablock F", "CBF", L, AT(codablockF)));
    t.push_back(row(29, "Japanese Post", "JAP", F, AT(japanesePost), {}, {}, enableDefault));
    t.push_back(
        row(30, "Planet Code", "PLN", F, AT(planetCode), {{"PLNCKX", 2, B}}, {"PLN"}, copy));
    t.push_back(row(31, "KIX Post", "KIX", F, AT(kixPost), {}, {}, enableDefault));
    t.push_back(row(32, "MSI", "MSI", L, AT(msi), {{"MSICHK", 2, FlagKind::MsiCheck}}));
    t.push_back(row(33, "TLC39", "T39", F, AT(tlc39), {}, {}, enableDefault));
    t.push_back(row(34, "Matrix 2 of 5", "X25", L, AT(matrix25)));
    t.push_back(row(35, "Korea Post", "KPC", L, AT(koreaPost)));
    t.push_back(row(36, "Trioptic Code", "TRI", F, AT(triopticCode), {}, {}, enableDefault));
    {
        // The C39 prefix is shared with Code 39, but this row writes and enables only C39B32 at
        // bit 0.
        auto c32 = row(37, "Code 32", "C39", F, AT(code32), {}, {}, enableDefault);
        c32.writeFlags = {{"C39B32", 0, B}};
        c32.readFlags = {"C39B32"};
        c32.enableTags = {"C39B32"};
        t.push_back(c32);
    }
    t.push_back(row(38, "Code 2 of 5", "R25", L, AT(code25)));
    t.push_back(row(39, "Plessey Code", "PLS", L, AT(plesseyCode)));
    t.push_back(row(40, "China Post", "CPC", L, AT(chinaPost)));
    t.push_back(row(41, "Telepen", "TEL", L, AT(telepen), {{"TELOLD", 26, B}}));
    t.push_back(row(42, "Code16K", "16K", L, AT(code16K)));
    t.push_back(row(43, "PosiCode", "POS", L, AT(posiCode), {{"POSLIM", 27, FlagKind::PosLim}}));
    t.push_back(row(44, "Coupon Code", "CPN", F, AT(couponCode), {}, {}, enableDefault));
    // Indices 45 and 46 are skipped elsewhere unless the engine reports the extended identity.
    t.push_back(row(45, "UPU ID tag", "TAG", F, AT(upuIdTag), {}, {}, enableDefault));
    t.push_back(row(46, "4CB", "4CB", F, AT(fourCb), {}, {}, enableDefault));
    return t;
}

#undef AT

}  // namespace

const std::vector<SymbologyTags>& symbologyTable() {
    // C++ initializes a function-local static once, on the first call, even when threads make that
    // call at the same time.
    static const std::vector<SymbologyTags> table = build();
    return table;
}

}  // namespace talvane

/*
 * Holds the tables both Xandrel roads read, and the conversions between them. The tables cover
 * nine configuration items with their masks and progress points, the symbology sub-record offsets
 * of each flag, 72 menu rows (each naming a document word and a form), two code-page lists and the
 * terminal ids. menuCommand turns a row's word into command text and storeAnswer undoes it on the
 * numeric answer, both switching on the same Form. itemRecord maps an item to its slice of the
 * document's records. fillConnectionRecord builds the serial-port record and
 * recordAfterLineCommand follows a line command into the serial settings; all tables sit in an
 * anonymous namespace behind these accessors.
 */
#include "link/xandrel_tables.h"

#include "link/serial_link.h"

#include <talvane.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace brindle::xandrel {

namespace opt = imager_option;

namespace {

// ---- Items ----

constexpr std::array<ItemRow, 9> kItems{{
    {0, MaskRule::Fixed, 15, opt::kScanningOptionsGroupFlag, 0, false, 5},
    {1, MaskRule::Fixed, 3, opt::kDeviceSettingsGroupFlag, 0, false, 0},
    {2, MaskRule::Fixed, 2047, -1, 10, false, 10},
    {3, MaskRule::Fixed, 8191, opt::kDeviceSettingsGroupFlag, 0, false, 0},
    {5, MaskRule::Symbology, 0, -1, 0, false, 0},
    {6, MaskRule::None, 0, opt::kCommunicationsGroupFlag, 20, true, 15},
    {7, MaskRule::Fixed, 4095, -1, 0, true, 0},
    {8, MaskRule::Fixed, 16383, -1, 0, false, 0},
    {9, MaskRule::Fixed, 1, opt::kOutputSequenceGroupFlag, 0, false, 20},
}};

// ---- Symbology sub-records ----

// Word offset of a sub-record inside the symbology record.
#define SUB(member) static_cast<int>(offsetof(SymbologyConfig, member) / 4)

// SUB divides a byte offset by 4, so each entry is a word offset into SymbologyConfig; each array
// is the set of sub-records one symbology flag covers, one apiece except the postal flag, which
// covers eleven.
constexpr int kCodabar[] = {SUB(codabar)};
constexpr int kCode11[] = {SUB(code11)};
constexpr int kCode128[] = {SUB(code128)};
constexpr int kCode39[] = {SUB(code39)};
constexpr int kCode93[] = {SUB(code93)};
constexpr int kUpcA[] = {SUB(upcA)};
constexpr int kUpcE[] = {SUB(upcE)};
constexpr int kEan8[] = {SUB(ean8)};
constexpr int kEan13[] = {SUB(ean13)};
constexpr int kIata25[] = {SUB(iata25)};
constexpr int kInterleaved25[] = {SUB(interleaved25)};
constexpr int kMatrix25[] = {SUB(matrix25)};
constexpr int kCode25[] = {SUB(code25)};
constexpr int kMsi[] = {SUB(msi)};
constexpr int kPlessey[] = {SUB(plesseyCode)};
constexpr int kTelepen[] = {SUB(telepen)};
constexpr int kDataBar[] = {SUB(gs1DataBar)};
constexpr int kPosiCode[] = {SUB(posiCode)};
constexpr int kTrioptic[] = {SUB(triopticCode)};
constexpr int kPostal[] = {SUB(australianPost), SUB(britishPost), SUB(canadianPost), SUB(kixPost),
                           SUB(japanesePost),   SUB(planetCode),  SUB(postnet),      SUB(koreaPost),
                           SUB(chinaPost),      SUB(upuIdTag),    SUB(fourCb)};
constexpr int kPdf417[] = {SUB(pdf417)};
constexpr int kMicroPdf[] = {SUB(microPdf)};
constexpr int kComposite[] = {SUB(composite)};
constexpr int kCode16K[] = {SUB(code16K)};
constexpr int kCode49[] = {SUB(code49)};
constexpr int kCodablockF[] = {SUB(codablockF)};
constexpr int kTlc39[] = {SUB(tlc39)};
constexpr int kAztec[] = {SUB(aztecCode)};
constexpr int kMaxiCode[] = {SUB(maxiCode)};
constexpr int kDataMatrix[] = {SUB(dataMatrix)};
constexpr int kQrCode[] = {SUB(qrCode)};
constexpr int kOcr[] = {SUB(ocr)};

// In the order of the document's 33 symbology flags.
constexpr std::array<std::span<const int>, 33> kFlagSubRecords{{
    kCodabar,  kCode11,    kCode128,  kCode39,        kCode93,     kUpcA,   kUpcE,
    kEan8,     kEan13,     kIata25,   kInterleaved25, kMatrix25,   kCode25, kMsi,
    kPlessey,  kTelepen,   kDataBar,  kPosiCode,      kTrioptic,   kPostal, kPdf417,
    kMicroPdf, kComposite, kCode16K,  kCode49,        kCodablockF, {},  // EAN-UCC Emulation
    kTlc39,    kAztec,     kMaxiCode, kDataMatrix,    kQrCode,     kOcr,
}};

// Every sub-record of the symbology record but OCR's, in record order.
constexpr int kImported[] = {
    SUB(codabar),      SUB(code11),         SUB(code128),     SUB(code39),       SUB(code49),
    SUB(code93),       SUB(composite),      SUB(dataMatrix),  SUB(ean8),         SUB(ean13),
    SUB(iata25),       SUB(interleaved25),  SUB(isbt128),     SUB(msi),          SUB(upcA),
    SUB(upcE),         SUB(australianPost), SUB(britishPost), SUB(canadianPost), SUB(kixPost),
    SUB(japanesePost), SUB(planetCode),     SUB(postnet),     SUB(aztecCode),    SUB(aztecMesa),
    SUB(codablockF),   SUB(maxiCode),       SUB(microPdf),    SUB(pdf417),       SUB(qrCode),
    SUB(gs1DataBar),   SUB(tlc39),          SUB(matrix25),    SUB(koreaPost),    SUB(triopticCode),
    SUB(code32),       SUB(code25),         SUB(plesseyCode), SUB(chinaPost),    SUB(telepen),
    SUB(code16K),      SUB(posiCode),       SUB(couponCode),  SUB(upuIdTag),     SUB(fourCb),
};
// Pins the 45 the header promises; the list holds four sub-records that no flag names (isbt128,
// aztecMesa, code32, couponCode) and leaves out OCR's, which ocrSubRecord gives on its own.
static_assert(std::size(kImported) == 45);

#undef SUB

// ---- Menu settings ----

using F = Form;

// Ordinary rows: not tolerant and with no handshake value; a progress of 0 means no progress step
// after the row.
constexpr MenuRow row(std::string_view tag, int field, Form form, int progress = 0) {
    return {tag, field, form, 0, false, progress};
}
// Serial-line rows: the import treats a failed query of one of these as no answer and goes on, and
// they carry no progress step.
constexpr MenuRow serial(std::string_view tag, int field, Form form, int handshake = 0) {
    return {tag, field, form, handshake, true, 0};
}

// The order is the order of the import's queries, and the progress points rise from 25 to 90 along
// it. The three handshake rows share the one word kMenu232Handshake, each standing for the value
// in its last argument, so storeAnswer settles that word from all three answers together.
constexpr std::array<MenuRow, 72> kMenuRows{{
    row("SEQBLK", kOutputSequence, F::Text),
    row("PRE_EN", opt::kPrefixEnabled, F::Flag),
    row("PREBK2", kPrefix, F::Text),
    row("SUF_EN", opt::kSuffixEnabled, F::Flag),
    row("SUFBK2", kSuffix, F::Text),
    row("DFMBK3", kDataFormat, F::Text),
    row("DFM_EN", opt::kDataFormatterState, F::Choice3),
    row("CBRCCT", opt::kMenuCBRCCT, F::Choice3),
    row("E13ISB", opt::kMenuE13ISB, F::Flag),
    row("OCRENA", opt::kMenuOCRENA, F::OcrMode),
    row("EANEMU", opt::kMenuEANEMU, F::Choice3),
    row("C39DCP", opt::kMenuC39DCP, F::CodePageA, 25),
    row("128DCP", opt::kMenu128DCP, F::CodePageA),
    row("C93DCP", opt::kMenuC93DCP, F::CodePageA),
    row("PDFDCP", opt::kMenuPDFDCP, F::CodePageB),
    row("COMDCP", opt::kMenuCOMDCP, F::CodePageB),
    row("AZTDCP", opt::kMenuAZTDCP, F::CodePageA),
    row("IDMDCP", opt::kMenuIDMDCP, F::CodePageA, 30),
    row("IMGVGA", opt::kMenuIMGVGA, F::Flag),
    row("IMGCOR", opt::kMenuIMGCOR, F::Flag),
    row("IMGEDG", opt::kMenuIMGEDG, F::Number),
    row("IMGHIS", opt::kMenuIMGHIS, F::Flag),
    row("IMGJQF", opt::kMenuIMGJQF, F::Number),
    row("IMGGAM", opt::kMenuIMGGAM, F::Number),
    row("IMGWNL", opt::kMenuIMGWNL, F::Number, 35),
    row("IMGWNR", opt::kMenuIMGWNR, F::Number),
    row("IMGWNT", opt::kMenuIMGWNT, F::Number),
    row("IMGWNB", opt::kMenuIMGWNB, F::Number),
    row("IMGMAR", opt::kMenuIMGMAR, F::Number),
    row("IMGSUB", opt::kMenuIMGSUB, F::Number),
    row("IMGUSH", opt::kMenuIMGUSH, F::Number),
    row("IMGHST", opt::kMenuIMGHST, F::Flag, 40),
    row("IMGINF", opt::kMenuIMGINF, F::Flag),
    row("IMGFMT", opt::kMenuIMGFMT, F::ImageFormat),
    row("IMGXFR", opt::kMenuIMGXFR, F::ImageTransfer),
    row("IMGROT", opt::kMenuIMGROT, F::Number),
    row("SNPSTY", opt::kMenuSNPSTY, F::Number),
    row("SNPLED", opt::kMenuSNPLED, F::Flag, 45),
    row("SNPDEL", opt::kMenuSNPDEL, F::Number),
    row("SNPTRY", opt::kMenuSNPTRY, F::Number),
    row("SNPWHT", opt::kMenuSNPWHT, F::Number),
    row("SNPEXP", opt::kMenuSNPEXP, F::Number),
    row("SNPGAN", opt::kMenuSNPGAN, F::Number, 50),
    row("SNPPCT", opt::kMenuSNPPCT, F::Number),
    row("SNPBEP", opt::kMenuSNPBEP, F::Flag),
    row("SNPTRG", opt::kMenuSNPTRG, F::Flag, 55),
    row("SCNAIM", opt::kMenuSCNAIM, F::Number),
    row("TRGPTO", opt::kMenuTRGPTO, F::Number),
    row("DLYRRD", opt::kMenuDLYRRD, F::Number, 60),
    row("DLYGRD", opt::kMenuDLYGRD, F::Number),
    row("TRGPCK", opt::kMenuTRGPCK, F::Flag),
    row("TRGPMS", opt::kMenuTRGPMS, F::Number),
    row("PWRLDC", opt::kMenuPWRLDC, F::Number, 70),
    row("VIDREV", opt::kMenuVIDREV, F::Flag),
    row("SCNLED", opt::kMenuSCNLED, F::Flag),
    row("ROTATN", opt::kMenuROTATN, F::Number),
    row("DLYCHR", opt::kMenuDLYCHR, F::Number),
    row("DLYFNC", opt::kMenuDLYFNC, F::Number, 80),
    row("DLYMSG", opt::kMenuDLYMSG, F::Number),
    row("BEPRPT", opt::kMenuBEPRPT, F::Number),
    row("BEPFQ1", opt::kMenuBEPFQ1, F::Number),
    row("BEPLED", opt::kMenuBEPLED, F::Flag, 90),
    row("RMVFNC", opt::kMenuRMVFNC, F::Flag),
    row("BEPBEP", opt::kMenuBEPBEP, F::Flag),
    row("TERMID", opt::kMenuTERMID, F::TerminalId),
    serial("232BAD", opt::kMenu232BAD, F::Number),
    serial("232WRD", opt::kMenu232WRD, F::Number),
    serial("232CTS", opt::kMenu232Handshake, F::Handshake, 1),
    serial("232XON", opt::kMenu232Handshake, F::Handshake, 2),
    serial("232ACK", opt::kMenu232Handshake, F::Handshake, 3),
    row("USBCTS", opt::kMenuUSBCTS, F::Flag),
    row("USBACK", opt::kMenuUSBACK, F::Flag),
}};

// A code-page word is the index into its list and the command carries the number at that index:
// word 0 of list A sends 87, word 10 sends 2; storeAnswer searches the list to turn the number
// back into its index.
constexpr std::int32_t kCodePagesA[] = {87, 82, 85, 90, 84, 81, 89, 83, 88, 86, 2,  51, 60,
                                        63, 64, 65, 52, 53, 54, 55, 56, 57, 58, 59, 71, 75};
constexpr std::int32_t kCodePagesB[] = {10, 11, 12, 13, 14, 15, 16, 17, 30, 31, 32,
                                        33, 34, 35, 36, 38, 39, 37, 51, 60, 63, 64,
                                        65, 52, 53, 54, 55, 56, 57, 58, 59, 71, 75};
// Fixes the list lengths the header gives, which also bound the indexes menuCommand accepts.
static_assert(std::size(kCodePagesA) == 26 && std::size(kCodePagesB) == 33);

// The terminal ids of menuTERMID 0, 1, 2 and of any other value, sent as
// three digits.
constexpr std::int32_t kTerminalIds[] = {124, 125, 130, 0};

// The field is used unchecked as an index into imagerOptions, so every non-text row's field must
// name a word there.
std::int32_t word(const DocumentData& doc, int field) {
    return doc.imagerOptions[static_cast<std::size_t>(field)];
}

}  // namespace

std::span<const ItemRow> items() {
    return kItems;
}

// Item 6 has its own record; every other item is found by a linear search of kAllItemsLayout,
// taking sizeBytes / 4 words from firstWord, so a 24-byte place gives six words. An item with no
// place gives an empty record.
ImagerSdk::Record itemRecord(DocumentData& doc, std::uint32_t item) {
    if (item == 6)
        return doc.imagerRegion.connectionConfig;
    for (const ConfigItemPlace& place : kAllItemsLayout) {
        if (static_cast<std::uint32_t>(place.item) == item) {
            return ImagerSdk::Record(doc.imagerRegion.allItems)
                .subspan(static_cast<std::size_t>(place.firstWord),
                         static_cast<std::size_t>(place.sizeBytes / 4));
        }
    }
    return {};
}

// A flag outside 0-32 gives an empty span, as does flag 26, whose table entry is empty.
std::span<const int> symbologySubRecords(int flag) {
    if (flag < 0 || flag >= static_cast<int>(kFlagSubRecords.size()))
        return {};
    return kFlagSubRecords[static_cast<std::size_t>(flag)];
}

std::span<const int> importedSymbologySubRecords() {
    return kImported;
}

int ocrSubRecord() {
    return kOcr[0];
}

std::span<const MenuRow> menuRows() {
    return kMenuRows;
}

// Linear search, first match; the pointer is into the static table and so stays valid.
const MenuRow* menuRow(std::string_view tag) {
    for (const MenuRow& r : kMenuRows) {
        if (r.tag == tag)
            return &r;
    }
    return nullptr;
}

// kDataFormat and every other value fall to the data-format text, so no field number fails.
std::string& textField(DocumentData& doc, int field) {
    switch (field) {
        case kOutputSequence:
            return doc.outputSequenceString;
        case kPrefix:
            return doc.prefixString;
        case kSuffix:
            return doc.suffixString;
        default:
            return doc.dataFormatString;
    }
}

// The non-const overload only selects a member, so casting the const away writes nothing.
const std::string& textField(const DocumentData& doc, int field) {
    return textField(const_cast<DocumentData&>(doc), field);
}

std::span<const std::int32_t> codePageList(Form form) {
    if (form == Form::CodePageA)
        return kCodePagesA;
    if (form == Form::CodePageB)
        return kCodePagesB;
    return {};
}

// A Text row returns its stored text as is, with no tag or dot added. Otherwise the value text
// follows the row's form and is framed as tag, value and ".": a Flag word of 7 on PRE_EN sends
// "PRE_EN0.", a Choice3 word of 5 on CBRCCT sends "CBRCCT2.", a CodePageA word of 0 on C39DCP
// sends "C39DCP87.".
std::optional<std::string> menuCommand(const MenuRow& r, const DocumentData& doc) {
    if (r.form == Form::Text)
        return textField(doc, r.field);
    const std::int32_t w = word(doc, r.field);
    std::string value;
    switch (r.form) {
        case Form::Flag:
            value = w == 1 ? "1" : "0";
            break;
        case Form::Number:
            value = std::to_string(w);
            break;
        case Form::Choice3:
            value = w == 0 ? "0" : w == 1 ? "1" : "2";
            break;
        case Form::OcrMode:
            if (w < 0 || w > 5)
                return std::nullopt;
            value = std::to_string(w);
            break;
        case Form::CodePageA:
        case Form::CodePageB: {
            const auto list = codePageList(r.form);
            if (w < 0 || w >= static_cast<std::int32_t>(list.size()))
                return std::nullopt;
            value = std::to_string(list[static_cast<std::size_t>(w)]);
            break;
        }
        case Form::ImageFormat:
            // Widened first, so word 2147483647 gives 2147483648 without overflow; word 0 sends
            // "1".
            value = std::to_string(static_cast<std::int64_t>(w) + 1);
            break;
        case Form::ImageTransfer:
            // Word 0 sends 0 and word n sends n + 1, so 1 is never sent: word 1 sends "2".
            value = std::to_string(w == 0 ? 0 : static_cast<std::int64_t>(w) + 1);
            break;
        case Form::TerminalId: {
            char digits[4];
            // Four bytes hold three digits and the terminating zero; any word outside 0-2 picks
            // the last entry, so word 9 sends "000".
            std::snprintf(digits, sizeof digits, "%03d",
                          kTerminalIds[w >= 0 && w <= 2 ? static_cast<std::size_t>(w) : 3]);
            value = digits;
            break;
        }
        case Form::Handshake: {
            // ACK/NAK also stands for any value outside 0-2.
            const bool on = r.handshake == 3 ? (w < 0 || w > 2) : w == r.handshake;
            // For the 232XON row (handshake 2), a word of 2 sends "1" while the other two rows
            // send "0"; a word of 7 turns only the ACK/NAK row on.
            value = on ? "1" : "0";
            break;
        }
        // Never reached, since Text rows returned at the top; listed so the switch names every
        // form.
        case Form::Text:
            break;
    }
    return std::string(r.tag) + value + ".";
}

// The inverse of menuCommand for numeric answers; Text rows are skipped because their answer is
// the text itself.
void storeAnswer(const MenuRow& r, std::int32_t v, DocumentData& doc) {
    if (r.form == Form::Text)
        return;
    std::int32_t& w = doc.imagerOptions[static_cast<std::size_t>(r.field)];
    switch (r.form) {
        case Form::CodePageA:
        case Form::CodePageB: {
            const auto list = codePageList(r.form);
            const auto at = std::find(list.begin(), list.end(), v);
            // An answer not in the list leaves the word as it was.
            if (at != list.end())
                w = static_cast<std::int32_t>(at - list.begin());
            break;
        }
        case Form::ImageFormat:
            // Answer 1 stores 0, undoing menuCommand's word + 1.
            w = static_cast<std::int32_t>(static_cast<std::int64_t>(v) - 1);
            break;
        case Form::ImageTransfer:
            // Answer 2 stores 1 and answer 0 stores 0; an answer of 1 also stores 0.
            w = v == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::int64_t>(v) - 1);
            break;
        case Form::TerminalId: {
            // 0 is the "000" of any other value: it comes back as 3.
            const auto at = std::find(std::begin(kTerminalIds), std::end(kTerminalIds), v);
            // An answer outside the table leaves the word unchanged; 125 stores 1.
            if (at != std::end(kTerminalIds))
                w = static_cast<std::int32_t>(at - std::begin(kTerminalIds));
            break;
        }
        case Form::Handshake:
            // Only a "1" writes, and it writes the row's own value, while an answer of 0 leaves
            // the word. With the queries in the order CTS, XON, ACK, the last row answering 1
            // decides, and the word keeps its old value when none does.
            if (v == 1)
                w = r.handshake;
            break;
        default:
            // Flag, Number, Choice3 and OcrMode answers go in unchanged, with no range check.
            w = v;
            break;
    }
}

// The answer buffer starts as replyRoom zero bytes, and the length the SDK reports is capped at
// that room before trimming, so an over-long report cannot grow the answer. The answer is kept
// whatever the SDK code says; a room of 0 gives an empty answer.
MenuExchange exchangeMenuCommand(ImagerSdk& sdk, std::string_view command, std::size_t replyRoom) {
    std::string reply(replyRoom, '\0');
    std::uint32_t length = 0;
    MenuExchange result;
    result.sdkCode = sdk.kvxSendMessage(command, reply, length);
    reply.resize(std::min<std::size_t>(length, replyRoom));
    result.answer = std::move(reply);
    return result;
}

void fillConnectionRecord(const SerialPortSettings& serial, DocumentData& doc) {
    fillConnectionRecord(serial, doc.imagerRegion.connectionConfig);
}

void fillConnectionRecord(const SerialPortSettings& serial,
                          std::span<std::int32_t, kSerialPortConfigWords> c) {
    // Word 0 is always 24 and word 5 always 1; the four words between change only for a code or
    // index that has a meaning, e.g. data-bits index 1 gives 8 and stop-bits index 0 gives 1.
    c[0] = 24;
    if (const std::int32_t speed = speedOfBaudCode(serial.baudCode); speed != 0)
        c[1] = speed;
    if (serial.dataBitsIndex == 0 || serial.dataBitsIndex == 1)
        c[2] = serial.dataBitsIndex + 7;
    if (serial.parityIndex >= 0 && serial.parityIndex <= 2)
        c[3] = std::array{'N', 'E', 'O'}[static_cast<std::size_t>(serial.parityIndex)];
    if (serial.stopBitsIndex == 0 || serial.stopBitsIndex == 1)
        c[4] = serial.stopBitsIndex + 1;
    c[5] = 1;
}

namespace {

// The SDK's rates of the "232BAD" values 0-12.
constexpr std::array<std::int32_t, 13> kEngineRates = {
    300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// The record's data-bits, parity and stop-bits indexes of the "232WRD"
// values 0-8; 9-14 (mark and space parity) have none.
struct WordFormat {
    // Indexes in the serial record's own terms, the same ones fillConnectionRecord reads.
    std::int32_t dataBitsIndex, parityIndex, stopBitsIndex;
};
// Indexed by the 232WRD word: word 5 gives 8E1, that is data-bits index 1, parity index 1,
// stop-bits index 0.
constexpr std::array<WordFormat, 9> kWordFormats = {{
    {0, 0, 0},  // 7N1
    {0, 0, 1},  // 7N2
    {1, 0, 0},  // 8N1
    {0, 1, 0},  // 7E1
    {0, 1, 1},  // 7E2
    {1, 1, 0},  // 8E1
    {0, 2, 0},  // 7O1
    {0, 2, 1},  // 7O2
    {1, 2, 0},  // 8O1
}};

}  // namespace

// Takes the record by value and returns the changed copy, leaving the caller's record alone.
SerialPortSettings recordAfterLineCommand(SerialPortSettings record, std::string_view tag,
                                          const DocumentData& doc) {
    const auto word = [&](int field) { return doc.imagerOptions[static_cast<std::size_t>(field)]; };
    if (tag == "232BAD") {
        const std::int32_t v = word(opt::kMenu232BAD);
        // A 232BAD word of 5 picks 9600 and its baud code; a word outside 0-12, or a rate
        // baudCodeOfSpeed has no code for, leaves the speed.
        if (v >= 0 && v < static_cast<std::int32_t>(kEngineRates.size())) {
            if (const auto code = baudCodeOfSpeed(kEngineRates[static_cast<std::size_t>(v)]))
                record.baudCode = *code;
        }
    } else if (tag == "232WRD") {
        const std::int32_t v = word(opt::kMenu232WRD);
        // A 232WRD word outside 0-8 leaves all three indexes.
        if (v >= 0 && v < static_cast<std::int32_t>(kWordFormats.size())) {
            const WordFormat& f = kWordFormats[static_cast<std::size_t>(v)];
            record.dataBitsIndex = f.dataBitsIndex;
            record.parityIndex = f.parityIndex;
            record.stopBitsIndex = f.stopBitsIndex;
        }
    } else if (const MenuRow* row = menuRow(tag); row && row->form == Form::Handshake) {
        // RTS/CTS and Xon/Xoff are the port's flow controls; ACK/NAK is the
        // engine's own exchange and leaves the port as it is.
        const std::int32_t flow = row->handshake == 1 ? 1 : row->handshake == 2 ? 2 : 0;
        // 232ACK gives flow 0 and changes nothing. For the other two rows, a matching word turns
        // their flow on; otherwise the flow is cleared only when it is this row's own. So a word
        // of 2 seen by the 232CTS row clears RTS/CTS but leaves Xon/Xoff set.
        if (flow != 0) {
            if (word(opt::kMenu232Handshake) == row->handshake)
                record.flowControlIndex = flow;
            else if (record.flowControlIndex == flow)
                record.flowControlIndex = 0;
        }
    }
    return record;
}

}  // namespace brindle::xandrel

/*
 * Turns a DocumentData into the bytes of a settings file and back. writeSettingsFile emits a
 * header (model word, three counted texts, version word), then a payload chosen by model: raw
 * blocks for the Moltena, Zentro and Lumivo models, fixed word ranges plus four texts for the
 * Xandrel imager, and a field-table walk over the general and symbology records for every other
 * model. ArchiveWriter and ArchiveReader hold the byte encoding, and each payload writer has a
 * reader that must consume the same items in the same order. Reading throws FormatError on
 * truncated or impossible data, and readSettingsFile turns that into a FileResult. Older versions
 * are brought up to the current form by readRecord's absent-field values and by convertOldBlocks.
 */
#include "app/settings_file.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/model_defaults.h"
#include "app/model_set.h"
#include "app/settings_fields.h"
#include "res/cp1252.h"

namespace brindle {
namespace {

// ---- Layout of the payloads ----

// Files from this version on carry the text slots 9-17 and the editing rules.
constexpr std::int32_t kVersion2050 = 2050;

// Ten three-byte rule rows fill bytes 0-29, and the spare and enable bytes take 30 and 31, which
// gives 32.
constexpr std::size_t kDataRulesBytes = 32;
constexpr std::size_t kRuleSpareByte = 30;
constexpr std::size_t kRuleEnableByte = 31;

// The older SSI blocks that files before version 2250 hold for models 17 and 19.
constexpr std::size_t kOldLumivoSsiBytes = 140;
// Eleven bytes shorter than the Lumivo form; readBlockModel reads it into the front of a 140-byte
// buffer, so the buffer's tail stays zero.
constexpr std::size_t kOldZentroSsiBytes = 129;

// Both ends are inclusive, since forEachWord visits first through last: {61, 61} is one word and
// {2, 6} is five.
struct WordRange {
    int first;
    int last;
};

// Words of the all-items record stored in a model-10 file, in order.
// clang-format off
constexpr WordRange kImagerFileWords[] = {
    {2, 6},     {8, 10},    {12, 26},   {28, 39},   {258, 261}, {263, 266}, {268, 271},
    {273, 276}, {278, 281}, {283, 286}, {288, 291}, {293, 296}, {298, 299}, {301, 302},
    {304, 307}, {309, 312}, {314, 315}, {317, 320}, {322, 323}, {325, 326}, {328, 329},
    {331, 332}, {334, 335}, {337, 338}, {340, 341}, {343, 344}, {346, 347}, {349, 352},
    {354, 355}, {357, 360}, {362, 365}, {367, 370}, {372, 375}, {377, 380}, {382, 385},
    {387, 600}, {602, 605}, {607, 610}, {612, 613}, {615, 616}, {618, 621}, {623, 626},
    {628, 631}, {633, 636}, {638, 641}, {643, 646}, {648, 649}, {651, 652}, {654, 655},
    {657, 667}, {671, 686}, {690, 703},
};
// clang-format on

// The option words in file order: 0-39 come before the all-items words,
// these after them (word 61 is stored twice; on reading the second stands).
constexpr WordRange kImagerOptionsAfter[] = {{40, 58}, {61, 61}, {59, 105}};
// A single range; writeImager and readImager pass it as a one-element span so that one forEachWord
// call handles all three range lists.
constexpr WordRange kImagerOptionsBefore{0, 39};

// The four data-formatting texts live in 512-byte zero-terminated fields.
constexpr std::size_t kImagerTextMax = kImagerTextSize - 1;

// Cuts at the first zero byte and then to 511 bytes, so the text plus its terminator fits the
// 512-byte field: "AB\0CD" becomes "AB", and a 600-byte text keeps its first 511. Writing and
// reading both pass through here, so an overlong text in a file is shortened on load.
std::string_view imagerTextContent(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    return text.substr(0, std::min(text.size(), kImagerTextMax));
}

// A template so that one list serves the const document in writeImager and the mutable one in
// readImager; the array's order is the file order of the four texts, which keeps both sides in
// step.
template <class Data>
auto imagerTexts(Data& d) {
    return std::array{&d.outputSequenceString, &d.prefixString, &d.suffixString,
                      &d.dataFormatString};
}

// ---- Writing ----

class ArchiveWriter {
public:
    // Values go out little-endian, low byte first: u32(0x12345678) writes 78 56 34 12, and
    // word(-1) writes FF FF FF FF.
    void byte(std::uint8_t b) { out_.push_back(b); }
    void u16(std::uint16_t v) {
        byte(static_cast<std::uint8_t>(v));
        byte(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void word(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }

    // A counted text of single bytes: one length byte below 255, else 0xFF and
    // a 16-bit length below 0xFFFE, else 0xFF, 0xFFFF and a 32-bit length.
    void text(std::string_view s) {
        // The thresholds stop short of 0xFF and 0xFFFE because the reader treats those values as
        // escapes. A 255-byte text starts FF FF 00, a 300-byte text starts FF 2C 01, and 65534
        // bytes need FF FF FF FE FF 00 00. Characters are written one byte each, unconverted.
        const std::size_t n = s.size();
        if (n < 0xFF) {
            byte(static_cast<std::uint8_t>(n));
        } else if (n < 0xFFFE) {
            byte(0xFF);
            u16(static_cast<std::uint16_t>(n));
        } else {
            byte(0xFF);
            u16(0xFFFF);
            u32(static_cast<std::uint32_t>(n));
        }
        for (char c : s)
            byte(static_cast<std::uint8_t>(c));
    }

    // Hands the finished buffer to the caller; writeSettingsFile calls it once, after the payload.
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
};

// ---- Reading ----

struct FormatError {
    // One of the texts below, still holding its "%1" placeholder.
    std::string message;
};

// "%1" stands for the file (FileResult).
const char* const kEndOfFile =
    "The file \"%1\" is damaged: it ends before all its settings were read.";
const char* const kTextBeyondEnd =
    "The file \"%1\" is damaged: a text is longer than the rest of the file.";
const char* const kHugeText =
    "The file \"%1\" is damaged: a text has a length that cannot be read.";

// Reads in sequence from a borrowed span, so the caller's bytes must outlive the reader. Every
// read passes through need(), which throws FormatError with kEndOfFile instead of stepping past
// the end.
class ArchiveReader {
public:
    explicit ArchiveReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::uint8_t byte() {
        need(1);
        return data_[pos_++];
    }
    std::uint16_t u16() {
        // lo is read in its own statement because the evaluation order of the two operands of | is
        // unspecified; reading both in one expression could take the bytes in either order.
        const std::uint16_t lo = byte();
        return static_cast<std::uint16_t>(lo | (std::uint16_t{byte()} << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | (std::uint32_t{u16()} << 16);
    }
    // Reinterprets the unsigned bits, so FF FF FF FF reads back as -1.
    std::int32_t word() { return static_cast<std::int32_t>(u32()); }
    void bytes(std::span<std::uint8_t> out) {
        need(out.size());
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), out.size(), out.begin());
        pos_ += out.size();
    }

    // A counted text, in the single-byte form or the 16-bit-character form
    // (0xFF, 0xFFFE, then a length counting 16-bit characters), which is
    // converted to Windows-1252 bytes.
    std::string text() {
        bool wide = false;
        const std::uint64_t length = textLength(wide);
        // Dividing what is left, rather than doubling the length, cannot overflow and rejects the
        // length before any string is allocated. For example, with 10 bytes left, a wide length of
        // 6 needs 12 bytes and fails because 6 > 5.
        if (length > remaining() / (wide ? 2 : 1))
            throw FormatError{kTextBeyondEnd};
        const auto n = static_cast<std::size_t>(length);
        if (!wide) {
            std::string s(n, '\0');
            for (char& c : s)
                c = static_cast<char>(byte());
            return s;
        }
        std::u16string s(n, u'\0');
        for (char16_t& c : s)
            c = u16();
        // Wide texts are narrowed here, so the document only ever receives single-byte text.
        return utf16ToCp1252(s);
    }

private:
    std::size_t remaining() const { return data_.size() - pos_; }
    void need(std::size_t n) const {
        if (n > remaining())
            throw FormatError{kEndOfFile};
    }

    // Decodes the prefixes ArchiveWriter::text emits, plus the wide marker: after FF, a 16-bit
    // FFFE sets wide and decoding restarts with a byte. FF FE FF 05 is a wide text of five
    // characters, FF 2C 01 is 300 single bytes, and FF FF FF followed by a 32-bit value covers
    // lengths from 65534 up.
    std::uint64_t textLength(bool& wide) {
        std::uint8_t b = byte();
        if (b < 0xFF)
            return b;
        std::uint16_t w = u16();
        if (w == 0xFFFE) {
            wide = true;
            b = byte();
            if (b < 0xFF)
                return b;
            w = u16();
        }
        if (w < 0xFFFF)
            return w;
        const std::uint32_t d = u32();
        if (d < 0xFFFFFFFFu)
            return d;
        throw FormatError{kHugeText};  // the 64-bit length form
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// ---- Generic payload ----

void writeRecord(ArchiveWriter& w, const DocumentData& d, RecordId id, bool longLayout) {
    // Walks the record's field table in order and writes each field that a current-version file of
    // this layout carries, as a word or a counted text according to its kind; readRecord must walk
    // the same table the same way.
    const RecordInfo& rec = recordInfo(id);
    for (std::size_t i = 0; i < rec.fields.size(); ++i) {
        const FieldInfo& field = rec.fields[i];
        if (!field.inFile(kSettingsFileVersion, longLayout))
            continue;
        // The table index doubles as the field's number in FieldRef, so a field's position in its
        // table is how wordAt and textAt reach it.
        const FieldRef ref{id, static_cast<std::uint16_t>(i)};
        if (field.kind == FieldKind::Word) {
            w.word(wordAt(d.records(), ref));
        } else {
            w.text(textAt(d.records(), ref));
        }
    }
}

void readRecord(ArchiveReader& r, DocumentData& d, RecordId id, std::int32_t version,
                bool longLayout) {
    // Reads each field that a file of `version` carries. A field that such a file lacks but a
    // current file has takes whenAbsent, so an older file never leaves those fields at what the
    // document held.
    const RecordInfo& rec = recordInfo(id);
    for (std::size_t i = 0; i < rec.fields.size(); ++i) {
        const FieldInfo& field = rec.fields[i];
        const FieldRef ref{id, static_cast<std::uint16_t>(i)};
        if (!field.inFile(version, longLayout)) {
            // Only the fields that an older version lacks get a value here; a
            // field no file of this layout carries keeps its default.
            if (field.inFile(kSettingsFileVersion, longLayout)) {
                setField(d.records(), ref, field.whenAbsent);
            }
        } else if (field.kind == FieldKind::Word) {
            wordAt(d.records(), ref) = r.word();
        } else {
            textAt(d.records(), ref) = r.text();
        }
    }
}

// Row i fills bytes 3i to 3i+2, so row 9 ends at byte 29, just before the spare byte; the
// zero-initialised array keeps any byte not written at zero.
void writeRules(ArchiveWriter& w, const DataRules& rules) {
    std::array<std::uint8_t, kDataRulesBytes> bytes{};
    for (std::size_t i = 0; i < rules.rows.size(); ++i) {
        bytes[3 * i] = rules.rows[i].operation;
        bytes[3 * i + 1] = rules.rows[i].operandA;
        bytes[3 * i + 2] = rules.rows[i].operandB;
    }
    bytes[kRuleSpareByte] = rules.spare;
    bytes[kRuleEnableByte] = rules.dataRulesEnable;
    w.bytes(bytes);
}

// Mirrors writeRules over the same 32 bytes, consuming the whole block even though the rows use
// only 30 of them.
void readRules(ArchiveReader& r, DataRules& rules) {
    std::array<std::uint8_t, kDataRulesBytes> bytes{};
    r.bytes(bytes);
    for (std::size_t i = 0; i < rules.rows.size(); ++i) {
        rules.rows[i] = DataRuleRow{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    }
    rules.spare = bytes[kRuleSpareByte];
    rules.dataRulesEnable = bytes[kRuleEnableByte];
}

void writeGeneric(ArchiveWriter& w, const DocumentData& d) {
    // The layout decides both which fields inFile admits and whether the rules block sits between
    // the general and symbology records.
    const bool longLayout = isLongLayout(d.modelIndex);
    for (RecordId id : generalFileOrder())
        writeRecord(w, d, id, longLayout);
    if (longLayout)
        writeRules(w, d.dataRules);
    for (RecordId id : symbologyFileOrder())
        writeRecord(w, d, id, longLayout);
}

void readGeneric(ArchiveReader& r, DocumentData& d, std::int32_t version) {
    const bool longLayout = isLongLayout(d.modelIndex);
    for (RecordId id : generalFileOrder())
        readRecord(r, d, id, version, longLayout);
    // Long-layout files before version 2050 have no rules block, so the rules keep what the
    // working copy held before the payload.
    if (longLayout && version >= kVersion2050)
        readRules(r, d.dataRules);
    for (RecordId id : symbologyFileOrder())
        readRecord(r, d, id, version, longLayout);
}

// ---- Imager payload (model 10) ----

template <class Fn>
void forEachWord(std::span<const WordRange> ranges, Fn&& fn) {
    // Calls fn with every index of each inclusive range in list order, so an index listed twice is
    // visited twice.
    for (const WordRange& range : ranges) {
        for (int i = range.first; i <= range.last; ++i)
            fn(static_cast<std::size_t>(i));
    }
}

void writeImager(ArchiveWriter& w, const DocumentData& d) {
    // The file order is option words 0-39, then the stored all-items words, then option words
    // 40-58, 61 and 59-105, then the four texts.
    const auto& options = d.imagerOptions;
    const auto& items = d.imagerRegion.allItems;
    forEachWord({&kImagerOptionsBefore, 1}, [&](std::size_t i) { w.word(options[i]); });
    // Only part of the all-items record is stored. The first ranges skip each record's leading
    // size word: {2, 6} lies in BeeperConfig's words 1-6 and {8, 10} in TriggerConfig's words
    // 7-10. No range touches VersionInfo's words 42-255 or any word past 703.
    forEachWord(kImagerFileWords, [&](std::size_t i) { w.word(items[i]); });
    forEachWord(kImagerOptionsAfter, [&](std::size_t i) { w.word(options[i]); });
    for (const std::string* text : imagerTexts(d))
        w.text(imagerTextContent(*text));
}

void readImager(ArchiveReader& r, DocumentData& d) {
    auto& options = d.imagerOptions;
    auto& items = d.imagerRegion.allItems;
    forEachWord({&kImagerOptionsBefore, 1}, [&](std::size_t i) { options[i] = r.word(); });
    // Words that no range names are not read, so they keep what the working copy held before the
    // payload.
    forEachWord(kImagerFileWords, [&](std::size_t i) { items[i] = r.word(); });
    forEachWord(kImagerOptionsAfter, [&](std::size_t i) { options[i] = r.word(); });
    for (std::string* text : imagerTexts(d))
        *text = std::string(imagerTextContent(r.text()));
}

// ---- Models 17 and 19 ----

// (signed value / 10, toward zero) x 16, kept to 8 bits.
std::uint8_t tenthsToHighNibble(std::uint8_t b) {
    // Reads the byte as signed and truncates toward zero: 35 gives 3 x 16 = 48 (0x30), and -35
    // (0xDD) gives -3 x 16 = -48, stored as 0xD0.
    const int value = static_cast<std::int8_t>(b);
    return static_cast<std::uint8_t>((value / 10) * 16);
}

std::uint8_t mapByte(std::uint8_t b, std::initializer_list<std::uint8_t> table,
                     std::uint8_t otherwise) {
    // The byte indexes the table, and anything past the table's end maps to `otherwise`: with {0,
    // 0x10, 0x30, 0x60}, 2 becomes 0x30 and 7 becomes 0.
    return b < table.size() ? *(table.begin() + b) : otherwise;
}

// Files before version 2250 hold the model block in an older form and an
// older SSI block `old`; both become the current forms.
void convertOldBlocks(std::int32_t model, std::span<std::uint8_t> block,
                      std::span<const std::uint8_t> old, SsiValueBlock& ssi) {
    // The Zentro block needs only byte 30 rescaled; for the Lumivo block, several bytes are
    // rescaled, clamped or remapped.
    if (model == kZentroModel) {
        block[30] = tenthsToHighNibble(block[30]);
    } else {
        block[219] = tenthsToHighNibble(block[219]);
        // Byte 21 is clamped to 1, and byte 223, read as signed, is clamped to at most 8, so
        // negative values of byte 223 pass unchanged.
        if (block[21] > 1)
            block[21] = 1;
        block[20] = mapByte(block[20], {0, 0x10, 0x30, 0x60}, 0);
        block[224] = mapByte(block[224], {0, 0x10, 0x30, 0x60, 0x90}, 0);
        if (static_cast<std::int8_t>(block[223]) > 8)
            block[223] = 8;
    }

    // The SSI conversion is the same for both models. Bytes 0-69 copy across, then byte 53 is
    // flipped between 0 and 1, and byte 33 is remapped (old 3 becomes 4, and any value above 8
    // becomes 2).
    std::copy_n(old.begin(), 70, ssi.begin());
    ssi[53] = static_cast<std::uint8_t>(1 - old[53]);
    ssi[33] = mapByte(old[33], {0, 1, 2, 4, 5, 7, 6, 8, 3}, 2);
    // From byte 70 on, the old block is reordered: old 112 moves to 97, old 97-110 shift up to
    // 98-111, and old 111 takes 112, while bytes 70-96 and 113-126 stay in place.
    std::copy(old.begin() + 70, old.begin() + 97, ssi.begin() + 70);
    ssi[97] = old[112];
    std::copy(old.begin() + 97, old.begin() + 111, ssi.begin() + 98);
    ssi[112] = old[111];
    std::copy(old.begin() + 113, old.begin() + 127, ssi.begin() + 113);
    // Byte 127 falls into three steps: below 5 gives 2, 5-7 gives 5, and 8 or more gives 10. Only
    // old bytes 0-128 are used, so the Lumivo form's bytes 129-139 are read only to keep the
    // position in the file.
    ssi[127] = old[127] < 5 ? 2 : (old[127] < 8 ? 5 : 10);
    ssi[128] = old[128];
    // Bytes 129-140 keep their defaults.
}

void readBlockModel(ArchiveReader& r, DocumentData& d, std::int32_t version) {
    const bool lumivo = d.modelIndex == kLumivoModel;
    // The optional blocks are dereferenced, so they must already hold a block; readSettingsFile
    // runs applyModelDefaults on the copy before the payload.
    std::span<std::uint8_t> block = lumivo ? std::span<std::uint8_t>(*d.lumivoModelBlock)
                                           : std::span<std::uint8_t>(*d.zentroModelBlock);
    r.bytes(block);
    // Current-version files hold the model block followed directly by the 141-byte SSI block;
    // older files hold the old SSI form, which is converted below.
    if (version >= kSettingsFileVersion) {
        r.bytes(*d.ssiValueBlock);
        return;
    }
    std::array<std::uint8_t, kOldLumivoSsiBytes> old{};
    // Reads only as many bytes as the model's old form has; for Zentro, the last 11 bytes of `old`
    // stay zero.
    r.bytes(std::span(old).first(lumivo ? kOldLumivoSsiBytes : kOldZentroSsiBytes));
    convertOldBlocks(d.modelIndex, block, old, *d.ssiValueBlock);
}

// ---- Payload by model ----

// A block that the document has never been given (its model's defaults
// were never applied) is written as the model's default block.
void writePayload(ArchiveWriter& w, const DocumentData& d) {
    switch (d.modelIndex) {
        case kMoltenaModel:
            // The Moltena payload is this one block in every version, which is why readPayload
            // ignores the version for it.
            w.bytes(d.moltenaImageBlock.value_or(defaultMoltenaImageBlock()));
            return;
        case kZentroModel:
            w.bytes(d.zentroModelBlock.value_or(defaultZentroModelBlock()));
            w.bytes(d.ssiValueBlock.value_or(defaultSsiValueBlock(d.modelIndex)));
            return;
        case kLumivoModel:
            w.bytes(d.lumivoModelBlock.value_or(defaultLumivoModelBlock()));
            w.bytes(d.ssiValueBlock.value_or(defaultSsiValueBlock(d.modelIndex)));
            return;
        case kXandrelModel:
            writeImager(w, d);
            return;
        default:
            writeGeneric(w, d);
            return;
    }
}

// Each case must consume exactly what the matching case of writePayload produced; the version
// matters only to the block models and the generic payload.
void readPayload(ArchiveReader& r, DocumentData& d, std::int32_t version) {
    switch (d.modelIndex) {
        case kMoltenaModel:
            r.bytes(*d.moltenaImageBlock);
            return;
        case kZentroModel:
        case kLumivoModel:
            readBlockModel(r, d, version);
            return;
        case kXandrelModel:
            readImager(r, d);
            return;
        default:
            readGeneric(r, d, version);
            return;
    }
}

}  // namespace

std::vector<std::uint8_t> writeSettingsFile(const DocumentData& data) {
    ArchiveWriter w;
    // The header order here must match the reads at the top of readSettingsFile. The version word
    // is always kSettingsFileVersion, so an older file is saved again in the current layout.
    w.word(data.modelIndex);
    w.text(data.thirdText);
    w.text(data.documentName);
    // A document read from a version-1000 file has no version text; without
    // one the version word would not be read back.
    w.text(data.versionText.empty() ? kCurrentVersionText : data.versionText);
    w.word(kSettingsFileVersion);
    writePayload(w, data);
    return w.take();
}

FileResult readSettingsFile(std::span<const std::uint8_t> bytes, DocumentData& data) {
    try {
        ArchiveReader r(bytes);
        const std::int32_t model = r.word();
        // An unknown model is rejected before any text is read, because the model decides the
        // payload layout.
        if (!isValidModel(model)) {
            return {"The file \"%1\" is damaged: it names an unknown scanner model (" +
                    std::to_string(model) + ")."};
        }
        std::string thirdText = r.text();
        std::string documentName = r.text();
        std::string versionText = r.text();
        // An empty version text means the file has no version word; such a file counts as version
        // 1000, and the next bytes are its payload.
        const std::int32_t version = versionText.empty() ? kOldestFileVersion : r.word();
        if (version > kSettingsFileVersion)
            return {kNewerVersionMessage};

        // Fields that the file does not carry hold the model's defaults, or
        // what the document held where no default is given.
        DocumentData fresh = data;
        fresh.modelIndex = model;
        fresh.thirdText = std::move(thirdText);
        fresh.documentName = std::move(documentName);
        fresh.versionText = std::move(versionText);
        // Defaults go in before the payload, so that the fields the file lacks, and SSI bytes
        // 129-140 after a conversion, start from the model's defaults.
        applyModelDefaults(fresh);
        readPayload(r, fresh, version);
        // Bytes after the payload are ignored.
        data = std::move(fresh);
        return {};
    } catch (const FormatError& e) {
        // The message still contains "%1", and `file` stays empty for the caller to fill.
        return {e.message};
    }
}

}  // namespace brindle

/*
 * Builds the factory defaults of a settings document and the older import defaults. Both walk
 * every field of settingsRecords() and store the value that field's default gives for the
 * document's model, and applyImportDefaults first swaps in the entries of kImportDefaults, found
 * once by qualified name. applyModelDefaults then resets the editing rules of long-layout models
 * and rebuilds the raw block of model 17, 19 or 25 from sparse byte tables, or rewrites model 10's
 * imager region by clearing word ranges and then writing values and texts. It copies the snapshot
 * fields last, so the snapshot sees the new values.
 */
#include "app/model_defaults.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings_fields.h"

namespace brindle {
namespace {

using namespace model_sets;

// ---- Raw device blocks ----

struct ByteValue {
    std::uint16_t index;
    std::uint8_t value;
};

// A model block: its non-zero bytes, where its ten 6-byte rule rows start
// (their first byte is 255, "rule off") and where its ten 12-byte group
// texts start ("Group1" to "Group10").
struct BlockDefaults {
    // Only the non-zero bytes are listed; every other byte comes from the zero fill in fillBlock.
    std::span<const ByteValue> bytes;
    // Byte offset of the first rule row; row r starts at firstRuleRow + 6 * r, e.g. 32 + 6 * 2 =
    // 44 for row 2 of model 17.
    int firstRuleRow;
    // Byte offset of the first group text; group g starts at firstGroupText + 12 * (g - 1), e.g.
    // 92 + 12 * 2 = 116 for "Group3" of model 17.
    int firstGroupText;
};

// clang-format off
constexpr ByteValue kLumivoBytes[] = {
    {11, 1},  {12, 1},  {13, 2},  {14, 7},   {15, 48},  {16, 16},  {19, 2},
    {21, 1},  {23, 13}, {24, 10}, {25, 1},   {29, 29},  {30, 5},   {212, 4},
    {215, 1}, {216, 1}, {219, 32}, {220, 9}, {221, 8},  {222, 7},  {223, 8},
};

// Model 19's block; fillBlock puts its rule rows from byte 34 and its group texts from byte 94.
constexpr ByteValue kZentroBytes[] = {
    {0, 4},   {3, 1},   {4, 1},  {5, 2},   {6, 7},   {7, 64},  {8, 16},  {11, 1},  {13, 1},
    {15, 13}, {16, 10}, {17, 1}, {21, 29}, {26, 1},  {27, 1},  {30, 20}, {31, 9},  {32, 8},
};

// Model 25's image block; fillBlock puts its rule rows from byte 38 and its group texts from byte
// 98.
constexpr ByteValue kMoltenaBytes[] = {
    {3, 1},    {6, 7},    {11, 1},   {15, 13},  {16, 10},  {17, 1},   {21, 29},  {22, 3},
    {23, 4},   {26, 1},   {27, 1},   {30, 32},  {31, 9},   {32, 8},   {218, 1},  {226, 4},
    {228, 60}, {230, 1},  {244, 48}, {248, 1},  {252, 4},  {254, 80}, {256, 1},  {260, 80},
    {268, 4},  {270, 48}, {274, 4},  {276, 48}, {280, 4},  {282, 80}, {286, 4},  {288, 80},
    {290, 1},  {292, 1},  {296, 80}, {302, 1},  {304, 1},  {310, 1},  {312, 1},  {314, 1},
    {322, 1},  {324, 1},  {330, 1},  {332, 1},  {342, 1},  {344, 1},  {352, 1},  {356, 1},
    {358, 1},  {366, 1},  {372, 4},  {374, 48}, {376, 1},  {378, 1},  {380, 1},  {388, 4},
    {390, 80}, {394, 4},  {396, 48}, {404, 1},  {406, 88}, {407, 2},  {408, 1},  {410, 1},
    {413, 8},  {414, 1},  {416, 1},  {450, 1},  {458, 1},  {460, 1},  {468, 1},  {474, 1},
    {502, 150}, {506, 1}, {512, 2},  {526, 4},  {528, 80},
};

// Models 17 and 19 alike, except the bytes of kSsiModelBytes.
constexpr ByteValue kSsiBytes[] = {
    {1, 4},    {2, 55},   {5, 1},    {7, 2},    {8, 55},   {16, 4},   {17, 55},  {18, 1},
    {21, 1},   {23, 1},   {24, 1},   {25, 1},   {26, 10},  {27, 1},   {28, 1},   {29, 1},
    {30, 1},   {31, 1},   {32, 1},   {37, 1},   {38, 1},   {40, 10},  {42, 12},  {44, 1},
    {51, 4},   {52, 55},  {54, 1},   {57, 5},   {58, 55},  {61, 1},   {63, 1},   {66, 1},
    {67, 1},   {73, 13},  {74, 13},  {75, 13},  {76, 99},  {78, 1},   {80, 6},   {81, 1},
    {82, 1},   {86, 7},   {87, 14},  {88, 1},   {89, 4},   {90, 1},   {93, 1},   {94, 20},
    {97, 1},   {98, 1},   {102, 1},  {104, 1},  {107, 1},  {110, 1},  {113, 1},  {115, 2},
    {117, 2},  {118, 1},  {127, 10}, {137, 3},  {138, 100},
};

// Bytes at which models 17 and 19 differ; defaultSsiValueBlock writes them after kSsiBytes, so an
// index listed in both would take the value given here.
struct SsiModelBytes {
    std::uint16_t index;
    std::uint8_t lumivo;  // model 17
    std::uint8_t zentro;  // model 19
};
// clang-format on
constexpr SsiModelBytes kSsiModelBytes[] = {{15, 1, 0}, {45, 4, 14}, {46, 55, 0}, {56, 1, 0}};

// Rebuilds a block in four steps whose order matters: the zero fill, then the listed bytes, then
// kRuleOff at the first byte of each of kDataRuleCount rule rows, then the group texts, so a later
// step overwrites an earlier one at the same index. The byte and rule writes go through .at() and
// throw std::out_of_range past N.
template <std::size_t N>
void fillBlock(std::array<std::uint8_t, N>& block, const BlockDefaults& d) {
    block.fill(0);
    for (const ByteValue& b : d.bytes)
        block.at(b.index) = b.value;
    for (int row = 0; row < kDataRuleCount; ++row)
        block.at(d.firstRuleRow + 6 * row) = kRuleOff;
    for (int group = 1; group <= 10; ++group) {
        char text[16];
        // snprintf returns the length without the terminating zero: 6 for "Group1" to "Group9" and
        // 7 for "Group10", all of which fit the 16-byte buffer.
        const int length = std::snprintf(text, sizeof text, "Group%d", group);
        // Only the letters are copied, and the rest of each 12-byte slot stays zero from the fill,
        // which ends the text. memcpy is unchecked, so the block must hold firstGroupText + 115
        // bytes, e.g. 207 for model 17.
        std::memcpy(block.data() + d.firstGroupText + 12 * (group - 1), text,
                    static_cast<std::size_t>(length));
    }
}

// ---- Imager region of model 10 ----

struct WordRange {
    // Both bounds are inclusive: {2, 6} covers words 2 to 6, five words.
    int first;
    int last;
};

// Words of the all-items record that the defaults clear before setting the
// values below (word 0 is the record's size word).
// clang-format off
constexpr WordRange kImagerClearedWords[] = {
    {2, 6},     {8, 10},    {12, 26},   {28, 39},   {258, 261}, {263, 266}, {268, 271},
    {273, 276}, {278, 281}, {283, 286}, {288, 291}, {293, 296}, {298, 299}, {301, 302},
    {304, 307}, {309, 312}, {314, 315}, {317, 320}, {322, 323}, {325, 326}, {328, 329},
    {331, 332}, {334, 335}, {337, 338}, {340, 341}, {343, 344}, {346, 347}, {349, 352},
    {354, 355}, {357, 360}, {362, 365}, {367, 370}, {372, 375}, {377, 380}, {382, 385},
    {387, 388}, {390, 600}, {602, 605}, {607, 610}, {612, 613}, {615, 616}, {618, 621},
    {623, 626}, {628, 631}, {633, 636}, {638, 641}, {643, 646}, {648, 649}, {651, 652},
    {654, 655}, {657, 669}, {671, 686}, {690, 824},
};
// clang-format on

// In the last record: 16 runs of 48 words every 50 words from word 828, then
// 16 runs of 25 words every 27 words from word 1628; of the word after each
// of the latter only the low 16 bits are cleared.
constexpr int kTailRunCount = 16;
// Run k covers words 828 + 50k to 875 + 50k; k = 1 gives 878-925, and k = 15 ends at 1625, before
// the short runs begin.
constexpr WordRange kTailLongRun{828, 875};
constexpr int kTailLongStride = 50;
// Run k covers words 1628 + 27k to 1652 + 27k, and word 1653 + 27k is the half-cleared one, e.g.
// 1680 for k = 1 and 2058 for k = 15.
constexpr WordRange kTailShortRun{1628, 1652};
constexpr int kTailShortStride = 27;

// Written whole, replacing all 32 bits of the word at `index` in allItems or imagerOptions.
struct WordValue {
    std::int16_t index;
    std::int32_t value;
};

// Packs two 16-bit halves into one word with `high` in bits 16-31: halves(0, 896) is 896 * 65536 =
// 58720256, and halves(1, 4096) is 268435457.
constexpr std::int32_t halves(std::uint16_t low, std::uint16_t high) {
    return static_cast<std::int32_t>((std::uint32_t{high} << 16) | low);
}

// clang-format off
constexpr WordValue kImagerWords[] = {
    // Beeper, trigger, decoder and power items.
    {5, 1}, {6, 2}, {10, 30000}, {13, 4096}, {15, 2}, {16, 4}, {19, 40}, {20, 40}, {21, 60},
    {22, 60}, {23, 1}, {24, 120}, {25, 300}, {26, 800}, {30, 30000}, {31, 120}, {32, 100},
    {38, 1},
    // Symbology item.
    {259, 1}, {260, 4}, {261, 60}, {264, 2}, {265, 4}, {266, 80}, {269, 1}, {271, 80},
    {274, 1}, {276, 48}, {279, 1}, {280, 1}, {281, 81}, {284, 1}, {286, 80}, {290, 1},
    {291, 2435}, {294, 1}, {295, 1}, {296, 3116}, {299, 1029}, {302, 1029}, {306, 4},
    {307, 48}, {310, 1}, {311, 4}, {312, 80}, {319, 4}, {320, 48}, {323, 1093}, {326, 1093},
    {350, 1}, {351, 1}, {352, 3832}, {359, 1}, {360, 2048}, {363, 1}, {364, 1}, {365, 150},
    {369, 1}, {370, 366}, {373, 1}, {374, 1}, {375, 2750}, {378, 1}, {379, 1}, {380, 7089},
    {383, halves(0, 896)},
    {604, 4}, {605, 80}, {609, 4}, {610, 48}, {620, 4}, {621, 48}, {625, 4}, {626, 48},
    {630, 4}, {631, 80}, {635, 1}, {636, 60}, {640, 1}, {641, 160}, {644, halves(1, 4096)},
    {645, 4}, {646, 48},
    // Image acquisition and image transfer items.
    {658, 125}, {659, 25}, {660, 6}, {663, 1}, {664, 7874}, {665, 30}, {666, 1}, {667, 1},
    {672, 8}, {673, 1}, {676, 639}, {677, 479}, {679, 2}, {680, 50},
};
// clang-format on

// OCR templates: text bytes from the start of a word, zero-terminated.
struct WordText {
    // The text's bytes run on from this word into the following words, four to a word.
    int firstWord;
    const char* text;
};
// Each text is written with its terminating zero: the first takes 11 bytes in words 393 to 395,
// and each of the others takes 3 bytes of a single word.
constexpr WordText kImagerTexts[] = {
    {393, "\"dddddddd\""},
    {457, "\"\""},
    {521, "\"\""},
    {585, "\"\""},
};

// clang-format off
constexpr WordValue kImagerOptions[] = {
    {44, 10},  {45, 10}, {46, 10}, {47, 8},    {48, 8},    {49, 11},  {50, 11},  {52, 1},
    {57, 1},   {58, 3250}, {59, 1}, {61, 1},   {62, 2},    {63, 5000}, {64, 750}, {66, 1},
    {67, 1},   {68, 100}, {69, 1},  {70, 1},   {71, 1},    {72, 2},   {73, 9},   {74, 2},
    {78, 1},   {82, 50},  {85, 639}, {87, 479}, {89, 1},   {93, 5},   {94, 2},   {96, 1},
    {98, 25},  {99, 6},   {100, 125}, {101, 7874}, {102, 1}, {103, 50},
};
// clang-format on

// The connection record: speed, data bits, parity letter, stop bits, RTS control.
constexpr std::array<std::int32_t, 5> kConnectionDefaults{115200, 8, 'N', 1, 1};

// Packs the text low byte first: byte i goes to word firstWord + i / 4 at bit 8 * (i % 4), so "AB"
// sets the low 24 bits of one word to 0x004241. Bytes of the last word past the terminating zero
// keep their value, and span indexing is unchecked, so the text must fit inside `words`.
void putTextInWords(std::span<std::int32_t> words, int firstWord, const char* text) {
    const std::size_t length = std::strlen(text) + 1;  // with the terminating zero
    for (std::size_t i = 0; i < length; ++i) {
        std::int32_t& word = words[static_cast<std::size_t>(firstWord) + i / 4];
        const int shift = static_cast<int>(i % 4) * 8;
        const auto byte = static_cast<std::uint8_t>(text[i]);
        auto u = static_cast<std::uint32_t>(word);
        // Clears only this byte's 8 bits and ORs the new byte in, leaving the word's other three
        // bytes as they were.
        u = (u & ~(0xFFu << shift)) | (std::uint32_t{byte} << shift);
        word = static_cast<std::int32_t>(u);
    }
}

// Rewrites model 10's imager region in a fixed order: the clears come first so that the values and
// texts written afterwards survive them, and the texts in words 393 to 585 fall inside the cleared
// run 390-600. Words in no cleared range, such as 0, 1 and 7, keep whatever they held.
void applyImagerDefaults(DocumentData& data) {
    auto& connection = data.imagerRegion.connectionConfig;
    // Fills elements 1 to 5 with the five defaults; element 0 is not written.
    std::copy(kConnectionDefaults.begin(), kConnectionDefaults.end(), connection.begin() + 1);

    // The options record is zeroed whole, so only the indexes named in kImagerOptions end up
    // non-zero.
    data.imagerOptions.fill(0);
    for (const WordValue& v : kImagerOptions)
        data.imagerOptions.at(v.index) = v.value;

    data.outputSequenceString.clear();
    data.prefixString.clear();
    data.suffixString.clear();
    data.dataFormatString.clear();

    auto& words = data.imagerRegion.allItems;
    // Clears the inclusive range shifted by `offset`; .at() throws std::out_of_range if a word
    // lies past the record.
    auto clear = [&words](WordRange r, int offset) {
        for (int i = r.first + offset; i <= r.last + offset; ++i)
            words.at(i) = 0;
    };
    for (const WordRange& r : kImagerClearedWords)
        clear(r, 0);
    for (int k = 0; k < kTailRunCount; ++k) {
        clear(kTailLongRun, k * kTailLongStride);
        clear(kTailShortRun, k * kTailShortStride);
        std::int32_t& between = words.at(kTailShortRun.last + 1 + k * kTailShortStride);
        // Keeps bits 16-31 of the word after each short run and clears bits 0-15, e.g. 0x12345678
        // becomes 0x12340000.
        between = static_cast<std::int32_t>(static_cast<std::uint32_t>(between) & 0xFFFF0000u);
    }
    for (const WordValue& v : kImagerWords)
        words.at(v.index) = v.value;
    for (const WordText& t : kImagerTexts)
        putTextInWords(words, t.firstWord, t.text);
}

// ---- Settings fields ----

void applyFieldDefaults(SettingsRecords& records, std::int32_t model) {
    // Visits every field of every record in settingsRecords() order and stores the value that
    // field's own default gives for `model`, addressing each field by record id and position.
    for (const RecordInfo& rec : settingsRecords()) {
        for (std::size_t i = 0; i < rec.fields.size(); ++i) {
            setField(records, {rec.id, static_cast<std::uint16_t>(i)},
                     rec.fields[i].defaults.forModel(model));
        }
    }
}

// The import's own values; every other field takes its table default.
struct ImportDefault {
    // A "record.field" name, resolved with findField the first time applyImportDefaults runs.
    const char* field;  // qualified name
    ModelDefault value;
};

// Lifts a plain value into a ModelDefault; entries such as d(10).on(k6to10, 8) pair that base
// value with a second value tied to a model set.
constexpr ModelDefault d(TableValue base) {
    return ModelDefault{base};
}
// Models 6, 7, 8, 9 and 10; most of the model-dependent entries below use this set, and the rest
// use m(0) or m(3).
constexpr ModelSet k6to10 = mr(6, 10);

// Each name must match a field that findField knows, or the first applyImportDefaults call throws;
// if a name appeared twice, the later entry would win.
constexpr ImportDefault kImportDefaults[] = {
    {"transmissionSettings.ibmUsbDeviceUsage", d(1)},
    {"transmissionSettings.ibmSliceControl", d(1)},
    {"transmissionSettings.ibmMaxSliceLength", d(100)},
    {"indicationSettings.ledIndication", d(1)},
    {"indicationSettings.beepToneFrequency", d(26)},
    {"indicationSettings.beepToneDuration", d(10).on(k6to10, 8)},
    {"indicationSettings.beepLampOption1", d(1)},
    {"indicationSettings.inquiryBeep", d(8)},
    {"indicationSettings.cradleBeepLoudness", d(3)},
    {"scanSettings.globalMaxCodeLength", d(63).on(k6to10, 64)},
    {"scanSettings.standMode", d(0).on(k6to10, 1)},
    {"scanSettings.batchMode", d(0)},
    {"scanSettings.isbtConcatenationTimeout", d(0)},
    {"rs232Settings.baudRate", d(5)},
    {"wandSettings.outputSpeed", d(3)},
    {"wandSettings.marginDelay", d(15)},
    {"wandSettings.transmitDelay", d(30)},
    {"interfaceSettings.bluetoothConnection", d(2)},
    {"stringSettings.suffix", d("")},
    {"stringSettings.stringSlot9", d("Config.ID")},
    {"stringSettings.stringSlot10", d("G")},
    {"stringSettings.stringSlot11", d(kKeep)},
    {"stringSettings.stringSlot12", d(kKeep)},
    {"stringSettings.stringSlot13", d(kKeep)},
    {"stringSettings.stringSlot14", d(kKeep)},
    {"stringSettings.stringSlot15", d(kKeep)},
    {"stringSettings.stringSlot16", d(kKeep)},
    {"stringSettings.stringSlot17", d(kKeep)},
    {"code39Settings.minLength", d(0)},
    {"code128Settings.minLength", d(0)},
    {"code93Settings.readingEnabled", d(0)},
    {"code128Settings.format", d(0)},
    {"codabarSettings.readingEnabled", d(0).on(m(0), 1)},
    {"codabarSettings.startStopTransmit", d(0).on(k6to10, 1)},
    {"ean8Settings.checkDigitVerify", d(1).on(k6to10, 0)},
    {"ean13Settings.checkDigitVerify", d(1).on(k6to10, 0)},
    {"upcASettings.checkDigitVerify", d(1).on(k6to10, 0)},
    {"upcESettings.checkDigitVerify", d(1).on(k6to10, 0)},
    {"ean8Settings.checkDigitTransmit", d(1)},
    {"ean13Settings.checkDigitTransmit", d(1)},
    {"upcASettings.checkDigitTransmit", d(1)},
    {"upcESettings.checkDigitTransmit", d(1)},
    {"dataBar14Settings.checkDigitTransmit", d(1)},
    {"dataBarLimitedSettings.checkDigitTransmit", d(1)},
    {"dataBar14Settings.readingEnabled", d(0)},
    {"dataBarLimitedSettings.readingEnabled", d(0)},
    {"dataBarExpandedSettings.readingEnabled", d(0)},
    {"dataBar14Settings.maxLength", d(99).on(k6to10, 0)},
    {"dataBar14Settings.minLength", d(1).on(k6to10, 0)},
    {"dataBarLimitedSettings.maxLength", d(99).on(k6to10, 0)},
    {"dataBarLimitedSettings.minLength", d(1).on(k6to10, 0)},
    {"dataBarExpandedSettings.maxLength", d(99).on(k6to10, 0)},
    {"dataBarExpandedSettings.minLength", d(1).on(k6to10, 0)},
    {"eanUccSettings.maxLength", d(99).on(k6to10, 0)},
    {"eanUccSettings.minLength", d(1).on(k6to10, 0)},
    {"dataBarExpandedSettings.morvellanEnabled", d(0)},
    {"pdf417Settings.codeId", d("P").on(m(3), "")},
    {"microPdfSettings.readingEnabled", d(0).on(k6to10, 1)},
    {"chinaPostSettings.morvellanEnabled", d(kKeep)},
    {"italianPharmaSettings.morvellanEnabled", d(kKeep)},
    {"pdf417Settings.morvellanEnabled", d(kKeep)},
    {"code16kSettings.morvellanEnabled", d(kKeep)},
    {"microPdfSettings.morvellanEnabled", d(kKeep)},
    {"eanUccSettings.morvellanEnabled", d(kKeep)},
};

}  // namespace

// Model 17's block: rule rows from byte 32 and group texts from byte 92.
LumivoModelBlock defaultLumivoModelBlock() {
    LumivoModelBlock block;
    fillBlock(block, {kLumivoBytes, 32, 92});
    return block;
}

// Model 19's block: rule rows from byte 34 and group texts from byte 94.
ZentroModelBlock defaultZentroModelBlock() {
    ZentroModelBlock block;
    fillBlock(block, {kZentroBytes, 34, 94});
    return block;
}

// Model 25's block: rule rows from byte 38 and group texts from byte 98.
MoltenaImageBlock defaultMoltenaImageBlock() {
    MoltenaImageBlock block;
    fillBlock(block, {kMoltenaBytes, 38, 98});
    return block;
}

// Starts from a zeroed block, writes the shared bytes, then the per-model bytes; any model other
// than kLumivoModel takes the zentro column, 19 included.
SsiValueBlock defaultSsiValueBlock(std::int32_t model) {
    SsiValueBlock block{};
    for (const ByteValue& b : kSsiBytes)
        block.at(b.index) = b.value;
    for (const SsiModelBytes& b : kSsiModelBytes) {
        block.at(b.index) = model == kLumivoModel ? b.lumivo : b.zentro;
    }
    return block;
}

// Field defaults come first, and copySnapshotFields runs last, so the snapshot takes the freshly
// defaulted values rather than the previous ones.
void applyModelDefaults(DocumentData& data) {
    const std::int32_t model = data.modelIndex;
    applyFieldDefaults(data.records(), model);

    if (isLongLayout(model)) {
        // Resets every rule to its default-constructed state before marking each row's operation
        // as kRuleOff.
        data.dataRules = DataRules{};
        for (DataRuleRow& row : data.dataRules.rows)
            row.operation = kRuleOff;
    }

    // A block is allocated the first time its model needs it and then kept.
    if (model == kLumivoModel) {
        data.lumivoModelBlock = defaultLumivoModelBlock();
        // Models 17 and 19 also rebuild the SSI block they share, using their own model's column.
        data.ssiValueBlock = defaultSsiValueBlock(model);
    } else if (model == kZentroModel) {
        data.zentroModelBlock = defaultZentroModelBlock();
        data.ssiValueBlock = defaultSsiValueBlock(model);
    } else if (model == kMoltenaModel) {
        data.moltenaImageBlock = defaultMoltenaImageBlock();
    } else if (model == kXandrelModel) {
        // Model 10 has no raw block; its defaults go to the connection and options records, the
        // four strings and the all-items record.
        applyImagerDefaults(data);
    }

    copySnapshotFields(data.records(), data.settingsSnapshot);
}

// Walks the same fields as applyFieldDefaults but takes the kImportDefaults entry wherever one
// exists; it touches no rules, raw block, imager region or snapshot.
void applyImportDefaults(DocumentData& data) {
    // Which fields the import table names, resolved once.
    static const std::vector<std::vector<const ModelDefault*>> overrides = [] {
        std::vector<std::vector<const ModelDefault*>> table;
        for (const RecordInfo& rec : settingsRecords())
            table.emplace_back(rec.fields.size());
        for (const ImportDefault& entry : kImportDefaults) {
            const std::optional<FieldRef> ref = findField(entry.field);
            if (!ref)
                throw std::logic_error(std::string("no field ") + entry.field);
            // Points into kImportDefaults, which lives for the whole program, so the cached table
            // stays valid.
            table[static_cast<std::size_t>(ref->record)][ref->index] = &entry.value;
        }
        return table;
    }();

    const std::int32_t model = data.modelIndex;
    for (const RecordInfo& rec : settingsRecords()) {
        for (std::size_t i = 0; i < rec.fields.size(); ++i) {
            const ModelDefault* own = overrides[static_cast<std::size_t>(rec.id)][i];
            const ModelDefault& def = own != nullptr ? *own : rec.fields[i].defaults;
            setField(data.records(), {rec.id, static_cast<std::uint16_t>(i)}, def.forModel(model));
        }
    }
}

}  // namespace brindle

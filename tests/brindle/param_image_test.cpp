// The parameter image: golden images of three documents, the encoders' and
// decoders' edge cases, round trips, and command lines applied to an image.

#include "link/param_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/model_defaults.h"
#include "command_test_doc.h"
#include "link/command_codes.h"
#include "link/escape_text.h"

using brindle::DataRuleRow;
using brindle::DocumentData;
using brindle::ParamCoding;
using brindle::ParamImage;
using brindle::ParamRow;
using brindle::RecordId;

using brindle::test::differingFields;

namespace {

// Looks the field up by record and name and returns a reference to its numeric slot in doc's
// records, so an assignment through it changes doc itself.
std::int32_t& word(DocumentData& doc, RecordId record, std::string_view field) {
    return brindle::wordAt(doc.records(), brindle::commandField(record, field));
}
// The same lookup for text fields, again returning a reference into doc.
std::string& text(DocumentData& doc, RecordId record, std::string_view field) {
    return brindle::textAt(doc.records(), brindle::commandField(record, field));
}

DocumentData defaults(int model) {
    // modelIndex is set before applyModelDefaults because that call receives only the document, so
    // the model it applies must already be in it.
    DocumentData doc;
    doc.modelIndex = model;
    brindle::applyModelDefaults(doc);
    return doc;
}

// The buffer of the USB-HID export: byte 0 is 0xFF, the others 0.
ParamImage freshImage() {
    ParamImage image{};
    image[0] = 0xFF;
    return image;
}

ParamImage built(const DocumentData& doc) {
    // Encoding over freshImage means any byte no row writes stays 0xFF at index 0 and 0 elsewhere;
    // the zero checks in EncoderEdgeCases depend on this.
    ParamImage image = freshImage();
    brindle::BuildParamImage(doc, image);
    return image;
}

// 16 bytes a line as upper-case hex pairs separated by blanks.
std::string hexLines(const ParamImage& image) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < image.size(); ++i) {
        // High nibble, then low nibble, through the digit table: byte 0x3A gives "3A".
        out += kDigits[image[i] >> 4];
        out += kDigits[image[i] & 15];
        // A newline follows bytes 15, 31, 47 and so on, a blank every other byte, so the last byte
        // is followed by a blank unless its index ends a line.
        out += i % 16 == 15 ? '\n' : ' ';
    }
    return out;
}

std::string goldenPath(const std::string& name) {
    const char* dir = std::getenv("FENNICK_TEST_DATA");
    // Without FENNICK_TEST_DATA the path is relative to the working directory, so the test must
    // then run from the directory holding tests/data.
    return std::string(dir ? dir : "tests/data") + "/param_image/" + name;
}

// Compares with the golden file; with FENNICK_WRITE_GOLDEN set, writes it.
void expectGolden(const ParamImage& image, const std::string& name) {
    const std::string path = goldenPath(name);
    if (std::getenv("FENNICK_WRITE_GOLDEN")) {
        // Writing mode returns before any comparison, so every golden test passes while
        // FENNICK_WRITE_GOLDEN is set.
        std::ofstream(path) << hexLines(image);
        return;
    }
    std::ifstream in(path);
    // ASSERT_TRUE inside a void helper returns from the helper only; the test goes on to its next
    // golden file.
    ASSERT_TRUE(in) << "no golden image " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    // The whole file is compared as text, blanks and newlines included, so the golden files must
    // keep hexLines' layout exactly.
    EXPECT_EQ(hexLines(image), golden.str()) << name;
}

// Model 21 with texts, rules and code identifiers edited.
DocumentData editedModel21() {
    DocumentData doc = defaults(21);
    doc.stringSettings.prefix = "\\x02AB";
    doc.stringSettings.suffix = "\\x0d\\x0A";
    doc.stringSettings.insertGroup2 = "0123456789ABCDEF";  // cut to 12 bytes
    doc.stringSettings.stringSlot15 = "CFG";
    doc.stringSettings.stringSlot17 = "]C";
    doc.dataRules.rows[0] = {3, 12, 0xFF};
    // The second operand 150 has no two-digit BCD form and is written as 00, as EncoderEdgeCases
    // also checks.
    doc.dataRules.rows[1] = {1, 150, 7};
    doc.dataRules.rows[2] = {brindle::kRuleOff, 4, 5};
    doc.code39Settings.codeId = "\\x1D";
    doc.code128Settings.codeId = "]C1";
    // An empty identifier is written as two zero bytes.
    doc.ean13Settings.codeId = "";
    doc.ean13Settings.isbnId = "I";
    doc.code11Settings.insertGroupSelect1 = 2;
    doc.code11Settings.insertGroupSelect2 = 3;
    return doc;
}

DocumentData editedModel24() {
    DocumentData doc = defaults(24);
    doc.scanSettings.handcuffAlarmDuration = 15;
    doc.transmissionSettings.dataGroup1Position = 20;
    doc.keyboardSettings.keyboardLayout = 37;
    return doc;
}

}  // namespace

// Reviewed by hand against the row tables: model 18's defaults; model 21
// with texts (prefix 02 41 42, suffix 0D 0A, insert group 2 cut to twelve
// bytes, slot 15 "CFG", slot 17 "]C"), rules (03 12 FF, 01 00 07, FF FF FF)
// and code identifiers (Code 39 1D 00, Code 128 5D 43, EAN-13 00 00); model
// 24 with a handcuff time of 15 (raw 0F), data group 1 at 20 (raw 14) and
// keyboard layout 37 (BCD 37).
TEST(ParamImage, GoldenImages) {
    // Each name needs its own file under param_image/ unless the files are being written.
    expectGolden(built(defaults(18)), "model18_defaults.hex");
    expectGolden(built(editedModel21()), "model21_edited.hex");
    expectGolden(built(editedModel24()), "model24_edited.hex");
}

TEST(ParamImage, EncoderEdgeCases) {
    DocumentData doc = defaults(18);
    // Row A's bytes are addressed relative to its start offset in the image.
    const std::size_t a = brindle::findParamRow('A')->start;

    struct LengthCase {
        std::int32_t value;
        std::uint8_t byte;
    };
    // Two-digit values go out as BCD (99 as 0x99, 37 as 0x37); 100 and -1 fall outside that range
    // and become 0x00.
    for (const LengthCase c : {LengthCase{99, 0x99}, {100, 0x00}, {-1, 0x00}, {37, 0x37}, {0, 0}}) {
        doc.code11Settings.maxLength = c.value;
        EXPECT_EQ(built(doc)[a + 3], c.byte) << c.value;
    }

    doc.code11Settings.insertGroupSelect1 = 2;
    doc.code11Settings.insertGroupSelect2 = 3;
    // The two selects share one byte, first in the high nibble and second in the low: 2 and 3 give
    // 0x23.
    EXPECT_EQ(built(doc)[a + 9], 0x23);

    struct IdCase {
        const char* id;
        std::uint8_t first;
        std::uint8_t second;
    };
    // An escape sequence becomes one byte followed by 0; "ABC" keeps only its first two bytes,
    // 0x41 0x42.
    for (const IdCase c : {IdCase{"", 0, 0}, {"\\x1D", 0x1D, 0}, {"ABC", 0x41, 0x42}}) {
        doc.code11Settings.codeId = c.id;
        const ParamImage image = built(doc);
        EXPECT_EQ(image[a + 7], c.first) << c.id;
        EXPECT_EQ(image[a + 8], c.second) << c.id;
    }

    struct RuleCase {
        DataRuleRow rule;
        std::array<std::uint8_t, 3> bytes;
    };
    for (const RuleCase c : {RuleCase{{brindle::kRuleOff, 1, 2}, {0xFF, 0xFF, 0xFF}},
                             {{3, 12, 0xFF}, {0x03, 0x12, 0xFF}},
                             {{2, 150, 45}, {0x02, 0x00, 0x45}}}) {
        // Rule row 4 lands at bytes 300-302. kRuleOff writes FF FF FF whatever its operands; 150
        // becomes 00, 45 becomes 0x45, and an operand of 0xFF stays 0xFF.
        doc.dataRules.rows[4] = c.rule;
        const ParamImage image = built(doc);
        EXPECT_EQ((std::array<std::uint8_t, 3>{image[300], image[301], image[302]}), c.bytes);
    }

    const ParamImage image = built(defaults(18));
    for (const std::size_t i : {3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15})
        EXPECT_EQ(image[i], 0) << i;
    for (std::size_t i = a + 10; i < a + 14; ++i)
        EXPECT_EQ(image[i], 0) << i;
    for (std::size_t i = 720; i < 840; ++i)
        EXPECT_EQ(image[i], 0) << i;
    EXPECT_EQ(image[318], 0xFF);
    EXPECT_EQ(image[319], 0xFF);
    const std::size_t w = brindle::findParamRow('W')->start;
    EXPECT_EQ(image[w + 14], 0);
    EXPECT_EQ(image[w + 15], 0);
    // With model 18's defaults, row A ends with the letter pair 'H' '0'.
    EXPECT_EQ(image[a + 14], 'H');
    EXPECT_EQ(image[a + 15], '0');
}

// Each encoder writes exactly the bytes its row names: over a buffer of
// 0xEE, every other byte of the image keeps its value, on every image model.
TEST(ParamImage, EncodersWriteOnlyTheirOwnBytes) {
    for (const int model : {13, 14, 15, 16, 18, 20, 21, 22, 23, 24, 26}) {
        const DocumentData doc = defaults(model);
        for (const ParamRow& row : brindle::paramRows()) {
            ParamImage image;
            // 0xEE acts as a sentinel: the encoder gets a pointer to its row's start, and any byte
            // it writes outside its named bytes no longer reads 0xEE.
            image.fill(0xEE);
            brindle::EncodeParamRow(doc, row, image.data() + row.start);
            for (std::size_t i = 0; i < image.size(); ++i) {
                const bool inRow = i >= row.start && i < row.start + brindle::kParamRowSize;
                bool named = false;
                if (inRow) {
                    // Byte i is named when it falls inside the span of some entry k at or before
                    // it. Text spans its length, Letters two bytes, None none, and any other
                    // coding one byte; a Text entry at offset 2 of length 4 names offsets 2 to 5.
                    for (std::size_t k = 0; k <= i - row.start; ++k) {
                        const auto& b = row.bytes[k];
                        const std::size_t width = b.coding == ParamCoding::Text      ? b.length
                                                  : b.coding == ParamCoding::Letters ? 2
                                                  : b.coding == ParamCoding::None    ? 0
                                                                                     : 1;
                        named = named || i - row.start < k + width;
                    }
                }
                if (!named) {
                    // ASSERT stops this test at the first stray write instead of reporting every
                    // byte.
                    ASSERT_EQ(image[i], 0xEE)
                        << "model " << model << " row " << row.key << " byte " << i;
                }
            }
        }
    }
}

TEST(ParamImage, DecoderEdgeCases) {
    const ParamRow& a = *brindle::findParamRow('A');
    std::array<std::uint8_t, 16> bytes{};
    bytes[3] = 0x12;
    bytes[4] = 0x34;
    bytes[5] = 0x00;
    bytes[6] = 0x99;
    bytes[7] = 0x41;
    bytes[9] = 0x23;
    DocumentData doc = defaults(18);
    // 0x12 and 0x34 decode as BCD 12 and 34. 0x41 followed by 0 gives the one-letter identifier
    // "A", and 0x23 splits into selects 2 and 3.
    brindle::DecodeParamRow(doc, a, bytes.data());
    EXPECT_EQ(doc.code11Settings.maxLength, 12);
    EXPECT_EQ(doc.code11Settings.minLength, 34);
    EXPECT_EQ(doc.code11Settings.truncateLeading, 0);
    EXPECT_EQ(doc.code11Settings.truncateEnding, 99);
    EXPECT_EQ(doc.code11Settings.codeId, "A");
    EXPECT_EQ(doc.code11Settings.insertGroupSelect1, 2);
    EXPECT_EQ(doc.code11Settings.insertGroupSelect2, 3);

    bytes[7] = 0x1B;
    bytes[8] = 0x5D;
    bytes[9] = 0x93;
    bytes[0] = 0xFF;
    bytes[4] = 0x1F;  // nibbles above 9 are used as they are
    brindle::DecodeParamRow(doc, a, bytes.data());
    // The control byte 0x1B comes back as escape text and 0x5D as ']'.
    EXPECT_EQ(doc.code11Settings.codeId, "\\x1B]");
    // The high nibble 9 of 0x93 is read as signed four bits: 9 - 16 = -7.
    EXPECT_EQ(doc.code11Settings.insertGroupSelect1, -7);
    EXPECT_EQ(doc.code11Settings.insertGroupSelect2, 3);
    // Byte 0 of 0xFF is read as a signed byte, giving -1.
    EXPECT_EQ(doc.code11Settings.readingEnabled, -1);
    // Each nibble is used as its own value: 0x1F gives 1 * 10 + 15 = 25.
    EXPECT_EQ(doc.code11Settings.minLength, 25);

    // Row J reads its first bytes unsigned.
    brindle::DecodeParamRow(doc, *brindle::findParamRow('J'), bytes.data());
    // The same byte 0xFF gives 255 here, where row A gave -1.
    EXPECT_EQ(doc.standard25Settings.readingEnabled, 255);

    // The model-dependent rows.
    struct ModelCase {
        int model;
        std::int32_t handcuff;  // from 0x15
        std::int32_t position;  // from 0x20
    };
    // The handcuff byte 0x15 is BCD 15 on models 24 and 20 and raw 21 on 15 and 23. The position
    // byte 0x20 is BCD 20 on 24 and 23 and raw 32 on 15 and 20. Byte 15 stays raw 0xF0 on every
    // model.
    for (const ModelCase c : {ModelCase{24, 15, 20}, {15, 21, 32}, {23, 21, 20}, {20, 15, 32}}) {
        DocumentData d = defaults(c.model);
        std::array<std::uint8_t, 16> scan{};
        scan[12] = 0x15;
        brindle::DecodeParamRow(d, *brindle::findParamRow('7'), scan.data());
        EXPECT_EQ(d.scanSettings.handcuffAlarmDuration, c.handcuff) << c.model;
        std::array<std::uint8_t, 16> transmission{};
        transmission[2] = 0x20;
        transmission[15] = 0xF0;
        brindle::DecodeParamRow(d, *brindle::findParamRow('6'), transmission.data());
        EXPECT_EQ(d.transmissionSettings.dataGroup1Position, c.position) << c.model;
        EXPECT_EQ(d.transmissionSettings.ibmMaxSliceLength, 0xF0) << c.model;
    }

    // Rules: 0xFF stays, other bytes are BCD.
    std::array<std::uint8_t, 30> rules{};
    rules.fill(0xFF);
    rules[0] = 0x12;
    rules[1] = 0x34;
    brindle::DecodeParamRules(doc, rules.data());
    // Bytes 0-2 fill rule 0: two BCD operands, with the 0xFF third byte kept as it is.
    EXPECT_EQ(doc.dataRules.rows[0], (DataRuleRow{12, 34, 0xFF}));
    EXPECT_EQ(doc.dataRules.rows[1], (DataRuleRow{0xFF, 0xFF, 0xFF}));

    // Row D takes the UCC/EAN-128 identifier from slot 17.
    doc.stringSettings.stringSlot17 = "]C";
    // The identifier comes from slot 17 of the strings and not from the row's bytes, which are
    // left from the row A cases above.
    brindle::DecodeParamRow(doc, *brindle::findParamRow('D'), bytes.data());
    EXPECT_EQ(doc.code128Settings.ucc128IdText, "]C");
}

// decode(encode(doc)) == doc for values that survive BCD: every field the
// image names is first scrambled in the target.
TEST(ParamImage, RoundTripOfModels18_20_23) {
    for (const int model : {18, 20, 23}) {
        DocumentData doc = defaults(model);
        doc.stringSettings.prefix = "\\x02AB";
        doc.stringSettings.suffix = "\\x0D\\x0A";
        doc.stringSettings.stringSlot16 = "G1";
        doc.stringSettings.stringSlot17 = "]C";
        doc.code128Settings.ucc128IdText = "]C";
        // An erased rule comes back as FF FF FF whatever its operands were.
        for (DataRuleRow& rule : doc.dataRules.rows)
            rule = {brindle::kRuleOff, 0xFF, 0xFF};
        doc.dataRules.rows[0] = {3, 12, 0xFF};
        doc.dataRules.rows[5] = {9, 0, 99};
        doc.code39Settings.codeId = "\\x1D";
        doc.code39Settings.maxLength = 48;
        doc.code11Settings.insertGroupSelect1 = 2;
        doc.code11Settings.insertGroupSelect2 = 3;
        doc.keyboardSettings.keyboardLayout = 37;
        doc.scanSettings.handcuffAlarmDuration = 9;
        doc.transmissionSettings.dataGroup2Position = 7;

        // target starts equal to doc, and then every field the image names is overwritten with 77
        // or "junk". A field that decoding fails to write therefore stays different and shows up
        // in the comparison.
        DocumentData target = doc;
        for (const ParamRow& row : brindle::paramRows()) {
            for (const auto& b : row.bytes) {
                if (b.coding == ParamCoding::Text) {
                    text(target, row.record, b.field) = "junk";
                } else if (b.coding != ParamCoding::None && b.coding != ParamCoding::Letters) {
                    word(target, row.record, b.field) = 77;
                    if (!b.field2.empty())
                        word(target, row.record, b.field2) = 77;
                }
            }
        }
        // Text slots, rules and the UCC/EAN-128 identifier are not reached by the row loop and are
        // scrambled separately.
        for (const auto& slot : brindle::paramTextSlots())
            text(target, RecordId::Strings, slot.field) = "junk";
        for (DataRuleRow& rule : target.dataRules.rows)
            rule = {1, 2, 3};
        target.code128Settings.ucc128IdText = "junk";

        const ParamImage image = built(doc);
        // Only the serial part of the image is decoded; the callback turns control bytes in texts
        // back into escape text, so a prefix byte 0x02 reads back as an escape.
        brindle::DecodeParamImage(target, std::span(image).first<brindle::kParamImageSerialSize>(),
                                  [](std::span<const std::uint8_t> bytes) {
                                      return brindle::EscapeControlBytesCounted(bytes);
                                  });
        // On failure, differingFields names the fields that did not survive the trip.
        EXPECT_TRUE(target == doc) << "model " << model << ": " << differingFields(target, doc);
    }
}

TEST(ApplyCommandLineToImage, Forms) {
    struct Case {
        const char* line;
        std::size_t at;
        // Each expected run ends with 0xEE where the check expects the first untouched byte.
        std::vector<std::uint8_t> bytes;  // expected from `at`
    };
    // Text forms zero-fill the rest of their field, so ">8AA" with no data clears twelve bytes at
    // 112. The '#' forms take hex pairs in either case, stop at a non-hex pair as in ">2#0102G3",
    // and drop pairs past the row's end. The "7#" line also shows that the leading '>' is not
    // required.
    const Case cases[] = {
        {">8AO41", 280, {0x41, 0, 0, 0, 0xEE}},
        {">8AA", 112, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE}},
        {">8AB0D0", 124, {0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE}},
        {">8AP4142", 284, {0x41, 0xEE}},
        {">8AQ5D", 285, {0xEE, 0x5D, 0xEE}},
        {">93E", 297, {0xFF, 0xFF, 0xFF, 0xEE}},
        {">9130512", 290, {0xEE, 0x03, 0x05, 0x12, 0xEE}},
        {">5#98A0", 63, {0xEE, 0x98, 0xA0, 0xEE}},
        {">5#8A01", 63, {0xEE, 0x8A, 0x01, 0xEE}},
        {">2#0102G3", 15, {0xEE, 0x01, 0x02, 0xEE}},
        {">A#0a0Bff", 319, {0xEE, 0x0A, 0x0B, 0xFF, 0xEE}},
        {">Y#01", 703, {0xEE, 0x01, 0xEE}},
        {">Z#0102", 719, {0xEE, 0x01, 0x02, 0xEE}},
        {"7#"
         "000102030405060708090A0B0C0D0E0F1011",
         96,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xEE}},
    };
    for (const Case& c : cases) {
        ParamImage image;
        image.fill(0xEE);
        // An accepted line returns 1.
        EXPECT_EQ(brindle::ApplyCommandLineToImage(c.line, image), 1);
        for (std::size_t i = 0; i < image.size(); ++i) {
            const bool expected = i >= c.at && i < c.at + c.bytes.size();
            const std::uint8_t want = expected ? c.bytes[i - c.at] : 0xEE;
            // Every byte of the image is checked, so a write outside the expected span fails too.
            ASSERT_EQ(image[i], want) << c.line << " byte " << i;
        }
    }
    // Lines of no form change nothing.
    for (const char* line : {">4AJ01", ">9AK01", ">8#01", ">", "", ">1AI03", ">9", ">8AR41"}) {
        ParamImage image;
        image.fill(0xEE);
        // Only the image is checked for these lines; their return value is ignored.
        brindle::ApplyCommandLineToImage(line, image);
        ParamImage untouched;
        untouched.fill(0xEE);
        EXPECT_EQ(image, untouched) << line;
    }
}

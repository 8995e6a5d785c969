/*
 * Tests the settings file reader and writer against byte streams built by hand and against files
 * the writer itself produces. Archive lays out little-endian words and length-prefixed texts, so
 * tests can write headers, payloads and malformed lengths byte by byte. OldFileBuilder uses it to
 * write older-version layouts in which every word and text takes a distinct value from one
 * counter, so each assertion shows where a read value came from. freshDefaults and scramble
 * prepare documents for write-read-write round trips, which must reproduce the same bytes. The
 * refusal tests check that a failed read leaves the target document equal to what it was before.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/model_defaults.h"
#include "app/settings_fields.h"

using namespace brindle;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds archive bytes by hand.
class Archive {
public:
    Archive& byte(std::uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    // Little-endian, low byte first: u16(0x1234) appends 0x34 then 0x12, and u32 splits the same
    // way into two u16 halves.
    Archive& u16(std::uint16_t v) { return byte(v & 0xFF).byte(v >> 8); }
    Archive& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // Stores a signed word as its two's-complement bit pattern, so word(-1) appends FF FF FF FF.
    Archive& word(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    // Texts shorter than 255 bytes.
    Archive& text(std::string_view s) {
        // 255 is excluded because a first byte of 0xFF introduces the longer length forms shown in
        // TextLengthForms, which tests write by hand with byte and u16.
        byte(static_cast<std::uint8_t>(s.size()));
        for (char c : s)
            byte(static_cast<std::uint8_t>(c));
        return *this;
    }
    // Appends the bytes unchanged, for splicing a valid payload or a fixed-size binary block after
    // a hand-written header.
    Archive& raw(std::span<const std::uint8_t> b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // Model, third text, name, version text and, unless that is empty, the version.
    Archive& header(int model, std::string_view versionText, std::int32_t version) {
        // With an empty version text no version word follows, so header(m, "", 0) writes 4 + 6 + 5
        // + 1 = 16 bytes; kBands treats that form as version 1000.
        word(model).text("third").text("name").text(versionText);
        if (!versionText.empty())
            word(version);
        return *this;
    }

    // Public so tests can read the built bytes directly or hand them to readSettingsFile.
    Bytes bytes;
};

// The model index is set before applyModelDefaults runs, since that call receives only the
// document.
DocumentData freshDefaults(int model) {
    DocumentData d;
    d.modelIndex = model;
    applyModelDefaults(d);
    return d;
}

// Reads a word through the generic record table by its dotted name, such as
// "code39Settings.selected"; findField's result is dereferenced directly, so the name must be one
// it knows.
std::int32_t wordOf(const DocumentData& d, const char* field) {
    return wordAt(d.records(), *findField(field));
}

// Text counterpart of wordOf, returning a reference into the document's records.
const std::string& textOf(const DocumentData& d, const char* field) {
    return textAt(d.records(), *findField(field));
}

// Gives every field that a 2250 file carries a value of its own.
void scramble(DocumentData& d, int seed) {
    // The layout flag decides which fields inFile reports as stored, so only those get values and
    // a round trip can compare every one of them.
    const bool longLayout = isLongLayout(d.modelIndex);
    int n = seed;
    for (const RecordInfo& rec : settingsRecords()) {
        // The check does not depend on the record, so a model without the generic payload leaves
        // every record untouched.
        if (!hasGenericPayload(d.modelIndex))
            break;
        for (std::size_t i = 0; i < rec.fields.size(); ++i) {
            // Fields that a 2250 file of this layout does not hold are skipped; giving them values
            // would make the loaded document differ from the original.
            if (!rec.fields[i].inFile(kSettingsFileVersion, longLayout))
                continue;
            const FieldRef ref{rec.id, static_cast<std::uint16_t>(i)};
            if (rec.fields[i].kind == FieldKind::Word) {
                // Distinct per field because n rises by one each time; with seed 3 the first word
                // is 3 × 7919 − 100000 = −76243, so negative values are covered too.
                wordAt(d.records(), ref) = n * 7919 - 100000;
            } else {
                // Starts with n % 5 zero bytes and includes a 0xFF byte, so leading zeros and
                // non-ASCII bytes must survive the writer; for n = 7 the text is two zero bytes,
                // 'T', 0xFF and "7".
                textAt(d.records(), ref) = std::string(static_cast<std::size_t>(n % 5), '\0') +
                                           "T\xff" + std::to_string(n);
            }
            // Counts only fields that were written, so the values follow file order without gaps.
            ++n;
        }
    }
    if (longLayout && hasGenericPayload(d.modelIndex)) {
        for (int i = 0; i < kDataRuleCount; ++i) {
            // Row i becomes {i, seed + i, 200 + i}, each cast wrapping to a byte, for all
            // kDataRuleCount rows.
            d.dataRules.rows[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                             static_cast<std::uint8_t>(seed + i),
                                                             static_cast<std::uint8_t>(200 + i)};
        }
        d.dataRules.spare = 0;
        d.dataRules.dataRulesEnable = 1;
    }
    // Only this model gets imager values; these are separate members of the document, not generic
    // records.
    if (d.modelIndex == kXandrelModel) {
        for (std::size_t i = 0; i < d.imagerOptions.size(); ++i) {
            d.imagerOptions[i] = static_cast<std::int32_t>(i) * 3 + seed;
        }
        // The file stores only some of these words (see ImagerPayloadPositions).
        for (std::size_t i = 0; i < d.imagerRegion.allItems.size(); ++i) {
            // Because the file holds only some of these words, the round-trip test compares just
            // the imager options and two texts when this model has been edited.
            d.imagerRegion.allItems[i] = static_cast<std::int32_t>(i * 13 + 1);
        }
        d.outputSequenceString = "SEQ";
        // 511 bytes is the longest imager text the ImagerTextsAreAtMost511Bytes test shows
        // surviving; the empty suffix and the two high bytes of the data format cover the other
        // extremes.
        d.prefixString = std::string(511, 'p');
        d.suffixString = "";
        d.dataFormatString = "\x80\xff";
    }
    // Fills each optional model block only when the document holds one; byte i becomes (i × 31 +
    // seed) mod 256, so i = 9 with seed 4 gives 283 − 256 = 27.
    auto fill = [seed](auto& block) {
        if (!block)
            return;
        for (std::size_t i = 0; i < block->size(); ++i) {
            (*block)[i] = static_cast<std::uint8_t>(i * 31 + seed);
        }
    };
    fill(d.lumivoModelBlock);
    fill(d.zentroModelBlock);
    fill(d.ssiValueBlock);
    fill(d.moltenaImageBlock);
    d.thirdText = "third";
    d.documentName = "name";
}

}  // namespace

// The 25 header bytes are the model word (4), an empty third text (1), "Sample1" (1 + 7),
// "Ver2.25" (1 + 7) and the version word 2250 (4).
TEST(SettingsFile, FreshFileOfEveryModel) {
    // Bytes of a fresh document's file: 25 of header, then the payload.
    //                                  model: 0     1     2     3     4     5     6     7     8
    const std::size_t sizes[kModelCount] = {1590, 1590, 1590, 1589, 1590, 1590, 1590, 1590, 1590,
                                            // 9    10    11    12    13    14    15    16   17
                                            1590, 2177, 1590, 1590, 1687, 1687, 1686, 1687, 392,
                                            // 18  19    20    21    22    23    24   25    26
                                            1687, 380, 1687, 1687, 1687, 1687, 1687, 563, 1687};
    for (int model = 0; model < kModelCount; ++model) {
        const Bytes file = writeSettingsFile(freshDefaults(model));
        EXPECT_EQ(file.size(), sizes[model]) << "model " << model;
        const Bytes header =
            Archive().word(model).text("").text("Sample1").text("Ver2.25").word(2250).bytes;
        // Checked first so that the 25-byte slice below cannot read past a short file; ASSERT ends
        // the test if it fails.
        ASSERT_GE(file.size(), header.size());
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 25), header) << "model " << model;
    }
}

// Each model is round-tripped twice, once with fresh defaults and once with every stored field
// scrambled; the loaded document must equal the original, and a second save must give the first
// save's bytes.
TEST(SettingsFile, SaveOpenSaveIsByteIdenticalForEveryModel) {
    for (int model = 0; model < kModelCount; ++model) {
        SCOPED_TRACE("model " + std::to_string(model));
        for (bool edited : {false, true}) {
            DocumentData original = freshDefaults(model);
            if (edited)
                scramble(original, model + 3);
            const Bytes first = writeSettingsFile(original);

            // A default-constructed target, so matching values come from the read rather than
            // being carried over from the original.
            DocumentData loaded;
            const FileResult result = readSettingsFile(first, loaded);
            ASSERT_TRUE(result.ok()) << result.error;
            // For this model the edited document holds all-items words that the file does not
            // store, so whole-document equality cannot hold; the imager options and two texts are
            // compared instead, and the byte comparison below still covers everything stored.
            if (model == kXandrelModel && edited) {
                EXPECT_EQ(loaded.imagerOptions, original.imagerOptions);
                EXPECT_EQ(loaded.prefixString, original.prefixString);
                EXPECT_EQ(loaded.dataFormatString, original.dataFormatString);
            } else {
                EXPECT_TRUE(loaded == original);
            }
            // An identical second save shows that the reader drops nothing that the writer stores.
            EXPECT_EQ(writeSettingsFile(loaded), first);
        }
    }
}

// Shows the length prefixes the writer picks: one byte below 255; 0xFF and then a 16-bit length up
// to 0xFFFD; 0xFF, 0xFFFF and then a 32-bit length from 0xFFFE on. For 70000 = 0x00011170 the
// 32-bit form is 70 11 01 00.
TEST(SettingsFile, TextLengthForms) {
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        // Model 5's fresh file is 1590 bytes, with its empty third text taking a single length
        // byte; the size check below builds on that.
        DocumentData d = freshDefaults(5);
        d.thirdText = std::string(c.length, 'x');
        const Bytes file = writeSettingsFile(d);
        // The third text follows the model word.
        EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 4 + static_cast<long>(c.prefix.size())),
                  c.prefix)
            << c.length;
        // The new text and its k-byte prefix replace the one-byte empty text: for 255 bytes, 1590
        // + 255 + 3 − 1 = 1847.
        EXPECT_EQ(file.size(), 1590 + c.length + c.prefix.size() - 1) << c.length;
        DocumentData back;
        // Reading back shows that each length form is parsed as well as written.
        ASSERT_TRUE(readSettingsFile(file, back).ok()) << c.length;
        EXPECT_EQ(back.thirdText, d.thirdText) << c.length;
    }
}

// Texts stored as 16-bit characters are read and converted to single-byte Windows-1252, and are
// then saved in the one-byte form.
TEST(SettingsFile, WideTextsBecomeWindows1252) {
    const Bytes valid = writeSettingsFile(freshDefaults(5));
    // The third text and the name are hand-written in the wide form, and everything from byte 25
    // of a valid model 5 file is appended, so only the form of these two texts differs.
    Archive a;
    a.word(5);
    // 0xFF, 0xFFFE, then a length counting 16-bit characters.
    a.byte(0xFF).u16(0xFFFE).byte(3).u16(u'A').u16(0x20AC).u16(0x4E2D);
    // The same with the 16-bit length form after the marker.
    a.byte(0xFF).u16(0xFFFE).byte(0xFF).u16(2).u16(u'o').u16(u'k');
    // The wide texts end before the version text, so the version text and word are written as
    // usual before the valid payload is spliced in.
    a.text("Ver2.25").word(2250);
    a.raw(std::span(valid).subspan(25));

    DocumentData d;
    const FileResult r = readSettingsFile(a.bytes, d);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(d.thirdText, "A\x80?");  // the euro sign has a byte, the ideograph none
    EXPECT_EQ(d.documentName, "ok");
    // Saved again in the single-byte form.
    const Bytes saved = writeSettingsFile(d);
    // Bytes 4 to 10 hold both texts in one-byte form: length 3 with 'A', 0x80 and '?', then length
    // 2 with "ok".
    EXPECT_EQ(Bytes(saved.begin() + 4, saved.begin() + 11),
              (Bytes{3, 'A', 0x80, '?', 2, 'o', 'k'}));
}

// Five extra bytes after a complete model 13 file are ignored: the read succeeds and the document
// equals the scrambled original.
TEST(SettingsFile, TrailingBytesAreIgnored) {
    DocumentData original = freshDefaults(13);
    scramble(original, 4);
    Bytes file = writeSettingsFile(original);
    file.insert(file.end(), {1, 2, 3, 4, 5});
    DocumentData d;
    ASSERT_TRUE(readSettingsFile(file, d).ok());
    EXPECT_TRUE(d == original);
}

// Imager texts keep at most 511 bytes and stop at the first zero byte, whether the long text comes
// from a document or from a file.
TEST(SettingsFile, ImagerTextsAreAtMost511Bytes) {
    DocumentData d = freshDefaults(10);
    d.dataFormatString = std::string(512, 'd');  // no room for the terminating zero
    // A zero byte follows "ab", so the two bytes after it are lost on the round trip.
    d.suffixString = std::string("ab\0cd", 5);
    const Bytes file = writeSettingsFile(d);
    DocumentData back;
    ASSERT_TRUE(readSettingsFile(file, back).ok());
    EXPECT_EQ(back.dataFormatString, std::string(511, 'd'));
    EXPECT_EQ(back.suffixString, "ab");

    // A file holding a longer text keeps its first 511 bytes.
    Archive a;
    a.header(10, "Ver2.25", 2250);
    // 537 words in all: 40 options, 430 stored all-items words and 67 further option words, the
    // same counts ImagerPayloadPositions writes, so the four texts follow at the expected place.
    for (int i = 0; i < 40 + 430 + 67; ++i)
        a.word(i);
    a.text("seq").text("pre").text("suf");
    // The fourth text, the data format, uses 0xFF with a 16-bit length because 600 is more than
    // one length byte can give.
    a.byte(0xFF).u16(600);
    for (int i = 0; i < 600; ++i)
        a.byte('0' + i % 10);
    ASSERT_TRUE(readSettingsFile(a.bytes, back).ok());
    EXPECT_EQ(back.dataFormatString.size(), 511u);
    // The digits repeat every ten bytes, so the first twelve show that the kept text begins where
    // the file's text begins.
    EXPECT_EQ(back.dataFormatString.substr(0, 12), "012345678901");
    EXPECT_EQ(back.outputSequenceString, "seq");
}

// Each stored word carries a value naming its slot, 1000 + option or 5000 + position, so every
// value read back shows where it came from in this hand-built version 2250 file.
TEST(SettingsFile, ImagerPayloadPositions) {
    Archive a;
    a.header(10, "Ver2.25", 2250);
    for (int i = 0; i < 40; ++i)
        a.word(1000 + i);  // options 0-39
    for (int i = 0; i < 430; ++i)
        a.word(5000 + i);  // the all-items words
    for (int i = 40; i <= 58; ++i)
        a.word(1000 + i);
    a.word(-1);  // option 61, then again in its place
    for (int i = 59; i <= 105; ++i)
        a.word(1000 + i);
    a.text("").text("").text("").text("");
    DocumentData d;
    ASSERT_TRUE(readSettingsFile(a.bytes, d).ok());
    EXPECT_EQ(d.imagerOptions[0], 1000);
    EXPECT_EQ(d.imagerOptions[39], 1039);
    EXPECT_EQ(d.imagerOptions[58], 1058);
    EXPECT_EQ(d.imagerOptions[61], 1061);  // the second value stands
    EXPECT_EQ(d.imagerOptions[105], 1105);
    const auto& w = d.imagerRegion.allItems;
    struct Place {
        int word;
        int position;  // among the stored all-items words
    };
    // Each pair is an all-items index and its position among the 430 stored words; a gap, such as
    // index 7 between 6 at position 4 and 8 at position 5, is a word the file leaves out.
    const Place places[] = {{2, 0},     {6, 4},     {8, 5},     {12, 8},    {39, 34},
                            {258, 35},  {387, 133}, {600, 346}, {602, 347}, {657, 389},
                            {664, 396}, {667, 399}, {671, 400}, {690, 416}, {703, 429}};
    for (const Place& p : places)
        EXPECT_EQ(w[p.word], 5000 + p.position) << p.word;
    EXPECT_EQ(w[7], 16);   // a size word: not stored
    EXPECT_EQ(w[601], 0);  // between stored runs: the default
    EXPECT_EQ(w[668], 0);  // cleared by the defaults, not stored
}

// Saving ignores the document's version text: after it is cleared the file still has the fresh
// size of 563 bytes, and reading gives back "Ver2.25".
TEST(SettingsFile, VersionTextOfAnOldFileIsReplacedOnSaving) {
    DocumentData d = freshDefaults(25);
    d.versionText.clear();
    const Bytes file = writeSettingsFile(d);
    EXPECT_EQ(file.size(), 563u);
    DocumentData back;
    ASSERT_TRUE(readSettingsFile(file, back).ok());
    EXPECT_EQ(back.versionText, "Ver2.25");
    // Saving the loaded document reproduces the file, so the replaced version text stays stable.
    EXPECT_EQ(writeSettingsFile(back), file);
}

// ---- Older versions ----

namespace {

// One symbology record as older files hold it: W a word, T a text; "" when a
// version lacks the record. Columns: short layout 2050, 2020, 1000; long
// layout 2050, 2020, 1000. Records in file order.
struct OldRecord {
    // Prefix of the dotted field names, joined with ".selected" and ".codeId" in
    // OlderVersionsOfTheGenericPayload.
    const char* key;
    // Column 0 also serves files from version 2230 on, because the test maps both of the later
    // bands to it.
    const char* shortLayout[3];
    const char* longLayout[3];
};

// Eleven fields with a text in eighth place, used by every record whose layout matches it in a
// given version.
const char* const P11 = "WWWWWWWTWWW";

// In each pattern the test expects the first T to be the codeId text and the final W to be the
// selected word.
const OldRecord kOldRecords[] = {
    {"code11Settings", {P11, P11, P11}, {P11, P11, P11}},
    {"code39Settings",
     {"WWWWWWWTWWWWWWW", "WWWWWWWTWWWWWWW", "WWWWWWWTWWWWWWW"},
     {"WWWWWWWTWWWWWWW", "WWWWWWWTWWWWWWW", "WWWWWWWTWWWWWWW"}},
    {"code93Settings", {P11, P11, P11}, {P11, P11, P11}},
    {"code128Settings",
     {"WWWWWWWTWWWWTTWTW", "WWWWWWWTWWWWTTW", "WWWWWWWTWWWWTTW"},
     {"WWWWWWWTWWWWTTWTW", "WWWWWWWTWWWWTTW", "WWWWWWWTWWWWTTW"}},
    {"codabarSettings",
     {"WWWWWWWTWWWWW", "WWWWWWWTWWWWW", "WWWWWWWTWWWWW"},
     {"WWWWWWWTWWWWW", "WWWWWWWTWWWWW", "WWWWWWWTWWWWW"}},
    {"ean8Settings",
     {"WWWWWTWWWWWW", "WWWWWTWWWWWW", "WWWWWTWWWWWW"},
     {"WWWWWTWWWWWW", "WWWWWTWWWWWW", "WWWWWTWWWWWW"}},
    {"ean13Settings",
     {"WWWWWTWWWWWTW", "WWWWWTWWWWWW", "WWWWWTWWWWWW"},
     {"WWWWWTWWWWWTW", "WWWWWTWWWWWW", "WWWWWTWWWWWW"}},
    {"industrial25Settings", {P11, "WWWWWTWWW", "WWWWWTWWW"}, {P11, "WWWWWTWWW", "WWWWWTWWW"}},
    {"interleaved25Settings",
     {"WWWWWWWTWWWTWWW", "WWWWWWWTWWWTW", "WWWWWWWTWWWTW"},
     {"WWWWWWWTWWWTWWW", "WWWWWWWTWWWTW", "WWWWWWWTWWWTW"}},
    {"standard25Settings", {P11, "WWWWWTWWW", "WWWWWTWWW"}, {P11, "WWWWWTWWW", "WWWWWTWWW"}},
    {"msiPlesseySettings", {P11, P11, P11}, {P11, P11, P11}},
    {"ukPlesseySettings", {P11, P11, P11}, {P11, P11, P11}},
    {"telepenSettings",
     {"WWWWWWWTWWWW", "WWWWWWWTWWWW", "WWWWWWWTWWWW"},
     {"WWWWWWWTWWWW", "WWWWWWWTWWWW", "WWWWWWWTWWWW"}},
    {"upcASettings",
     {"WWWWWTWWWWW", "WWWWWTWWWWW", "WWWWWTWWWWW"},
     {"WWWWWTWWWWW", "WWWWWTWWWWW", "WWWWWTWWWWW"}},
    {"upcESettings",
     {"WWWWWTWWWWWWW", "WWWWWTWWWWWW", "WWWWWTWWWWWW"},
     {"WWWWWTWWWWWWW", "WWWWWTWWWWWW", "WWWWWTWWWWWW"}},
    {"matrix25Settings", {P11, P11, P11}, {P11, P11, P11}},
    {"pdf417Settings", {"WWWTWWWW", "WWWTWWW", "WWWTWWW"}, {"WWWWTWWWW", "WWWTWWW", "WWWTWWW"}},
    {"code16kSettings", {"WWWTWWW", "WWWTWWW", "WWWTWWW"}, {"WWWWTWWW", "WWWWTWWW", "WWWWTWWW"}},
    {"chinaPostSettings", {"WWWWWTWWW", "WWWWWTWWW", ""}, {"WWWWWWTWWW", "WWWWWWTWWW", ""}},
    {"dataBar14Settings", {"WWWWWWTWWWW", "WWWWWTWWWW", ""}, {"WWWWWWTWWWW", "WWWWWTWWWW", ""}},
    {"dataBarLimitedSettings",
     {"WWWWWWTWWWW", "WWWWWTWWWW", ""},
     {"WWWWWWTWWWW", "WWWWWTWWWW", ""}},
    {"dataBarExpandedSettings",
     {"WWWWWTWWWW", "WWWWWTWWWW", ""},
     {"WWWWWWTWWWW", "WWWWWWTWWWW", ""}},
    {"italianPharmaSettings", {"WWWWWTWWWW", "WWWWWTWWWW", ""}, {"WWWWWWTWWWW", "WWWWWWTWWWW", ""}},
    {"microPdfSettings", {"WWWTWWWW", "", ""}, {"WWWWTWWWW", "", ""}},
    {"eanUccSettings", {"WWWWWTWWWW", "", ""}, {"WWWWWWTWWWW", "", ""}},
    {"code45Settings", {"WTWWWW", "", ""}, {"WTWWWW", "", ""}},
};

// Version ranges that share one layout: V1000 below 2020, V2020 from 2020 to 2049, V2050 from 2050
// to 2229 and V2230 from 2230 on, as the versions in kBands test.
enum class Band { V1000, V2020, V2050, V2230 };

// The values OldFileBuilder wrote, in order, so assertions can pick a field by its index within
// the record.
struct Written {
    std::vector<std::int32_t> words;
    std::vector<std::string> texts;
};

// Writes a file of an older version with a distinct value in every place.
class OldFileBuilder {
public:
    // Writes one field per pattern letter, W as a word and any other letter as a text, each taking
    // the next counter value: starting from 500, "WTW" writes 500, "t501" and 502.
    Written record(std::string_view pattern) {
        Written w;
        for (char kind : pattern) {
            if (kind == 'W') {
                w.words.push_back(next_);
                archive.word(next_++);
            } else {
                w.texts.push_back("t" + std::to_string(next_++));
                archive.text(w.texts.back());
            }
        }
        return w;
    }
    // A record made only of count words.
    Written words(int count) { return record(std::string(static_cast<std::size_t>(count), 'W')); }

    Archive archive;

private:
    // Kept across records, so no two fields in one file share a value and a misplaced read shows
    // up as a wrong number.
    std::int32_t next_ = 500;
};

struct BandCase {
    const char* versionText;
    std::int32_t version;
    Band band;
};

// Pairs each version with the band the test expects; the empty text with version 0 writes no
// version word, and most of the other pairs sit at the edges of a band.
const BandCase kBands[] = {
    {"", 0, Band::V1000},           {"Ver1.50", 1500, Band::V1000}, {"Ver2.02", 2020, Band::V2020},
    {"Ver2.04", 2049, Band::V2020}, {"Ver2.05", 2050, Band::V2050}, {"Ver2.22", 2229, Band::V2050},
    {"Ver2.23", 2230, Band::V2230}, {"Ver2.25", 2250, Band::V2230},
};

}  // namespace

// For a short-layout model and a long-layout model at each band, writes every record an older file
// holds, then checks that each field is read from its place and that fields the version lacks get
// the values asserted below.
TEST(SettingsFile, OlderVersionsOfTheGenericPayload) {
    for (int model : {8, 23}) {
        const bool longLayout = model == 23;
        for (const BandCase& bc : kBands) {
            SCOPED_TRACE("model " + std::to_string(model) + " version " +
                         std::to_string(bc.version));
            const Band band = bc.band;
            const bool before2050 = band == Band::V1000 || band == Band::V2020;
            OldFileBuilder b;
            b.archive.header(model, bc.versionText, bc.version);
            // Record lengths by band: interface 2, 7 or 18 words, indication 7, 10 or 12,
            // transmission 12, 17 or 22, and scan 12 or 16.
            const Written iface = b.words(band == Band::V1000 ? 2 : band == Band::V2230 ? 18 : 7);
            const Written keyboard = b.words(10);
            const Written rs232 = b.words(9);
            const Written wand = b.words(13);
            const Written indication = b.words(band == Band::V1000   ? 7
                                               : band == Band::V2020 ? 10
                                                                     : 12);
            const Written transmission = b.words(band == Band::V1000   ? 12
                                                 : band == Band::V2020 ? 17
                                                                       : 22);
            const Written scan = b.words(before2050 ? 12 : 16);
            // Text slots and then one word: 8 texts before 2050, and from 2050 on 10 in the short
            // layout or 17 in the long one.
            const Written strings =
                b.record(std::string(before2050 ? 8 : (longLayout ? 17 : 10), 'T') + "W");
            Bytes rules;
            // Only long-layout files from 2050 on hold the 32 data-rule bytes, read as ten
            // three-byte rows, then a byte zeroed at index 30, then the enable byte, whose value
            // here is 32.
            if (longLayout && !before2050) {
                for (int i = 0; i < 32; ++i)
                    rules.push_back(static_cast<std::uint8_t>(i + 1));
                rules[30] = 0;
                b.archive.raw(rules);
            }
            const int column = band == Band::V1000 ? 2 : (band == Band::V2020 ? 1 : 0);
            std::vector<std::pair<const char*, Written>> records;
            for (const OldRecord& rec : kOldRecords) {
                const char* pattern = longLayout ? rec.longLayout[column] : rec.shortLayout[column];
                // An empty pattern means that version lacks the record, so nothing is written and
                // its fields are checked against fixed values below.
                if (*pattern != '\0')
                    records.emplace_back(rec.key, b.record(pattern));
            }

            DocumentData d;
            const FileResult r = readSettingsFile(b.archive.bytes, d);
            ASSERT_TRUE(r.ok()) << r.error;
            EXPECT_EQ(d.modelIndex, model);
            EXPECT_EQ(d.versionText, bc.versionText);

            // Every record the file holds is read in place.
            for (const auto& [key, w] : records) {
                const std::string k(key);
                // Distinct counter values make these checks exact: the selected word is the
                // record's last W and the code id its first T.
                EXPECT_EQ(wordOf(d, (k + ".selected").c_str()), w.words.back()) << key;
                EXPECT_EQ(textOf(d, (k + ".codeId").c_str()), w.texts.front()) << key;
            }
            EXPECT_EQ(d.keyboardSettings.keyboardType, keyboard.words[0]);
            EXPECT_EQ(d.keyboardSettings.keyboardGroupFlag, keyboard.words[9]);
            EXPECT_EQ(d.rs232Settings.rs232GroupFlag, rs232.words[8]);
            EXPECT_EQ(d.wandSettings.wandGroupFlag, wand.words[12]);
            EXPECT_EQ(d.interfaceSettings.interfaceSelection, iface.words[0]);
            EXPECT_EQ(d.indicationSettings.powerOnAlert, indication.words[0]);
            EXPECT_EQ(d.indicationSettings.indicationGroupFlag, indication.words.back());
            EXPECT_EQ(d.transmissionSettings.caseConversion, transmission.words[10]);
            EXPECT_EQ(d.transmissionSettings.transmissionGroupFlag, transmission.words.back());
            EXPECT_EQ(d.scanSettings.positionIndication, scan.words[10]);
            EXPECT_EQ(d.scanSettings.scanGroupFlag, scan.words.back());
            EXPECT_EQ(d.stringSettings.insertGroup4, strings.texts[7]);
            EXPECT_EQ(d.stringSettings.stringGroupFlag, strings.words[0]);

            const auto& in = d.interfaceSettings;
            // The interface record's layout differs by band, and so does the place of each field:
            // the group flag is word 1, 5 or 16.
            switch (band) {
                case Band::V1000:
                    EXPECT_EQ(in.interfaceGroupFlag, iface.words[1]);
                    // V1000 files hold only two interface words, so the remaining fields take the
                    // fixed values shown.
                    EXPECT_EQ(in.bluetoothConnection, 2);
                    EXPECT_EQ(in.bluetoothReconnect, 0);
                    EXPECT_EQ(in.interfaceRowItem4, 2);
                    EXPECT_EQ(in.interfaceExtra, 0);
                    break;
                case Band::V2020:
                case Band::V2050:
                    EXPECT_EQ(in.interfaceRowItem5, iface.words[4]);
                    EXPECT_EQ(in.interfaceGroupFlag, iface.words[5]);
                    EXPECT_EQ(in.interfaceExtra, iface.words[6]);
                    EXPECT_EQ(in.upgradeMode, 0);
                    break;
                case Band::V2230:
                    EXPECT_EQ(in.upgradeMode, iface.words[8]);
                    EXPECT_EQ(in.interfaceSpare7, iface.words[15]);
                    EXPECT_EQ(in.interfaceGroupFlag, iface.words[16]);
                    EXPECT_EQ(in.interfaceExtra, iface.words[17]);
                    break;
            }

            const auto& ind = d.indicationSettings;
            const auto& tx = d.transmissionSettings;
            // Before 2020 these fields are absent and get fixed values; from 2020 on they are read
            // at indices 8 and 15.
            if (band == Band::V1000) {
                EXPECT_EQ(ind.beepLampOption1, 1);
                EXPECT_EQ(ind.beepLampOption3, 0);
                EXPECT_EQ(tx.ibmCode39Conversion, 0);
                EXPECT_EQ(tx.ibmUsbDeviceUsage, 1);
                EXPECT_EQ(tx.ibmSliceControl, 1);
                EXPECT_EQ(tx.ibmMaxSliceLength, 100);
            } else {
                EXPECT_EQ(ind.beepLampOption3, indication.words[8]);
                EXPECT_EQ(tx.ibmMaxSliceLength, transmission.words[15]);
            }
            // Before 2050 the shorter records and the absent data rules leave these fields at
            // fixed values, and some of those values differ between the two layouts.
            if (before2050) {
                EXPECT_EQ(ind.inquiryBeep, 8);
                EXPECT_EQ(ind.cradleBeepLoudness, 3);
                EXPECT_EQ(tx.gtinEnable, 0);
                EXPECT_EQ(tx.charConversion2To, 0);
                EXPECT_EQ(d.scanSettings.standMode, 0);
                EXPECT_EQ(d.scanSettings.batchMode, 0);
                EXPECT_EQ(d.stringSettings.stringSlot9, longLayout ? "GROUP5" : "Config.ID");
                EXPECT_EQ(d.stringSettings.stringSlot10, longLayout ? "GROUP6" : "G");
                if (longLayout) {
                    EXPECT_EQ(d.stringSettings.stringSlot17, "#");
                }
                // Long-layout rows become {255, 0, 0}, short-layout rows a value-initialised row.
                const DataRuleRow rule = longLayout ? DataRuleRow{255, 0, 0} : DataRuleRow{};
                for (const DataRuleRow& row : d.dataRules.rows)
                    EXPECT_EQ(row, rule);
                // Fields that these versions lack.
                EXPECT_EQ(d.code128Settings.isbt, 0);
                EXPECT_EQ(d.code128Settings.ucc128IdTextB, "#");
                EXPECT_EQ(d.ean13Settings.isbnId, "I");
                EXPECT_EQ(d.industrial25Settings.morvellanEnabled, 0);
                EXPECT_EQ(d.interleaved25Settings.fixedLength2, 0);
                EXPECT_EQ(d.standard25Settings.checkDigitVerify, 0);
                EXPECT_EQ(d.upcESettings.upcE1, 0);
                EXPECT_EQ(d.pdf417Settings.escapeSequence, 0);
                EXPECT_EQ(d.dataBar14Settings.checkDigitTransmit, 1);
                EXPECT_EQ(d.dataBarLimitedSettings.checkDigitTransmit, 1);
                EXPECT_EQ(d.microPdfSettings.readingEnabled, 0);
                EXPECT_EQ(d.microPdfSettings.escapeSequence, 2);
                EXPECT_EQ(d.microPdfSettings.codeId, "U");
                EXPECT_EQ(d.eanUccSettings.maxLength, 99);
                EXPECT_EQ(d.eanUccSettings.minLength, 1);
                EXPECT_EQ(d.code45Settings.codeId, "N");
            } else {
                EXPECT_EQ(ind.cradleBeepLoudness, indication.words[10]);
                EXPECT_EQ(tx.charConversion2To, transmission.words[20]);
                EXPECT_EQ(d.scanSettings.isbtConcatenationTimeout, scan.words[14]);
                EXPECT_EQ(d.stringSettings.stringSlot10, strings.texts[9]);
                if (longLayout) {
                    EXPECT_EQ(d.stringSettings.stringSlot17, strings.texts[16]);
                    // The rows take the file bytes in order: row 0 takes bytes 1, 2 and 3, row 9
                    // takes 28, 29 and 30.
                    EXPECT_EQ(d.dataRules.rows[0], (DataRuleRow{1, 2, 3}));
                    EXPECT_EQ(d.dataRules.rows[9], (DataRuleRow{28, 29, 30}));
                    EXPECT_EQ(d.dataRules.dataRulesEnable, 32);
                }
            }
            // Version 1000 files lack the China Post, DataBar and Italian Pharma records, so their
            // fields hold the values checked here.
            if (band == Band::V1000) {
                EXPECT_EQ(d.chinaPostSettings.maxLength, 11);
                EXPECT_EQ(d.chinaPostSettings.minLength, 6);
                EXPECT_EQ(d.chinaPostSettings.codeId, "t");
                EXPECT_EQ(d.dataBar14Settings.maxLength, 99);
                EXPECT_EQ(d.dataBar14Settings.readingEnabled, 0);
                EXPECT_EQ(d.dataBarLimitedSettings.minLength, 1);
                EXPECT_EQ(d.dataBarExpandedSettings.maxLength, 99);
                EXPECT_EQ(d.italianPharmaSettings.minLength, 9);
                EXPECT_EQ(d.italianPharmaSettings.codeId, "p");
            }
        }
    }
}

// Reading an older long-layout file of model 13 keeps the Morvellan flags the document already
// holds for PDF417 and MicroPDF, while reading a 2250 file sets them from the file.
TEST(SettingsFile, MorvellanFlagsAnOlderLongFileLacksAreLeftAlone) {
    // Model 13 has no default for the 2D Morvellan flags.
    DocumentData d = freshDefaults(13);
    d.pdf417Settings.morvellanEnabled = 1;
    d.microPdfSettings.morvellanEnabled = 1;

    // The source clears only the PDF417 flag, so reading its 2250 file must overwrite the 1
    // already held in d.
    DocumentData source = freshDefaults(13);
    source.pdf417Settings.morvellanEnabled = 0;
    Bytes file = writeSettingsFile(source);
    ASSERT_TRUE(readSettingsFile(file, d).ok());
    EXPECT_EQ(d.pdf417Settings.morvellanEnabled, 0);  // a 2250 file carries it

    // d is reused without a reset, so any value the 2020 file does not hold can only be one that
    // was there before the read.
    d.pdf417Settings.morvellanEnabled = 1;
    d.microPdfSettings.morvellanEnabled = 1;
    OldFileBuilder b;
    b.archive.header(13, "Ver2.02", 2020);
    // The seven group records at their V2020 lengths: interface 7, keyboard 10, RS-232 9, wand 13,
    // indication 10, transmission 17 and scan 12.
    b.words(7 + 10 + 9 + 13 + 10 + 17 + 12);
    // Eight texts and a word form the string record before 2050, and no data rules follow it.
    b.record("TTTTTTTTW");
    // Column 1 is version 2020; the three records that are empty there write nothing.
    for (const OldRecord& rec : kOldRecords)
        b.record(rec.longLayout[1]);
    ASSERT_TRUE(readSettingsFile(b.archive.bytes, d).ok());
    EXPECT_EQ(d.pdf417Settings.morvellanEnabled, 1);
    EXPECT_EQ(d.microPdfSettings.morvellanEnabled, 1);
}

namespace {

// Builds a file of model 17 or 19 with an older SSI block.
Bytes oldBlockFile(int model, std::string_view versionText, std::int32_t version,
                   std::span<const std::uint8_t> block, std::span<const std::uint8_t> oldSsi) {
    // Header, then the model block, then the old SSI block, with nothing after them.
    return Archive().header(model, versionText, version).raw(block).raw(oldSsi).bytes;
}

}  // namespace

// Reads a version 2230 file of model 17 and a version 1000 file of model 19 whose blocks use older
// layouts, and checks which bytes are remapped, moved, kept or filled from defaults.
TEST(SettingsFile, OldLumivoAndZentroBlocksAreConverted) {
    // Each byte holds i % 7, so untouched bytes stay recognisable; five bytes get values that the
    // reader rewrites.
    std::array<std::uint8_t, 226> block{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i % 7);
    block[219] = 0xE7;  // -25
    block[21] = 5;
    block[20] = 2;
    block[224] = 4;
    block[223] = 9;
    // Each old SSI byte holds its index + 100, so a moved byte shows its source index as its value
    // minus 100.
    std::array<std::uint8_t, 140> old{};
    for (std::size_t i = 0; i < old.size(); ++i)
        old[i] = static_cast<std::uint8_t>(i + 100);
    old[53] = 0;
    old[33] = 5;
    old[127] = 6;

    DocumentData d;
    ASSERT_TRUE(readSettingsFile(oldBlockFile(17, "Ver2.23", 2230, block, old), d).ok());
    const auto& lb = *d.lumivoModelBlock;
    EXPECT_EQ(lb[219], 0xE0);  // -2 x 16
    EXPECT_EQ(lb[21], 1);
    EXPECT_EQ(lb[20], 0x30);
    EXPECT_EQ(lb[224], 0x90);
    EXPECT_EQ(lb[223], 8);
    EXPECT_EQ(lb[5], 5);  // other bytes as read
    const auto& s = *d.ssiValueBlock;
    // Bytes up to 96 keep their place, old byte 112 moves to 97, old bytes 97 to 110 shift to 98
    // to 111, old 111 lands at 112, and from 113 to 128 bytes keep their place again, apart from
    // the remapped 127.
    EXPECT_EQ(s[0], 100);
    EXPECT_EQ(s[52], 152);
    EXPECT_EQ(s[53], 1);
    EXPECT_EQ(s[33], 7);
    EXPECT_EQ(s[69], 169);
    EXPECT_EQ(s[70], 170);
    EXPECT_EQ(s[96], 196);
    EXPECT_EQ(s[97], 212);  // old 112
    EXPECT_EQ(s[98], 197);  // old 97..110 move up by one
    EXPECT_EQ(s[111], 210);
    EXPECT_EQ(s[112], 211);  // old 111
    EXPECT_EQ(s[113], 213);
    EXPECT_EQ(s[126], 226);
    EXPECT_EQ(s[127], 5);
    EXPECT_EQ(s[128], 228);
    // The twelve bytes from 129 to 140 have no source in the old block and come from the model's
    // SSI defaults.
    const auto defaults = defaultSsiValueBlock(17);
    for (std::size_t i = 129; i < 141; ++i)
        EXPECT_EQ(s[i], defaults[i]) << i;

    // Model 19, version 1000: a 214-byte block and a 129-byte SSI block.
    std::array<std::uint8_t, 214> zblock{};
    zblock[30] = 25;
    zblock[0] = 3;
    std::array<std::uint8_t, 129> zold{};
    zold[128] = 77;
    zold[53] = 1;
    // d is reused from the first read, so the model index must change to 19.
    ASSERT_TRUE(readSettingsFile(oldBlockFile(19, "", 0, zblock, zold), d).ok());
    EXPECT_EQ(d.modelIndex, 19);
    // Byte 30 goes from 25 to 32, while byte 0 and the old SSI byte 128 are kept.
    EXPECT_EQ((*d.zentroModelBlock)[30], 32);
    EXPECT_EQ((*d.zentroModelBlock)[0], 3);
    EXPECT_EQ((*d.ssiValueBlock)[128], 77);
    // For this model SSI byte 53 maps 1 to 0, the reverse of the 0 to 1 seen for model 17.
    EXPECT_EQ((*d.ssiValueBlock)[53], 0);
    EXPECT_EQ((*d.ssiValueBlock)[138], 100);  // a default of the new bytes
}

// Each case zeroes both blocks, sets one byte and checks the single mapped byte that a version
// 2050 file yields.
TEST(SettingsFile, OldSsiByteMappings) {
    struct Case {
        int model;
        int blockByte;  // -1: the old SSI byte
        int at;
        std::uint8_t from;
        int resultAt;
        std::uint8_t to;
    };
    // The SSI rows pin the ends of each input range: for byte 127, inputs 0 and 4 give 2, 5 and 7
    // give 5, and 8 and 255 give 10.
    const Case cases[] = {
        // SSI byte 33.
        {17, -1, 33, 0, 33, 0},
        {17, -1, 33, 3, 33, 4},
        {17, -1, 33, 6, 33, 6},
        {17, -1, 33, 7, 33, 8},
        {17, -1, 33, 8, 33, 3},
        {17, -1, 33, 9, 33, 2},
        {17, -1, 33, 200, 33, 2},
        // SSI byte 127.
        {19, -1, 127, 0, 127, 2},
        {19, -1, 127, 4, 127, 2},
        {19, -1, 127, 5, 127, 5},
        {19, -1, 127, 7, 127, 5},
        {19, -1, 127, 8, 127, 10},
        {19, -1, 127, 255, 127, 10},
        // Lumivo block bytes.
        {17, 1, 20, 1, 20, 0x10},
        {17, 1, 20, 3, 20, 0x60},
        {17, 1, 20, 4, 20, 0},
        {17, 1, 224, 1, 224, 0x10},
        {17, 1, 224, 3, 224, 0x60},
        {17, 1, 224, 5, 224, 0},
        {17, 1, 223, 8, 223, 8},
        {17, 1, 223, 0x7F, 223, 8},
        {17, 1, 223, 0x80, 223, 0x80},
        {17, 1, 21, 1, 21, 1},
        {17, 1, 21, 0xFF, 21, 1},
        {17, 1, 219, 9, 219, 0},
        {17, 1, 219, 127, 219, 0xC0},
        // Zentro block byte 30.
        {19, 1, 30, 0xF6, 30, 0xF0},
        {19, 1, 30, 99, 30, 0x90},
    };
    for (const Case& c : cases) {
        // The sizes follow the old layouts used in OldLumivoAndZentroBlocksAreConverted: 226 and
        // 140 bytes for model 17, 214 and 129 for model 19.
        const std::size_t blockSize = c.model == 17 ? 226 : 214;
        const std::size_t oldSize = c.model == 17 ? 140 : 129;
        Bytes block(blockSize, 0);
        Bytes old(oldSize, 0);
        (c.blockByte < 0 ? old : block)[static_cast<std::size_t>(c.at)] = c.from;
        DocumentData d;
        ASSERT_TRUE(readSettingsFile(oldBlockFile(c.model, "Ver2.05", 2050, block, old), d).ok());
        const std::uint8_t got =
            c.blockByte < 0 ? (*d.ssiValueBlock)[static_cast<std::size_t>(c.resultAt)]
            : c.model == 17 ? (*d.lumivoModelBlock)[static_cast<std::size_t>(c.resultAt)]
                            : (*d.zentroModelBlock)[static_cast<std::size_t>(c.resultAt)];
        EXPECT_EQ(got, c.to) << "model " << c.model << " byte " << c.at << " from " << int(c.from);
    }
}

// ---- Refusals ----

namespace {

// A model 5 word, the third text's length bytes as given, then the stated number of filler bytes,
// with no version or payload after them.
Bytes withTextLength(std::initializer_list<std::uint8_t> lengthBytes, std::size_t following) {
    Archive a;
    a.word(5);
    for (std::uint8_t b : lengthBytes)
        a.byte(b);
    for (std::size_t i = 0; i < following; ++i)
        a.byte('x');
    return a.bytes;
}

}  // namespace

TEST(SettingsFile, RefusalsLeaveTheDocumentUnchanged) {
    DocumentData before = freshDefaults(13);
    scramble(before, 9);

    // newer2251 is a complete model 5 file except for its version, so the version alone causes the
    // refusal.
    const Bytes valid = writeSettingsFile(freshDefaults(5));
    Bytes newer2251 = Archive().header(5, "Ver2.26", 2251).bytes;
    newer2251.insert(newer2251.end(), valid.begin() + 25, valid.end());
    // newer2260 ends right after its header, yet the expected message is still the newer-version
    // one rather than a damaged-file message.
    const Bytes newer2260 = Archive().header(5, "Ver2.26", 2260).bytes;

    struct Case {
        const char* what;
        Bytes file;
        const char* message;  // nullptr: any message
    };
    // Model 27 is the first index past the 27 sizes the fresh-file test lists; the 16-bit case
    // claims 0x1000 = 4096 bytes while only 100 follow.
    const Case cases[] = {
        {"empty", {}, nullptr},
        {"three bytes", {5, 0, 0}, nullptr},
        {"model -1", Archive().header(-1, "Ver2.25", 2250).bytes,
         "The file \"%1\" is damaged: it names an unknown scanner model (-1)."},
        {"model 27", Archive().header(27, "Ver2.25", 2250).bytes, nullptr},
        {"model 2^31-1", Archive().header(0x7FFFFFFF, "Ver2.25", 2250).bytes, nullptr},
        {"text beyond the end", withTextLength({200}, 10),
         "The file \"%1\" is damaged: a text is longer than the rest of the file."},
        {"16-bit length beyond the end", withTextLength({0xFF, 0x00, 0x10}, 100), nullptr},
        {"32-bit length beyond the end",
         withTextLength({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 100), nullptr},
        {"64-bit length",
         withTextLength({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0}, 10),
         "The file \"%1\" is damaged: a text has a length that cannot be read."},
        {"wide text beyond the end", withTextLength({0xFF, 0xFE, 0xFF, 10}, 19), nullptr},
        {"version 2251", newer2251, kNewerVersionMessage},
        {"version 2260", newer2260, kNewerVersionMessage},
    };
    for (const Case& c : cases) {
        DocumentData d = before;
        const FileResult r = readSettingsFile(c.file, d);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        if (c.message != nullptr) {
            EXPECT_EQ(r.error, c.message) << c.what;
        }
        // The document is compared whole, so a refused read must not change even the fields it
        // read before failing.
        EXPECT_TRUE(d == before) << c.what;
    }
}

TEST(SettingsFile, EveryShortenedFileIsRefused) {
    // A model 20 document is the target every time, differing from each source model, so any
    // partial read would show up as a change.
    DocumentData before = freshDefaults(20);
    for (int model : {5, 13, 10, 17, 19, 25}) {
        DocumentData source = freshDefaults(model);
        scramble(source, model);
        const Bytes file = writeSettingsFile(source);
        // Every proper prefix, from empty to one byte short, must fail; together with
        // TrailingBytesAreIgnored, this shows the reader needs the whole payload but nothing past
        // it.
        for (std::size_t length = 0; length < file.size(); ++length) {
            DocumentData d = before;
            const FileResult r =
                readSettingsFile(std::span<const std::uint8_t>(file.data(), length), d);
            ASSERT_FALSE(r.ok()) << "model " << model << " length " << length;
            ASSERT_TRUE(d == before) << "model " << model << " length " << length;
        }
    }
}

/*
 * Checks the defaults that applyModelDefaults and applyImportDefaults write into a DocumentData,
 * model by model. Expected values come from four tables. kModelWords and kModelTexts hold one
 * entry per model, parsed from text rows by ints and texts; kCommonWords and kCommonTexts hold
 * values shared by every model. A field found in neither table must be 0 or "". freshDefaults is
 * the usual starting point: it sets modelIndex before applying the defaults. The later tests cover
 * four areas: fields left alone when the model changes, the raw per-model blocks and whether they
 * stay allocated, the imager region of model 10, and the values an import starts from.
 */
#include "app/model_defaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/document.h"
#include "app/settings_fields.h"

using namespace brindle;

namespace {

// Builds a document as a new file of `model` gets it. modelIndex must be set before
// applyModelDefaults runs, because the tests below only ever pass the model through that field.
DocumentData freshDefaults(int model) {
    DocumentData d;
    d.modelIndex = model;
    applyModelDefaults(d);
    return d;
}

// Parses a row of whitespace-separated integers. For example, "10 6 10" gives {10, 6, 10}. Parsing
// stops at the first token that is not a number, so a bad token silently shortens the row. The
// 27-entry checks in the first test catch that.
std::vector<int> ints(const char* row) {
    std::istringstream in(row);
    std::vector<int> values;
    // The loop condition is the extraction itself, so it ends cleanly at the end of the string
    // without a separate eof test.
    for (int v; in >> v;)
        values.push_back(v);
    return values;
}

// Splits a row on '|' and keeps empty fields, so "P||P" gives {"P", "", "P"}. A row always yields
// one more value than it has bars, and a trailing bar yields a final "".
std::vector<std::string> texts(const std::string& row) {
    std::vector<std::string> values;
    std::size_t start = 0;
    for (;;) {
        // Searches from just past the previous bar. When no bar remains, bar is npos.
        const std::size_t bar = row.find('|', start);
        // On the last field, npos - start is still a huge count, so substr simply takes the rest
        // of the row.
        values.push_back(row.substr(start, bar - start));
        // The field has been pushed before this test, so the text after the last bar (possibly
        // empty) is always included.
        if (bar == std::string::npos)
            return values;
        start = bar + 1;
    }
}

// clang-format off
// Word defaults that differ by model; one value per model 0-26.
//                                  model: 0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26
const std::map<std::string, std::vector<int>> kModelWords = {
    {"indicationSettings.ledIndication", ints("1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 3 1 1 3 3 3 3 3 3 3 3 3")},
    {"indicationSettings.beepToneFrequency",
     ints("26 26 26 26 26 26 26 26 26 26 26 26 26 40 40 27 26 27 27 27 27 27 27 27 27 27 27")},
    {"indicationSettings.beepToneDuration",
     ints("10 10 10 10 10 10 8 8 8 8 10 10 10 10 10 8 10 10 8 8 8 8 8 8 8 8 8")},
    {"indicationSettings.inquiryBeep", ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 8 0 0 8 8 0 0")},
    {"indicationSettings.cradleBeepLoudness",
     ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 7 0 0 7 7 0 0")},
    {"scanSettings.standbyDuration", ints("10 6 10 6 10 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6")},
    {"scanSettings.supplementCheckCount",
     ints("20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 5 20 20 5 5 5 5 5 5 5 5 5")},
    {"scanSettings.globalMaxCodeLength",
     ints("99 99 99 99 99 99 99 99 99 99 99 63 63 99 99 99 99 99 99 99 99 99 99 99 1 99 99")},
    {"scanSettings.standMode", ints("0 0 0 0 0 0 1 1 1 1 0 0 0 0 0 5 0 0 5 5 5 5 5 5 5 5 5")},
    {"scanSettings.batchMode", ints("0 0 0 0 0 0 0 1 1 1 0 0 0 0 0 0 0 0 0 0 1 0 0 0 2 0 0")},
    {"scanSettings.isbtConcatenationTimeout",
     ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 2 0 0 2 20 2 20 20 0 2 2 2")},
    {"keyboardSettings.keyboardSpeed", ints("1 1 1 1 1 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3")},
    {"rs232Settings.baudRate", ints("5 5 5 5 5 5 5 5 5 5 5 5 5 9 9 9 9 9 9 9 9 9 9 9 9 9 9")},
    {"interfaceSettings.bluetoothConnection",
     ints("2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 0 2 2 2")},
    {"code93Settings.readingEnabled", ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 1 1 1 1 0 0")},
    {"code128Settings.format", ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1 1 1 1 1 0 0")},
    {"codabarSettings.readingEnabled", ints("1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1 1 1 1 1 0 0")},
    {"codabarSettings.startStopTransmit",
     ints("0 0 0 0 0 0 1 1 1 1 0 0 0 0 0 1 0 0 0 0 0 1 1 1 1 0 0")},
    {"ean8Settings.checkDigitVerify", ints("1 1 1 1 1 1 0 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1")},
    {"ean13Settings.checkDigitVerify", ints("1 1 1 1 1 1 0 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1")},
    {"upcASettings.checkDigitVerify", ints("1 1 1 1 1 1 0 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1")},
    {"upcESettings.checkDigitVerify", ints("1 1 1 1 1 1 0 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1")},
    {"ean8Settings.checkDigitTransmit", ints("1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 1 0 0 0 0 0 0 0 0 0")},
    {"ean13Settings.checkDigitTransmit", ints("1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 1 0 0 0 0 0 0 0 0 0")},
    {"upcASettings.checkDigitTransmit", ints("1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 1 0 0 0 0 0 0 0 0 0")},
    {"upcESettings.checkDigitTransmit", ints("1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 1 0 0 0 0 0 0 0 0 0")},
    {"dataBar14Settings.checkDigitTransmit",
     ints("1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 1 0 0 0 0 0 0 0 0 0")},
    {"dataBarLimitedSettings.checkDigitTransmit",
     ints("1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 1 0 0 0 0 0 0 0 0 0")},
    {"msiPlesseySettings.checkDigitVerify",
     ints("0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1")},
    {"dataBar14Settings.readingEnabled", ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 1 1 1 1 1 1 1 1 1 1")},
    {"dataBarLimitedSettings.readingEnabled",
     ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 1 1 1 1 1 1 1 1 1 1")},
    {"dataBarExpandedSettings.readingEnabled",
     ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 1 1 1 1 1 1 1 1 1 1")},
    {"dataBar14Settings.maxLength", ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 64 0 0 0")},
    {"dataBar14Settings.minLength", ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0")},
    {"dataBarLimitedSettings.maxLength",
     ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 64 64 0 0")},
    {"dataBarLimitedSettings.minLength",
     ints("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 1 0 0")},
    {"dataBarExpandedSettings.maxLength",
     ints("99 99 99 99 99 99 0 0 0 0 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99")},
    {"dataBarExpandedSettings.minLength",
     ints("1 1 1 1 1 1 0 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1")},
    {"eanUccSettings.maxLength",
     ints("99 99 99 99 99 99 0 0 0 0 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99")},
    {"eanUccSettings.minLength", ints("1 1 1 1 1 1 0 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1")},
    {"microPdfSettings.readingEnabled", ints("0 0 0 0 0 0 1 1 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0")},
};
// clang-format on

// Text defaults that differ by model, 27 values separated by '|'.
// A first document holds "" where the defaults leave a text alone.
const std::map<std::string, std::vector<std::string>> kModelTexts = {
    {"pdf417Settings.codeId", texts("P|P|P||P|P|P|P|P|P|P|P|P|P|P||P||||||||||")},
    {"stringSettings.stringSlot9",
     texts("Config.ID|Config.ID|Config.ID|Config.ID|Config.ID|Config.ID|Config.ID|Config.ID|"
           "Config.ID|Config.ID|Config.ID|Config.ID|Config.ID|GROUP5|GROUP5|GROUP5|GROUP5|"
           "Config.ID|GROUP5|GROUP5|GROUP5|GROUP5|GROUP5|GROUP5|GROUP5|GROUP5|GROUP5")},
    {"stringSettings.stringSlot10",
     texts("G|G|G|G|G|G|G|G|G|G|G|G|G|GROUP6|GROUP6|GROUP6|GROUP6|G|GROUP6|GROUP6|GROUP6|"
           "GROUP6|GROUP6|GROUP6|GROUP6|GROUP6|GROUP6")},
    {"stringSettings.stringSlot11",
     texts("|||||||||||||GROUP7|GROUP7|GROUP7|GROUP7||GROUP7|GROUP7|GROUP7|GROUP7|GROUP7|GROUP7|"
           "GROUP7|GROUP7|GROUP7")},
    {"stringSettings.stringSlot12",
     texts("|||||||||||||GROUP8|GROUP8|GROUP8|GROUP8||GROUP8|GROUP8|GROUP8|GROUP8|GROUP8|GROUP8|"
           "GROUP8|GROUP8|GROUP8")},
    {"stringSettings.stringSlot13",
     texts("|||||||||||||GROUP9|GROUP9|GROUP9|GROUP9||GROUP9|GROUP9|GROUP9|GROUP9|GROUP9|GROUP9|"
           "GROUP9|GROUP9|GROUP9")},
    {"stringSettings.stringSlot14",
     texts("|||||||||||||GROUP10|GROUP10|GROUP10|GROUP10||GROUP10|GROUP10|GROUP10|GROUP10|GROUP10|"
           "GROUP10|GROUP10|GROUP10|GROUP10")},
    {"stringSettings.stringSlot15", texts("|||||||||||||ID|ID|ID|ID||ID|ID|ID|ID|ID|ID|ID|ID|ID")},
    {"stringSettings.stringSlot16", texts("|||||||||||||G|G|G|G||G|G|G|G|G|G|G|G|G")},
    {"stringSettings.stringSlot17", texts("||||||||||||||||||#|#|#|#|#|#|#|#|#")},
};

// Defaults that all models share; every other word is 0.
const std::map<std::string, int> kCommonWords = {
    {"indicationSettings.powerOnAlert", 1},
    {"indicationSettings.beeperIndication", 1},
    {"indicationSettings.beepLoudness", 7},
    {"scanSettings.scanningMode", 1},
    {"scanSettings.doubleReadTimeout", 50},
    {"scanSettings.globalMinCodeLength", 4},
    {"keyboardSettings.functionKey", 1},
    {"keyboardSettings.capsLock", 1},
    {"keyboardSettings.keyboardInterCharDelay", 2},
    {"keyboardSettings.keyboardBlockDelay", 10},
    {"rs232Settings.responseDelay", 20},
    {"interfaceSettings.interfaceSelection", 4},
    {"interfaceSettings.interfaceRowItem4", 2},
    {"code11Settings.checkDigitVerify", 1},
    {"code39Settings.readingEnabled", 1},
    {"code39Settings.minLength", 1},
    {"code93Settings.checkDigitVerify", 1},
    {"code128Settings.readingEnabled", 1},
    {"code128Settings.checkDigitVerify", 1},
    {"code128Settings.minLength", 1},
    {"ean8Settings.readingEnabled", 1},
    {"ean13Settings.readingEnabled", 1},
    {"interleaved25Settings.readingEnabled", 1},
    {"ukPlesseySettings.checkDigitVerify", 1},
    {"upcASettings.readingEnabled", 1},
    {"upcASettings.truncationExpansion", 1},
    {"upcESettings.readingEnabled", 1},
    {"chinaPostSettings.maxLength", 11},
    {"chinaPostSettings.minLength", 6},
    {"italianPharmaSettings.maxLength", 12},
    {"italianPharmaSettings.minLength", 9},
    {"pdf417Settings.readingEnabled", 1},
    {"microPdfSettings.escapeSequence", 2},
};

// Texts that all models share; every other text is "".
const std::map<std::string, std::string> kCommonTexts = {
    {"stringSettings.suffix", "\\x0D"},
    {"stringSettings.preamble", "PREAMBLE"},
    {"stringSettings.postamble", "POSTAMBLE"},
    {"stringSettings.insertGroup1", "GROUP1"},
    {"stringSettings.insertGroup2", "GROUP2"},
    {"stringSettings.insertGroup3", "GROUP3"},
    {"stringSettings.insertGroup4", "GROUP4"},
    {"code11Settings.codeId", "O"},
    {"code39Settings.codeId", "*"},
    {"code93Settings.codeId", "&"},
    {"code128Settings.codeId", "#"},
    {"code128Settings.ucc128IdText", "#"},
    {"code128Settings.fieldSeparator", "\\x1D"},
    {"code128Settings.ucc128IdTextB", "#"},
    {"codabarSettings.codeId", "%"},
    {"ean8Settings.codeId", "FF"},
    {"ean13Settings.codeId", "F"},
    {"ean13Settings.isbnId", "I"},
    {"industrial25Settings.codeId", "i"},
    {"interleaved25Settings.codeId", "i"},
    {"standard25Settings.codeId", "i"},
    {"msiPlesseySettings.codeId", "@"},
    {"ukPlesseySettings.codeId", "@"},
    {"telepenSettings.codeId", "S"},
    {"upcASettings.codeId", "A"},
    {"upcESettings.codeId", "E"},
    {"matrix25Settings.codeId", "B"},
    {"chinaPostSettings.codeId", "t"},
    {"dataBar14Settings.codeId", "R4"},
    {"dataBarLimitedSettings.codeId", "RL"},
    {"dataBarExpandedSettings.codeId", "RX"},
    {"italianPharmaSettings.codeId", "p"},
    {"microPdfSettings.codeId", "U"},
    {"eanUccSettings.codeId", "RC"},
    {"code45Settings.codeId", "N"},
};

// Counts the nonzero bytes of a whole raw block. The block tests compare this count with the
// number of bytes they expect to be set. Any stray write anywhere else in the block therefore
// changes the count and fails, even where no byte is checked by index.
template <std::size_t N>
int countNonZero(const std::array<std::uint8_t, N>& block) {
    // Adding the bool result counts each nonzero byte as 1.
    int n = 0;
    for (std::uint8_t b : block)
        n += b != 0;
    return n;
}

// Reads a zero-terminated text that begins at byte `at` of a block. The string ends at the first
// zero byte at or after that position.
template <std::size_t N>
std::string textAtByte(const std::array<std::uint8_t, N>& block, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(block.data() + at));
}

}  // namespace

// Walks every field of every settings record for every model. Each value is checked against the
// tables, so a field with no table entry must hold 0 (words) or "" (texts).
TEST(ModelDefaults, EveryFieldOfEveryModelAgainstTheTables) {
    // Each row must have exactly 27 entries, one per model 0-26, before it is indexed by model.
    // ASSERT stops the test here rather than letting a short row be read past its end below.
    for (const auto& [name, row] : kModelWords)
        ASSERT_EQ(row.size(), 27u) << name;
    for (const auto& [name, row] : kModelTexts)
        ASSERT_EQ(row.size(), 27u) << name;

    for (int model = 0; model < kModelCount; ++model) {
        // Tags every failure inside this iteration with the model number, since the field name
        // alone does not say which model failed.
        SCOPED_TRACE("model " + std::to_string(model));
        const DocumentData d = freshDefaults(model);
        // Iterates the records from settingsRecords rather than the tables, so any field the
        // tables forget is still checked against the all-zero default.
        for (const RecordInfo& rec : settingsRecords()) {
            for (std::size_t i = 0; i < rec.fields.size(); ++i) {
                // A field is addressed by its record id and its index within that record.
                // qualifiedName turns that pair into the "record.field" keys used by the tables.
                const FieldRef ref{rec.id, static_cast<std::uint16_t>(i)};
                const std::string name = qualifiedName(ref);
                if (rec.fields[i].kind == FieldKind::Word) {
                    int expected = 0;
                    // A per-model entry takes precedence over a common one. For example,
                    // indicationSettings.ledIndication for model 15 is the 16th value of its row,
                    // which is 3.
                    if (auto it = kModelWords.find(name); it != kModelWords.end()) {
                        expected = it->second[static_cast<std::size_t>(model)];
                    } else if (auto c = kCommonWords.find(name); c != kCommonWords.end()) {
                        expected = c->second;
                    }
                    EXPECT_EQ(wordAt(d.records(), ref), expected) << name;
                } else {
                    std::string expected;
                    // For example, stringSettings.stringSlot9 for model 13 reads "GROUP5" from its
                    // row, while model 12 reads "Config.ID".
                    if (auto it = kModelTexts.find(name); it != kModelTexts.end()) {
                        expected = it->second[static_cast<std::size_t>(model)];
                    } else if (auto c = kCommonTexts.find(name); c != kCommonTexts.end()) {
                        expected = c->second;
                    }
                    // The text branch covers every field kind other than Word.
                    EXPECT_EQ(textAt(d.records(), ref), expected) << name;
                }
            }
        }
    }
}

// A document that has just been given its defaults must match its own settingsSnapshot. A field
// outside the snapshot must not be reported when it changes.
TEST(ModelDefaults, SnapshotOfAFreshDocumentEqualsItsDefaults) {
    for (int model = 0; model < kModelCount; ++model) {
        SCOPED_TRACE("model " + std::to_string(model));
        DocumentData d = freshDefaults(model);
        // An empty list means every field the snapshot covers equals the live value right after
        // applyModelDefaults.
        EXPECT_TRUE(fieldsDifferingFromSnapshot(d.records(), d.settingsSnapshot).empty());
        // Fields outside the snapshot stay empty in it.
        EXPECT_EQ(d.settingsSnapshot.stringSettings.stringSlot11, "");
        EXPECT_EQ(d.settingsSnapshot.stringSettings.stringGroupFlag, 0);

        // One field inside the snapshot and one outside it are changed. Only the first may be
        // reported, which shows that stringSlot11 takes no part in the comparison.
        d.code39Settings.minLength += 1;
        d.stringSettings.stringSlot11 = "changed";
        const auto changed = fieldsDifferingFromSnapshot(d.records(), d.settingsSnapshot);
        // ASSERT because changed[0] is read on the next line.
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(qualifiedName(changed[0]), "code39Settings.minLength");
    }
}

// Changing the model and applying defaults again must leave alone the fields that the new model's
// layout gives no default.
TEST(ModelDefaults, FieldsWithoutADefaultKeepTheirValues) {
    DocumentData d = freshDefaults(0);
    // The sentinel values differ from every default, so a reset would be visible.
    d.stringSettings.stringSlot11 = "kept";
    d.stringSettings.stringSlot17 = "kept17";
    d.pdf417Settings.morvellanEnabled = 1;
    d.chinaPostSettings.morvellanEnabled = 1;

    d.modelIndex = 5;  // short layout: slots 11-17 and the Morvellan flags unchanged
    applyModelDefaults(d);
    // Slot 11 keeps "kept" under model 5, although model 5's own table entry for it is "".
    EXPECT_EQ(d.stringSettings.stringSlot11, "kept");
    EXPECT_EQ(d.pdf417Settings.morvellanEnabled, 1);
    EXPECT_EQ(d.chinaPostSettings.morvellanEnabled, 1);

    d.modelIndex = 13;  // long layout: slot 17 and the 2D Morvellan flags unchanged
    applyModelDefaults(d);
    // Under model 13 slot 11 does get a default, its table value "GROUP7", while slot 17 keeps its
    // sentinel.
    EXPECT_EQ(d.stringSettings.stringSlot11, "GROUP7");
    EXPECT_EQ(d.stringSettings.stringSlot17, "kept17");
    EXPECT_EQ(d.pdf417Settings.morvellanEnabled, 1);
    // Under model 13, chinaPostSettings.morvellanEnabled is reset to 0 while
    // pdf417Settings.morvellanEnabled keeps 1.
    EXPECT_EQ(d.chinaPostSettings.morvellanEnabled, 0);

    // Model 18 reaches slot 17, whose table value is "#", and also resets the pdf417 flag.
    d.modelIndex = 18;
    applyModelDefaults(d);
    EXPECT_EQ(d.stringSettings.stringSlot17, "#");
    EXPECT_EQ(d.pdf417Settings.morvellanEnabled, 0);
}

// The data rules are reset only by layouts that have them. Model 5 leaves the rows, the enable and
// the spare byte as they were.
TEST(ModelDefaults, RulesOfTheLongLayout) {
    DocumentData d = freshDefaults(0);
    // The row and both scalar fields get values no default uses, so a reset of any of them shows.
    d.dataRules.rows[2] = {3, 4, 5};
    d.dataRules.dataRulesEnable = 1;
    d.dataRules.spare = 9;

    d.modelIndex = 5;
    applyModelDefaults(d);
    EXPECT_EQ(d.dataRules.rows[2], (DataRuleRow{3, 4, 5}));
    EXPECT_EQ(d.dataRules.dataRulesEnable, 1);

    // Model 13 resets all rows to {255, 0, 0} and clears dataRulesEnable and spare.
    d.modelIndex = 13;
    applyModelDefaults(d);
    for (const DataRuleRow& row : d.dataRules.rows)
        EXPECT_EQ(row, (DataRuleRow{255, 0, 0}));
    EXPECT_EQ(d.dataRules.dataRulesEnable, 0);
    EXPECT_EQ(d.dataRules.spare, 0);
}

// Checks the raw byte blocks that three models allocate, by their count of nonzero bytes and by
// sample bytes and texts.
TEST(ModelDefaults, RawBlocks) {
    const DocumentData lumivo = freshDefaults(17);
    // Model 17 allocates its own model block and the ssi block, and neither of the other two model
    // blocks.
    ASSERT_TRUE(lumivo.lumivoModelBlock && lumivo.ssiValueBlock);
    EXPECT_FALSE(lumivo.zentroModelBlock || lumivo.moltenaImageBlock);
    const auto& lb = *lumivo.lumivoModelBlock;
    // The group texts add 61 nonzero bytes: "Group1" to "Group9" have 6 characters each (54) and
    // "Group10" has 7.
    EXPECT_EQ(countNonZero(lb), 21 + 10 + 61);  // values, rule rows, "Group1".."Group10"
    EXPECT_EQ(lb[15], 48);
    EXPECT_EQ(lb[219], 32);
    EXPECT_EQ(lb[223], 8);
    EXPECT_EQ(lb[32], 255);
    EXPECT_EQ(lb[86], 255);
    // "Group1" at 92 and "Group10" at 200 are 108 bytes apart.
    EXPECT_EQ(textAtByte(lb, 92), "Group1");
    EXPECT_EQ(textAtByte(lb, 200), "Group10");

    // Model 19 has 18 value bytes instead of 21, and its group texts sit two bytes later (94 and
    // 202) than model 17's.
    const DocumentData zentro = freshDefaults(19);
    ASSERT_TRUE(zentro.zentroModelBlock && zentro.ssiValueBlock);
    const auto& zb = *zentro.zentroModelBlock;
    EXPECT_EQ(countNonZero(zb), 18 + 10 + 61);
    EXPECT_EQ(zb[0], 4);
    EXPECT_EQ(zb[30], 20);
    EXPECT_EQ(zb[88], 255);
    EXPECT_EQ(textAtByte(zb, 94), "Group1");
    EXPECT_EQ(textAtByte(zb, 202), "Group10");

    // Model 25 has the largest count: 14 + 10 + 61 + 63 = 148 nonzero bytes. Its group texts start
    // at 98.
    const DocumentData moltena = freshDefaults(25);
    ASSERT_TRUE(moltena.moltenaImageBlock);
    const auto& mb = *moltena.moltenaImageBlock;
    EXPECT_EQ(countNonZero(mb), 14 + 10 + 61 + 63);
    EXPECT_EQ(mb[406], 88);
    EXPECT_EQ(mb[407], 2);
    EXPECT_EQ(mb[502], 150);
    EXPECT_EQ(mb[528], 80);
    EXPECT_EQ(mb[38], 255);
    EXPECT_EQ(textAtByte(mb, 98), "Group1");
    EXPECT_EQ(textAtByte(mb, 206), "Group10");

    // One row per model: the expected nonzero count of defaultSsiValueBlock and four bytes that
    // differ between the two models.
    struct SsiCase {
        int model;
        int nonZero;
        std::uint8_t b15, b45, b46, b56;
    };
    // Bytes 76 and 138 are checked for both models with the same values, 99 and 100.
    for (const SsiCase& c : {SsiCase{17, 65, 1, 4, 55, 1}, SsiCase{19, 62, 0, 14, 0, 0}}) {
        const auto ssi = defaultSsiValueBlock(c.model);
        EXPECT_EQ(countNonZero(ssi), c.nonZero) << c.model;
        EXPECT_EQ(ssi[15], c.b15) << c.model;
        EXPECT_EQ(ssi[45], c.b45) << c.model;
        EXPECT_EQ(ssi[46], c.b46) << c.model;
        EXPECT_EQ(ssi[56], c.b56) << c.model;
        EXPECT_EQ(ssi[76], 99) << c.model;
        EXPECT_EQ(ssi[138], 100) << c.model;
    }
}

// Once allocated, a block stays allocated when the model changes. Its bytes are kept, except the
// ssi block, which is reset to the new model's defaults.
TEST(ModelDefaults, BlocksStayAllocatedAcrossModels) {
    DocumentData d = freshDefaults(17);
    (*d.lumivoModelBlock)[5] = 0xAB;
    (*d.ssiValueBlock)[0] = 0xCD;

    // Switching from 17 to 19 keeps lumivoModelBlock with its hand-set byte 5, adds
    // zentroModelBlock, and replaces the whole ssi block, undoing the 0xCD.
    d.modelIndex = 19;
    applyModelDefaults(d);
    ASSERT_TRUE(d.lumivoModelBlock && d.zentroModelBlock);
    EXPECT_EQ((*d.lumivoModelBlock)[5], 0xAB);  // kept and unchanged
    EXPECT_EQ(*d.ssiValueBlock, defaultSsiValueBlock(19));

    // Model 25 adds moltenaImageBlock, and all four pointers are set at once.
    d.modelIndex = 25;
    applyModelDefaults(d);
    EXPECT_TRUE(d.lumivoModelBlock && d.zentroModelBlock && d.ssiValueBlock && d.moltenaImageBlock);
}

// Model 10's defaults rewrite parts of the imager region, the imager options and the data-format
// string. The rest of the region is left untouched.
TEST(ModelDefaults, ImagerRegionOfModel10) {
    DocumentData d;
    // As if an earlier import had filled the region.
    d.imagerRegion.allItems.fill(0x7F7F7F7F);
    // The options and the format string also start with values no default uses.
    d.imagerOptions.fill(5);
    d.dataFormatString = "old";
    d.modelIndex = 10;
    applyModelDefaults(d);

    // The six connection words are replaced outright.
    EXPECT_EQ(d.imagerRegion.connectionConfig,
              (std::array<std::int32_t, 6>{24, 115200, 8, 'N', 1, 1}));
    // Exactly 38 options are nonzero afterwards, so every other option filled with 5 was cleared,
    // not just left alone.
    int nonZeroOptions = 0;
    for (std::int32_t v : d.imagerOptions)
        nonZeroOptions += v != 0;
    EXPECT_EQ(nonZeroOptions, 38);
    EXPECT_EQ(d.imagerOptions[58], 3250);
    EXPECT_EQ(d.imagerOptions[101], 7874);
    EXPECT_EQ(d.imagerOptions[60], 0);
    EXPECT_EQ(d.dataFormatString, "");

    const auto& w = d.imagerRegion.allItems;
    struct WordCase {
        int index;
        std::uint32_t value;
    };
    // Each word is either rewritten (any value other than 0x7F7F7F7F) or untouched (0x7F7F7F7F).
    // Word 1653 reads 0x7F7F0000 because only its low 16 bits were cleared.
    const WordCase cases[] = {
        {0, 0x7F7F7F7F},  // size words and words outside the cleared runs stay
        {1, 0x7F7F7F7F},
        {2, 0},
        {5, 1},
        {10, 30000},
        {40, 0x7F7F7F7F},
        {257, 0x7F7F7F7F},
        {291, 2435},
        {383, 896u << 16},
        {386, 0x7F7F7F7F},
        {389, 0x7F7F7F7F},
        {601, 0x7F7F7F7F},
        {644, (4096u << 16) | 1},
        {664, 7874},
        {668, 0},
        {670, 0x7F7F7F7F},
        {689, 0x7F7F7F7F},
        {690, 0},
        {824, 0},
        {825, 0x7F7F7F7F},
        {828, 0},
        {875, 0},
        {876, 0x7F7F7F7F},
        {1578, 0},
        {1625, 0},
        {1626, 0x7F7F7F7F},
        {1628, 0},
        {1652, 0},
        {1653, 0x7F7F0000},
        {1655, 0},
        {2057, 0},
        {2058, 0x7F7F0000},
    };
    // The region holds signed words, so the comparison casts to uint32 to match hex values such as
    // 0x7F7F7F7F.
    for (const WordCase& c : cases) {
        EXPECT_EQ(static_cast<std::uint32_t>(w[static_cast<std::size_t>(c.index)]), c.value)
            << "word " << c.index;
    }

    // The buffer has one more byte than is copied and starts zeroed, so EXPECT_STREQ always finds
    // a terminator. The expected text is 10 characters, so the 11th copied byte is its own zero.
    char ocr[12] = {};
    std::memcpy(ocr, &w[393], 11);
    EXPECT_STREQ(ocr, "\"dddddddd\"");
    EXPECT_EQ(w[457], 0x2222);
    EXPECT_EQ(w[585], 0x2222);

    // Only model 10 gets them.
    DocumentData other;
    // Model 11 gets none of model 10's imager defaults: connectionConfig[1] and option 58 stay 0.
    other.modelIndex = 11;
    applyModelDefaults(other);
    EXPECT_EQ(other.imagerRegion.connectionConfig[1], 0);
    EXPECT_EQ(other.imagerOptions[58], 0);
}

// The DocumentData constructor alone, with no defaults applied, fills the version and name texts
// and the size word of each imager item.
TEST(ModelDefaults, ConstructionSetsTheImagerSizeWords) {
    const DocumentData d;
    EXPECT_EQ(d.versionText, "Ver2.25");
    EXPECT_EQ(d.documentName, "Sample1");
    EXPECT_EQ(d.thirdText, "");
    const auto& r = d.imagerRegion;
    EXPECT_EQ(r.rawDataResult[0], 4104);
    EXPECT_EQ(r.connectionConfig[0], 24);
    EXPECT_EQ(r.serialPortConfig2[0], 24);
    EXPECT_EQ(r.imageRecord[0], 52);
    EXPECT_EQ(r.decodeResult1[0], 4108);
    EXPECT_EQ(r.decodeResult2[0], 4108);
    // Pairs of (word index, expected value) in allItems. Word 42 is expected to be 0.
    const std::pair<int, int> sizes[] = {{0, 8236}, {1, 24},    {7, 16},     {11, 64},
                                         {27, 60},  {42, 0},    {256, 1600}, {656, 56},
                                         {670, 76}, {689, 544}, {825, 4936}};
    for (const auto& [word, size] : sizes)
        EXPECT_EQ(r.allItems[word], size) << word;
    // The serial port settings are compared as one aggregate, so a change to any of the six fields
    // fails.
    EXPECT_EQ(d.serialPortSettings, (SerialPortSettings{0, 6, 1, 0, 0, 0}));
}

// applyImportDefaults starts the document from the import's own values. These differ from a new
// document's in the listed fields and leave the snapshot, the rules and some fields untouched.
TEST(ModelDefaults, ImportDefaults) {
    struct Case {
        int model;
        const char* field;
        int value;
    };
    // The import's own values, where they differ from a new document's.
    const Case words[] = {
        {5, "transmissionSettings.ibmUsbDeviceUsage", 1},
        {5, "transmissionSettings.ibmMaxSliceLength", 100},
        {18, "indicationSettings.ledIndication", 1},
        {13, "indicationSettings.beepToneFrequency", 26},
        {8, "indicationSettings.beepToneDuration", 8},
        {10, "indicationSettings.beepToneDuration", 8},
        {5, "indicationSettings.beepToneDuration", 10},
        {5, "indicationSettings.beepLampOption1", 1},
        {5, "indicationSettings.inquiryBeep", 8},
        {23, "indicationSettings.cradleBeepLoudness", 3},
        {5, "scanSettings.globalMaxCodeLength", 63},
        {10, "scanSettings.globalMaxCodeLength", 64},
        {10, "scanSettings.standMode", 1},
        {18, "scanSettings.standMode", 0},
        {24, "scanSettings.batchMode", 0},
        {21, "scanSettings.isbtConcatenationTimeout", 0},
        {20, "rs232Settings.baudRate", 5},
        {5, "wandSettings.outputSpeed", 3},
        {5, "wandSettings.marginDelay", 15},
        {5, "wandSettings.transmitDelay", 30},
        {23, "interfaceSettings.bluetoothConnection", 2},
        {5, "code39Settings.minLength", 0},
        {5, "code128Settings.minLength", 0},
        {21, "code93Settings.readingEnabled", 0},
        {21, "code128Settings.format", 0},
        {0, "codabarSettings.readingEnabled", 1},
        {21, "codabarSettings.readingEnabled", 0},
        {10, "codabarSettings.startStopTransmit", 1},
        {21, "codabarSettings.startStopTransmit", 0},
        {10, "ean8Settings.checkDigitVerify", 0},
        {10, "upcESettings.checkDigitVerify", 0},
        {18, "ean13Settings.checkDigitTransmit", 1},
        {18, "dataBarLimitedSettings.checkDigitTransmit", 1},
        {18, "dataBar14Settings.readingEnabled", 0},
        {23, "dataBar14Settings.maxLength", 99},
        {10, "dataBarExpandedSettings.minLength", 0},
        {10, "eanUccSettings.maxLength", 0},
        {10, "microPdfSettings.readingEnabled", 1},
        {5, "keyboardSettings.keyboardSpeed", 3},  // not the import's own: table default
    };
    // Each case uses a newly constructed document with only modelIndex set. The field is found by
    // its qualified name, and findField is dereferenced, so every name in the table must exist.
    for (const Case& c : words) {
        DocumentData d;
        d.modelIndex = c.model;
        applyImportDefaults(d);
        EXPECT_EQ(wordAt(d.records(), *findField(c.field)), c.value)
            << c.field << " model " << c.model;
    }

    // Starts from model 18's new-document defaults and marks fields that the import must keep.
    DocumentData d = freshDefaults(18);
    d.stringSettings.stringSlot11 = "kept";
    d.pdf417Settings.morvellanEnabled = 1;
    d.dataBarExpandedSettings.morvellanEnabled = 1;
    d.dataRules.rows[0] = {1, 2, 3};
    // The snapshot is copied before the import, to show afterwards that applyImportDefaults does
    // not touch it.
    const SettingsRecords snapshot = d.settingsSnapshot;
    applyImportDefaults(d);
    // The import clears the suffix, which a new document sets for every model.
    EXPECT_EQ(d.stringSettings.suffix, "");
    // Slots 9 and 10 get "Config.ID" and "G", although model 18's table gives "GROUP5" and
    // "GROUP6".
    EXPECT_EQ(d.stringSettings.stringSlot9, "Config.ID");
    EXPECT_EQ(d.stringSettings.stringSlot10, "G");
    EXPECT_EQ(d.stringSettings.stringSlot11, "kept");
    // pdf417 gets codeId "P" even though model 18's table leaves it "". Its morvellanEnabled keeps
    // 1, while dataBarExpandedSettings.morvellanEnabled is reset to 0.
    EXPECT_EQ(d.pdf417Settings.codeId, "P");
    EXPECT_EQ(d.pdf417Settings.morvellanEnabled, 1);
    EXPECT_EQ(d.dataBarExpandedSettings.morvellanEnabled, 0);
    EXPECT_EQ(d.dataRules.rows[0], (DataRuleRow{1, 2, 3}));
    EXPECT_EQ(d.settingsSnapshot, snapshot);

    // Model 3 is one of the models whose pdf417 codeId row entry is empty, and the import also
    // leaves it "".
    DocumentData three;
    three.modelIndex = 3;
    applyImportDefaults(three);
    EXPECT_EQ(three.pdf417Settings.codeId, "");
}

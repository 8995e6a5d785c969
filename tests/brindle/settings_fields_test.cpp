/*
 * Checks the settings field table against the records it describes: each record's word and text
 * field counts and order, the two file orders, lookup by qualified "record.field" names, typed
 * access through a FieldRef, and which fields the snapshot keeps and compares. The tests read the
 * table through settingsRecords, recordInfo and findField, then reach real SettingsRecords members
 * through wordAt and textAt. A field added to a record without its table entry, or in the wrong
 * place, therefore shows up as a count, order or name mismatch.
 */
#include "app/settings_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

using namespace brindle;

namespace {

// Expected type name and the numbers of word and text fields for one record.
struct Shape {
    const char* typeName;
    int words;
    int texts;
};

// Word and text counts of every record, in document order.
const Shape kShapes[] = {
    {"TransmissionSettings", 22, 0},   {"IndicationSettings", 12, 0},
    {"ScanSettings", 16, 0},           {"KeyboardSettings", 10, 0},
    {"Rs232Settings", 9, 0},           {"WandSettings", 13, 0},
    {"InterfaceSettings", 18, 0},      {"StringSettings", 1, 17},
    {"Code11Settings", 10, 1},         {"Code39Settings", 14, 1},
    {"Code93Settings", 10, 1},         {"Code128Settings", 13, 4},
    {"CodabarSettings", 12, 1},        {"Ean8Settings", 11, 1},
    {"Ean13Settings", 11, 2},          {"Industrial25Settings", 10, 1},
    {"Interleaved25Settings", 13, 2},  {"Standard25Settings", 10, 1},
    {"MsiPlesseySettings", 10, 1},     {"UkPlesseySettings", 10, 1},
    {"TelepenSettings", 11, 1},        {"UpcASettings", 10, 1},
    {"UpcESettings", 12, 1},           {"Matrix25Settings", 10, 1},
    {"ChinaPostSettings", 9, 1},       {"DataBar14Settings", 10, 1},
    {"DataBarLimitedSettings", 10, 1}, {"DataBarExpandedSettings", 10, 1},
    {"ItalianPharmaSettings", 10, 1},  {"Pdf417Settings", 8, 1},
    {"Code16kSettings", 7, 1},         {"MicroPdfSettings", 8, 1},
    {"EanUccSettings", 11, 1},         {"Code45Settings", 5, 1},
};

// A value that keeps what is stored fits any field; otherwise its word or text kind must equal the
// field's.
bool kindMatches(FieldKind kind, const TableValue& v) {
    if (v.keeps())
        return true;
    return (kind == FieldKind::Word) == (v.kind == TableValue::Kind::Word);
}

}  // namespace

// Beyond counts, each record's id must equal its position, field names must be unique within a
// record, and every default, override and absent value must fit its field's kind. Symbology
// records open with readingEnabled, close with selected and carry a codeId field.
TEST(SettingsFields, RecordsHaveTheirFieldsInOrder) {
    const auto records = settingsRecords();
    ASSERT_EQ(std::size(kShapes), records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        const RecordInfo& rec = records[r];
        SCOPED_TRACE(rec.typeName);
        EXPECT_STREQ(rec.typeName, kShapes[r].typeName);
        EXPECT_EQ(static_cast<std::size_t>(rec.id), r);
        int words = 0;
        int texts = 0;
        std::set<std::string> names;
        for (const FieldInfo& f : rec.fields) {
            (f.kind == FieldKind::Word ? words : texts)++;
            EXPECT_TRUE(names.insert(f.name).second) << "duplicate " << f.name;
            EXPECT_TRUE(kindMatches(f.kind, f.defaults.base)) << f.name;
            for (const auto& o : f.defaults.overrides)
                EXPECT_TRUE(kindMatches(f.kind, o.value)) << f.name;
            EXPECT_TRUE(kindMatches(f.kind, f.whenAbsent)) << f.name;
        }
        EXPECT_EQ(words, kShapes[r].words);
        EXPECT_EQ(texts, kShapes[r].texts);
        if (rec.isSymbology()) {
            EXPECT_STREQ(rec.fields.front().name, "readingEnabled");
            EXPECT_STREQ(rec.fields.back().name, "selected");
            EXPECT_TRUE(rec.indexOf("codeId").has_value());
        }
    }
}

// The file orders differ from table order: the general file starts with the interface group, and
// in the symbology file pdf417 and code16k come before chinaPost.
TEST(SettingsFields, FileOrderOfTheRecords) {
    std::vector<std::string> general;
    for (RecordId id : generalFileOrder())
        general.push_back(recordInfo(id).key);
    EXPECT_EQ(general,
              (std::vector<std::string>{"interfaceSettings", "keyboardSettings", "rs232Settings",
                                        "wandSettings", "indicationSettings",
                                        "transmissionSettings", "scanSettings", "stringSettings"}));

    std::vector<std::string> symbologies;
    for (RecordId id : symbologyFileOrder())
        symbologies.push_back(recordInfo(id).key);
    EXPECT_EQ(symbologies,
              (std::vector<std::string>{
                  "code11Settings",          "code39Settings",        "code93Settings",
                  "code128Settings",         "codabarSettings",       "ean8Settings",
                  "ean13Settings",           "industrial25Settings",  "interleaved25Settings",
                  "standard25Settings",      "msiPlesseySettings",    "ukPlesseySettings",
                  "telepenSettings",         "upcASettings",          "upcESettings",
                  "matrix25Settings",        "pdf417Settings",        "code16kSettings",
                  "chinaPostSettings",       "dataBar14Settings",     "dataBarLimitedSettings",
                  "dataBarExpandedSettings", "italianPharmaSettings", "microPdfSettings",
                  "eanUccSettings",          "code45Settings"}));
}

// Every field of every record must survive the round trip from FieldRef to its "record.field" name
// and back to the same FieldRef.
TEST(SettingsFields, QualifiedNamesFindTheirFields) {
    int count = 0;
    for (const RecordInfo& rec : settingsRecords()) {
        for (std::size_t i = 0; i < rec.fields.size(); ++i) {
            const FieldRef ref{rec.id, static_cast<std::uint16_t>(i)};
            const std::string name = qualifiedName(ref);
            const auto found = findField(name);
            ASSERT_TRUE(found.has_value()) << name;
            EXPECT_EQ(*found, ref) << name;
            ++count;
        }
    }
    // 118 is 22 + 12 + 16 + 10 + 9 + 13 + 18 word fields plus 1 + 17 string-record fields; 296 is
    // the sum over the symbology rows.
    EXPECT_EQ(count, 118 + 296);  // general groups and strings, symbology records

    // Names without a record part or a field part, with a wrong record key or unknown field, or
    // with an empty part are all refused.
    for (const char* bad : {"", "minLength", "code39Settings", "code39Settings.",
                            "code39.minLength", "code39Settings.isbt", ".minLength"}) {
        EXPECT_FALSE(findField(bad).has_value()) << bad;
    }
}

// wordAt and textAt hand back the member the table names, and the const overload reads the same
// member.
TEST(SettingsFields, AccessByTableReachesTheNamedMember) {
    SettingsRecords records;
    wordAt(records, *findField("code39Settings.minLength")) = 7;
    textAt(records, *findField("code128Settings.ucc128IdTextB")) = "B";
    wordAt(records, *findField("interfaceSettings.interfaceExtra")) = 3;
    EXPECT_EQ(records.code39Settings.minLength, 7);
    EXPECT_EQ(records.code128Settings.ucc128IdTextB, "B");
    EXPECT_EQ(records.interfaceSettings.interfaceExtra, 3);

    const SettingsRecords& constRecords = records;
    EXPECT_EQ(wordAt(constRecords, *findField("code39Settings.minLength")), 7);

    // Asking for the wrong kind throws: codeId is a text field, minLength a word.
    EXPECT_THROW(wordAt(records, *findField("code39Settings.codeId")), std::logic_error);
    EXPECT_THROW(textAt(records, *findField("code39Settings.minLength")), std::logic_error);
}

TEST(SettingsFields, SnapshotKeepsTheListedFieldsOnly) {
    // Of the interface group only seven words, of the strings only the ten
    // texts up to slot 10; every other group and record whole.
    std::set<std::string> interfaceFields;
    std::set<std::string> stringFields;
    int others = 0;
    // Fields left out of the snapshot may belong only to the interface group or the strings;
    // collecting the kept ones checks both lists exactly.
    for (const RecordInfo& rec : settingsRecords()) {
        for (const FieldInfo& f : rec.fields) {
            if (!f.inSnapshot) {
                EXPECT_TRUE(rec.id == RecordId::Interface || rec.id == RecordId::Strings) << f.name;
                continue;
            }
            if (rec.id == RecordId::Interface) {
                interfaceFields.insert(f.name);
            } else if (rec.id == RecordId::Strings) {
                stringFields.insert(f.name);
            } else {
                ++others;
            }
        }
    }
    EXPECT_EQ(interfaceFields,
              (std::set<std::string>{"interfaceSelection", "bluetoothConnection",
                                     "bluetoothReconnect", "interfaceRowItem4", "interfaceRowItem5",
                                     "interfaceGroupFlag", "interfaceExtra"}));
    EXPECT_EQ(stringFields, (std::set<std::string>{"prefix", "suffix", "preamble", "postamble",
                                                   "insertGroup1", "insertGroup2", "insertGroup3",
                                                   "insertGroup4", "stringSlot9", "stringSlot10"}));
    // 22 + 12 + 16 + 10 + 9 + 13 are the transmission, indication, scan, keyboard, RS-232 and wand
    // groups, kept whole, plus all 296 symbology fields.
    EXPECT_EQ(others, 22 + 12 + 16 + 10 + 9 + 13 + 296);

    SettingsRecords current;
    SettingsRecords snapshot;
    current.code39Settings.minLength = 5;
    current.stringSettings.stringSlot11 = "not kept";
    current.interfaceSettings.upgradeMode = 1;
    current.stringSettings.prefix = "P";
    // Of the four changes only prefix and minLength are snapshot fields, so two differences come
    // back, in table order: the strings record comes before code39.
    const auto changed = fieldsDifferingFromSnapshot(current, snapshot);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(qualifiedName(changed[0]), "stringSettings.prefix");
    EXPECT_EQ(qualifiedName(changed[1]), "code39Settings.minLength");

    // copySnapshotFields copies only kept fields, so stringSlot11 and upgradeMode stay at their
    // defaults in the snapshot.
    copySnapshotFields(current, snapshot);
    EXPECT_TRUE(fieldsDifferingFromSnapshot(current, snapshot).empty());
    EXPECT_EQ(snapshot.stringSettings.stringSlot11, "");
    EXPECT_EQ(snapshot.interfaceSettings.upgradeMode, 0);
}

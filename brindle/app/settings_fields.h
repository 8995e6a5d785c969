#pragma once
// The field tables of the settings document: one table per general settings
// group and per symbology record. Each entry declares a field once: its name,
// kind (word or text), which settings files carry it, what an older file that
// lacks it leaves there, whether the defaults snapshot keeps it, and its
// default per model. The settings file, the defaults, the snapshot and every
// later user (command lists, pages, printing, imports) walk these tables.
//
// Field order inside a record is the document's order and the file's order.
// The records themselves lie in the document in `RecordId` order; the file
// orders them as `generalFileOrder()` and `symbologyFileOrder()`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/model_set.h"
#include "app/settings_records.h"

namespace brindle {

enum class FieldKind : std::uint8_t { Word, Text };

// A value in a table: a word, a text, or "keep what is there".
struct TableValue {
    enum class Kind : std::uint8_t { Keep, Word, Text };
    Kind kind = Kind::Keep;
    std::int32_t word = 0;
    const char* text = nullptr;

    // Implicit, so that tables can write 5 or "G".
    constexpr TableValue() = default;
    constexpr TableValue(std::int32_t w) : kind(Kind::Word), word(w) {}
    constexpr TableValue(const char* t) : kind(Kind::Text), text(t) {}
    constexpr bool keeps() const { return kind == Kind::Keep; }
};

inline constexpr TableValue kKeep{};

// A default that may differ by model: `base`, unless the model is in one of
// the override sets (the first match wins).
struct ModelDefault {
    struct Override {
        ModelSet models;
        TableValue value;
    };
    TableValue base;
    std::array<Override, 3> overrides{};

    constexpr TableValue forModel(std::int32_t model) const {
        for (const Override& o : overrides) {
            if (o.models.contains(model))
                return o.value;
        }
        return base;
    }

    // A copy with one more override; for the tables: ModelDefault{8}.on(mr(6, 10), 10).
    constexpr ModelDefault on(ModelSet models, TableValue value) const {
        ModelDefault copy = *this;
        for (Override& o : copy.overrides) {
            if (o.models.empty()) {
                o = Override{models, value};
                return copy;
            }
        }
        throw "too many overrides for one default";  // fails the constant evaluation
    }
};

// Which settings files carry a field, by string layout.
enum FileLayouts : std::uint8_t {
    kInNoFile = 0,
    kInShortFiles = 1,
    kInLongFiles = 2,
    kInAllFiles = 3,
};

// The values a page accepts for a number field: lo..hi, except
// otherLo..otherHi on the models of `otherOn`.
struct FieldRange {
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    ModelSet otherOn{};
    std::int32_t otherLo = 0;
    std::int32_t otherHi = 0;

    constexpr std::int32_t loFor(std::int32_t model) const {
        return otherOn.contains(model) ? otherLo : lo;
    }
    constexpr std::int32_t hiFor(std::int32_t model) const {
        return otherOn.contains(model) ? otherHi : hi;
    }
};

struct FieldInfo {
    const char* name = "";
    FieldKind kind = FieldKind::Word;
    std::uint8_t fileLayouts = kInAllFiles;
    // The first file version that carries the field.
    std::int32_t sinceVersion = 1000;
    // What reading an older file that lacks the field sets; kKeep leaves the
    // model's default (or what the document held).
    TableValue whenAbsent;
    bool inSnapshot = true;
    ModelDefault defaults;
    // The range a page checks a typed number against; none for fields that
    // no page types (flags, list indexes, texts).
    std::optional<FieldRange> range;

    constexpr bool inFile(std::int32_t version, bool longLayout) const {
        const std::uint8_t layout = longLayout ? kInLongFiles : kInShortFiles;
        return (fileLayouts & layout) != 0 && version >= sinceVersion;
    }
};

enum class RecordId : std::uint8_t {
    Transmission,
    Indication,
    Scan,
    Keyboard,
    Rs232,
    Wand,
    Interface,
    Strings,
    Code11,
    Code39,
    Code93,
    Code128,
    Codabar,
    Ean8,
    Ean13,
    Industrial25,
    Interleaved25,
    Standard25,
    MsiPlessey,
    UkPlessey,
    Telepen,
    UpcA,
    UpcE,
    Matrix25,
    ChinaPost,
    DataBar14,
    DataBarLimited,
    DataBarExpanded,
    ItalianPharma,
    Pdf417,
    Code16k,
    MicroPdf,
    EanUcc,
    Code45,
};

inline constexpr int kRecordCount = 34;
inline constexpr int kGeneralRecordCount = 8;  // the settings groups and the strings
inline constexpr int kSymbologyCount = 26;

struct RecordInfo {
    RecordId id;
    const char* typeName;  // e.g. "Code39Settings"
    const char* key;       // the document member, e.g. "code39Settings"
    std::span<const FieldInfo> fields;
    std::int32_t& (*wordRef)(SettingsRecords&, std::size_t field);
    std::string& (*textRef)(SettingsRecords&, std::size_t field);

    bool isSymbology() const { return static_cast<int>(id) >= kGeneralRecordCount; }
    std::optional<std::size_t> indexOf(std::string_view fieldName) const;
};

// All records in document order (index = RecordId).
std::span<const RecordInfo, kRecordCount> settingsRecords();
const RecordInfo& recordInfo(RecordId id);

// The settings file's order of the general groups (interface, keyboard,
// RS-232, wand, indication, transmission, scan, strings) and of the
// symbology records (PDF417 and Code 16K before China Post).
std::span<const RecordId, kGeneralRecordCount> generalFileOrder();
std::span<const RecordId, kSymbologyCount> symbologyFileOrder();

// One field of one record.
struct FieldRef {
    RecordId record;
    std::uint16_t index;
    bool operator==(const FieldRef&) const = default;
};

const FieldInfo& fieldInfo(FieldRef ref);

// "<record key>.<field name>", e.g. "code39Settings.minLength": a stable name
// for the field, usable as a widget's object name.
std::string qualifiedName(FieldRef ref);
std::optional<FieldRef> findField(std::string_view qualifiedName);

// Access by table. Asking for the word of a text field (or the reverse)
// throws std::logic_error.
std::int32_t& wordAt(SettingsRecords& records, FieldRef ref);
std::int32_t wordAt(const SettingsRecords& records, FieldRef ref);
std::string& textAt(SettingsRecords& records, FieldRef ref);
const std::string& textAt(const SettingsRecords& records, FieldRef ref);

// Sets a field to a table value; a kKeep value leaves it alone.
void setField(SettingsRecords& records, FieldRef ref, const TableValue& value);

// Whether the field holds the same value in both.
bool sameField(const SettingsRecords& a, const SettingsRecords& b, FieldRef ref);

// Copies the fields that the defaults snapshot keeps.
void copySnapshotFields(const SettingsRecords& from, SettingsRecords& to);

// The snapshot fields whose value in `current` differs from `snapshot`, in
// document order.
std::vector<FieldRef> fieldsDifferingFromSnapshot(const SettingsRecords& current,
                                                  const SettingsRecords& snapshot);

}  // namespace brindle

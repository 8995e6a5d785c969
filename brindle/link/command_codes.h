#pragma once
// Programming command codes: the one description of every command row and
// item that the scanners understand. The command lists send them, the
// parameter image places their values, the imports read them back and the
// programming-barcode sheet prints them; all of them read these tables.
//
// A code is a group character ("1"-"9" general groups, "A"-"Z" symbologies)
// followed by "#" for a whole row, or by "A" and an item letter for one item.
// A row carries, in item order, one value per item: item A is byte 0 of the
// group's parameter-image row, item B byte 1 and so on; in a symbology row
// the code identifier (item H) fills bytes 7-8 and the insert-group pair
// (item I) byte 9.
//
// Items name their fields by the settings document's field tables: the
// record (`RecordId`) and the field's name in that record's table.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/model_set.h"
#include "app/settings_fields.h"
#include "app/settings_records.h"

namespace brindle {

// The model sets of the command rows. The image-layout models (kLongLayout,
// 13-16 and 18-26) and the line models (kShortLayout, 0-12 and 17) are the
// document's two string layouts.
inline constexpr ModelSet kModels6To9 = ModelSet::range(6, 9);
inline constexpr ModelSet kModels0To9 = ModelSet::range(0, 9);

// How one value is written into a command.
enum class ValueForm : std::uint8_t {
    Flag,         // "01" when the field is not 0, "00" when it is
    Decimal2,     // two decimal digits; the value is kept to 0-99
    Digit,        // one decimal digit; the value is kept to 0-9
    HexUpper,     // two upper-case hexadecimal digits; the value is kept to 0-255
    HexLower,     // two lower-case hexadecimal digits; the value is kept to 0-255
    UpgradeFlag,  // "03" when the field is not 0, "00" when it is
    CodeId,       // text: four hexadecimal digits, the first two units padded with "00"
    Text,         // text: two hexadecimal digits per unit, nothing for an empty text
    TextOr00,     // text: as Text, "00" for an empty text
    OneByteText,  // text: the two digits of a one-unit text, "00" for any other text
    Zeros,        // no field: "00" for a row position the document does not fill
};

constexpr bool isTextForm(ValueForm form) {
    return form == ValueForm::CodeId || form == ValueForm::Text || form == ValueForm::TextOr00 ||
           form == ValueForm::OneByteText;
}

// Appends the value of a number form (Flag ... UpgradeFlag, Zeros).
void appendNumberValue(std::string& out, ValueForm form, std::int32_t value);
// Appends the value of a text form (CodeId ... OneByteText).
void appendTextValue(std::string& out, ValueForm form, std::string_view escapeText);

enum class CommandListId : std::uint8_t { General, Symbology, Barcode2D, Rs232, Interface };

// One item of a row, or the value of an item command. Where an item differs
// by model, the row holds one variant per model set; exactly one variant of
// each letter applies to a model.
struct CommandItem {
    char letter;
    ValueForm form;
    std::string_view field;        // empty for Zeros
    std::string_view field2 = {};  // a second field whose value follows the first one
    ModelSet models = kAllModels;
};

// An item command sent on its own (">" group "A" letter value CR), such as
// the companions of a row or the EAN/UPC supplement items.
struct ItemCommand {
    char group;
    RecordId record;
    CommandItem item;
    CommandListId list;

    std::string code() const { return std::string{group, 'A', item.letter}; }
};

// A whole row: ">" group "#" values CR.
struct CommandRow {
    char group;
    RecordId record;        // the document record whose fields the items name
    std::string_view flag;  // its group flag; the row is sent when it is set
    CommandListId list;
    ModelSet models;  // models that send the row at all
    std::span<const CommandItem> items;
    std::span<const ItemCommand> companions;  // item commands that follow the row

    // The variant of an item that applies to a model, if the row has one.
    const CommandItem* item(char letter, int model) const;
};

// The group flag of every symbology record.
inline constexpr std::string_view kSelectedFlag = "selected";

// The general rows, groups 1 to 7 in group order.
std::span<const CommandRow> generalRows();
// The symbology rows in the order they are sent: A, M, B-L, N-P, S-W, Q, R, X, Y, Z.
std::span<const CommandRow> symbologyRows();
// The row of a group character ("1"-"7", "A"-"Z"), or null.
const CommandRow* findRow(char group);

// Items 4AJ-4AP, sent on models 0-9 when an EAN/UPC symbology is selected.
std::span<const ItemCommand> supplementItems();
// The symbology records whose selection sends the supplement items.
std::span<const RecordId> supplementTriggerRecords();

// The text items 8AA-8AQ of the string settings. On the image-layout models
// every item that applies is sent, "00" for an empty text; on the line
// models only the texts that are not empty.
struct StringItem {
    char letter;
    RecordId record;
    std::string_view field;
    ModelSet models;
};
std::span<const StringItem> stringItems();

inline constexpr std::string_view kStringGroupFlag = "stringGroupFlag";

// The field of a record by its name in the record's field table; throws
// std::logic_error for a name the table does not have.
FieldRef commandField(RecordId record, std::string_view name);

// The command of rule n (0-9): ">9", n, then "Efffff" for a rule that is off,
// else the operation as one hexadecimal digit (kept to 0-9) and the operands
// as two decimal digits each (kept to 0-99); ended by CR.
void appendRuleCommand(std::string& out, int n, const DataRuleRow& rule);

}  // namespace brindle

#pragma once
// Settings pages described as data. A page is a list of sections (group
// boxes, or the page itself when untitled), each a list of controls; a
// control names its resource id, its kind, its label, the document field it
// edits and the model rules that change it: another label, another item
// list or another field on some models, shown or enabled on some models
// only, and the `selected` flag of the symbology record that enables it.
// One generic page (SettingsPage) reads these tables; the sheets are lists
// of pages chosen by model.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model_set.h"
#include "app/settings_fields.h"
#include "pages/block_binding.h"

namespace brindle::pages {

// A text of a page: English as given, or a string of the string table (in
// the current interface language).
struct PageText {
    const char* en = "";
    int stringId = 0;

    PageText() = default;
    PageText(const char* text) : en(text) {}  // NOLINT: tables write "Disable"
    static PageText string(int id) {
        PageText t;
        t.stringId = id;
        return t;
    }
    // A text made while the tables are built; kept for the program's life.
    static PageText owned(std::string text);
    bool empty() const { return stringId == 0 && (en == nullptr || *en == '\0'); }
};

using ItemList = std::vector<PageText>;

// A value that differs by model: `base`, unless the model is in one of the
// override sets (the first match wins).
template <class T>
struct ByModel {
    T base{};
    std::vector<std::pair<ModelSet, T>> overrides;

    const T& forModel(std::int32_t model) const {
        for (const auto& [models, value] : overrides) {
            if (models.contains(model))
                return value;
        }
        return base;
    }
};

enum class ControlKind : std::uint8_t {
    Check,     // check box: 0 or 1
    Combo,     // drop-down list: the index of the chosen item
    Number,    // edit field holding an unsigned number, checked against the field's range
    CodeId,    // code-identifier text: 8 characters typed, shortened on leaving the field
    OneChar,   // one-character text: 4 characters typed, shortened on leaving the field
    Button,    // push button running the page's action
    Preview,   // the message preview control
    Radio,     // a group of radio buttons (`radioIds`): the index of the chosen one
    Text,      // escape text, cut to `textLimit` characters on leaving the field
    CharCode,  // one character, stored as its code (0-255; 0 for an empty field)
};

// Whether a field of the document holds one of the listed values.
struct FieldCondition {
    FieldRef field;
    ByModel<std::vector<std::int32_t>> values;
};

// A radio button of a group that the model hides, disables, or leaves enabled
// whatever the group flag says.
struct RadioRule {
    int index = 0;
    ModelSet hiddenOn{};
    ModelSet disabledOn{};
    ModelSet freeOn{};
    // On the models of `requiresOn`, enabled only while radio group
    // `requiresControl` has item `requiresIndex` chosen.
    ModelSet requiresOn{};
    int requiresControl = 0;
    int requiresIndex = 0;
};

// Choosing item `whenIndex` of this control (any item: -1) also chooses item
// `setIndex` of control `control` (on the models of `on`).
struct FollowRule {
    int whenIndex = 0;
    int control = 0;
    int setIndex = 0;
    ModelSet on = kAllModels;
};

// What a button does.
enum class PageAction : std::uint8_t { None, Supplementary };

struct ControlSpec {
    int id = 0;
    ControlKind kind = ControlKind::Check;
    ByModel<PageText> label;
    int labelId = 0;  // the label control's own id, where it has one
    ByModel<std::optional<FieldRef>> field;
    ByModel<ItemList> items;
    // The values the items stand for (item i stores values[i]); empty: the
    // item's index is stored.
    ByModel<std::vector<std::int32_t>> valueMap;
    ModelSet shownOn = kAllModels;
    ModelSet enabledOn = kAllModels;
    // The flag that enables the control (a symbology's `selected` flag or a
    // group flag; a flag shown on the same page counts as it is ticked
    // there); none: always enabled on the models of `enabledOn`. The flag
    // applies on the models of `flagOn`; elsewhere the control is enabled.
    std::optional<FieldRef> flag;
    ModelSet flagOn = kAllModels;
    // On a raw-block model listed here the flag is this block byte instead.
    std::vector<BlockBinding> flagBlocks;
    // A group flag's own rule: enabled only while the condition holds, and
    // cleared when the page is activated while it does not.
    std::optional<FieldCondition> condition;
    // Radio groups: the button ids in index order and their model rules.
    std::vector<int> radioIds;
    std::vector<RadioRule> radioRules;
    // Texts: the most characters kept (an escape counting as one).
    ByModel<int> textLimit;
    std::vector<FollowRule> follows;
    // The block byte the control edits on the raw-block models instead of
    // its field.
    std::vector<BlockBinding> blocks;

    ControlSpec& inBlock(int model, int offset, ByteCodec codec = ByteCodec::Raw) {
        blocks.push_back({model, offset, codec});
        return *this;
    }
    // Placed on the row of the control before it, without a label of its own.
    bool besidePrevious = false;
    // Written into the document at once and put back when the sheet is
    // cancelled (the enable pages' check boxes).
    bool writeThrough = false;
    PageAction action = PageAction::None;

    // Builders for the tables.
    ControlSpec& labelOn(ModelSet models, PageText text) {
        label.overrides.emplace_back(models, text);
        return *this;
    }
    ControlSpec& itemsOn(ModelSet models, ItemList list) {
        items.overrides.emplace_back(models, std::move(list));
        return *this;
    }
    ControlSpec& fieldOn(ModelSet models, FieldRef ref) {
        field.overrides.emplace_back(models, ref);
        return *this;
    }
    ControlSpec& withLabelId(int id_) {
        labelId = id_;
        return *this;
    }
    ControlSpec& shownOnly(ModelSet models) {
        shownOn = models;
        return *this;
    }
    ControlSpec& enabledOnly(ModelSet models) {
        enabledOn = models;
        return *this;
    }
};

struct SectionSpec {
    PageText title;  // group-box title; empty: no box
    std::vector<ControlSpec> controls;
};

// Pages with logic of their own; the others are read by SettingsPage.
enum class PageClass : std::uint8_t { Generic, EditingRules };

struct PageSpec {
    int dialogId = 0;
    PageClass pageClass = PageClass::Generic;
    ByModel<PageText> caption;  // the tab's caption
    std::vector<SectionSpec> sections;
    int sectionsPerRow = 1;
};

// The field named `name` of `record`; a name the record lacks is a table
// error and throws std::logic_error.
FieldRef field(RecordId record, std::string_view name);

}  // namespace brindle::pages

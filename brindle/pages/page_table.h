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

// A 32-bit word of the imager model's configuration: a word of its records
// (the all-items record) or one of its option words, or some bits of it.
enum class ImagerArea : std::uint8_t { Records, Options };
struct ImagerWord {
    ImagerArea area = ImagerArea::Records;
    int index = 0;
    // The bits the control edits; 0: the whole word.
    std::uint32_t bits = 0;
    // Radio groups: the bits each choice writes (within `bits`).
    std::vector<std::uint32_t> patterns;
    // How the choice is read back: the first listed bit that is set gives
    // its index, none gives 0. Empty: the choice whose pattern the bits
    // equal (none: no choice).
    std::vector<std::pair<std::uint32_t, int>> readBack;
    // Texts: a zero-terminated text of this many bytes held in the words
    // from `index` on (byte i in word index + i / 4, little-endian); the
    // stored text is wrapped in double quotes.
    int textBytes = 0;

    // A whole word.
    static ImagerWord whole(ImagerArea area, int index) {
        ImagerWord w;
        w.area = area;
        w.index = index;
        return w;
    }
};

// What a button does.
enum class PageAction : std::uint8_t {
    None,
    Supplementary,
    Defaults,  // puts the controls of its section back to their `defaultValue`
};

struct ControlSpec {
    int id = 0;
    ControlKind kind = ControlKind::Check;
    ByModel<PageText> label;
    int labelId = 0;  // the label control's own id, where it has one
    ByModel<std::optional<FieldRef>> field;
    ByModel<ItemList> items;
    // The values the items stand for (item i stores values[i]); empty: the
    // item's index is stored.
    // Check boxes: values[0] unchecked, values[1] checked (checked only
    // when the value is values[1]).
    ByModel<std::vector<std::int32_t>> valueMap;
    // A stored value outside the map shows this item (-1: none), and these
    // values show the given items.
    int unmatchedIndex = -1;
    std::vector<std::pair<std::int32_t, int>> aliases;
    // OK writes the value of the shown item even when the user left the
    // control alone (a stored value outside the map is normalised).
    bool normalizeOnOk = false;
    // Enabled only while the check box `enabledBy` of the same page is
    // ticked (0: no such rule).
    int enabledBy = 0;
    // What the section's Default button shows (an index or a check state,
    // or a number).
    std::optional<std::int32_t> defaultValue;
    // Number fields bound to a block byte or an imager word: the accepted
    // range. Without it, a control that stands for a document field takes
    // the range the field's table declares, wherever the model keeps the
    // value.
    std::optional<FieldRange> range;
    // The imager model's word the control edits instead of a field.
    std::optional<ImagerWord> imager;
    // Another word written with the same value.
    std::optional<ImagerWord> imagerMirror;
    // Numbers: this range instead while check box `rangeControl` is ticked.
    int rangeControl = 0;
    FieldRange rangeWhenChecked{};
    // Texts: what the section's Default button shows.
    const char* defaultText = nullptr;
    // Enabled only while this imager option word (an enable flag) is not 0.
    int imagerFlag = -1;
    // A Default button: the records' words it sets whole (index, value);
    // the controls of its section are then written as they show.
    std::vector<std::pair<int, std::int32_t>> resetWords;
    // A Default button that serves every section of its page.
    bool defaultsWholePage = false;
    // A Default button that serves only these controls of its section (by
    // id); empty: all of them.
    std::vector<int> defaultsOnly;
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
    ControlSpec& inBlock(const BlockBinding& binding) {
        blocks.push_back(binding);
        return *this;
    }
    // Placed on the row of the control before it, without a label of its own;
    // `label` then says which of the pair it is, for assistive technology.
    bool besidePrevious = false;
    // Starts a new column of its section, to the right of the controls
    // before it.
    bool newColumn = false;
    // Radio groups: the buttons run down one column, and the group takes a
    // row of its own instead of sharing the row of the radio group before.
    bool stacked = false;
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
    // Imager pages: at OK each listed mask word of the records becomes all
    // ones when its enable flag (an option word) is 1, else 0.
    std::vector<std::pair<int, int>> masksOnOk;
    // Fields that OK on a shown page sets to a fixed value on some models.
    struct FixedOnOk {
        FieldRef field;
        std::int32_t value;
        ModelSet models;
    };
    std::vector<FixedOnOk> fixedOnOk;
};

// The field named `name` of `record`; a name the record lacks is a table
// error and throws std::logic_error.
FieldRef field(RecordId record, std::string_view name);

}  // namespace brindle::pages

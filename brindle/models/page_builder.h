/*
 * Builds one PageSpec in place: the constructor sets the dialog id and caption, section opens a
 * group, and each add-style call appends a ControlSpec to the newest section and returns a
 * reference so the caller can set further fields. take moves the finished table out. onModels
 * repeats one binding for several model numbers, and withDefault sets a control's Default value
 * and returns the control for chaining.
 */
#pragma once
// A small builder for the model-family page tables: pages of sections of
// controls, each control bound to bytes or words of a raw block.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "pages/page_table.h"

namespace brindle::models {

using pages::BlockBinding;
using pages::BlockKind;
using pages::ByteCodec;
using pages::ControlKind;
using pages::ControlSpec;
using pages::ItemList;
using pages::PageSpec;
using pages::PageText;
using pages::SectionSpec;

// The same binding on several models.
inline std::vector<BlockBinding> onModels(std::initializer_list<int> models, BlockBinding binding) {
    // binding is taken by value, so rewriting its model on each pass leaves the caller's copy
    // alone; an empty model list yields an empty vector.
    std::vector<BlockBinding> list;
    for (int model : models) {
        binding.model = model;
        list.push_back(binding);
    }
    return list;
}

class PageBuilder {
public:
    PageBuilder(int dialogId, PageText caption) {
        table_.dialogId = dialogId;
        table_.caption.base = caption;
    }

    PageBuilder& section(PageText title = {}) {
        table_.sections.push_back(SectionSpec{title, {}});
        return *this;
    }
    PageBuilder& perRow(int sections) {
        table_.sectionsPerRow = sections;
        return *this;
    }

    ControlSpec& add(int id, ControlKind kind, PageText label, std::vector<BlockBinding> blocks) {
        // A control added before any section goes into an untitled section made here, so
        // sections.back() below always has an element.
        if (table_.sections.empty())
            section();
        ControlSpec c;
        c.id = id;
        c.kind = kind;
        c.label.base = label;
        c.blocks = std::move(blocks);
        std::vector<ControlSpec>& controls = table_.sections.back().controls;
        controls.push_back(std::move(c));
        // The reference points into the section's vector and is invalidated by a later push_back
        // to that section, so it is meant for use before the next add.
        return controls.back();
    }
    ControlSpec& check(int id, PageText label, std::vector<BlockBinding> blocks) {
        return add(id, ControlKind::Check, label, std::move(blocks));
    }
    ControlSpec& combo(int id, PageText label, ItemList items, std::vector<BlockBinding> blocks) {
        ControlSpec& c = add(id, ControlKind::Combo, label, std::move(blocks));
        c.items.base = std::move(items);
        return c;
    }
    ControlSpec& number(int id, PageText label, std::int32_t lo, std::int32_t hi,
                        std::vector<BlockBinding> blocks) {
        ControlSpec& c = add(id, ControlKind::Number, label, std::move(blocks));
        // The number field accepts lo..hi inclusive.
        c.range = FieldRange{lo, hi};
        return c;
    }
    ControlSpec& defaults(int id) {
        // A Default button has no block bindings; its Defaults action is what makes it act.
        ControlSpec& c = add(id, ControlKind::Button, "Default", {});
        c.action = pages::PageAction::Defaults;
        return c;
    }

    // Moves the table out, leaving the builder with a moved-from table, so it is the last call on
    // a builder.
    PageSpec take() { return std::move(table_); }

protected:
    // Lets subclasses set table fields the helpers don't cover, such as masksOnOk and the
    // resetWords of the last control.
    PageSpec& table() { return table_; }

private:
    PageSpec table_;
};

// Fluent setters for the rules the tables use most.
inline ControlSpec& withDefault(ControlSpec& c, std::int32_t value) {
    // Returns the same control so a caller can keep chaining setters.
    c.defaultValue = value;
    return c;
}

}  // namespace brindle::models

/*
 * Turns the document into the five command lists without changing it. BuildCommandLists empties
 * the lists, then appends blocks in a fixed order: general rows 5, 6, 1, 2, 3 and 4, the EAN/UPC
 * supplement items, general row 7, the string block, the data-rule block, and last every symbology
 * row. appendRowBlock checks the model and the group flag, builds the row line with
 * buildRowCommand and routes the row's companion items. itemValue formats every value.
 */
#include "link/command_lists.h"

#include <algorithm>

namespace brindle {

namespace {

constexpr char kCr = '\r';

std::int32_t wordOf(const DocumentData& doc, RecordId record, std::string_view field) {
    return wordAt(doc.records(), commandField(record, field));
}

const std::string& textOf(const DocumentData& doc, RecordId record, std::string_view field) {
    return textAt(doc.records(), commandField(record, field));
}

// Any nonzero word counts as set, not only 1.
bool isSet(const DocumentData& doc, RecordId record, std::string_view flag) {
    return wordOf(doc, record, flag) != 0;
}

// One companion line: '>', the command's code, its item value and CR.
void appendItemCommand(std::string& block, const DocumentData& doc, const ItemCommand& command) {
    block += '>';
    block += command.code();
    block += itemValue(doc, command.record, command.item);
    block += kCr;
}

// Row, then the companions that share its list; companions bound for another
// list go there as blocks of their own, after the row's block.
void appendRowBlock(const DocumentData& doc, const CommandRow& row, CommandLists& lists) {
    // A row that its model does not send, or whose group flag is clear, adds nothing, not even its
    // companions.
    const int model = doc.modelIndex;
    if (!row.models.contains(model) || !isSet(doc, row.record, row.flag))
        return;

    std::string block = buildRowCommand(doc, row);
    for (const ItemCommand& companion : row.companions) {
        if (companion.list == row.list && companion.item.models.contains(model)) {
            appendItemCommand(block, doc, companion);
        }
    }
    // Companions for the row's own list were already appended to the row line, so they reach that
    // list in the same block, right after the row.
    lists[row.list].append(block);

    // This second pass runs after the row's block. Each companion bound for another list becomes a
    // one-line block there, in row order.
    for (const ItemCommand& companion : row.companions) {
        if (companion.list != row.list && companion.item.models.contains(model)) {
            std::string own;
            appendItemCommand(own, doc, companion);
            lists[companion.list].append(own);
        }
    }
}

// Items 4AJ-4AP, on the models that have them, when any EAN/UPC symbology is
// selected (whether or not the wand group is).
void appendSupplementBlock(const DocumentData& doc, CommandLists& lists) {
    const auto triggers = supplementTriggerRecords();
    const bool anySelected = std::any_of(triggers.begin(), triggers.end(), [&](auto record) {
        return isSet(doc, record, kSelectedFlag);
    });
    if (!anySelected)
        return;

    std::string block;
    for (const ItemCommand& command : supplementItems()) {
        if (command.item.models.contains(doc.modelIndex))
            appendItemCommand(block, doc, command);
    }
    // When no item applies to the model the block is empty, and appending it leaves the list
    // unchanged.
    lists.GeneralCommandList.append(block);
}

// The string settings: a bare CR, then one ">8A" line per text. The
// image-layout models send every text, "00" for an empty one; the line
// models send only the texts that are not empty.
void appendStringBlock(const DocumentData& doc, CommandLists& lists) {
    if (!isSet(doc, RecordId::Strings, kStringGroupFlag))
        return;
    const int model = doc.modelIndex;
    const bool everyText = kLongLayout.contains(model);

    // The opening bare CR is sent even when no text line follows. On a line model whose texts are
    // all empty, the list gets just "\r".
    std::string block(1, kCr);
    for (const StringItem& item : stringItems()) {
        if (!item.models.contains(model))
            continue;
        const std::string& text = textOf(doc, item.record, item.field);
        if (text.empty() && !everyText)
            continue;
        block += ">8A";
        block += item.letter;
        // TextOr00 writes "00" for an empty text, which only the image-layout models reach here.
        appendTextValue(block, ValueForm::TextOr00, text);
        block += kCr;
    }
    lists.GeneralCommandList.append(block);
}

void appendRuleBlock(const DocumentData& doc, CommandLists& lists) {
    if (!kLongLayout.contains(doc.modelIndex) || doc.dataRules.dataRulesEnable == 0)
        return;
    std::string block(1, kCr);
    // Every one of the kDataRuleCount rows is sent, whatever it holds.
    for (int n = 0; n < kDataRuleCount; ++n)
        appendRuleCommand(block, n, doc.dataRules.rows[n]);
    lists.GeneralCommandList.append(block);
}

}  // namespace

// Interface, and any value outside the enum, falls through to InterfaceCommandList, so a list is
// always returned.
CommandList& CommandLists::operator[](CommandListId id) {
    switch (id) {
        case CommandListId::General:
            return GeneralCommandList;
        case CommandListId::Symbology:
            return SymbologyCommandList;
        case CommandListId::Barcode2D:
            return Barcode2DCommandList;
        case CommandListId::Rs232:
            return Rs232CommandList;
        case CommandListId::Interface:
            break;
    }
    return InterfaceCommandList;
}

const CommandList& CommandLists::operator[](CommandListId id) const {
    return const_cast<CommandLists&>(*this)[id];
}

bool CommandLists::allEmpty() const {
    return GeneralCommandList.empty() && SymbologyCommandList.empty() &&
           Barcode2DCommandList.empty() && Rs232CommandList.empty() && InterfaceCommandList.empty();
}

void CommandLists::clear() {
    GeneralCommandList.clear();
    SymbologyCommandList.clear();
    Barcode2DCommandList.clear();
    Rs232CommandList.clear();
    InterfaceCommandList.clear();
}

std::string itemValue(const DocumentData& doc, RecordId record, const CommandItem& item) {
    std::string value;
    // Zeros sends the number 0 in the item's form without reading a field.
    if (item.form == ValueForm::Zeros) {
        appendNumberValue(value, item.form, 0);
    } else if (isTextForm(item.form)) {
        appendTextValue(value, item.form, textOf(doc, record, item.field));
    } else {
        appendNumberValue(value, item.form, wordOf(doc, record, item.field));
        // A second field is written straight after the first in the same form, so the item carries
        // a two-part value.
        if (!item.field2.empty())
            appendNumberValue(value, item.form, wordOf(doc, record, item.field2));
    }
    return value;
}

std::string buildRowCommand(const DocumentData& doc, const CommandRow& row) {
    const int model = doc.modelIndex;
    if (!row.models.contains(model))
        return {};
    // For group '5' the line starts ">5#", then the values of the items the model has, then CR.
    std::string line{'>', row.group, '#'};
    for (const CommandItem& item : row.items) {
        if (item.models.contains(model))
            line += itemValue(doc, row.record, item);
    }
    line += kCr;
    return line;
}

void BuildCommandLists(const DocumentData& doc, CommandLists& lists) {
    lists.clear();
    const auto general = generalRows();
    // General rows are indexed by group digit: '1' is index 0 and '7' is index 6.
    const auto row = [&](char group) -> const CommandRow& { return general[group - '1']; };

    // Groups 5 and 6 go before 1-4, and 7 follows the supplement block. This order becomes the
    // order of the lines in each list.
    for (const char group : {'5', '6', '1', '2', '3', '4'})
        appendRowBlock(doc, row(group), lists);
    appendSupplementBlock(doc, lists);
    appendRowBlock(doc, row('7'), lists);
    appendStringBlock(doc, lists);
    appendRuleBlock(doc, lists);
    for (const CommandRow& symbology : symbologyRows())
        appendRowBlock(doc, symbology, lists);
}

}  // namespace brindle

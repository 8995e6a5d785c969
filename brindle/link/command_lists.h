#pragma once
// The five command lists: the settings of the document as ">"-framed command
// lines, ready for the Export dialog, rebuilt before every export and print.
//
// A group is sent whole when its group flag is set and not at all when it is
// clear; nothing is compared with the defaults. Building reads the document
// only: it never changes a setting, not even the case of an escape's digits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/command_codes.h"

namespace brindle {

// Zero or more command lines, each ">" code value CR, and the bare CRs that
// open the string and rule blocks. Grows as needed.
class CommandList {
public:
    std::string_view text() const { return text_; }
    std::size_t count() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    void clear() { text_.clear(); }
    void append(std::string_view block) { text_ += block; }

private:
    std::string text_;
};

struct CommandLists {
    CommandList GeneralCommandList;
    CommandList SymbologyCommandList;
    CommandList Barcode2DCommandList;
    CommandList Rs232CommandList;
    CommandList InterfaceCommandList;

    CommandList& operator[](CommandListId id);
    const CommandList& operator[](CommandListId id) const;
    bool allEmpty() const;
    void clear();
};

// What the builder reads of the settings document, by the names of its field
// tables.
class SettingsReader {
public:
    virtual ~SettingsReader() = default;
    virtual int modelIndex() const = 0;
    virtual std::int32_t word(std::string_view record, std::string_view field) const = 0;
    virtual std::string_view text(std::string_view record, std::string_view field) const = 0;
    virtual DataRuleRow dataRule(int n) const = 0;
    virtual bool dataRulesEnabled() const = 0;
};

// Empties the five lists and fills them from the document.
void BuildCommandLists(const SettingsReader& doc, CommandLists& lists);

// The command text of one row for the document's model, from ">" to its CR;
// empty when the row is not sent on that model. Its flag is not looked at.
std::string buildRowCommand(const SettingsReader& doc, const CommandRow& row);

// The value one item of a record carries for the document's model.
std::string itemValue(const SettingsReader& doc, std::string_view record, const CommandItem& item);

}  // namespace brindle

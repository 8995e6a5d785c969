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

#include "app/document_data.h"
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

// Empties the five lists and fills them from the document.
void BuildCommandLists(const DocumentData& doc, CommandLists& lists);

// The command text of one row for the document's model, from ">" to its CR;
// empty when the row is not sent on that model. Its flag is not looked at.
std::string buildRowCommand(const DocumentData& doc, const CommandRow& row);

// The value one item of a record carries.
std::string itemValue(const DocumentData& doc, RecordId record, const CommandItem& item);

}  // namespace brindle

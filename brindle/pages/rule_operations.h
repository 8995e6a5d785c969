#pragma once
// The editing rules' operations: their keywords, the order of the operation
// list, the operand labels, and what a rule row stores for what the page
// shows.

#include <array>
#include <cstdint>
#include <string_view>

namespace brindle::pages {

inline constexpr int kRuleOperationCount = 10;  // codes 0-9 have an item
inline constexpr int kRuleErase = 9;

// The operation list's items in their order on the page.
const std::array<std::string_view, kRuleOperationCount>& ruleOperationItems();

// The code of a keyword ("InsertF" 0 ... "Erase" 9); 0 for any other text.
int RuleOperationCode(std::string_view keyword);
// The list position of a code; -1 for a code without an item.
int RuleOperationComboIndex(int code);

// How a rule's operands are edited.
enum class OperandForm : std::uint8_t {
    Position,        // a number edit
    String,          // a string list: "Group1".. or "String1".., stored 1-10
    IncludeExclude,  // "Include", "Exclude", stored 0 or 1
    None,
};

struct OperandForms {
    OperandForm a;
    OperandForm b;
    std::string_view labelA;
    std::string_view labelB;
};

// The operands of code `code` (codes 0-10 have labels; others as "Erase").
OperandForms operandForms(int code);

// What the page holds for one rule.
struct RuleEntry {
    bool on = false;
    int code = 0;
    std::int32_t positionA = 0;
    std::int32_t positionB = 0;
    int listA = -1;  // selection of the operand lists, -1 none
    int listB = -1;
};

struct StoredRule {
    std::int32_t operation;
    std::int32_t operandA;
    std::int32_t operandB;
};

// The stored row for an entry; a rule that is off keeps its operands.
// `noneValue` is what an include/exclude list without a selection stores
// (255 for the document's bytes).
StoredRule storeRule(const RuleEntry& entry, const StoredRule& before, std::int32_t noneValue);

}  // namespace brindle::pages

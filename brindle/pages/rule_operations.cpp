/*
 * Maps the rules' operations between three numberings: the keyword, the stored code and the
 * position in the page's list. The list order differs from the code order only in putting InsertB
 * second. operandForms says which control edits each operand of a code, and storeRule uses it to
 * turn what the page holds into the values a rule row stores.
 */
#include "pages/rule_operations.h"

namespace brindle::pages {

const std::array<std::string_view, kRuleOperationCount>& ruleOperationItems() {
    static constexpr std::array<std::string_view, kRuleOperationCount> kItems{
        "InsertF", "InsertB", "CutF",  "CutB",  "Replace",
        "KeepF",   "KeepB",   "FindF", "FindB", "Erase"};
    return kItems;
}

// Linear search of the keywords in code order, where the index is the code. For example, "InsertB"
// gives 8, and an unknown keyword gives 0, the code of InsertF.
int RuleOperationCode(std::string_view keyword) {
    static constexpr std::array<std::string_view, kRuleOperationCount> kByCode{
        "InsertF", "CutF",  "CutB",  "Replace", "KeepF",
        "KeepB",   "FindF", "FindB", "InsertB", "Erase"};
    for (int code = 0; code < kRuleOperationCount; ++code) {
        if (kByCode[static_cast<std::size_t>(code)] == keyword)
            return code;
    }
    return 0;
}

// Inverse of the list order: codes 1-7 sit one place later because InsertB, code 8, takes item 1.
// For example, code 3, Replace, is item 4.
int RuleOperationComboIndex(int code) {
    if (code == 0)
        return 0;
    if (code >= 1 && code <= 7)
        return code + 1;
    if (code == 8)
        return 1;
    if (code == 9)
        return 9;
    return -1;
}

OperandForms operandForms(int code) {
    using F = OperandForm;
    switch (code) {
        case 0:
        case 8:
            return {F::Position, F::String, "position", "string"};
        case 1:
        case 2:
        case 4:
        case 5:
            return {F::Position, F::Position, "from", "to"};
        case 3:
        case 10:
            return {F::String, F::String, "string", "with string"};
        case 6:
        case 7:
            return {F::String, F::IncludeExclude, "string", "Include/Exclude"};
        default:
            return {F::None, F::None, "Ignore", "Ignore"};
    }
}

StoredRule storeRule(const RuleEntry& entry, const StoredRule& before, std::int32_t noneValue) {
    // A rule that is off stores operation 255 and keeps the operands it had before.
    if (!entry.on)
        return {255, before.operandA, before.operandB};
    // A string list without a selection stores 0.
    auto stringNumber = [](int selection) { return selection >= 0 ? selection + 1 : 0; };
    // Operands whose form is None stay 0.
    StoredRule rule{entry.code, 0, 0};
    switch (operandForms(entry.code).a) {
        case OperandForm::Position:
            rule.operandA = entry.positionA;
            break;
        case OperandForm::String:
            rule.operandA = stringNumber(entry.listA);
            break;
        default:
            break;
    }
    switch (operandForms(entry.code).b) {
        case OperandForm::Position:
            rule.operandB = entry.positionB;
            break;
        case OperandForm::String:
            rule.operandB = stringNumber(entry.listB);
            break;
        // For example, FindF with Exclude selected in list B stores 1, and with no selection it
        // stores noneValue.
        case OperandForm::IncludeExclude:
            rule.operandB = entry.listB >= 0 ? entry.listB : noneValue;
            break;
        case OperandForm::None:
            break;
    }
    return rule;
}

}  // namespace brindle::pages

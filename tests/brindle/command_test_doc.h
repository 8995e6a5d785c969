#pragma once
// A settings document for the command tests, its fields set by their
// qualified field-table names ("code39Settings" + "minLength").

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/document_data.h"
#include "app/settings_fields.h"

namespace brindle::test {

struct TestDoc {
    // Every setting zero or empty, every editing rule off.
    explicit TestDoc(int model) {
        data.modelIndex = model;
        for (DataRuleRow& row : data.dataRules.rows)
            row = {kRuleOff, 0, 0};
    }

    static FieldRef ref(std::string_view record, std::string_view field) {
        const std::string name = std::string(record) + "." + std::string(field);
        const auto found = findField(name);
        if (!found)
            throw std::logic_error("no field " + name);
        return *found;
    }

    void set(std::string_view record, std::string_view field, std::int32_t value) {
        wordAt(data.records(), ref(record, field)) = value;
    }
    void setText(std::string_view record, std::string_view field, std::string text) {
        textAt(data.records(), ref(record, field)) = std::move(text);
    }
    // The same for a field the record may not have.
    void setIfPresent(std::string_view record, std::string_view field, std::int32_t value) {
        const std::string name = std::string(record) + "." + std::string(field);
        if (const auto found = findField(name))
            wordAt(data.records(), *found) = value;
    }
    void setRule(int n, DataRuleRow rule) { data.dataRules.rows.at(n) = rule; }
    void setRulesEnabled(bool on) { data.dataRules.dataRulesEnable = on ? 1 : 0; }

    DocumentData data;
};

}  // namespace brindle::test

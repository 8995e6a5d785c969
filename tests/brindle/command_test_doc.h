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

// The qualified names of the fields that differ between two documents (and
// "dataRules", "modelIndex"), for a readable failure.
inline std::string differingFields(const DocumentData& a, const DocumentData& b) {
    std::string out;
    for (const RecordInfo& record : settingsRecords()) {
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            const FieldRef ref{record.id, static_cast<std::uint16_t>(i)};
            if (!sameField(a.records(), b.records(), ref))
                out += qualifiedName(ref) + " ";
        }
    }
    if (a.dataRules != b.dataRules)
        out += "dataRules ";
    if (a.modelIndex != b.modelIndex)
        out += "modelIndex ";
    return out;
}

}  // namespace brindle::test

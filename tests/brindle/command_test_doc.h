#pragma once
// A settings document for the command tests: set fields by their field-table
// names, read through the builder's SettingsReader.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "link/command_lists.h"

namespace brindle::test {

class TestDoc : public SettingsReader {
public:
    explicit TestDoc(int model) : model_(model) { rules_.fill({kRuleOff, 0, 0}); }

    void setModel(int model) { model_ = model; }
    void set(std::string_view record, std::string_view field, std::int32_t value) {
        words_[key(record, field)] = value;
    }
    void setText(std::string_view record, std::string_view field, std::string text) {
        texts_[key(record, field)] = std::move(text);
    }
    void setRule(int n, DataRuleRow rule) { rules_.at(n) = rule; }
    void setRulesEnabled(bool on) { rulesEnabled_ = on; }

    int modelIndex() const override { return model_; }
    std::int32_t word(std::string_view record, std::string_view field) const override {
        const auto it = words_.find(key(record, field));
        return it == words_.end() ? 0 : it->second;
    }
    std::string_view text(std::string_view record, std::string_view field) const override {
        const auto it = texts_.find(key(record, field));
        return it == texts_.end() ? std::string_view{} : std::string_view{it->second};
    }
    DataRuleRow dataRule(int n) const override { return rules_.at(n); }
    bool dataRulesEnabled() const override { return rulesEnabled_; }

    bool operator==(const TestDoc& other) const {
        return model_ == other.model_ && words_ == other.words_ && texts_ == other.texts_ &&
               rules_ == other.rules_ && rulesEnabled_ == other.rulesEnabled_;
    }

private:
    static std::pair<std::string, std::string> key(std::string_view record,
                                                   std::string_view field) {
        return {std::string(record), std::string(field)};
    }

    int model_;
    std::map<std::pair<std::string, std::string>, std::int32_t> words_;
    std::map<std::pair<std::string, std::string>, std::string> texts_;
    std::array<DataRuleRow, kDataRuleCount> rules_{};
    bool rulesEnabled_ = false;
};

}  // namespace brindle::test

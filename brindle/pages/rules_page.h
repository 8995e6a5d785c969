#pragma once
// CMorvellan, the editing-rules page of the scanner setup sheet: the page
// flag and ten rules, each an operation with two operands that are
// positions or references to the fixed strings. The operands' controls
// change with the operation, which is why this page is not a table.

#include <QWidget>
#include <array>
#include <cstdint>
#include <span>

#include "app/document_data.h"
#include "pages/rule_operations.h"
#include "pages/settings_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace brindle::pages {

class CMorvellan : public SettingsPage {
    Q_OBJECT

public:
    CMorvellan(DocumentData& document, Interaction& ui, QWidget* parent = nullptr);

    void prepare() override;
    void fitWidth(int) override { prepare(); }
    void activate() override;
    bool validate() override;
    void commit() override;
    void cancel() override {}
    bool wasShown() const override { return shown_; }

private:
    struct Row {
        QCheckBox* enable = nullptr;
        QComboBox* operation = nullptr;
        QLabel* labelA = nullptr;
        QLabel* labelB = nullptr;
        QLineEdit* editA = nullptr;
        QLineEdit* editB = nullptr;
        QComboBox* listA = nullptr;
        QComboBox* listB = nullptr;
        QString loaded;  // the row's state right after loading
    };

    void build();
    void showOperands(int rule);
    void enableRows();
    RuleEntry entryOf(const Row& row) const;
    QString stateOf(const Row& row) const;
    // The rules where the model keeps them: the document's bytes, or the
    // 16-bit words of a model block.
    StoredRule storedRule(std::size_t rule) const;
    void store(std::size_t rule, const StoredRule& value);
    bool storedPageFlag() const;
    void storePageFlag(bool on);
    bool inBlock() const { return !block_.empty(); }

    DocumentData& document_;
    std::span<std::uint8_t> block_;
    int rulesOffset_ = 0;
    int enableOffset_ = 0;
    bool built_ = false;
    bool shown_ = false;
    QCheckBox* pageFlag_ = nullptr;
    bool loadedFlag_ = false;
    std::array<Row, 10> rows_{};
};

}  // namespace brindle::pages

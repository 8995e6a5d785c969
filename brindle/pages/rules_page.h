#pragma once
// CMorvellan, the editing-rules page of the scanner setup sheet: the page
// flag and ten rules, each an operation with two operands that are
// positions or references to the fixed strings. The operands' controls
// change with the operation, which is why this page is not a table.

#include <QWidget>
#include <array>
#include <cstdint>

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

    void activate() override;
    bool validate() override;
    void commit() override;
    void cancel() override {}
    bool wasShown() const override { return built_; }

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

    DocumentData& document_;
    bool built_ = false;
    QCheckBox* pageFlag_ = nullptr;
    bool loadedFlag_ = false;
    std::array<Row, 10> rows_{};
};

}  // namespace brindle::pages

/*
 * Builds and runs the settings page of ten editing rules and their page-wide enable flag. The
 * rules and the flag live either in the document's data-rule rows, one byte per value, or, for the
 * models in kBlockRules, in the model block as little-endian 16-bit words; storedRule, store,
 * storedPageFlag and storePageFlag hide which. The controls are built on the first prepare and
 * loaded from the stored values, and each row's state string is kept as loaded. activate marks the
 * page shown. validate and commit act only after that, and only on rows whose state changed.
 */
#include "pages/rules_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "field_names.h"
#include "pages/setup_pages.h"
#include "pages/symbology_sheets.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle::pages {
namespace {

// Control ids of each rule: enable, operation, label a, label b, edit a,
// edit b, list a, list b.
constexpr int kRuleIds[10][8] = {
    {1589, 1595, 1616, 1617, 1612, 1613, 1596, 1598},
    {1591, 1601, 1620, 1621, 1622, 1623, 1602, 1603},
    {1593, 1607, 1628, 1629, 1630, 1631, 1608, 1609},
    {1638, 1639, 1640, 1641, 1642, 1643, 1644, 1645},
    {1657, 1658, 1659, 1660, 1661, 1662, 1663, 1664},
    {1590, 1597, 1618, 1619, 1614, 1615, 1599, 1600},
    {1592, 1604, 1624, 1625, 1626, 1627, 1605, 1606},
    {1594, 1610, 1632, 1633, 1634, 1635, 1611, 1636},
    {1647, 1649, 1650, 1651, 1652, 1653, 1654, 1655},
    {1666, 1667, 1668, 1669, 1670, 1671, 1672, 1673},
};
constexpr int kPageFlagId = 1734;
constexpr int kRuleSpacing = 3;
constexpr int kPositionMax = 99;
constexpr int kBlockPositionMax = 5120;

// Where the block models keep their rules and the enable byte.
struct BlockRules {
    int model;
    int rules;
    int enable;
};
// Each entry gives the model index, the offset of its ten rules in the model block and the offset
// of its enable byte.
constexpr BlockRules kBlockRules[] = {{17, 32, 26}, {19, 34, 18}, {25, 38, 18}};

template <class W>
W* make(QWidget* parent, int id) {
    auto* w = new W(parent);
    w->setObjectName(res::idName(id));
    return w;
}

// A stored operand as a list selection: string numbers 1-10 are items 0-9;
// anything else selects the first item, so switching the operation never
// stores an operand the list does not offer.
int listSelection(std::int32_t stringNumber) {
    // For example, 3 selects item 2, while 0 and 0xFF select item 0.
    return stringNumber >= 1 && stringNumber <= 10 ? stringNumber - 1 : 0;
}

}  // namespace

CMorvellan::CMorvellan(DocumentData& document, Interaction& ui, QWidget* parent)
    : SettingsPage(rulesPageSpec(), document.records(), document.modelIndex, ui, parent),
      document_(document) {
    for (const BlockRules& where : kBlockRules) {
        if (where.model != document.modelIndex)
            continue;
        const std::span<std::uint8_t> block = modelBlock(document);
        // Ten rules of three 2-byte words need 60 bytes past the rules' offset. A smaller block is
        // not used, and block_ and the offsets are left unset.
        if (block.size() >= static_cast<std::size_t>(where.rules + 60)) {
            block_ = block;
            rulesOffset_ = where.rules;
            enableOffset_ = where.enable;
        }
    }
}

StoredRule CMorvellan::storedRule(std::size_t rule) const {
    if (!inBlock()) {
        const DataRuleRow& row = document_.dataRules.rows[rule];
        return {row.operation, row.operandA, row.operandB};
    }
    // Word k of a rule is at rulesOffset_ + 6 x rule + 2k, low byte first. With offset 32, rule
    // 2's operand A is at 32 + 12 + 2 = 46, and the bytes 0x00 0x14 read as 5120.
    auto word = [this, rule](int k) {
        const std::size_t at =
            static_cast<std::size_t>(rulesOffset_) + rule * 6 + 2 * static_cast<std::size_t>(k);
        return static_cast<std::int32_t>(block_[at] | (block_[at + 1] << 8));
    };
    return {word(0), word(1), word(2)};
}

void CMorvellan::store(std::size_t rule, const StoredRule& value) {
    if (!inBlock()) {
        DataRuleRow& row = document_.dataRules.rows[rule];
        // The data rows hold bytes, so each value keeps only its low 8 bits.
        row.operation = static_cast<std::uint8_t>(value.operation);
        row.operandA = static_cast<std::uint8_t>(value.operandA);
        row.operandB = static_cast<std::uint8_t>(value.operandB);
        return;
    }
    const std::int32_t words[] = {value.operation, value.operandA, value.operandB};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t at = static_cast<std::size_t>(rulesOffset_) + rule * 6 + 2 * k;
        // Written low byte first, to match storedRule.
        block_[at] = static_cast<std::uint8_t>(words[k] & 0xFF);
        block_[at + 1] = static_cast<std::uint8_t>((words[k] >> 8) & 0xFF);
    }
}

bool CMorvellan::storedPageFlag() const {
    const std::uint8_t flag = inBlock() ? block_[static_cast<std::size_t>(enableOffset_)]
                                        : document_.dataRules.dataRulesEnable;
    // Read as a signed byte; any non-zero value counts as on.
    return static_cast<std::int8_t>(flag) != 0;
}

void CMorvellan::storePageFlag(bool on) {
    if (inBlock())
        block_[static_cast<std::size_t>(enableOffset_)] = on ? 1 : 0;
    else
        document_.dataRules.dataRulesEnable = on ? 1 : 0;
}

void CMorvellan::build() {
    auto* layout = new QGridLayout(this);
    pageFlag_ = make<QCheckBox>(this, kPageFlagId);
    pageFlag_->setText(QStringLiteral("Morvellan"));
    pageFlag_->setChecked(storedPageFlag());
    // Kept so that commit writes the flag only when it has changed.
    loadedFlag_ = pageFlag_->isChecked();
    layout->addWidget(pageFlag_, 0, 0, 1, 2);
    connect(pageFlag_, &QCheckBox::toggled, this, [this](bool on) {
        // The block models write the flag at once: their string page is
        // enabled by it. It stays when the sheet is cancelled.
        if (inBlock())
            storePageFlag(on);
        enableRows();
    });
    const int positionMax = inBlock() ? kBlockPositionMax : kPositionMax;

    for (int i = 0; i < 10; ++i) {
        const int* ids = kRuleIds[i];
        auto* box = new QGroupBox(QStringLiteral("Rule %1").arg(i + 1), this);
        auto* grid = new QGridLayout(box);
        // Ten rules in two columns: kept tight so that they fit the sheet.
        grid->setVerticalSpacing(kRuleSpacing);
        Row& row = rows_[static_cast<std::size_t>(i)];
        row.enable = make<QCheckBox>(box, ids[0]);
        row.enable->setText(QStringLiteral("Enable"));
        row.operation = make<QComboBox>(box, ids[1]);
        fennick::nameField(row.operation,
                           res::formatString(res::str::kRuleOperationName, QString::number(i + 1)));
        for (std::string_view item : ruleOperationItems())
            row.operation->addItem(QString::fromLatin1(item.data(), static_cast<int>(item.size())));
        row.labelA = make<QLabel>(box, ids[2]);
        row.labelB = make<QLabel>(box, ids[3]);
        row.editA = make<QLineEdit>(box, ids[4]);
        row.editB = make<QLineEdit>(box, ids[5]);
        // The validator only allows up to nine digits to be typed; the range 0 to positionMax is
        // checked in validate.
        for (QLineEdit* edit : {row.editA, row.editB}) {
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
            edit->setProperty("minimum", 0);
            edit->setProperty("maximum", positionMax);
        }
        row.listA = make<QComboBox>(box, ids[6]);
        row.listB = make<QComboBox>(box, ids[7]);
        // An operation shows a position or a list for each operand; the
        // page keeps room for both, so that it never grows.
        for (QWidget* operand :
             std::initializer_list<QWidget*>{row.editA, row.editB, row.listA, row.listB}) {
            QSizePolicy policy = operand->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            operand->setSizePolicy(policy);
        }
        // A form: the operation after its check box, each operand right
        // after its label, the position and the list of an operand in the
        // same place (one of them is shown).
        auto* operation = new QHBoxLayout;
        operation->addWidget(row.enable);
        operation->addWidget(row.operation);
        operation->addStretch();
        grid->addLayout(operation, 0, 0, 1, 3);
        grid->addWidget(row.labelA, 1, 0);
        grid->addWidget(row.editA, 1, 1);
        grid->addWidget(row.listA, 1, 1);
        grid->addWidget(row.labelB, 2, 0);
        grid->addWidget(row.editB, 2, 1);
        grid->addWidget(row.listB, 2, 1);
        grid->setColumnStretch(2, 1);
        // Rules 1-5 fill the left column and rules 6-10 the right, one per grid row below the
        // flag.
        layout->addWidget(box, 1 + i % 5, i / 5);

        // A rule that is off shows "InsertF" and zero positions.
        const StoredRule stored = storedRule(static_cast<std::size_t>(i));
        const bool on = stored.operation != kRuleOff;
        row.enable->setChecked(on);
        // A stored code without a list item gives index -1, which leaves no operation selected.
        // Its empty text then reads as code 0 in showOperands and entryOf.
        row.operation->setCurrentIndex(on ? RuleOperationComboIndex(stored.operation) : 0);
        row.editA->setText(QString::number(on ? stored.operandA : 0));
        row.editB->setText(QString::number(on ? stored.operandB : 0));
        // showOperands uses every control of the row, so it runs only after all of them are made
        // and set.
        showOperands(i);

        connect(row.enable, &QCheckBox::toggled, this, [this, i] {
            enableRows();
            showOperands(i);
        });
        connect(row.operation, &QComboBox::currentIndexChanged, this, [this, i] {
            if (built_)
                showOperands(i);
        });
    }
    // The snapshots are taken after every row is set, so validate and commit see only the user's
    // edits as changes.
    for (Row& row : rows_)
        row.loaded = stateOf(row);
    built_ = true;
    enableRows();
}

void CMorvellan::showOperands(int rule) {
    Row& row = rows_[static_cast<std::size_t>(rule)];
    const int code = RuleOperationCode(row.operation->currentText().toStdString());
    const OperandForms forms = operandForms(code);
    row.labelA->setText(
        QString::fromLatin1(forms.labelA.data(), static_cast<int>(forms.labelA.size())));
    row.labelB->setText(
        QString::fromLatin1(forms.labelB.data(), static_cast<int>(forms.labelB.size())));
    const QString stringName = inBlock() ? QStringLiteral("String%1") : QStringLiteral("Group%1");
    for (QComboBox* list : {row.listA, row.listB}) {
        // The lists are refilled on each call, and their selections are taken from the stored rule
        // again, not from what was chosen before the operation changed.
        list->clear();
        for (int n = 1; n <= 10; ++n)
            list->addItem(stringName.arg(n));
    }
    const StoredRule stored = storedRule(static_cast<std::size_t>(rule));
    // The lists start from the stored rule's operands.
    if (stored.operandA != 0xFF)
        row.listA->setCurrentIndex(listSelection(stored.operandA));
    if (forms.b == OperandForm::IncludeExclude) {
        row.listB->clear();
        row.listB->addItems({QStringLiteral("Include"), QStringLiteral("Exclude")});
        // A stored 1 selects Exclude; any other value, such as 255 for none, selects Include.
        row.listB->setCurrentIndex(stored.operandB == 1 ? 1 : 0);
    } else if (stored.operandB != 0xFF) {
        row.listB->setCurrentIndex(listSelection(stored.operandB));
    }
    row.editA->setVisible(forms.a == OperandForm::Position);
    row.listA->setVisible(forms.a == OperandForm::String);
    row.editB->setVisible(forms.b == OperandForm::Position);
    row.listB->setVisible(forms.b == OperandForm::String || forms.b == OperandForm::IncludeExclude);
    // Each label names the operand it shows.
    fennick::labelField(row.labelA, forms.a == OperandForm::Position
                                        ? static_cast<QWidget*>(row.editA)
                                        : row.listA);
    fennick::labelField(row.labelB, forms.b == OperandForm::Position
                                        ? static_cast<QWidget*>(row.editB)
                                        : row.listB);
}

void CMorvellan::enableRows() {
    const bool page = pageFlag_->isChecked();
    for (Row& row : rows_) {
        row.enable->setEnabled(page);
        // A rule's controls are enabled only while both the page flag and the rule's own Enable
        // box are checked; the Enable box itself follows the page flag alone.
        const bool on = page && row.enable->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{row.operation, row.editA, row.editB,
                                                          row.listA, row.listB})
            w->setEnabled(on);
    }
}

// The rules hold nothing that another page of the sheet writes, so they
// are read when the controls are made.
void CMorvellan::prepare() {
    if (!built_)
        build();
}

void CMorvellan::activate() {
    prepare();
    shown_ = true;
    enableRows();
}

bool CMorvellan::validate() {
    // Nothing is checked before the page has been shown or while the flag is off, since commit
    // then writes no rules.
    if (!shown_ || !pageFlag_->isChecked())
        return true;
    for (Row& row : rows_) {
        // A rule as the document holds it is kept as it is.
        if (stateOf(row) == row.loaded)
            continue;
        // Only visible, enabled position edits are checked, and the first bad one stops the check.
        // ok is passed on, so an unparsable text such as an empty one can be told apart from a
        // number out of range. For example, 120 on a data-row model is refused with the range 0 to
        // 99.
        for (QLineEdit* edit : {row.editA, row.editB}) {
            if (edit->isHidden() || !edit->isEnabled())
                continue;
            bool ok = false;
            const qlonglong value = edit->text().toLongLong(&ok);
            const int positionMax = inBlock() ? kBlockPositionMax : kPositionMax;
            if (ok && value >= 0 && value <= positionMax)
                continue;
            refuseNumber(edit, 0, positionMax, ok);
            return false;
        }
    }
    return true;
}

QString CMorvellan::stateOf(const Row& row) const {
    // The two-argument arg fills %3 and %4 with the edits' texts. Every control's value is in the
    // string, so any edit marks the row as changed.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(row.enable->isChecked())
        .arg(row.operation->currentIndex())
        .arg(row.editA->text(), row.editB->text())
        .arg(row.listA->currentIndex())
        .arg(row.listB->currentIndex());
}

RuleEntry CMorvellan::entryOf(const Row& row) const {
    RuleEntry entry;
    entry.on = row.enable->isChecked();
    entry.code = RuleOperationCode(row.operation->currentText().toStdString());
    // toInt gives 0 for an empty or unparsable text. Hidden edits are read too, but storeRule uses
    // a position only for a form that has one.
    entry.positionA = row.editA->text().toInt();
    entry.positionB = row.editB->text().toInt();
    entry.listA = row.listA->currentIndex();
    entry.listB = row.listB->currentIndex();
    return entry;
}

void CMorvellan::commit() {
    if (!shown_)
        return;
    const bool page = pageFlag_->isChecked();
    // The flag is written only when it differs from the loaded one; the block models have already
    // written it when it was toggled.
    if (page != loadedFlag_)
        storePageFlag(page);
    if (!page)
        return;  // the rules' controls are disabled: their values are carried
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        if (stateOf(row) == row.loaded)
            continue;
        // The stored row supplies the operands that an off rule keeps. An include/exclude list
        // without a selection stores 65535 in a 16-bit word and 255 in a data byte.
        store(i, storeRule(entryOf(row), storedRule(i), inBlock() ? 65535 : 255));
    }
}

}  // namespace brindle::pages

#include "pages/prefix_suffix_editor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/qt_interaction.h"
#include "pages/data_format_editor.h"
#include "pages/data_format_string.h"
#include "pages/data_format_tables.h"
#include "res/data_format_ids.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle::xandrel {

namespace ids = res::ctl::prefixSuffix;

namespace {

constexpr int kPrefixColumn = 2;
constexpr int kSuffixColumn = 3;

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QPushButton* button(const char* caption, int id, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(res::idName(id));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

CPrefixSuffix::CPrefixSuffix(std::string& prefixField, std::string& suffixField, QWidget* parent,
                             Interaction* ui)
    : QDialog(parent),
      prefixField_(prefixField),
      suffixField_(suffixField),
      prefixBackup_(prefixField),
      suffixBackup_(suffixField) {
    if (ui == nullptr)
        ownUi_ = std::make_unique<QtInteraction>(this);
    ui_ = ui != nullptr ? ui : ownUi_.get();
    setObjectName(res::idName(res::dlg::kPrefixSuffix));
    setWindowTitle(QStringLiteral("Prefix/Suffix"));

    list_ = new ReportList(ids::kList, ids::kInPlaceEdit,
                           {{"S.No", 40}, {"Symbol", 120}, {"Prefix", 125}, {"Suffix", 125}},
                           {kPrefixColumn, kSuffixColumn}, this);
    list_->setMinimumSize(420, 200);
    connect(list_, &ReportList::clicked, this, [this] { lastPlace_ = EditPlace::List; });
    connect(list_, &ReportList::cellEdited, this,
            [this](int row, int column, const QString& value) {
                if (row < 0 || row >= static_cast<int>(rows_.size()))
                    return;
                PrefixSuffixRow& r = rows_[static_cast<std::size_t>(row)];
                (column == kPrefixColumn ? r.prefix : r.suffix) = toBytes(value);
            });

    auto* options = new QGroupBox(QStringLiteral("Edit Options"), this);
    prefix_ = new QRadioButton(QStringLiteral("Prefix"), options);
    prefix_->setObjectName(res::idName(ids::kPrefix));
    auto* suffix = new QRadioButton(QStringLiteral("Suffix"), options);
    suffix->setObjectName(res::idName(ids::kSuffix));
    prefix_->setChecked(true);
    auto* which = new QButtonGroup(options);
    which->addButton(prefix_);
    which->addButton(suffix);
    // The Symbol list is shown sorted, as a sorting list control shows it.
    QStringList symbols;
    for (std::string_view name : kSymbolListOrder)
        symbols << text(name);
    std::sort(symbols.begin(), symbols.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    symbol_ = makeCombo(ids::kSymbol, symbols, options);
    data_ = new QLineEdit(options);
    data_->setObjectName(res::idName(ids::kData));
    dataCaret_ = new RememberedCaret(data_);
    connect(dataCaret_, &RememberedCaret::left, this, [this] { lastPlace_ = EditPlace::Field; });
    auto* radios = new QHBoxLayout;
    radios->addWidget(prefix_);
    radios->addWidget(suffix);
    radios->addStretch();
    auto* form = new QFormLayout(options);
    form->addRow(radios);
    form->addRow(QStringLiteral("Symbol:"), symbol_);
    form->addRow(QStringLiteral("Data:"), data_);

    auto* insertBox = new QGroupBox(QStringLiteral("Control Characters and CodeID"), this);
    controls_ = new QComboBox(insertBox);
    controls_->setObjectName(res::idName(ids::kControlList));
    controls_->addItems(
        QStringList{QStringLiteral("Code ID [5C80]"), QStringLiteral("AIM ID [5C81]")} +
        controlCharacterItems());
    auto* insert = button("Insert", ids::kInsert, insertBox);
    connect(insert, &QPushButton::clicked, this, &CPrefixSuffix::OnPrefixSuffixInsert);
    auto* insertRow = new QHBoxLayout(insertBox);
    insertRow->addWidget(controls_, 1);
    insertRow->addWidget(insert);
    form->addRow(insertBox);

    auto* add = button("Add", ids::kAdd, this);
    auto* remove = button("Delete", ids::kDelete, this);
    auto* removeAll = button("Delete All", ids::kDeleteAll, this);
    connect(add, &QPushButton::clicked, this, &CPrefixSuffix::OnPrefixSuffixAdd);
    connect(remove, &QPushButton::clicked, this, &CPrefixSuffix::OnPrefixSuffixDelete);
    connect(removeAll, &QPushButton::clicked, this, &CPrefixSuffix::OnPrefixSuffixDeleteAll);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(add);
    listButtons->addWidget(remove);
    listButtons->addWidget(removeAll);
    listButtons->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(res::idName(res::ctl::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(res::idName(res::ctl::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(options);
    layout->addLayout(listButtons);
    layout->addWidget(buttons);

    const PrefixSuffixParse parse = parsePrefixSuffixStrings(prefixField_, suffixField_);
    rows_ = parse.rows;
    showRows();
    if (!parse.complete)
        refuse(std::string(kDamagedPrefixSuffix));
}

CPrefixSuffix::~CPrefixSuffix() = default;

void CPrefixSuffix::showRows() {
    std::vector<QStringList> cells;
    for (const PrefixSuffixRow& r : rows_)
        cells.push_back(
            {fromBytes(symbolCell(r.codeId)), fromBytes(r.prefix), fromBytes(r.suffix)});
    list_->setRows(cells);
}

void CPrefixSuffix::refuse(const std::string& message) {
    ui_->message(message, res::loadStringBytes(res::str::kAppTitle), MessageIcon::Warning);
}

void CPrefixSuffix::OnPrefixSuffixAdd() {
    const auto codeId = SymbologyIdFromName(toBytes(symbol_->currentText()));
    if (!codeId) {
        refuse(std::string(kUnknownSymbol));
        symbol_->setFocus();
        return;
    }
    std::string typed = toBytes(data_->text());
    data_->clear();
    list_->closeCell();
    setAffix(rows_, *codeId, prefix_->isChecked() ? Affix::Prefix : Affix::Suffix,
             std::move(typed));
    showRows();
}

void CPrefixSuffix::OnPrefixSuffixDelete() {
    if (lastPlace_ != EditPlace::List)
        return;
    const int row = list_->clickedRow();
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    rows_.erase(rows_.begin() + row);
    list_->closeCell();
    list_->forgetClick();
    showRows();
}

void CPrefixSuffix::OnPrefixSuffixDeleteAll() {
    rows_.clear();
    list_->closeCell();
    list_->forgetClick();
    showRows();
}

void CPrefixSuffix::OnPrefixSuffixInsert() {
    const int index = std::max(0, controls_->currentIndex());
    const QString escape = index == 0 ? QStringLiteral("[5C80]")
                           : index == 1
                               ? QStringLiteral("[5C81]")
                               : fromBytes(escapeByte(static_cast<std::uint8_t>(index - 2)));
    if (lastPlace_ == EditPlace::List)
        list_->insertIntoOpenCell(escape);
    else
        dataCaret_->insert(escape);
}

void CPrefixSuffix::accept() {
    list_->commitOpenCell();
    const PrefixSuffixBuild build = buildPrefixSuffixStrings(rows_);
    if (build.prefixTooLong) {
        refuse(toBytes(text(kPrefixTooLong).arg(build.prefix.size())));
        return;
    }
    if (build.suffixTooLong) {
        refuse(toBytes(text(kSuffixTooLong).arg(build.suffix.size())));
        return;
    }
    prefixField_ = build.prefix;
    suffixField_ = build.suffix;
    QDialog::accept();
}

void CPrefixSuffix::reject() {
    prefixField_ = prefixBackup_;
    suffixField_ = suffixBackup_;
    QDialog::reject();
}

}  // namespace brindle::xandrel

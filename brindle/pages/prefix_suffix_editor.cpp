/*
 * Runs the Prefix/Suffix dialog over two string fields owned by the caller. The constructor parses
 * both fields into rows_, which holds each symbology's prefix and suffix in escape form. Add,
 * Delete, Delete All and in-place cell edits change rows_, and showRows redraws the list from it
 * after each change. Insert puts an escape at the place edited last, which lastPlace_ records as
 * either the list or the Data field. OK commits any open cell, rebuilds both strings and writes
 * them only when both fit; Cancel writes back the values the fields held when the dialog opened.
 */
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
#include "field_names.h"
#include "pages/data_format_editor.h"
#include "pages/data_format_string.h"
#include "pages/data_format_tables.h"
#include "res/data_format_ids.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "window_place.h"

namespace brindle::xandrel {

namespace ids = res::ctl::prefixSuffix;

namespace {

// Column indexes count S.No as 0. These two are the only columns passed to ReportList as editable
// in place, and cellEdited uses them to choose which text to change.
constexpr int kPrefixColumn = 2;
constexpr int kSuffixColumn = 3;

}  // namespace

CPrefixSuffix::CPrefixSuffix(std::string& prefixField, std::string& suffixField, QWidget* parent,
                             Interaction* ui)
    : QDialog(parent),
      prefixField_(prefixField),
      suffixField_(suffixField),
      prefixBackup_(prefixField),
      suffixBackup_(suffixField) {
    // With no ui given, messages go through a QtInteraction the dialog owns, and ui_ then points
    // at it, so ownUi_ must be set before ui_.
    if (ui == nullptr)
        ownUi_ = std::make_unique<QtInteraction>(this);
    ui_ = ui != nullptr ? ui : ownUi_.get();
    setObjectName(res::idName(res::dlg::kPrefixSuffix));
    setWindowTitle(QStringLiteral("Prefix/Suffix"));

    list_ = new ReportList(ids::kList, ids::kInPlaceEdit,
                           {{"S.No", 40}, {"Symbol", 120}, {"Prefix", 125}, {"Suffix", 125}},
                           {kPrefixColumn, kSuffixColumn}, this);
    list_->setMinimumSize(420, 200);
    fennick::nameField(list_, res::loadString(res::str::kPrefixSuffixListName));
    connect(list_, &ReportList::cellEdited, this,
            [this](int row, int column, const QString& value) {
                // An edit reported for a row that rows_ no longer has is dropped.
                if (row < 0 || row >= static_cast<int>(rows_.size()))
                    return;
                // The cell text is stored as typed, in escape form. Any column but Prefix is taken
                // as Suffix, which holds because only those two columns are editable.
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
        symbols << utf8Text(name);
    // Compared without regard to case, so "abc" sorts before "B".
    std::sort(symbols.begin(), symbols.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    symbol_ = makeCombo(ids::kSymbol, symbols, options);
    data_ = new QLineEdit(options);
    data_->setObjectName(res::idName(ids::kData));
    dataCaret_ = new RememberedCaret(data_);
    // lastPlace_ and the Data caret set up here are what OnPrefixSuffixInsert reads to choose
    // where an escape goes.
    trackEditingPlace(*this, lastPlace_, *list_, *dataCaret_);
    auto* radios = new QHBoxLayout;
    radios->addWidget(prefix_);
    radios->addWidget(suffix);
    radios->addStretch();
    auto* form = new QFormLayout(options);
    form->addRow(radios);
    form->addRow(QStringLiteral("Symbol:"), symbol_);
    form->addRow(QStringLiteral("Data:"), data_);
    fennick::labelFormFields(form);

    auto* insertBox = new QGroupBox(QStringLiteral("Control Characters and CodeID"), this);
    controls_ = new QComboBox(insertBox);
    controls_->setObjectName(res::idName(ids::kControlList));
    // The code ID and AIM ID escapes come first. OnPrefixSuffixInsert depends on that order and
    // maps each item n from 2 on to control character n - 2.
    controls_->addItems(
        QStringList{QStringLiteral("Code ID [5C80]"), QStringLiteral("AIM ID [5C81]")} +
        controlCharacterItems());
    fennick::nameField(controls_, res::loadString(res::str::kControlsAndCodeIdsName));
    auto* insert = makeButton("Insert", ids::kInsert, insertBox);
    connect(insert, &QPushButton::clicked, this, &CPrefixSuffix::OnPrefixSuffixInsert);
    auto* insertRow = new QHBoxLayout(insertBox);
    insertRow->addWidget(controls_, 1);
    insertRow->addWidget(insert);
    form->addRow(insertBox);

    const ListButtons listButtons = makeListButtons(ids::kAdd, ids::kDelete, ids::kDeleteAll, this);
    connect(listButtons.add, &QPushButton::clicked, this, &CPrefixSuffix::OnPrefixSuffixAdd);
    connect(listButtons.remove, &QPushButton::clicked, this, &CPrefixSuffix::OnPrefixSuffixDelete);
    connect(listButtons.removeAll, &QPushButton::clicked, this,
            &CPrefixSuffix::OnPrefixSuffixDeleteAll);

    auto* contents = new QVBoxLayout;
    contents->addWidget(list_, 1);
    contents->addWidget(options);
    contents->addLayout(listButtons.layout);
    // Everything but OK and Cancel scrolls on a screen too small for it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fennick::makeScrollingBody(*this, contents), 1);
    QDialogButtonBox* buttons = okCancel(this);
    layout->addWidget(buttons);
    // Enter takes a typed prefix or suffix into the list, not past it.
    defaultWhileFilled(data_, listButtons.add, buttons->button(QDialogButtonBox::Ok));

    // A damaged string still yields the rows read before the damage. They are shown, and the
    // warning tells the user that OK replaces the stored strings with them.
    const PrefixSuffixParse parse = parsePrefixSuffixStrings(prefixField_, suffixField_);
    rows_ = parse.rows;
    showRows();
    if (!parse.complete)
        warn(*ui_, kDamagedPrefixSuffix);
}

CPrefixSuffix::~CPrefixSuffix() {
    stopFocusReports(this, {list_, dataCaret_});
}

void CPrefixSuffix::showRows() {
    std::vector<QStringList> cells;
    for (const PrefixSuffixRow& r : rows_)
        cells.push_back(
            {fromBytes(symbolCell(r.codeId)), fromBytes(r.prefix), fromBytes(r.suffix)});
    list_->setRows(cells);
}

void CPrefixSuffix::OnPrefixSuffixAdd() {
    // The chosen text must name a symbology. A name that SymbologyIdFromName does not know is
    // refused with a warning, and focus goes back to Symbol.
    const auto codeId = SymbologyIdFromName(toBytes(symbol_->currentText()));
    if (!codeId) {
        warn(*ui_, kUnknownSymbol);
        symbol_->setFocus();
        return;
    }
    // Data is read and cleared before the list is touched.
    std::string typed = toBytes(data_->text());
    data_->clear();
    // A cell still open (Enter in it presses Add while Data holds text)
    // keeps what was typed into it.
    list_->commitOpenCell();
    // The cell is closed as well, because showRows rebuilds every row.
    list_->closeCell();
    const std::size_t before = rows_.size();
    // setAffix replaces the chosen column of the symbology's existing row or appends a row. The
    // returned index equals before only when it appended; for example, with 3 rows a new symbology
    // returns 3.
    const std::size_t row = setAffix(
        rows_, *codeId, prefix_->isChecked() ? Affix::Prefix : Affix::Suffix, std::move(typed));
    showRows();
    tellAdded(*list_, row, before);
}

void CPrefixSuffix::OnPrefixSuffixDelete() {
    if (removeChosenRow(*list_, rows_))
        showRows();
}

void CPrefixSuffix::OnPrefixSuffixDeleteAll() {
    removeAllRows(*list_, rows_);
    showRows();
}

void CPrefixSuffix::OnPrefixSuffixInsert() {
    // A combo with no current item reports -1, which is taken as item 0.
    const int index = std::max(0, controls_->currentIndex());
    const QString escape = index == 0 ? QStringLiteral("[5C80]")
                           : index == 1
                               ? QStringLiteral("[5C81]")
                               : fromBytes(escapeByte(static_cast<std::uint8_t>(index - 2)));
    // The escape goes into the open list cell when the list was edited last, and otherwise into
    // Data at its remembered caret.
    if (lastPlace_ == EditPlace::List)
        list_->insertIntoOpenCell(escape);
    else
        dataCaret_->insert(escape);
}

void CPrefixSuffix::accept() {
    // A cell still being typed in is committed first, so its text is part of the strings built.
    list_->commitOpenCell();
    const PrefixSuffixBuild build = buildPrefixSuffixStrings(rows_);
    // A string too long to store keeps the dialog open with a warning giving the length it would
    // need, and neither field is written.
    if (build.prefixTooLong) {
        warn(*ui_, toBytes(utf8Text(kPrefixTooLong).arg(build.prefix.size())));
        return;
    }
    if (build.suffixTooLong) {
        warn(*ui_, toBytes(utf8Text(kSuffixTooLong).arg(build.suffix.size())));
        return;
    }
    // Both fields are written only once both strings fit.
    prefixField_ = build.prefix;
    suffixField_ = build.suffix;
    QDialog::accept();
}

void CPrefixSuffix::reject() {
    // Puts back the texts the fields held when the dialog was built.
    prefixField_ = prefixBackup_;
    suffixField_ = suffixBackup_;
    QDialog::reject();
}

}  // namespace brindle::xandrel

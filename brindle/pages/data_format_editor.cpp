/*
 * Edits a data-format string as a list of DataFormatEntry rows. The constructor parses field_ into
 * entries_, warning when the parse stopped early. showEntries redraws every row from entries_, and
 * in-place edits of a Command cell write straight back into entries_. Add builds an entry from the
 * option fields and merges it through addOrReplaceEntry. Insert Command runs runCommand_ and puts
 * the token where lastPlace_ says the user last edited. OK rebuilds the string and writes field_
 * only when buildDataFormatString reports no bad entry, no stray text and no excess length; Cancel
 * restores the copy taken at construction.
 */
#include "pages/data_format_editor.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>

#include "app/qt_interaction.h"
#include "field_names.h"
#include "pages/data_format_command.h"
#include "pages/data_format_command_dialog.h"
#include "pages/data_format_tables.h"
#include "res/data_format_ids.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "window_place.h"

namespace brindle::xandrel {

namespace ids = res::ctl::dataFormat;

namespace {

// This is the sixth column, Command, the only column listed in the ReportList constructor. The
// cellEdited handler writes any edit into commands without checking the column.
constexpr int kCommandColumn = 5;
// The characters the command list shows at least of the chosen command.
constexpr int kCommandListLength = 24;

// Turns a fixed table of UTF-8 names into combo items, in table order.
template <std::size_t N>
QStringList names(const std::array<std::string_view, N>& list) {
    QStringList items;
    for (std::string_view name : list)
        items << utf8Text(name);
    return items;
}

}  // namespace

CDATAFORMAT::CDATAFORMAT(std::string& field, QWidget* parent, Interaction* ui)
    : QDialog(parent), field_(field), backup_(field) {
    if (ui == nullptr)
        ownUi_ = std::make_unique<QtInteraction>(this);
    ui_ = ui != nullptr ? ui : ownUi_.get();
    // The default runner shows the command dialog modally. It passes ui_ on only when ui_ was
    // injected, so otherwise the command dialog makes its own. The lambda returns the token by
    // value, so the token outlives the dialog on the stack.
    runCommand_ = [this](int command) {
        CXandrel_E9CMD dialog(command, this, ui_ == ownUi_.get() ? nullptr : ui_);
        dialog.exec();
        return dialog.result();
    };
    setObjectName(res::idName(res::dlg::kDataFormat));
    setWindowTitle(QStringLiteral("Data Format"));

    list_ = new ReportList(ids::kList, ids::kInPlaceEdit,
                           {{"S.No", 40},
                            {"Data Format", 80},
                            {"Terminal Type", 100},
                            {"Symbol", 100},
                            {"Length", 50},
                            {"Command", 230}},
                           {kCommandColumn}, this);
    list_->setMinimumSize(620, 200);
    fennick::nameField(list_, res::loadString(res::str::kDataFormatListName));
    // Cell edits go straight into entries_ with no check; they are only judged when OK rebuilds
    // the string. A row outside entries_ is ignored.
    connect(list_, &ReportList::cellEdited, this, [this](int row, int, const QString& value) {
        if (row >= 0 && row < static_cast<int>(entries_.size()))
            entries_[static_cast<std::size_t>(row)].commands = toBytes(value);
    });

    QStringList terminals;
    for (const TerminalType& t : kTerminalTypes)
        terminals << utf8Text(t.name);
    auto* options = new QGroupBox(QStringLiteral("Editor Options"), this);
    format_ = makeCombo(ids::kFormat, names(kFormatNames), options);
    terminal_ = makeCombo(ids::kTerminal, terminals, options);
    symbol_ = makeCombo(ids::kSymbol, names(kSymbolListOrder), options);
    // The field starts at the largest length entryFromFields accepts.
    length_ = new QLineEdit(QString::number(kLongestLength), options);
    length_->setObjectName(res::idName(ids::kLength));
    auto* optionsForm = new QFormLayout(options);
    optionsForm->addRow(QStringLiteral("Format:"), format_);
    optionsForm->addRow(QStringLiteral("Terminal:"), terminal_);
    optionsForm->addRow(QStringLiteral("Symbol:"), symbol_);
    optionsForm->addRow(QStringLiteral("Length:"), length_);
    fennick::labelFormFields(optionsForm);

    auto* commandsBox = new QGroupBox(QStringLiteral("Editor Commands"), this);
    command_ = new QLineEdit(commandsBox);
    command_->setObjectName(res::idName(ids::kCommand));
    commandCaret_ = new RememberedCaret(command_);
    // Keeps lastPlace_ on whichever of the list or the Command field the user last edited, for
    // OnInsertCommand to read.
    trackEditingPlace(*this, lastPlace_, *list_, *commandCaret_);
    QStringList commandTexts;
    for (const DataFormatCommand& c : kDataFormatCommands)
        commandTexts << utf8Text(c.listText);
    commands_ = new QComboBox(commandsBox);
    commands_->setObjectName(res::idName(ids::kCommandList));
    commands_->addItems(commandTexts);
    // The box takes the width its row leaves it, not its longest command's
    // (which would make the editor wider than a small screen); its open
    // list shows every command whole.
    commands_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    commands_->setMinimumContentsLength(kCommandListLength);
    // The open list is widened to its widest item, while the closed box stays at
    // kCommandListLength characters.
    commands_->view()->setMinimumWidth(commands_->view()->sizeHintForColumn(0));
    fennick::nameField(commands_, res::loadString(res::str::kEditorCommandsName));
    auto* insert = makeButton("Insert Command", ids::kInsertCommand, commandsBox);
    connect(insert, &QPushButton::clicked, this, &CDATAFORMAT::OnInsertCommand);
    auto* commandsForm = new QFormLayout(commandsBox);
    commandsForm->addRow(QStringLiteral("Command:"), command_);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(commands_, 1);
    commandRow->addWidget(insert);
    commandsForm->addRow(commandRow);
    fennick::labelFormFields(commandsForm);

    const ListButtons listButtons = makeListButtons(ids::kAdd, ids::kDelete, ids::kDeleteAll, this);
    connect(listButtons.add, &QPushButton::clicked, this, &CDATAFORMAT::OnDataFormatAdd);
    connect(listButtons.remove, &QPushButton::clicked, this, &CDATAFORMAT::OnDataFormatDelete);
    connect(listButtons.removeAll, &QPushButton::clicked, this,
            &CDATAFORMAT::OnDataFormatDeleteAll);

    auto* fields = new QHBoxLayout;
    fields->addWidget(options);
    fields->addWidget(commandsBox, 1);
    auto* contents = new QVBoxLayout;
    contents->addWidget(list_, 1);
    contents->addLayout(fields);
    contents->addLayout(listButtons.layout);
    // Everything but OK and Cancel scrolls on a screen too small for it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fennick::makeScrollingBody(*this, contents), 1);
    QDialogButtonBox* buttons = okCancel(this);
    layout->addWidget(buttons);
    // Enter takes typed commands into the list, not past it.
    defaultWhileFilled(command_, listButtons.add, buttons->button(QDialogButtonBox::Ok));

    // Only the entries before any damage are listed. field_ itself is left alone until OK.
    const DataFormatParse parse = parseDataFormatString(field_);
    entries_ = parse.entries;
    showEntries();
    if (!parse.complete)
        warn(*ui_, kDamagedDataFormat);
}

CDATAFORMAT::~CDATAFORMAT() {
    stopFocusReports(this, {list_, commandCaret_});
}

void CDATAFORMAT::showEntries() {
    std::vector<QStringList> rows;
    for (const DataFormatEntry& e : entries_) {
        rows.push_back({fromBytes(formatCell(e)), fromBytes(terminalCell(e)),
                        fromBytes(symbolCell(e.codeId)), fromBytes(lengthCell(e)),
                        fromBytes(e.commands)});
    }
    list_->setRows(rows);
}

std::optional<DataFormatEntry> CDATAFORMAT::entryFromFields() {
    DataFormatEntry entry;
    // The text is trimmed before parsing, so " 12 " reads as 12. lengthText keeps the trimmed
    // form, so "007" parses as 7 but is stored as "007".
    const std::string length = toBytes(length_->text().trimmed());
    const auto [end, error] =
        std::from_chars(length.data(), length.data() + length.size(), entry.length);
    if (length.empty() || error != std::errc() || end != length.data() + length.size()) {
        warn(*ui_, kNotAnInteger);
        length_->setFocus();
        return std::nullopt;
    }
    // 0 is accepted, and the upper bound is kLongestLength.
    if (entry.length < 0 || entry.length > kLongestLength) {
        warn(*ui_, pages::rangeMessage(0, kLongestLength));
        length_->setFocus();
        return std::nullopt;
    }
    entry.lengthText = length;
    const auto format = FormatNumberFromName(toBytes(format_->currentText()));
    const auto terminal = TerminalCodeFromName(toBytes(terminal_->currentText()));
    const auto symbol = SymbologyIdFromName(toBytes(symbol_->currentText()));
    // Only the first unknown name is reported and focused, in the order format, terminal, symbol,
    // and the message ternary follows the same order.
    QComboBox* wrong = !format ? format_ : !terminal ? terminal_ : !symbol ? symbol_ : nullptr;
    if (wrong != nullptr) {
        warn(*ui_, !format ? kUnknownFormat : !terminal ? kUnknownTerminal : kUnknownSymbol);
        wrong->setFocus();
        return std::nullopt;
    }
    entry.formatNumber = *format;
    entry.terminalType = *terminal;
    entry.codeId = *symbol;
    // The Command text is taken unchecked here; buildDataFormatString judges it at OK.
    entry.commands = toBytes(command_->text());
    return entry;
}

void CDATAFORMAT::OnDataFormatAdd() {
    std::optional<DataFormatEntry> entry = entryFromFields();
    if (!entry)
        return;
    // The field is cleared only once the entry is valid, so a failed Add leaves the typed command
    // in place.
    command_->clear();
    // A cell still open (Enter in it presses Add while Command holds text)
    // keeps what was typed into it.
    list_->commitOpenCell();
    // The open cell is committed and closed before entries_ changes and showEntries rebuilds every
    // row.
    list_->closeCell();
    const std::size_t before = entries_.size();
    // addOrReplaceEntry may replace an existing row instead of appending one. tellAdded gets the
    // resulting row together with the size before the merge.
    const std::size_t row = addOrReplaceEntry(entries_, std::move(*entry));
    showEntries();
    tellAdded(*list_, row, before);
}

void CDATAFORMAT::OnDataFormatDelete() {
    if (removeChosenRow(*list_, entries_))
        showEntries();
}

void CDATAFORMAT::OnDataFormatDeleteAll() {
    removeAllRows(*list_, entries_);
    showEntries();
}

void CDATAFORMAT::OnInsertCommand() {
    const std::string token = runCommand_(commands_->currentIndex());
    // An empty token, from Cancel or from an out-of-range index such as -1 when nothing is chosen,
    // inserts nothing.
    if (token.empty())
        return;
    // Only List sends the token into the open cell; None and the Command field both use the
    // Command caret.
    if (lastPlace_ == EditPlace::List)
        list_->insertIntoOpenCell(fromBytes(token));
    else
        commandCaret_->insert(fromBytes(token));
}

void CDATAFORMAT::accept() {
    // The open cell is committed first, so text typed into it is kept for the build.
    list_->commitOpenCell();
    const DataFormatBuild build = buildDataFormatString(entries_);
    if (!build.badEntries.empty()) {
        // Only the first bad entry is selected, and the dialog stays open.
        list_->selectRow(static_cast<int>(build.badEntries.front()));
        warn(*ui_, kCommandError);
        return;
    }
    if (build.strayEntry) {
        // The text would be dropped from the stored string: named, selected
        // in its cell, and the cell left open with the focus.
        const int row = static_cast<int>(*build.strayEntry);
        // Row numbers are shown 1-based, so stray entry 2 is named as row 3.
        warn(*ui_, toBytes(res::loadString(res::str::kDataFormatStrayText)
                               .arg(row + 1)
                               .arg(fromBytes(build.stray.text))));
        lastPlace_ = EditPlace::List;
        // The cell opens with the stray text selected, using the offset and length from
        // build.stray, and Insert Command will now target that cell.
        list_->editCell(row, kCommandColumn, static_cast<int>(build.stray.offset),
                        static_cast<int>(build.stray.text.size()));
        return;
    }
    if (build.tooLong) {
        // The message carries the number of characters the string would need.
        warn(*ui_, toBytes(utf8Text(kDataFormatTooLong).arg(build.text.size())));
        return;
    }
    // field_ changes only here; Cancel writes back the copy taken at construction.
    field_ = build.text;
    QDialog::accept();
}

void CDATAFORMAT::reject() {
    field_ = backup_;
    QDialog::reject();
}

}  // namespace brindle::xandrel

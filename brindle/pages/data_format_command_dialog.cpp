/*
 * Builds the operand dialog for one command from commandFields and commandHelpText, hiding each
 * field whose caption is empty. On OK it passes the three field texts, as bytes, to
 * buildCommandToken. A failed check shows the message through ui_, focuses the field the outcome
 * names and keeps the dialog open. Success stores the token in result_ and closes the dialog.
 * Insert puts the chosen control character's escape into First or Second, whichever the user last
 * left, or into the command's insertionTarget before either has lost the focus.
 */
#include "pages/data_format_command_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt_interaction.h"
#include "field_names.h"
#include "pages/data_format_tables.h"
#include "pages/data_format_widgets.h"
#include "res/data_format_ids.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "window_place.h"

namespace brindle::xandrel {

namespace ids = res::ctl::dataFormatCommand;

namespace {

// A caption over its field; both hidden when the command takes no such operand.
QLineEdit* addField(QVBoxLayout* layout, int captionId, int fieldId, std::string_view caption,
                    QWidget* parent) {
    auto* label = new QLabel(utf8Text(caption), parent);
    label->setObjectName(res::idName(captionId));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(res::idName(fieldId));
    fennick::labelField(label, edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    label->setVisible(!caption.empty());
    edit->setVisible(!caption.empty());
    return edit;
}

}  // namespace

CXandrel_E9CMD::CXandrel_E9CMD(int command, QWidget* parent, Interaction* ui)
    : QDialog(parent), command_(command) {
    // A null ui makes the dialog own a QtInteraction, and ui_ points at whichever interaction
    // shows the messages.
    if (ui == nullptr)
        ownUi_ = std::make_unique<QtInteraction>(this);
    ui_ = ui != nullptr ? ui : ownUi_.get();
    setObjectName(res::idName(res::dlg::kDataFormatCommand));
    setWindowTitle(QStringLiteral("Data Format Command"));

    const CommandFields fields = commandFields(command);
    // target_ starts at the command's default Insert target, and the left signals below overwrite
    // it.
    target_ = fields.insertionTarget;

    // Everything but OK and Cancel scrolls on a screen too small for it.
    auto* contents = new QVBoxLayout;
    help_ = new QPlainTextEdit(this);
    help_->setObjectName(res::idName(ids::kHelp));
    help_->setReadOnly(true);
    help_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // commandHelpText ends lines in CR LF, and these are reduced to a lone LF before the text goes
    // into the plain-text view.
    QString help = fromBytes(commandHelpText(command));
    help.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    help_->setPlainText(help);
    help_->setMinimumSize(520, 200);
    fennick::nameField(help_, res::loadString(res::str::kCommandHelpName));
    contents->addWidget(help_, 1);

    number_ = addField(contents, ids::kNumberCaption, ids::kNumber, fields.numberCaption, this);
    // This matches CommandInput's default. Kinds without a count never read it, whether the field
    // is hidden or not.
    number_->setText(QStringLiteral("1"));
    first_ = addField(contents, ids::kFirstCaption, ids::kFirst, fields.firstCaption, this);
    second_ = addField(contents, ids::kSecondCaption, ids::kSecond, fields.secondCaption, this);
    firstCaret_ = new RememberedCaret(first_);
    secondCaret_ = new RememberedCaret(second_);
    // Once First or Second reports left, Insert targets that field until the other one does.
    connect(firstCaret_, &RememberedCaret::left, this, [this] { target_ = CommandField::First; });
    connect(secondCaret_, &RememberedCaret::left, this, [this] { target_ = CommandField::Second; });

    auto* group = new QGroupBox(QStringLiteral("Control Characters"), this);
    group->setObjectName(res::idName(ids::kControlGroup));
    controls_ = new QComboBox(group);
    controls_->setObjectName(res::idName(ids::kControlList));
    controls_->addItems(controlCharacterItems());
    fennick::nameField(controls_, res::loadString(res::str::kControlCharactersName));
    auto* insert = makeButton("Insert", ids::kInsert, group);
    connect(insert, &QPushButton::clicked, this, &CXandrel_E9CMD::OnInsertControlChar);
    auto* row = new QHBoxLayout(group);
    row->addWidget(controls_, 1);
    row->addWidget(insert);
    group->setVisible(fields.controlCharacters);
    contents->addWidget(group);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fennick::makeScrollingBody(*this, contents), 1);
    layout->addWidget(okCancel(this));
}

CXandrel_E9CMD::~CXandrel_E9CMD() {
    stopFocusReports(this, {firstCaret_, secondCaret_});
}

QLineEdit* CXandrel_E9CMD::field(CommandField which) const {
    switch (which) {
        case CommandField::Number:
            return number_;
        case CommandField::First:
            return first_;
        case CommandField::Second:
            return second_;
        case CommandField::None:
            break;
    }
    return nullptr;
}

void CXandrel_E9CMD::OnInsertControlChar() {
    // currentIndex is -1 for an empty list and is clamped to 0. The item index itself is the byte
    // that gets escaped, so item 13 inserts the escape of byte 13, and the items must come in byte
    // order.
    const int index = std::max(0, controls_->currentIndex());
    // Any target other than First goes to Second.
    RememberedCaret* caret = target_ == CommandField::First ? firstCaret_ : secondCaret_;
    caret->insert(fromBytes(escapeByte(static_cast<std::uint8_t>(index))));
}

void CXandrel_E9CMD::accept() {
    const CommandInput input{toBytes(number_->text()), toBytes(first_->text()),
                             toBytes(second_->text())};
    const CommandOutcome outcome = buildCommandToken(command_, input);
    if (!outcome.ok) {
        warn(*ui_, outcome.message);
        // An outcome with focus None, such as a character-list error, leaves the focus where it
        // was.
        if (QLineEdit* edit = field(outcome.focus))
            edit->setFocus();
        return;
    }
    result_ = outcome.token;
    QDialog::accept();
}

void CXandrel_E9CMD::reject() {
    // result_ is cleared so result() is empty after Cancel, which the editor reads as nothing to
    // insert.
    result_.clear();
    QDialog::reject();
}

}  // namespace brindle::xandrel

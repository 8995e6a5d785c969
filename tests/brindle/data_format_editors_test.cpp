// The Xandrel data-format command dialog, the data-format editor, the
// prefix/suffix editor and the data-format page, driven through their
// widgets.

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "app/imager_options.h"
#include "control_by_id.h"
#include "pages/data_format_command.h"
#include "pages/data_format_command_dialog.h"
#include "pages/data_format_editor.h"
#include "pages/data_format_page.h"
#include "pages/prefix_suffix_editor.h"
#include "res/data_format_ids.h"
#include "res/ids.h"

using namespace brindle::xandrel;
using brindle::DocumentData;
using brindle::RecordingInteraction;
namespace ids = brindle::res::ctl;

namespace {

using brindle::testing::child;

void click(QWidget& parent, int id) {
    QTest::mouseClick(child<QPushButton>(parent, id), Qt::LeftButton);
}

// Shows a window and makes it the active one, so that focus moves as a
// user's clicks move it.
void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

std::vector<QStringList> listRows(QTableWidget* list) {
    std::vector<QStringList> rows;
    for (int r = 0; r < list->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << (list->item(r, c) ? list->item(r, c)->text() : QString());
        rows.push_back(cells);
    }
    return rows;
}

QPoint cellCenter(QTableWidget* list, int row, int column) {
    return list->visualRect(list->model()->index(row, column)).center();
}

void clickCell(QTableWidget* list, int row, int column) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCenter(list, row, column));
}

void doubleClickCell(QTableWidget* list, int row, int column) {
    clickCell(list, row, column);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cellCenter(list, row, column));
}

std::vector<std::string> messages(const RecordingInteraction& ui) {
    std::vector<std::string> texts;
    for (const auto& m : ui.messages())
        texts.push_back(m.text);
    return texts;
}

}  // namespace

// ---- Data Format Command ----

TEST(DataFormatCommandDialog, ShowsTheFieldsOfItsCommand) {
    CXandrel_E9CMD f2(1);
    EXPECT_EQ(f2.windowTitle(), "Data Format Command");
    EXPECT_TRUE(child<QPlainTextEdit>(f2, ids::dataFormatCommand::kHelp)
                    ->toPlainText()
                    .startsWith("F2 - Send up to 99 characters followed by an additional "
                                "character\n---"));
    EXPECT_EQ(child<QLabel>(f2, ids::dataFormatCommand::kNumberCaption)->text(),
              "Number of Characters to Send:");
    EXPECT_FALSE(child<QLineEdit>(f2, ids::dataFormatCommand::kNumber)->isHidden());
    EXPECT_EQ(child<QLineEdit>(f2, ids::dataFormatCommand::kNumber)->text(), "1");
    EXPECT_FALSE(child<QLineEdit>(f2, ids::dataFormatCommand::kFirst)->isHidden());
    EXPECT_TRUE(child<QLineEdit>(f2, ids::dataFormatCommand::kSecond)->isHidden());
    EXPECT_TRUE(child<QLabel>(f2, ids::dataFormatCommand::kSecondCaption)->isHidden());

    // With argument 5 (F5) the control-character group and the first field are hidden. The combo
    // checked next belongs to the F2 dialog: 32 entries, the first being NUL [00].
    CXandrel_E9CMD f5(5);
    EXPECT_TRUE(child<QWidget>(f5, ids::dataFormatCommand::kControlGroup)->isHidden());
    EXPECT_TRUE(child<QLineEdit>(f5, ids::dataFormatCommand::kFirst)->isHidden());
    auto* combo = child<QComboBox>(f2, ids::dataFormatCommand::kControlList);
    EXPECT_EQ(combo->count(), 32);
    EXPECT_EQ(combo->itemText(0), "NUL [00]");
}

TEST(DataFormatCommandDialog, InsertsControlCharactersWhereTheUserLeftAField) {
    RecordingInteraction ui;
    // Argument 2 opens F3, which shows both text fields.
    CXandrel_E9CMD dialog(2, nullptr, &ui);  // F3
    showActive(dialog);
    auto* combo = child<QComboBox>(dialog, ids::dataFormatCommand::kControlList);
    auto* first = child<QLineEdit>(dialog, ids::dataFormatCommand::kFirst);
    auto* second = child<QLineEdit>(dialog, ids::dataFormatCommand::kSecond);

    // Before any field was left, the first field of F3 takes it.
    combo->setCurrentIndex(13);
    // Combo index 13 inserts "[0D]" and index 9 inserts "[09]", so an entry's index appears as the
    // two hex digits inside the brackets.
    click(dialog, ids::dataFormatCommand::kInsert);
    EXPECT_EQ(first->text(), "[0D]");

    // Then the field left last, at its caret.
    second->setFocus();
    second->setText("ab");
    second->setCursorPosition(1);
    combo->setCurrentIndex(9);
    click(dialog, ids::dataFormatCommand::kInsert);
    EXPECT_EQ(second->text(), "a[09]b");
    // The caret lands after the four inserted characters: 1 + 4 = 5. The first field keeps its
    // earlier text.
    EXPECT_EQ(second->cursorPosition(), 5);
    EXPECT_EQ(first->text(), "[0D]");

    // With "a[09]b" in the second field, OK shows kTooManyCharacters once, gives the focus back to
    // that field, and leaves the result empty.
    click(dialog, brindle::res::ctl::kOk);
    EXPECT_EQ(messages(ui), std::vector<std::string>{std::string(kTooManyCharacters)});
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(dialog.result(), "");

    // A single "[09]" passes. The result joins the command token and both fields in order: "{F3}"
    // + "[0D]" + "[09]".
    second->setText("[09]");
    click(dialog, brindle::res::ctl::kOk);
    EXPECT_EQ(dialog.result(), "{F3}[0D][09]");
}

TEST(DataFormatCommandDialog, OkChecksAndHandsBackTheToken) {
    RecordingInteraction ui;
    CXandrel_E9CMD dialog(5, nullptr, &ui);  // F5
    showActive(dialog);
    auto* number = child<QLineEdit>(dialog, ids::dataFormatCommand::kNumber);
    // 100 is outside the accepted range. OK shows kNumberRange, keeps the dialog open and puts the
    // focus on the number field.
    number->setText("100");
    click(dialog, brindle::res::ctl::kOk);
    EXPECT_EQ(messages(ui), std::vector<std::string>{std::string(kNumberRange)});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(number->hasFocus());
    EXPECT_EQ(dialog.result(), "");

    // "7" is written as two digits after the token, "{F5}07". The dialog's own result() returns
    // that string, while QDialog::result() returns the accept code.
    number->setText("7");
    click(dialog, brindle::res::ctl::kOk);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), "{F5}07");
    EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);

    // Cancel leaves the result empty even though the second field holds text.
    CXandrel_E9CMD cancelled(0, nullptr, &ui);
    child<QLineEdit>(cancelled, ids::dataFormatCommand::kSecond)->setText("a");
    cancelled.show();
    click(cancelled, brindle::res::ctl::kCancel);
    EXPECT_EQ(cancelled.result(), "");
}

// ---- Data Format editor ----

namespace {

namespace df = ids::dataFormat;

// Fills the Editor Options and the Command field, then presses Add.
void addEntry(CDATAFORMAT& editor, const QString& format, const QString& terminal,
              const QString& symbol, const QString& length, const QString& command) {
    // The combos are filled through their edit text, so names that match no list entry still reach
    // Add as typed. The refusal cases below rely on this.
    child<QComboBox>(editor, df::kFormat)->setEditText(format);
    child<QComboBox>(editor, df::kTerminal)->setEditText(terminal);
    child<QComboBox>(editor, df::kSymbol)->setEditText(symbol);
    child<QLineEdit>(editor, df::kLength)->setText(length);
    child<QLineEdit>(editor, df::kCommand)->setText(command);
    click(editor, df::kAdd);
}

}  // namespace

TEST(DataFormatEditor, ListsTheStoredEntriesAndWritesThemBack) {
    RecordingInteraction ui;
    // The two stored entries are separated by "|". Each becomes a row, numbered from 1, that shows
    // format, terminal, symbology, length and command tokens.
    std::string field = "DFMBK30099629999F10D|2124640010F841F502F121.";
    CDATAFORMAT editor(field, nullptr, &ui);
    EXPECT_EQ(editor.windowTitle(), "Data Format");
    auto* list = child<QTableWidget>(editor, df::kList);
    EXPECT_EQ(list->horizontalHeaderItem(5)->text(), "Command");
    EXPECT_EQ(listRows(list),
              (std::vector<QStringList>{
                  {"1", "Primary", "All Terminals", "Code 39", "9999", "{F1}[0D]"},
                  {"2", "Alternate 2", "USB PC Keyboard", "EAN-13", "10", "{F8}A{F5}02{F1}!"}}));
    // On opening, the Length field shows 9999 and the Symbol combo shows All Symbologies, which is
    // not the first row's Code 39. The command list holds 20 entries.
    EXPECT_EQ(child<QLineEdit>(editor, df::kLength)->text(), "9999");
    EXPECT_EQ(child<QComboBox>(editor, df::kCommandList)->count(), 20);
    EXPECT_EQ(child<QComboBox>(editor, df::kSymbol)->currentText(), "All Symbologies");

    editor.show();
    // OK with no edits writes back exactly the string that was read and shows no message.
    click(editor, brindle::res::ctl::kOk);
    EXPECT_EQ(field, "DFMBK30099629999F10D|2124640010F841F502F121.");
    EXPECT_EQ(editor.QDialog::result(), QDialog::Accepted);
    EXPECT_TRUE(ui.messages().empty());
}

TEST(DataFormatEditor, AddReplacesOrAppends) {
    RecordingInteraction ui;
    std::string field;
    CDATAFORMAT editor(field, nullptr, &ui);
    showActive(editor);
    auto* list = child<QTableWidget>(editor, df::kList);

    // After a successful Add the Command field is cleared, ready for the next entry.
    addEntry(editor, "Primary", "RS-232", "Code 39", "00010", "{F7}");
    EXPECT_EQ(child<QLineEdit>(editor, df::kCommand)->text(), "");
    // The row shows the length as typed; it selects by the number it is, so
    // "10" is the same selection and only the commands change.
    addEntry(editor, "Primary", "RS-232", "Code 39", "10", "{EA}");
    // A different format makes a new row. It is appended as number 2, even with empty commands.
    addEntry(editor, "Alternate 1", "RS-232", "Code 39", "10", "");
    EXPECT_EQ(listRows(list),
              (std::vector<QStringList>{{"1", "Primary", "RS-232", "Code 39", "00010", "{EA}"},
                                        {"2", "Alternate 1", "RS-232", "Code 39", "10", ""}}));

    // Refusals: the entry is not added and the Command text stays.
    const struct {
        QString format, terminal, symbol, length;
        std::string_view message;
    } refused[] = {
        {"Primary", "RS-232", "EAN-UCC Composite", "1", kUnknownSymbol},
        {"Primary", "RS232", "Code 39", "1", kUnknownTerminal},
        {"Fourth", "RS-232", "Code 39", "1", kUnknownFormat},
        {"Primary", "RS-232", "Code 39", "10000", "Please enter an integer between 0 and 9999."},
        {"Primary", "RS-232", "Code 39", "-1", "Please enter an integer between 0 and 9999."},
        {"Primary", "RS-232", "Code 39", "1x", kNotAnInteger},
    };
    for (const auto& r : refused) {
        // The recorded messages are cleared so each case is checked on its own.
        ui.clear();
        addEntry(editor, r.format, r.terminal, r.symbol, r.length, "{F7}");
        EXPECT_EQ(messages(ui), std::vector<std::string>{std::string(r.message)});
        EXPECT_EQ(list->rowCount(), 2);
        EXPECT_EQ(child<QLineEdit>(editor, df::kCommand)->text(), "{F7}");
    }

    // OK refuses the entry without commands, selects it and stays open.
    ui.clear();
    // The Alternate 1 row has no commands, so OK shows kCommandError, makes that row (index 1)
    // current, keeps the dialog open and stores nothing.
    click(editor, brindle::res::ctl::kOk);
    EXPECT_EQ(messages(ui), std::vector<std::string>{std::string(kCommandError)});
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(field, "");

    // Format, terminal, symbology and length match row 2, so this fills that row's commands
    // instead of adding a row. OK then stores both rows in list order.
    addEntry(editor, "Alternate 1", "RS-232", "Code 39", "10", "{F1}[0D]");
    click(editor, brindle::res::ctl::kOk);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(field, "DFMBK30000620010EA|1000620010F10D.");
}

// A row shows its length as it was typed (leading zeros and all); the
// string stores it in its four digits, and shows it as a number when it is
// opened again.
TEST(DataFormatEditor, ARowShowsItsLengthAsTyped) {
    // " 0000 " is shown trimmed as "0000". Every length is stored as four digits, so "0025" and
    // "25" store the same string.
    const struct {
        QString typed;
        QString shown;
        std::string stored;
    } cases[] = {
        {"0025", "0025", "DFMBK30000620025F7."},
        {"25", "25", "DFMBK30000620025F7."},
        {" 0000 ", "0000", "DFMBK30000620000F7."},
        {"9999", "9999", "DFMBK30000629999F7."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        RecordingInteraction ui;
        std::string field;
        CDATAFORMAT editor(field, nullptr, &ui);
        showActive(editor);
        addEntry(editor, "Primary", "RS-232", "Code 39", c.typed, "{F7}");
        auto* list = child<QTableWidget>(editor, df::kList);
        ASSERT_EQ(list->rowCount(), 1);
        EXPECT_EQ(list->item(0, 4)->text(), c.shown);
        click(editor, brindle::res::ctl::kOk);
        EXPECT_EQ(field, c.stored);
        EXPECT_TRUE(ui.messages().empty());
        // A reopened editor reads the length back as a number: "0025" shows 25 and "0000" shows 0.
        CDATAFORMAT reopened(field, nullptr, &ui);
        EXPECT_EQ(child<QTableWidget>(reopened, df::kList)->item(0, 4)->text(),
                  QString::number(QString(c.shown).toInt()));
    }
}

TEST(DataFormatEditor, DeleteActsOnTheChosenRow) {
    RecordingInteraction ui;
    // Three entries. A copy is kept so the Cancel check at the end can compare byte for byte.
    std::string field = "DFMBK30099629999F7|0099639999EA|0099649999EC.";
    const std::string stored = field;
    CDATAFORMAT editor(field, nullptr, &ui);
    showActive(editor);
    auto* list = child<QTableWidget>(editor, df::kList);

    // Nothing is clicked yet.
    click(editor, df::kDelete);
    EXPECT_EQ(list->rowCount(), 3);

    // Clicking any cell of row 1 chooses that row. After it is deleted, the remaining rows are
    // renumbered 1 and 2.
    clickCell(list, 1, 2);
    click(editor, df::kDelete);
    EXPECT_EQ(listRows(list), (std::vector<QStringList>{
                                  {"1", "Primary", "All Terminals", "Code 39", "9999", "{F7}"},
                                  {"2", "Primary", "All Terminals", "EAN-13", "9999", "{EC}"}}));

    // A click below the last row hits no row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(10, list->viewport()->height() - 3));
    click(editor, df::kDelete);
    EXPECT_EQ(list->rowCount(), 2);

    // Typing into the Command field unchooses the row: Delete does nothing.
    auto* command = child<QLineEdit>(editor, df::kCommand);
    clickCell(list, 0, 1);
    // Typing into the Command field clears the table selection, so the Delete that follows removes
    // nothing.
    QTest::keyClicks(command, "{EA}");
    EXPECT_EQ(list->selectedItems().size(), 0);
    click(editor, df::kDelete);
    EXPECT_EQ(list->rowCount(), 2);

    // The focus passing through the Command field keeps it.
    clickCell(list, 1, 1);
    // A focus change without typing leaves row 1 chosen, so the row with {EC} is deleted.
    command->setFocus();
    click(editor, df::kDelete);
    EXPECT_EQ(
        listRows(list),
        (std::vector<QStringList>{{"1", "Primary", "All Terminals", "Code 39", "9999", "{F7}"}}));

    // Delete All empties the list. The Cancel below discards this along with the earlier
    // deletions.
    click(editor, df::kDeleteAll);
    EXPECT_EQ(list->rowCount(), 0);

    // Cancel leaves the field as it was.
    click(editor, brindle::res::ctl::kCancel);
    // The field still equals the copy taken before the editor opened.
    EXPECT_EQ(field, stored);
    EXPECT_EQ(editor.QDialog::result(), QDialog::Rejected);
}

TEST(DataFormatEditor, DeleteAllThenOkStoresTheEmptyString) {
    RecordingInteraction ui;
    std::string field = "DFMBK30099629999F7.";
    CDATAFORMAT editor(field, nullptr, &ui);
    editor.show();
    click(editor, df::kDeleteAll);
    click(editor, brindle::res::ctl::kOk);
    // An empty list stores only the header and terminator, "DFMBK3.".
    EXPECT_EQ(field, "DFMBK3.");
}

TEST(DataFormatEditor, EditsACommandCellInPlace) {
    RecordingInteraction ui;
    std::string field = "DFMBK30099629999F7|0099639999EA.";
    CDATAFORMAT editor(field, nullptr, &ui);
    // The runner stands in for the command dialog. It receives the command-list index (9, F8 here)
    // and returns the token to insert.
    editor.setCommandRunner([](int command) {
        EXPECT_EQ(command, 9);  // F8
        return std::string("{F8}[0D]");
    });
    showActive(editor);
    auto* list = child<QTableWidget>(editor, df::kList);
    auto* edit = child<QLineEdit>(editor, df::kInPlaceEdit);
    // The in-place edit stays hidden until a Command cell is double-clicked.
    EXPECT_FALSE(edit->isVisible());

    // Only the Command column opens.
    doubleClickCell(list, 0, 3);
    EXPECT_FALSE(edit->isVisible());

    // The edit opens over the cell, holding the cell's current text.
    doubleClickCell(list, 1, 5);
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), "{EA}");
    edit->setText("{EA}{EC}");
    edit->setCursorPosition(0);

    // Insert Command goes into the open cell at its caret.
    child<QComboBox>(editor, df::kCommandList)->setCurrentIndex(9);
    // The token goes in at the edit's caret (0). The cell item is updated at once and the edit
    // stays open.
    click(editor, df::kInsertCommand);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), "{F8}[0D]{EA}{EC}");
    EXPECT_EQ(list->item(1, 5)->text(), "{F8}[0D]{EA}{EC}");

    // Losing the focus puts the text into the cell.
    edit->setText("{F7}{F8}[0D]");
    // Moving the focus to the Length field closes the edit and puts its text into the cell.
    child<QLineEdit>(editor, df::kLength)->setFocus();
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(list->item(1, 5)->text(), "{F7}{F8}[0D]");

    // Once the Command field was left last, the token goes there.
    auto* command = child<QLineEdit>(editor, df::kCommand);
    // Once the Command field was the one left last, Insert Command targets it at caret 4, giving
    // "{F1}" + token + "a". The cell is not touched.
    command->setFocus();
    command->setText("{F1}a");
    command->setCursorPosition(4);
    click(editor, df::kInsertCommand);
    EXPECT_EQ(command->text(), "{F1}{F8}[0D]a");
    EXPECT_EQ(list->item(1, 5)->text(), "{F7}{F8}[0D]");

    // Commands are stored without braces and brackets: "{F7}{F8}[0D]" becomes "F7F80D".
    click(editor, brindle::res::ctl::kOk);
    EXPECT_EQ(field, "DFMBK30099629999F7|0099639999F7F80D.");
}

// OK refuses command text that no command takes, which the stored string
// would lose: the message names the row and the text, the text is selected
// in its open cell with the focus there, and nothing is stored until it is
// mended.
TEST(DataFormatEditor, OkRefusesTextThatNoCommandTakes) {
    // stray is the text OK selects in the open cell; stored is what the row's commands become
    // after that text is deleted.
    struct Case {
        QString command;
        QString stray;
        std::string stored;  // after the stray text is deleted
    };
    // F1 keeps only the one character x, so in "{F1}xyz" the stray text is "yz". In "{F7}{EA" the
    // unfinished "{EA" is stray and only F7 is stored.
    const Case cases[] = {
        {"E9{F1}x", "E9", "F178"},      // an opcode typed without its braces
        {"{ZZ}{F1}x", "{ZZ}", "F178"},  // an unknown command
        {"{F1}xyz", "yz", "F178"},      // more than the command takes
        {"{F7} {EA}", " ", "F7EA"},     // between commands
        {"{F7}{EA", "{EA", "F7"},       // an unfinished command
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        RecordingInteraction ui;
        std::string field = "DFMBK30099629999F7.";
        CDATAFORMAT editor(field, nullptr, &ui);
        showActive(editor);
        addEntry(editor, "Primary", "RS-232", "Code 39", "10", c.command);
        // The new row is row 2 because the field already holds one entry.
        click(editor, brindle::res::ctl::kOk);
        EXPECT_EQ(messages(ui),
                  std::vector<std::string>{"Row 2: \"" + c.stray.toStdString() +
                                           "\" in the command text is not part of any command "
                                           "and would be lost. Please remove it or complete the "
                                           "command."});
        EXPECT_EQ(ui.messages().at(0).icon, brindle::MessageIcon::Warning);
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(field, "DFMBK30099629999F7.");
        auto* edit = child<QLineEdit>(editor, df::kInPlaceEdit);
        ASSERT_TRUE(edit->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_EQ(edit->text(), c.command);
        EXPECT_EQ(edit->selectedText(), c.stray);
        EXPECT_EQ(child<QTableWidget>(editor, df::kList)->currentRow(), 1);

        // del() removes the selected stray text. OK then accepts and stores the new entry after
        // the existing one.
        edit->del();
        click(editor, brindle::res::ctl::kOk);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(field, "DFMBK30099629999F7|0000620010" + c.stored + ".");
    }
}

TEST(DataFormatEditor, RefusesAStringTooLongForTheField) {
    RecordingInteraction ui;
    std::string field = "DFMBK3.";
    CDATAFORMAT editor(field, nullptr, &ui);
    editor.show();
    // 250 "{EC}" tokens store as two characters each, 500 in all. Add the 7 of "DFMBK3." and the
    // ten characters an entry has before its commands (as in "0000620010" above): 517, over the
    // 511 limit.
    QString commands;
    for (int i = 0; i < 250; ++i)
        commands += "{EC}";
    addEntry(editor, "Primary", "RS-232", "Code 39", "1", commands);
    click(editor, brindle::res::ctl::kOk);
    // The refusal is one message. The field is unchanged and the editor stays open.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "The data format string would need 517 characters, but at most 511 fit. Please "
              "remove or shorten some entries.");
    EXPECT_EQ(field, "DFMBK3.");
    EXPECT_TRUE(editor.isVisible());
}

TEST(DataFormatEditor, SaysWhenTheStoredStringIsDamaged) {
    RecordingInteraction ui;
    // The second entry holds "ZZ", which is no command. The constructor reports kDamagedDataFormat
    // at once and lists only the first, readable row.
    std::string field = "DFMBK30099629999F7|0099639999ZZ.";
    CDATAFORMAT editor(field, nullptr, &ui);
    EXPECT_EQ(messages(ui), std::vector<std::string>{std::string(kDamagedDataFormat)});
    EXPECT_EQ(child<QTableWidget>(editor, df::kList)->rowCount(), 1);
    editor.show();
    click(editor, brindle::res::ctl::kCancel);
    // Cancel leaves the damaged string exactly as it was.
    EXPECT_EQ(field, "DFMBK30099629999F7|0099639999ZZ.");
}

// ---- Prefix/Suffix editor ----

namespace {

namespace ps = ids::prefixSuffix;

void addAffix(CPrefixSuffix& editor, bool suffix, const QString& symbol, const QString& data) {
    // The radio button chooses the Prefix or Suffix column. The symbol is typed through the
    // combo's edit text so unknown names reach Add.
    QTest::mouseClick(child<QRadioButton>(editor, suffix ? ps::kSuffix : ps::kPrefix),
                      Qt::LeftButton);
    child<QComboBox>(editor, ps::kSymbol)->setEditText(symbol);
    child<QLineEdit>(editor, ps::kData)->setText(data);
    click(editor, ps::kAdd);
}

}  // namespace

TEST(PrefixSuffixEditor, ListsTheStoredTextsAndWritesThemBack) {
    RecordingInteraction ui;
    // The prefix field holds two "|"-separated entries and the suffix field none. The list's
    // columns are number, symbology, prefix and suffix.
    std::string prefix = "PREBK2620D0A|995C80.";
    std::string suffix = "SUFBK2.";
    CPrefixSuffix editor(prefix, suffix, nullptr, &ui);
    EXPECT_EQ(editor.windowTitle(), "Prefix/Suffix");
    auto* list = child<QTableWidget>(editor, ps::kList);
    EXPECT_EQ(listRows(list), (std::vector<QStringList>{{"1", "Code 39", "[0D][0A]", ""},
                                                        {"2", "All Symbologies", "[5C80]", ""}}));
    auto* symbols = child<QComboBox>(editor, ps::kSymbol);
    // All Symbologies comes first among the 42 symbologies.
    EXPECT_EQ(symbols->count(), 42);
    EXPECT_EQ(symbols->itemText(0), "All Symbologies");
    EXPECT_EQ(symbols->itemText(1), "Australian Post");
    EXPECT_EQ(symbols->itemText(41), "UPC-E");
    // The control list has 34 entries: index 0 inserts "[5C80]" (used below), index 1 is AIM ID
    // [5C81], and control characters start at index 2.
    EXPECT_EQ(child<QComboBox>(editor, ps::kControlList)->itemText(1), "AIM ID [5C81]");
    EXPECT_EQ(child<QComboBox>(editor, ps::kControlList)->count(), 34);

    editor.show();
    // OK with no edits writes both fields back unchanged.
    click(editor, brindle::res::ctl::kOk);
    EXPECT_EQ(prefix, "PREBK2620D0A|995C80.");
    EXPECT_EQ(suffix, "SUFBK2.");
}

TEST(PrefixSuffixEditor, AddSetsTheChosenColumn) {
    RecordingInteraction ui;
    std::string prefix = "PREBK2620D.";
    std::string suffix = "SUFBK2.";
    CPrefixSuffix editor(prefix, suffix, nullptr, &ui);
    showActive(editor);
    auto* list = child<QTableWidget>(editor, ps::kList);

    // Code 39 already has a row from the prefix field, so this suffix fills that row's Suffix
    // column. The Data field is then cleared.
    addAffix(editor, true, "Code 39", "ab[0D]");
    EXPECT_EQ(child<QLineEdit>(editor, ps::kData)->text(), "");
    // UPC-A has no row yet, so one is appended. Adding an empty prefix for UPC-A leaves its Prefix
    // column empty.
    addAffix(editor, true, "UPC-A", "[0d]");
    addAffix(editor, false, "UPC-A", "");
    EXPECT_EQ(listRows(list), (std::vector<QStringList>{{"1", "Code 39", "[0D]", "ab[0D]"},
                                                        {"2", "UPC-A", "", "[0d]"}}));
    // An unknown symbology is refused with kUnknownSymbol and no row is added.
    addAffix(editor, true, "EAN-UCC Composite", "x");
    EXPECT_EQ(messages(ui), std::vector<std::string>{std::string(kUnknownSymbol)});
    EXPECT_EQ(list->rowCount(), 2);

    // Cancel leaves both fields byte for byte.
    click(editor, brindle::res::ctl::kCancel);
    EXPECT_EQ(prefix, "PREBK2620D.");
    EXPECT_EQ(suffix, "SUFBK2.");
}

TEST(PrefixSuffixEditor, OkWritesOnlyWhatTheRowsHold) {
    RecordingInteraction ui;
    std::string prefix = "PREBK2620D.";
    std::string suffix = "SUFBK2630A.";
    CPrefixSuffix editor(prefix, suffix, nullptr, &ui);
    showActive(editor);
    auto* list = child<QTableWidget>(editor, ps::kList);
    EXPECT_EQ(listRows(list),
              (std::vector<QStringList>{{"1", "Code 39", "[0D]", ""}, {"2", "UPC-A", "", "[0A]"}}));
    // Row 0 is the Code 39 row, the only one with a prefix.
    clickCell(list, 0, 0);
    click(editor, ps::kDelete);
    EXPECT_EQ(listRows(list), (std::vector<QStringList>{{"1", "UPC-A", "", "[0A]"}}));
    // UPC-A already has a row, so "[0d]" replaces its "[0A]" suffix.
    addAffix(editor, true, "UPC-A", "[0d]");
    click(editor, brindle::res::ctl::kOk);
    // Only suffixes: the prefix field is empty; "[0d]" is no escape.
    EXPECT_EQ(prefix, "PREBK2.");
    EXPECT_EQ(suffix, "SUFBK26330645D.");
}

TEST(PrefixSuffixEditor, EditsAndInsertsInPlace) {
    RecordingInteraction ui;
    std::string prefix = "PREBK26241.";
    std::string suffix = "SUFBK2.";
    CPrefixSuffix editor(prefix, suffix, nullptr, &ui);
    showActive(editor);
    auto* list = child<QTableWidget>(editor, ps::kList);
    auto* edit = child<QLineEdit>(editor, ps::kInPlaceEdit);
    auto* controls = child<QComboBox>(editor, ps::kControlList);

    // The Suffix cell opens empty; the code identifier goes in at its caret,
    // and losing the focus keeps the text.
    doubleClickCell(list, 0, 3);
    ASSERT_TRUE(edit->isVisible());
    edit->setText("!");
    edit->setCursorPosition(0);
    // Index 0 inserts "[5C80]" at caret 0, in front of "!".
    controls->setCurrentIndex(0);
    click(editor, ps::kInsert);
    EXPECT_EQ(edit->text(), "[5C80]!");
    // Moving the focus to the Data field closes the edit and commits its text.
    child<QLineEdit>(editor, ps::kData)->setFocus();
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(list->item(0, 3)->text(), "[5C80]!");

    // Insert into the Data field at its caret.
    auto* data = child<QLineEdit>(editor, ps::kData);
    data->setText("ab");
    data->setCursorPosition(1);
    // Control characters begin at index 2, so 2 + 0x0D selects "[0D]", which goes in at the Data
    // field's caret.
    controls->setCurrentIndex(2 + 0x0D);
    click(editor, ps::kInsert);
    EXPECT_EQ(data->text(), "a[0D]b");

    // The Prefix cell commits on losing the focus as well.
    doubleClickCell(list, 0, 2);
    edit->setText("B");
    // Clicking another cell takes the focus from the edit, which commits "B" into the Prefix cell.
    clickCell(list, 0, 0);
    EXPECT_EQ(list->item(0, 2)->text(), "B");

    click(editor, brindle::res::ctl::kOk);
    // OK writes the edited prefix and the new suffix of the single Code 39 row.
    EXPECT_EQ(prefix, "PREBK26242.");
    EXPECT_EQ(suffix, "SUFBK2625C8021.");
}

// ---- The Data Format page ----

namespace {

namespace pg = ids::dataFormatPage;
namespace opt = brindle::imager_option;

// Returns a reference into the options array at the word's index, so tests read and write the
// document's value in place.
std::int32_t& word(DocumentData& d, opt::Word w) {
    return d.imagerOptions[static_cast<std::size_t>(w)];
}
// The sequence-mode word is kept in the region record, not in the options array.
std::int32_t& sequenceMode(DocumentData& d) {
    return d.imagerRegion.allItems[opt::kSequenceModeWord];
}

// Model 10 with all three group flags set to 1, so every group of controls on the page starts
// enabled.
DocumentData xandrelDocument() {
    DocumentData d;
    d.modelIndex = 10;
    word(d, opt::kOutputSequenceGroupFlag) = 1;
    word(d, opt::kPrefixSuffixGroupFlag) = 1;
    word(d, opt::kDataFormatGroupFlag) = 1;
    return d;
}

}  // namespace

TEST(DataFormatPage, SequenceTextCases) {
    const struct {
        std::string stored;
        QString shown;
        QString typed;
        std::string written;
    } cases[] = {
        {"", "FFFF", "FFFF", "SEQBLKFFFF."},  // never stored: all zeros
        {"SEQBLK.", "", "", "SEQBLK."},
        {"SEQBLK6200051234.", "6200051234", "", "SEQBLK."},
        {"SEQBLK6200051234.", "6200051234", "62", "SEQBLK62."},
    };
    for (const auto& c : cases) {
        DocumentData d = xandrelDocument();
        d.outputSequenceString = c.stored;
        // The page reads the document when it is built, and the sequence field accepts at most 119
        // characters.
        CXandrel_DATAFORMAT page(d);
        auto* sequence = child<QLineEdit>(page, pg::kSequence);
        EXPECT_EQ(sequence->text(), c.shown);
        EXPECT_EQ(sequence->maxLength(), 119);
        sequence->setText(c.typed);
        // validate() must pass before OnOK(), which writes the controls back into d.
        ASSERT_TRUE(page.validate());
        page.OnOK();
        EXPECT_EQ(d.outputSequenceString, c.written) << c.stored;
    }
}

TEST(DataFormatPage, ModesSwitchesAndFormatterState) {
    DocumentData d = xandrelDocument();
    // Mode 5 is shown as Required, like formatter state 2.
    sequenceMode(d) = 5;
    word(d, opt::kPrefixEnabled) = 0;
    word(d, opt::kSuffixEnabled) = 1;
    word(d, opt::kDataFormatterState) = 2;
    const DocumentData before = d;
    CXandrel_DATAFORMAT page(d);
    EXPECT_TRUE(child<QRadioButton>(page, pg::kSequenceRequired)->isChecked());
    EXPECT_FALSE(child<QCheckBox>(page, pg::kPrefixOn)->isChecked());
    EXPECT_TRUE(child<QCheckBox>(page, pg::kSuffixOn)->isChecked());
    EXPECT_TRUE(child<QRadioButton>(page, pg::kFormatterRequired)->isChecked());

    page.OnOK();
    EXPECT_EQ(sequenceMode(d), 2);  // any mode other than 0 and 1 is written as 2
    EXPECT_EQ(word(d, opt::kPrefixEnabled), 0);
    EXPECT_EQ(word(d, opt::kSuffixEnabled), 1);
    EXPECT_EQ(word(d, opt::kDataFormatterState), 2);

    // A second OnOK writes the controls' new states, overwriting the first write.
    child<QRadioButton>(page, pg::kSequenceDisabled)->setChecked(true);
    child<QCheckBox>(page, pg::kPrefixOn)->setChecked(true);
    child<QCheckBox>(page, pg::kSuffixOn)->setChecked(false);
    child<QRadioButton>(page, pg::kFormatterOn)->setChecked(true);
    page.OnOK();
    EXPECT_EQ(sequenceMode(d), 0);
    EXPECT_EQ(word(d, opt::kPrefixEnabled), 1);
    EXPECT_EQ(word(d, opt::kSuffixEnabled), 0);
    EXPECT_EQ(word(d, opt::kDataFormatterState), 1);

    // Nothing else of the sequence-mode record or the document changed.
    DocumentData expected = before;
    expected.outputSequenceString = "SEQBLKFFFF.";
    sequenceMode(expected) = 0;
    word(expected, opt::kPrefixEnabled) = 1;
    word(expected, opt::kSuffixEnabled) = 0;
    word(expected, opt::kDataFormatterState) = 1;
    EXPECT_TRUE(d == expected);
}

TEST(DataFormatPage, GroupFlagsEnableTheControls) {
    DocumentData d = xandrelDocument();
    // With the prefix/suffix group flag 0 its controls are disabled. Prefix 5 and formatter 7
    // match no control state.
    word(d, opt::kPrefixSuffixGroupFlag) = 0;
    word(d, opt::kPrefixEnabled) = 5;  // what a file may bring
    word(d, opt::kSuffixEnabled) = 0;
    word(d, opt::kDataFormatterState) = 7;
    CXandrel_DATAFORMAT page(d);
    EXPECT_TRUE(child<QLineEdit>(page, pg::kSequence)->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(page, pg::kPrefixOn)->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(page, pg::kSuffixOn)->isEnabled());
    EXPECT_FALSE(child<QPushButton>(page, pg::kPrefixSuffixEditor)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(page, pg::kDataFormatEditor)->isEnabled());
    // No formatter state is shown for 7, and 7 is written back.
    for (int id : {pg::kFormatterOff, pg::kFormatterOn, pg::kFormatterRequired})
        EXPECT_FALSE(child<QRadioButton>(page, id)->isChecked());

    // The setup-group page switches groups while the sheet is open.
    word(d, opt::kPrefixSuffixGroupFlag) = 1;
    word(d, opt::kOutputSequenceGroupFlag) = 0;
    word(d, opt::kDataFormatGroupFlag) = 0;
    // OnSetActive reads the group flags again and enables or disables each group to match.
    page.OnSetActive();
    EXPECT_FALSE(child<QLineEdit>(page, pg::kSequence)->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(page, pg::kSequenceEnabled)->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(page, pg::kPrefixOn)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(page, pg::kPrefixSuffixEditor)->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(page, pg::kFormatterOn)->isEnabled());
    EXPECT_FALSE(child<QPushButton>(page, pg::kDataFormatEditor)->isEnabled());

    // Groups whose controls were never set keep their values, 5, 0 and 7. The empty sequence is
    // still written as "SEQBLKFFFF.".
    page.OnOK();
    EXPECT_EQ(word(d, opt::kPrefixEnabled), 5);
    EXPECT_EQ(word(d, opt::kSuffixEnabled), 0);
    EXPECT_EQ(word(d, opt::kDataFormatterState), 7);
    EXPECT_EQ(d.outputSequenceString, "SEQBLKFFFF.");
}

TEST(DataFormatPage, LongSequenceFromAFileIsKeptUntilItIsEdited) {
    RecordingInteraction ui;
    DocumentData d = xandrelDocument();
    // 130 characters exceed the 119-character limit, yet the field shows all of them, and
    // validate() refuses with kSequenceTooLong.
    const std::string text(130, '1');
    d.outputSequenceString = "SEQBLK" + text + ".";
    CXandrel_DATAFORMAT page(d, nullptr, &ui);
    auto* sequence = child<QLineEdit>(page, pg::kSequence);
    EXPECT_EQ(sequence->text().size(), 130);
    EXPECT_FALSE(page.validate());
    EXPECT_EQ(messages(ui), std::vector<std::string>{std::string(kSequenceTooLong)});

    // With its group off the text is carried as it is.
    word(d, opt::kOutputSequenceGroupFlag) = 0;
    // With the sequence group off, validate() passes and OnOK writes the long text back unchanged.
    page.OnSetActive();
    EXPECT_TRUE(page.validate());
    page.OnOK();
    EXPECT_EQ(d.outputSequenceString, "SEQBLK" + text + ".");
}

TEST(DataFormatPage, EditorsWriteThroughAndCancelRestoresTheSequence) {
    DocumentData d = xandrelDocument();
    d.outputSequenceString = "SEQBLK12.";
    d.dataFormatString = "DFMBK3.";
    d.prefixString = "PREBK2.";
    d.suffixString = "SUFBK2.";
    RecordingInteraction ui;
    CXandrel_DATAFORMAT page(d, nullptr, &ui);
    int writes = 0;
    // Counts how many times an editor writes straight into the document.
    QObject::connect(&page, &CXandrel_DATAFORMAT::documentWrittenThrough, [&] { ++writes; });
    // The runners take the place of showing each editor: they fill in one entry and accept, as a
    // user pressing OK would.
    page.setEditorRunners(
        [](CPrefixSuffix& editor) {
            addAffix(editor, false, "Code 39", "[0D]");
            editor.accept();
        },
        [](CDATAFORMAT& editor) {
            addEntry(editor, "Primary", "All Terminals", "Code 39", "9999", "{F1}[0D]");
            editor.accept();
        });
    child<QLineEdit>(page, pg::kSequence)->setText("34");

    // An accepted editor writes its string into the document at once and signals once.
    click(page, pg::kDataFormatEditor);
    EXPECT_EQ(d.dataFormatString, "DFMBK30099629999F10D.");
    EXPECT_EQ(writes, 1);
    click(page, pg::kPrefixSuffixEditor);
    EXPECT_EQ(d.prefixString, "PREBK2620D.");
    EXPECT_EQ(writes, 2);

    // Cancelling the sheet keeps what the editors wrote; the sequence text
    // is the stored one.
    page.OnCancel();
    EXPECT_EQ(d.outputSequenceString, "SEQBLK12.");
    EXPECT_EQ(d.dataFormatString, "DFMBK30099629999F10D.");

    // An editor that is cancelled writes nothing and says nothing.
    page.setEditorRunners([](CPrefixSuffix& editor) { editor.reject(); },
                          [](CDATAFORMAT& editor) { editor.reject(); });
    click(page, pg::kDataFormatEditor);
    click(page, pg::kPrefixSuffixEditor);
    EXPECT_EQ(writes, 2);
    EXPECT_TRUE(ui.messages().empty());
}

TEST(DataFormatEditor, ClosesWhileACellIsBeingEdited) {
    // The in-place edit still has the focus when the dialog goes away: its
    // loss of focus must not reach the half-destroyed list.
    RecordingInteraction ui;
    std::string field = "DFMBK30099629999F7.";
    {
        // Each block destroys its dialog while one of its children still has the focus.
        auto editor = std::make_unique<CDATAFORMAT>(field, nullptr, &ui);
        showActive(*editor);
        doubleClickCell(child<QTableWidget>(*editor, df::kList), 0, 5);
        ASSERT_TRUE(child<QLineEdit>(*editor, df::kInPlaceEdit)->hasFocus());
    }
    std::string prefix = "PREBK26241.", suffix;
    {
        auto editor = std::make_unique<CPrefixSuffix>(prefix, suffix, nullptr, &ui);
        showActive(*editor);
        child<QLineEdit>(*editor, ps::kData)->setFocus();
    }
    {
        auto dialog = std::make_unique<CXandrel_E9CMD>(2, nullptr, &ui);
        showActive(*dialog);
        child<QLineEdit>(*dialog, ids::dataFormatCommand::kFirst)->setFocus();
    }
    // Destroying the editor with a cell open stores nothing into the field.
    EXPECT_EQ(field, "DFMBK30099629999F7.");
}

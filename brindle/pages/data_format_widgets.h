#pragma once
// Widgets shared by the data-format editor, the prefix/suffix editor and the
// command dialog: a report list with in-place editing of chosen columns, and
// a remembered caret so that a button can insert text where the user left a
// field.

#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <QTableWidget>
#include <cstddef>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QDialog;
class QDialogButtonBox;
class QHBoxLayout;
class QPushButton;

namespace brindle {
class Interaction;
}

namespace brindle::xandrel {

// Where an insertion goes: the field or list the user edited last.
enum class EditPlace { None, List, Field };

// Remembers where the caret of a line edit was when it lost the focus.
class RememberedCaret : public QObject {
    Q_OBJECT

public:
    explicit RememberedCaret(QLineEdit* edit);

    QLineEdit* edit() const { return edit_; }
    int position() const { return position_; }
    // Inserts text at the remembered caret, moves the caret past it and gives
    // the edit the focus.
    void insert(const QString& text);

signals:
    void left();  // the edit lost the focus; the caret is remembered

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    int position_ = 0;
};

struct ReportColumn {
    const char* title;
    int width;
};

// What a list command tells a reader where the focus is. %1: the row's
// number; %2: its filled cells, each after its column's title; %3: the
// number of rows left.
inline constexpr std::string_view kRowAddedNews = "Row %1 added: %2.";
inline constexpr std::string_view kRowUpdatedNews = "Row %1 updated: %2.";
inline constexpr std::string_view kRowDeletedNews = "Row %1 deleted: %2. Rows left: %3.";
inline constexpr std::string_view kNoRowChosenNews = "No row is selected: nothing deleted.";
inline constexpr std::string_view kAllRowsDeletedNews = "All rows deleted.";

// A report list: full-row selection, grid lines, one row selected at most,
// cells changed only by the program. The selected row is the row the user
// chose, by mouse or by keys; a click below the rows chooses none.
//
// A double click on a cell of an editable column, or F2 on a row, opens an
// edit over the cell (F2 the current column when it is editable, else the
// first editable one). Enter in the edit keeps its text in the cell and
// Escape puts back the text the cell had when it opened; either closes the
// cell and gives the focus back to the list, on that cell. When the edit
// loses the focus otherwise its text goes into the cell, and the cell stays
// open (an insertion can go into it again) until the next click on the
// list.
class ReportList : public QTableWidget {
    Q_OBJECT

public:
    ReportList(int id, int editId, const std::vector<ReportColumn>& columns,
               std::set<int> editableColumns, QWidget* parent);
    ~ReportList() override;

    // Shows the rows; a row number "1".."n" goes in front of each. Rows
    // keep their places (rows go and come at the end), and a cell whose
    // text changes tells a reader its new name: a reader keeps the cells it
    // has read, and hears them as they show.
    void setRows(const std::vector<QStringList>& rows);

    // The row the user chose: the selected one; -1 for none.
    int chosenRow() const;
    void unchoose() { clearSelection(); }
    // The row's filled cells after its number, each after its column's
    // title: "Symbol Code 39, Prefix [0D]".
    QString rowSummary(int row) const;
    // Tells a reader `news` at the focus of the list's window.
    void tell(const QString& news);

    bool cellOpen() const { return openRow_ >= 0; }
    int openRow() const { return openRow_; }
    QLineEdit* inPlaceEdit() const { return edit_; }
    // Inserts text at the open cell's caret, puts the result into the cell and
    // shows the edit again. Nothing when no cell is open.
    void insertIntoOpenCell(const QString& text);
    // Puts the edit's text into the open cell while the edit is shown.
    void commitOpenCell();
    void closeCell();
    // Opens a cell of an editable column with `length` characters from
    // `from` selected and gives it the focus (to show the user what to mend).
    void editCell(int row, int column, int from, int length);

signals:
    // The user clicked the list or opened a cell by key: the list is the
    // place edited last.
    void listEntered();
    void cellEdited(int row, int column, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openCell(int row, int column);
    void placeEdit();
    // Enter (keep) or Escape in the open cell.
    void finishCell(bool keep);
    void setCellText(int row, int column, const QString& text);

    std::set<int> editable_;
    QLineEdit* edit_ = nullptr;
    RememberedCaret* editCaret_ = nullptr;
    int openRow_ = -1;
    int openColumn_ = -1;
    QString openText_;  // the open cell's text when it opened
};

// Keeps `place`, a member of `owner`, as the place the user edited last
// for an insertion: the list once it is clicked or a cell opens by key, the
// field once it loses the focus. Typing into the field unchooses the list's
// row, as the user has moved on to a new entry; a mere pass over the field
// by Tab does not. The owner's destructor stops the reports from the list
// and the field (stopFocusReports).
void trackEditingPlace(QObject& owner, EditPlace& place, ReportList& list, RememberedCaret& field);

// A window's destructor calls this first: a field that still has the focus
// loses it while the window's children are deleted, and what its loss of
// focus reports must not reach the half-destroyed window.
void stopFocusReports(QObject* receiver, std::initializer_list<QObject*> senders);

QString utf8Text(std::string_view text);

// Removes the row the user chose from `rows`, closes an open cell, leaves
// no row chosen and tells a reader which row went; with no row chosen,
// tells that nothing was deleted. After a removal (true) the caller shows
// the rows again.
template <class Row>
bool removeChosenRow(ReportList& list, std::vector<Row>& rows) {
    const int row = list.chosenRow();
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        list.tell(utf8Text(kNoRowChosenNews));
        return false;
    }
    const QString removed = list.rowSummary(row);
    rows.erase(rows.begin() + row);
    list.closeCell();
    list.unchoose();
    list.tell(utf8Text(kRowDeletedNews).arg(row + 1).arg(removed).arg(rows.size()));
    return true;
}

// Empties `rows`, closes an open cell and tells a reader; the caller shows
// the rows again.
template <class Row>
void removeAllRows(ReportList& list, std::vector<Row>& rows) {
    rows.clear();
    list.closeCell();
    list.tell(utf8Text(kAllRowsDeletedNews));
}

// Tells a reader what Add did to `row` of the list as it now shows:
// appended it (the list grew from `rowsBefore` rows) or updated it.
void tellAdded(ReportList& list, std::size_t row, std::size_t rowsBefore);

// A message box of the editors: the program's title and the warning icon.
void warn(Interaction& ui, std::string_view message);

QPushButton* makeButton(const char* caption, int id, QWidget* parent);
// Makes `whileFilled` the dialog's default button while `field` holds text,
// `otherwise` while it is empty: Enter then takes what was typed into the
// field (Add) instead of ending the dialog without it. Both buttons must be
// in the dialog already.
void defaultWhileFilled(QLineEdit* field, QPushButton* whileFilled, QPushButton* otherwise);
// OK and Cancel (ids 1 and 2), wired to the dialog's accept and reject.
QDialogButtonBox* okCancel(QDialog* dialog);
// "Add", "Delete" and "Delete All" in a row.
struct ListButtons {
    QPushButton* add;
    QPushButton* remove;
    QPushButton* removeAll;
    QHBoxLayout* layout;
};
ListButtons makeListButtons(int addId, int deleteId, int deleteAllId, QWidget* parent);

// An editable combo box holding the items.
QComboBox* makeCombo(int id, const QStringList& items, QWidget* parent);
// The 32 control characters "NUL [00]" .. "US    [1F]".
QStringList controlCharacterItems();

}  // namespace brindle::xandrel

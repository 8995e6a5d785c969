#pragma once
// Widgets shared by the data-format editor, the prefix/suffix editor and the
// command dialog: a report list with in-place editing of chosen columns, and
// a remembered caret so that a button can insert text where the user left a
// field.

#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <QTableWidget>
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

// A report list: full-row selection, grid lines, one row selected at most,
// cells changed only by the program. A double click on a cell of an
// editable column opens an edit over it; the edit's text goes into the cell
// when it loses the focus. The cell stays open (an insertion can go into it
// again) until the next click on the list.
class ReportList : public QTableWidget {
    Q_OBJECT

public:
    ReportList(int id, int editId, const std::vector<ReportColumn>& columns,
               std::set<int> editableColumns, QWidget* parent);
    ~ReportList() override;

    // Shows the rows; a row number "1".."n" goes in front of each.
    void setRows(const std::vector<QStringList>& rows);

    // The cell of the last click; -1 where it hit none.
    int clickedRow() const { return clickedRow_; }
    void forgetClick() { clickedRow_ = clickedColumn_ = -1; }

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
    // A mouse button went down on the list, on a cell or not.
    void mousePressed();
    void cellEdited(int row, int column, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openCell(int row, int column);
    void placeEdit();

    std::set<int> editable_;
    QLineEdit* edit_;
    RememberedCaret* editCaret_;
    int clickedRow_ = -1;
    int clickedColumn_ = -1;
    int openRow_ = -1;
    int openColumn_ = -1;
};

// A window's destructor calls this first: a field that still has the focus
// loses it while the window's children are deleted, and what its loss of
// focus reports must not reach the half-destroyed window.
void stopFocusReports(QObject* receiver, std::initializer_list<QObject*> senders);

// Removes the row of the last click on the list, when the list was the
// place edited last and the click hit a row; false when nothing changed.
template <class Row>
bool removeClickedRow(ReportList& list, EditPlace lastPlace, std::vector<Row>& rows) {
    const int row = list.clickedRow();
    if (lastPlace != EditPlace::List || row < 0 || row >= static_cast<int>(rows.size()))
        return false;
    rows.erase(rows.begin() + row);
    list.closeCell();
    list.forgetClick();
    return true;
}

template <class Row>
void removeAllRows(ReportList& list, std::vector<Row>& rows) {
    rows.clear();
    list.closeCell();
    list.forgetClick();
}

// A message box of the editors: the program's title and the warning icon.
void warn(Interaction& ui, std::string_view message);

QString utf8Text(std::string_view text);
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

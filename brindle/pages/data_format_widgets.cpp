/*
 * Edits chosen columns of a report table in place and provides the small widget helpers the
 * data-format editors share. A double click or F2 lays a line edit over a cell. Its
 * RememberedCaret reports each loss of focus, which puts the edit's text into the cell and emits
 * cellEdited. Enter or Escape instead ends the cell through finishCell. trackEditingPlace turns
 * listEntered and left into the owner's EditPlace, and insertIntoOpenCell shows the edit again and
 * inserts at the caret remembered when it lost the focus.
 */
#include "pages/data_format_widgets.h"

#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "app/dialog_buttons.h"
#include "app/interaction.h"
#include "field_names.h"
#include "focus_news.h"
#include "pages/data_format_tables.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle::xandrel {

// Parented to the edit so it is deleted with it; the filter is how it sees the edit's focus-out.
RememberedCaret::RememberedCaret(QLineEdit* edit) : QObject(edit), edit_(edit) {
    edit_->installEventFilter(this);
}

// The text may have shrunk since the caret was remembered: with position 10 and a 4-character
// text, "AB" goes in at 4 and the caret ends at 6. setText resets the caret, hence the explicit
// setCursorPosition after it.
void RememberedCaret::insert(const QString& text) {
    QString content = edit_->text();
    position_ = std::clamp(position_, 0, static_cast<int>(content.size()));
    content.insert(position_, text);
    position_ += static_cast<int>(text.size());
    edit_->setText(content);
    edit_->setFocus();
    edit_->setCursorPosition(position_);
}

// With a selection, its start is kept, so a later insertion goes in front of the selected text and
// replaces nothing. The event is never consumed.
bool RememberedCaret::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::FocusOut) {
        position_ = edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
        emit left();
    }
    return QObject::eventFilter(watched, event);
}

ReportList::ReportList(int id, int editId, const std::vector<ReportColumn>& columns,
                       std::set<int> editableColumns, QWidget* parent)
    : QTableWidget(0, static_cast<int>(columns.size()), parent),
      editable_(std::move(editableColumns)) {
    setObjectName(res::idName(id));
    QStringList titles;
    for (const ReportColumn& c : columns)
        titles << QString::fromUtf8(c.title);
    setHorizontalHeaderLabels(titles);
    for (std::size_t i = 0; i < columns.size(); ++i)
        setColumnWidth(static_cast<int>(i), columns[i].width);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    // The viewport filter sees clicks for choosing and opening; the edit's filter sees Enter and
    // Escape.
    viewport()->installEventFilter(this);

    // A child of the viewport, so visualRect's viewport coordinates place it over the cell.
    edit_ = new QLineEdit(viewport());
    edit_->setObjectName(res::idName(editId));
    edit_->hide();
    edit_->installEventFilter(this);
    editCaret_ = new RememberedCaret(edit_);
    // Commits and hides but leaves openRow_ set: the cell stays open for a later insertion until
    // the list is clicked.
    connect(editCaret_, &RememberedCaret::left, this, [this] {
        commitOpenCell();
        edit_->hide();
    });
}

ReportList::~ReportList() {
    // The caret's left signal would otherwise call commitOpenCell on a table being destroyed when
    // the focused edit is deleted.
    stopFocusReports(this, {editCaret_});
    edit_->removeEventFilter(this);
}

void ReportList::setRows(const std::vector<QStringList>& rows) {
    const int count = static_cast<int>(rows.size());
    // Qt tells a reader the focus is on the table's new current cell when
    // the current one goes, even while the focus is elsewhere: away from
    // the focus, a current cell that goes is let go first.
    if (!hasFocus() && currentIndex().row() >= count)
        selectionModel()->clearCurrentIndex();
    // Changing the row count adds or drops rows only at the end, so rows that stay keep their
    // items and only changed cells are rewritten.
    setRowCount(count);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        QStringList cells = rows[static_cast<std::size_t>(r)];
        // Column 0 holds the 1-based row number; cells past the last column are dropped.
        cells.prepend(QString::number(r + 1));
        for (int c = 0; c < columnCount() && c < cells.size(); ++c)
            setCellText(r, c, cells[c]);
    }
    if (openRow_ >= rowCount())
        closeCell();
}

// New items are enabled and selectable but not editable, so Qt's own editors never open. Unchanged
// text returns early and raises no name event.
void ReportList::setCellText(int row, int column, const QString& text) {
    QTableWidgetItem* cell = item(row, column);
    if (cell == nullptr) {
        cell = new QTableWidgetItem(text);
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row, column, cell);
        return;
    }
    if (cell->text() == text)
        return;
    cell->setText(text);
    // A reader keeps the name of a cell it has read, and Qt tells it of no
    // change of a cell's text: the cell's name change does.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* cells = table != nullptr ? table->tableInterface() : nullptr;
    if (QAccessibleInterface* face = cells != nullptr ? cells->cellAt(row, column) : nullptr) {
        // The event names the cell as the table's child: Qt takes an event
        // made from the cell for the table itself.
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        renamed.setChild(table->indexOfChild(face));
        QAccessible::updateAccessibility(&renamed);
    }
}

// Selection is by row and single, so any selected index gives the row.
int ReportList::chosenRow() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
}

// Column 0, the row number, is skipped, and so are empty cells. Under titles "Symbol" and "Prefix"
// with cells "Code 39" and "[0D]" this yields "Symbol Code 39, Prefix [0D]".
QString ReportList::rowSummary(int row) const {
    QStringList cells;
    for (int c = 1; c < columnCount(); ++c) {
        const QTableWidgetItem* cell = item(row, c);
        if (cell == nullptr || cell->text().isEmpty())
            continue;
        const QTableWidgetItem* title = horizontalHeaderItem(c);
        cells << (title != nullptr ? title->text() + u' ' : QString()) + cell->text();
    }
    return cells.join(QStringLiteral(", "));
}

void ReportList::tell(const QString& news) {
    fennick::tellAtFocus(*window(), news);
}

void ReportList::openCell(int row, int column) {
    openRow_ = row;
    openColumn_ = column;
    // The edit is named after the column it edits.
    if (const QTableWidgetItem* title = horizontalHeaderItem(column))
        fennick::nameField(edit_, title->text());
    // Kept so Escape can put this text back.
    openText_ = item(row, column) ? item(row, column)->text() : QString();
    edit_->setText(openText_);
    placeEdit();
    edit_->setCursorPosition(static_cast<int>(edit_->text().size()));
}

void ReportList::editCell(int row, int column, int from, int length) {
    // Rows outside the table and non-editable columns are ignored.
    if (row < 0 || row >= rowCount() || !editable_.contains(column))
        return;
    selectRow(row);
    openCell(row, column);
    // After openCell, whose setText would drop a selection made earlier.
    edit_->setSelection(from, length);
}

void ReportList::placeEdit() {
    // Recomputed on every show, since the cell may have moved since it opened.
    edit_->setGeometry(visualRect(model()->index(openRow_, openColumn_)));
    edit_->show();
    edit_->setFocus();
}

void ReportList::commitOpenCell() {
    // The visibility check keeps a hidden edit, already committed on focus-out, from being
    // committed again by a click.
    if (!cellOpen() || !edit_->isVisible())
        return;
    setCellText(openRow_, openColumn_, edit_->text());
    emit cellEdited(openRow_, openColumn_, edit_->text());
}

void ReportList::finishCell(bool keep) {
    const int row = openRow_;
    const int column = openColumn_;
    if (keep) {
        commitOpenCell();
    } else {
        // Escape also emits cellEdited with the old text, so the owner's data is restored along
        // with the cell.
        setCellText(row, column, openText_);
        emit cellEdited(row, column, openText_);
    }
    // Closed before the focus leaves the edit, so that leaving it puts
    // nothing more into the cell; hidden after, so that the focus goes to
    // the list and nowhere else on the way.
    openRow_ = openColumn_ = -1;
    selectionModel()->setCurrentIndex(
        model()->index(row, column),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setFocus(Qt::OtherFocusReason);
    closeCell();
}

void ReportList::insertIntoOpenCell(const QString& text) {
    if (!cellOpen())
        return;
    // The edit may be hidden (it lost the focus to the button); its caret was
    // remembered then.
    placeEdit();
    // insert gives the edit the focus; the commit then stores the result at once rather than at
    // the next focus loss.
    editCaret_->insert(text);
    commitOpenCell();
}

void ReportList::closeCell() {
    edit_->hide();
    openRow_ = openColumn_ = -1;
}

bool ReportList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && (event->type() == QEvent::MouseButtonPress ||
                                  event->type() == QEvent::MouseButtonDblClick)) {
        const QModelIndex index = indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // A press commits and closes any open cell and is passed on, so Qt still selects the row
        // under it.
        if (event->type() == QEvent::MouseButtonPress) {
            // A click below the rows chooses none (Qt would keep the row
            // selected before).
            if (!index.isValid())
                unchoose();
            commitOpenCell();
            closeCell();
            emit listEntered();
        } else if (index.isValid() && editable_.contains(index.column())) {
            openCell(index.row(), index.column());
            return true;
        }
    }
    if (watched == edit_ && event->type() == QEvent::KeyPress && cellOpen()) {
        // Enter and Escape end the cell's editing, not the dialog.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Consumed so that the dialog's default button and its reject never see these keys.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            finishCell(key != Qt::Key_Escape);
            return true;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

void ReportList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Any other key, a modified F2, no current cell or no editable column goes to Qt.
    if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier || !current.isValid() ||
        editable_.empty()) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    // F2 edits the current row, as in Qt's item views.
    const int column = editable_.contains(current.column()) ? current.column() : *editable_.begin();
    selectionModel()->select(current,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    openCell(current.row(), column);
    emit listEntered();
}

void trackEditingPlace(QObject& owner, EditPlace& place, ReportList& list, RememberedCaret& field) {
    // The lambdas hold `place` by reference; `owner` as context ends them when the owner is
    // destroyed.
    QObject::connect(&list, &ReportList::listEntered, &owner, [&place] { place = EditPlace::List; });
    QObject::connect(&field, &RememberedCaret::left, &owner,
                     [&place] { place = EditPlace::Field; });
    // textEdited comes only from user typing, not from setText, so a programmatic fill keeps the
    // chosen row.
    QObject::connect(field.edit(), &QLineEdit::textEdited, &list, &ReportList::unchoose);
}

void tellAdded(ReportList& list, std::size_t row, std::size_t rowsBefore) {
    // A row at or past the old count was appended: with 3 rows before and row 3, this tells "Row 4
    // added: ...".
    const std::string_view news = row >= rowsBefore ? kRowAddedNews : kRowUpdatedNews;
    const int at = static_cast<int>(row);
    list.tell(utf8Text(news).arg(at + 1).arg(list.rowSummary(at)));
}

void stopFocusReports(QObject* receiver, std::initializer_list<QObject*> senders) {
    // Null signal and slot drop every connection from the sender to the receiver.
    for (QObject* sender : senders)
        QObject::disconnect(sender, nullptr, receiver, nullptr);
}

void warn(Interaction& ui, std::string_view message) {
    ui.message(std::string(message), res::loadStringBytes(res::str::kAppTitle),
               MessageIcon::Warning);
}

QString utf8Text(std::string_view text) {
    // The explicit size lets a view with no terminating zero be converted.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* makeButton(const char* caption, int id, QWidget* parent) {
    return namedButton(QString::fromUtf8(caption), id, parent);
}

void defaultWhileFilled(QLineEdit* field, QPushButton* whileFilled, QPushButton* otherwise) {
    // Setting a dialog button as default takes the role from the dialog's other buttons, so only
    // one of the two holds it.
    const auto choose = [field, whileFilled, otherwise] {
        (field->text().isEmpty() ? otherwise : whileFilled)->setDefault(true);
    };
    QObject::connect(field, &QLineEdit::textChanged, whileFilled, choose);
    // Run once so the default matches the field's text before any change.
    choose();
}

QDialogButtonBox* okCancel(QDialog* dialog) {
    return okCancelButtons(dialog, QStringLiteral("OK"), QStringLiteral("Cancel"));
}

ListButtons makeListButtons(int addId, int deleteId, int deleteAllId, QWidget* parent) {
    // The layout has no parent; the caller places it.
    ListButtons b{makeButton("Add", addId, parent), makeButton("Delete", deleteId, parent),
                  makeButton("Delete All", deleteAllId, parent), new QHBoxLayout};
    b.layout->addWidget(b.add);
    b.layout->addWidget(b.remove);
    b.layout->addWidget(b.removeAll);
    b.layout->addStretch();
    return b;
}

QComboBox* makeCombo(int id, const QStringList& items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(res::idName(id));
    combo->setEditable(true);
    // NoInsert keeps typed text out of the item list; index 0 shows the first item.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(0);
    return combo;
}

QStringList controlCharacterItems() {
    QStringList items;
    for (std::string_view item : kControlCharacterItems)
        items << QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size()));
    return items;
}

}  // namespace brindle::xandrel

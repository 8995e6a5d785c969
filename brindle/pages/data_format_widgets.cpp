#include "pages/data_format_widgets.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "app/dialog_buttons.h"
#include "app/interaction.h"
#include "field_names.h"
#include "pages/data_format_tables.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle::xandrel {

RememberedCaret::RememberedCaret(QLineEdit* edit) : QObject(edit), edit_(edit) {
    edit_->installEventFilter(this);
}

void RememberedCaret::insert(const QString& text) {
    QString content = edit_->text();
    position_ = std::clamp(position_, 0, static_cast<int>(content.size()));
    content.insert(position_, text);
    position_ += static_cast<int>(text.size());
    edit_->setText(content);
    edit_->setFocus();
    edit_->setCursorPosition(position_);
}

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
    viewport()->installEventFilter(this);

    edit_ = new QLineEdit(viewport());
    edit_->setObjectName(res::idName(editId));
    edit_->hide();
    editCaret_ = new RememberedCaret(edit_);
    connect(editCaret_, &RememberedCaret::left, this, [this] {
        commitOpenCell();
        edit_->hide();
    });
}

ReportList::~ReportList() {
    stopFocusReports(this, {editCaret_});
}

void ReportList::setRows(const std::vector<QStringList>& rows) {
    setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        QStringList cells = rows[static_cast<std::size_t>(r)];
        cells.prepend(QString::number(r + 1));
        for (int c = 0; c < columnCount() && c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            setItem(r, c, item);
        }
    }
    if (openRow_ >= rowCount())
        closeCell();
}

void ReportList::openCell(int row, int column) {
    openRow_ = row;
    openColumn_ = column;
    // The edit is named after the column it edits.
    if (const QTableWidgetItem* title = horizontalHeaderItem(column))
        fennick::nameField(edit_, title->text());
    edit_->setText(item(row, column) ? item(row, column)->text() : QString());
    placeEdit();
    edit_->setCursorPosition(static_cast<int>(edit_->text().size()));
}

void ReportList::editCell(int row, int column, int from, int length) {
    if (row < 0 || row >= rowCount() || !editable_.contains(column))
        return;
    selectRow(row);
    openCell(row, column);
    edit_->setSelection(from, length);
}

void ReportList::placeEdit() {
    edit_->setGeometry(visualRect(model()->index(openRow_, openColumn_)));
    edit_->show();
    edit_->setFocus();
}

void ReportList::commitOpenCell() {
    if (!cellOpen() || !edit_->isVisible())
        return;
    if (QTableWidgetItem* cell = item(openRow_, openColumn_))
        cell->setText(edit_->text());
    emit cellEdited(openRow_, openColumn_, edit_->text());
}

void ReportList::insertIntoOpenCell(const QString& text) {
    if (!cellOpen())
        return;
    // The edit may be hidden (it lost the focus to the button); its caret was
    // remembered then.
    placeEdit();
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
        clickedRow_ = index.isValid() ? index.row() : -1;
        clickedColumn_ = index.isValid() ? index.column() : -1;
        if (event->type() == QEvent::MouseButtonPress) {
            commitOpenCell();
            closeCell();
            emit mousePressed();
        } else if (index.isValid() && editable_.contains(index.column())) {
            openCell(index.row(), index.column());
            return true;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

void stopFocusReports(QObject* receiver, std::initializer_list<QObject*> senders) {
    for (QObject* sender : senders)
        QObject::disconnect(sender, nullptr, receiver, nullptr);
}

void warn(Interaction& ui, std::string_view message) {
    ui.message(std::string(message), res::loadStringBytes(res::str::kAppTitle),
               MessageIcon::Warning);
}

QString utf8Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* makeButton(const char* caption, int id, QWidget* parent) {
    return namedButton(QString::fromUtf8(caption), id, parent);
}

void defaultWhileFilled(QLineEdit* field, QPushButton* whileFilled, QPushButton* otherwise) {
    const auto choose = [field, whileFilled, otherwise] {
        (field->text().isEmpty() ? otherwise : whileFilled)->setDefault(true);
    };
    QObject::connect(field, &QLineEdit::textChanged, whileFilled, choose);
    choose();
}

QDialogButtonBox* okCancel(QDialog* dialog) {
    return okCancelButtons(dialog, QStringLiteral("OK"), QStringLiteral("Cancel"));
}

ListButtons makeListButtons(int addId, int deleteId, int deleteAllId, QWidget* parent) {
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

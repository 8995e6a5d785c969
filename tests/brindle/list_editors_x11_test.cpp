// The data-format and prefix/suffix editors by keys, as a screen reader
// hears them, on a private desktop (Xvfb with openbox) with real key
// presses and an accessibility bus. A row chosen by keys is the row Delete
// removes, however many fields Tab passes on the way; F2 opens the row's
// cell, heard as the focused field; Enter and Escape end the cell, not the
// dialog; what Add, Delete and Delete All did is heard where the focus is.
// The reader keeps what it has read, as a screen reader does: the table it
// has read must still read as it shows.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accessibility_listener.h"
#include "app/interaction.h"
#include "control_by_id.h"
#include "desktop_session.h"
#include "pages/data_format_editor.h"
#include "pages/prefix_suffix_editor.h"
#include "res/data_format_ids.h"
#include "res/ids.h"

namespace brindle::xandrel {
namespace {

using fennick::test::DesktopKey;
using fennick::test::Listener;
using fennick::test::pressOnDesktop;
using fennick::test::typeOnDesktop;
using testing::child;
using namespace fennick::test::keys;
namespace ids = res::ctl;

// Presses `key` until `done` holds, at most `most` times.
bool pressUntil(const DesktopKey& key, const QWidget& window, const std::function<bool()>& done,
                int most = 20) {
    for (int i = 0; i < most && !done(); ++i)
        pressOnDesktop(key, window);
    return done();
}

// Opens `dialog` modal over the desktop and makes it the active window.
bool openOnDesktop(QDialog& dialog) {
    dialog.open();
    return fennick::test::activateOnDesktop(dialog);
}

// The rows the table shows, each as its cells joined by " | ".
std::vector<std::string> shownRows(const QTableWidget& list) {
    std::vector<std::string> rows;
    for (int r = 0; r < list.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list.columnCount(); ++c)
            cells << (list.item(r, c) != nullptr ? list.item(r, c)->text() : QString());
        rows.push_back(cells.join(QStringLiteral(" | ")).toStdString());
    }
    return rows;
}

class ListEditors : public ::testing::Test {
protected:
    void SetUp() override { fennick::test::readyToListen(); }
};

// ---- The two editors ----

struct Editor {
    virtual ~Editor() = default;
    virtual QDialog& dialog() = 0;
    // The bytes of the document's fields the editor writes.
    virtual std::string saved() const = 0;
};

struct DataFormat : Editor {
    explicit DataFormat(std::string stored) : field(std::move(stored)) {}
    QDialog& dialog() override { return editor; }
    std::string saved() const override { return field; }
    RecordingInteraction ui;
    std::string field;
    CDATAFORMAT editor{field, nullptr, &ui};
};

struct PrefixSuffix : Editor {
    PrefixSuffix(std::string storedPrefix, std::string storedSuffix)
        : prefix(std::move(storedPrefix)), suffix(std::move(storedSuffix)) {}
    QDialog& dialog() override { return editor; }
    std::string saved() const override { return prefix + " " + suffix; }
    RecordingInteraction ui;
    std::string prefix;
    std::string suffix;
    CPrefixSuffix editor{prefix, suffix, nullptr, &ui};
};

// An editor, the ids of its controls, and what the steps below give in it.
struct Case {
    const char* name;
    std::function<std::unique_ptr<Editor>()> open;
    int list, field, remove, removeAll, cellEdit;
    std::vector<std::string> afterDelete;
    QString deleted;   // heard on Delete
    QString cellName;  // the first row's cell as F2 opens it: its name
    QString cellText;  // and its text
    std::string typedInCell;
    std::string typedInField;
    QString added;  // heard on Add
    std::vector<std::string> afterAdd;
    std::string saved;    // what OK stores
    QString lastDeleted;  // heard on Delete of the last row
};

namespace df = ids::dataFormat;
namespace ps = ids::prefixSuffix;

const Case kCases[] = {
    {.name = "data format",
     .open =
         [] {
             return std::make_unique<DataFormat>("DFMBK30099629999F7|0099639999EA|0099649999EC.");
         },
     .list = df::kList,
     .field = df::kCommand,
     .remove = df::kDelete,
     .removeAll = df::kDeleteAll,
     .cellEdit = df::kInPlaceEdit,
     .afterDelete = {"1 | Primary | All Terminals | Code 39 | 9999 | {F7}",
                     "2 | Primary | All Terminals | EAN-13 | 9999 | {EC}"},
     .deleted = "Row 2 deleted: Data Format Primary, Terminal Type All Terminals, Symbol UPC-A, "
                "Length 9999, Command {EA}. Rows left: 2.",
     .cellName = "Command",
     .cellText = "{F7}",
     .typedInCell = "{EA}",
     .typedInField = "{F1}[0D]",
     .added = "Row 3 added: Data Format Primary, Terminal Type All Terminals, Symbol All "
              "Symbologies, Length 9999, Command {F1}[0D].",
     .afterAdd = {"1 | Primary | All Terminals | Code 39 | 9999 | {F7}{EA}",
                  "2 | Primary | All Terminals | EAN-13 | 9999 | {EC}",
                  "3 | Primary | All Terminals | All Symbologies | 9999 | {F1}[0D]"},
     .saved = "DFMBK30099629999F7EA|0099649999EC|0099999999F10D.",
     .lastDeleted = "Row 3 deleted: Data Format Primary, Terminal Type All Terminals, Symbol "
                    "EAN-13, Length 9999, Command {EC}. Rows left: 2."},
    {.name = "prefix/suffix",
     .open =
         [] { return std::make_unique<PrefixSuffix>("PREBK2620D|6341|995C80.", "SUFBK2640A."); },
     .list = ps::kList,
     .field = ps::kData,
     .remove = ps::kDelete,
     .removeAll = ps::kDeleteAll,
     .cellEdit = ps::kInPlaceEdit,
     .afterDelete = {"1 | Code 39 | [0D] | ", "2 | All Symbologies | [5C80] | ",
                     "3 | EAN-13 |  | [0A]"},
     .deleted = "Row 2 deleted: Symbol UPC-A, Prefix A. Rows left: 3.",
     .cellName = "Prefix",
     .cellText = "[0D]",
     .typedInCell = "ab",
     .typedInField = "[09]",
     .added = "Row 2 updated: Symbol All Symbologies, Prefix [09].",
     .afterAdd = {"1 | Code 39 | [0D]ab | ", "2 | All Symbologies | [09] | ",
                  "3 | EAN-13 |  | [0A]"},
     .saved = "PREBK2620D6162|9909. SUFBK2640A.",
     .lastDeleted = "Row 4 deleted: Symbol EAN-13, Suffix [0A]. Rows left: 3."},
};

// Each editor by keys: Down to the second row, Tab past every field to
// Delete and Space; Up to the first row, F2, type, Enter; F2, type,
// Escape; Tab to the Command (Data) field, type, Enter adds; Enter again,
// with the field empty, is OK.
TEST_F(ListEditors, ChosenRowIsDeletedEditedAndAddedToByKeys) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Editor> e = c.open();
        QDialog& dialog = e->dialog();
        auto* list = child<QTableWidget>(dialog, c.list);
        auto* field = child<QLineEdit>(dialog, c.field);
        auto* remove = child<QPushButton>(dialog, c.remove);
        auto* cellEdit = child<QLineEdit>(dialog, c.cellEdit);
        ASSERT_TRUE(list && field && remove && cellEdit);
        Listener listener;
        ASSERT_TRUE(openOnDesktop(dialog));
        ASSERT_TRUE(fennick::test::focusOnDesktop(*list, Qt::TabFocusReason));
        listener.reader.readTree(QAccessible::queryAccessibleInterface(&dialog));
        const auto chosen = [&](int row) {
            return list->currentRow() == row && list->selectionModel()->isRowSelected(row);
        };

        ASSERT_TRUE(pressUntil(kDown, dialog, [&] { return chosen(1); }));
        ASSERT_TRUE(pressUntil(kTab, dialog, [&] { return remove->hasFocus(); }));
        listener.clear();
        pressOnDesktop(kSpace, dialog);
        EXPECT_TRUE(listener.heard(c.deleted)) << "heard:" << describe(listener.spoken());
        EXPECT_TRUE(listener.focusAwayFrom(remove).empty())
            << "the focus was heard leaving Delete:" << describe(listener.focusAwayFrom(remove));
        EXPECT_EQ(shownRows(*list), c.afterDelete);

        ASSERT_TRUE(fennick::test::focusOnDesktop(*list, Qt::TabFocusReason));
        ASSERT_TRUE(pressUntil(kUp, dialog, [&] { return chosen(0); }));
        listener.clear();
        pressOnDesktop(kF2, dialog);
        ASSERT_TRUE(cellEdit->hasFocus()) << "F2 opened no cell";
        const std::vector<fennick::test::HeardEvent> onCell = listener.focuses();
        ASSERT_FALSE(onCell.empty());
        EXPECT_EQ(onCell.back().object, cellEdit);
        EXPECT_EQ(onCell.back().name, c.cellName);
        EXPECT_EQ(onCell.back().value, c.cellText);
        typeOnDesktop(c.typedInCell, dialog);
        listener.clear();
        pressOnDesktop(kReturn, dialog);
        ASSERT_TRUE(list->hasFocus()) << "Enter left the cell open";
        EXPECT_TRUE(dialog.isVisible()) << "Enter in the cell ended the dialog";
        const std::vector<std::string> afterEdit = shownRows(*list);
        ASSERT_FALSE(afterEdit.empty());
        EXPECT_EQ(afterEdit.front(), c.afterAdd.front()) << "Enter did not keep the cell's text";
        // The focus is back on the cell, heard as it now reads.
        const QString edited = c.cellText + QString::fromStdString(c.typedInCell);
        const std::vector<fennick::test::HeardEvent> backOnList = listener.focuses();
        EXPECT_TRUE(std::any_of(backOnList.begin(), backOnList.end(),
                                [&](auto& f) { return f.object == list && f.name == edited; }))
            << "the cell is not heard as \"" << edited.toStdString() << "\"";

        pressOnDesktop(kF2, dialog);
        ASSERT_TRUE(cellEdit->hasFocus());
        typeOnDesktop("zz", dialog);
        pressOnDesktop(kEscape, dialog);
        ASSERT_TRUE(list->hasFocus()) << "Escape left the cell open";
        EXPECT_TRUE(dialog.isVisible()) << "Escape in the cell ended the dialog";
        EXPECT_EQ(shownRows(*list), afterEdit) << "Escape kept what was typed";

        ASSERT_TRUE(pressUntil(kTab, dialog, [&] { return field->hasFocus(); }));
        typeOnDesktop(c.typedInField, dialog);
        pressOnDesktop(kReturn, dialog);
        EXPECT_TRUE(listener.heard(c.added)) << "heard:" << describe(listener.spoken());
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(shownRows(*list), c.afterAdd);
        const std::vector<std::string> stale =
            listener.reader.stale(QAccessible::queryAccessibleInterface(list));
        EXPECT_TRUE(stale.empty())
            << "the reader's cells differ from the table's: " << ::testing::PrintToString(stale);

        pressOnDesktop(kReturn, dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(e->saved(), c.saved);
    }
}

// The last row chosen by keys and deleted is heard on Delete, where the
// focus stays; Delete All by keys empties the list, and is heard; Delete
// with no row left says so; Escape, with no cell open, still cancels the
// editor and leaves the fields as they were.
TEST_F(ListEditors, LastRowAndAllRowsDeletedAreHeardAndEscapeCancels) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Editor> e = c.open();
        const std::string stored = e->saved();
        QDialog& dialog = e->dialog();
        auto* list = child<QTableWidget>(dialog, c.list);
        auto* remove = child<QPushButton>(dialog, c.remove);
        auto* removeAll = child<QPushButton>(dialog, c.removeAll);
        ASSERT_TRUE(list && remove && removeAll);
        Listener listener;
        ASSERT_TRUE(openOnDesktop(dialog));
        ASSERT_TRUE(fennick::test::focusOnDesktop(*list, Qt::TabFocusReason));
        const int last = list->rowCount() - 1;
        ASSERT_TRUE(pressUntil(kDown, dialog, [&] {
            return list->currentRow() == last && list->selectionModel()->isRowSelected(last);
        }));
        ASSERT_TRUE(pressUntil(kTab, dialog, [&] { return remove->hasFocus(); }));
        listener.clear();
        pressOnDesktop(kSpace, dialog);
        EXPECT_EQ(list->rowCount(), last);
        EXPECT_TRUE(listener.heard(c.lastDeleted)) << "heard:" << describe(listener.spoken());
        EXPECT_TRUE(listener.focusAwayFrom(remove).empty())
            << "the focus was heard leaving Delete:" << describe(listener.focusAwayFrom(remove));

        pressOnDesktop(kTab, dialog);
        ASSERT_TRUE(removeAll->hasFocus());
        pressOnDesktop(kSpace, dialog);
        EXPECT_TRUE(listener.heard("All rows deleted.")) << "heard:" << describe(listener.spoken());
        EXPECT_EQ(list->rowCount(), 0);
        pressOnDesktop(kShiftTab, dialog);
        ASSERT_TRUE(remove->hasFocus());
        pressOnDesktop(kSpace, dialog);
        EXPECT_TRUE(listener.heard("No row is selected: nothing deleted."))
            << "heard:" << describe(listener.spoken());
        pressOnDesktop(kEscape, dialog);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(e->saved(), stored);
    }
}

}  // namespace
}  // namespace brindle::xandrel

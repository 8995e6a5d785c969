// Every settings sheet of every model as the user meets it: it opens at one
// size within the screen's bounds and keeps it on every tab, OK and Cancel
// and every tab are in view, and no text is cut off.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/interaction.h"
#include "models/model_sheets.h"
#include "pages/preview.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sheet_test_support.h"

namespace brindle::models {
namespace {

using pages::SettingsSheet;

using testing::buildSheet;
using Kind = testing::SheetKind;
constexpr int kModels = 27;

// Whether `w` draws all of its text: given more room (an edit field
// wider, a message higher), it draws nothing but background beyond the
// edge it had.
bool drawsWhole(QWidget* w) {
    constexpr int kMore = 300;
    const bool sideways = qobject_cast<QLineEdit*>(w) != nullptr;
    const QSize was = w->size();
    const QSize most = w->maximumSize();
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(was + (sideways ? QSize(kMore, 0) : QSize(0, kMore)));
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    w->setMaximumSize(most);
    w->resize(was);
    // The band beyond the old edge, inside the frame an edit field draws.
    const QRect beyond = sideways ? QRect(was.width() - 3, 4, kMore - 6, was.height() - 8)
                                  : QRect(2, was.height() - 2, was.width() - 4, kMore - 4);
    const QRgb background = image.pixel(beyond.bottomRight());
    for (int y = beyond.top(); y <= beyond.bottom(); ++y) {
        for (int x = beyond.left(); x <= beyond.right(); ++x) {
            if (image.pixel(x, y) != background)
                return false;
        }
    }
    return true;
}

// Where `w` lies in the sheet.
QRect inSheet(const QWidget* w, const SettingsSheet& sheet) {
    return QRect(w->mapTo(&sheet, QPoint(0, 0)), w->size());
}

std::string where(int model, Kind kind, const QString& tab) {
    return "model " + std::to_string(model) + " sheet " + std::to_string(static_cast<int>(kind)) +
           " tab " + tab.toStdString();
}

// Runs `check` on every sheet of every model, shown; returns how many there
// are.
int forEverySheet(const std::function<void(int model, Kind kind, SettingsSheet& sheet)>& check) {
    int sheets = 0;
    for (int model = 0; model < kModels; ++model) {
        for (const Kind kind : testing::kSheetKinds) {
            auto doc = testing::newDocument(model);
            RecordingInteraction ui;
            auto sheet = buildSheet(kind, *doc, ui);
            if (!sheet)
                continue;
            ++sheets;
            sheet->show();
            QApplication::processEvents();
            check(model, kind, *sheet);
            sheet->reject();
        }
    }
    return sheets;
}

TEST(SheetSize, EverySheetFitsTheScreenKeepsItsSizeAndShowsEverything) {
    const int sheets = forEverySheet([](int model, Kind kind, SettingsSheet& sheet) {
        const QSize size = sheet.size();
        const std::string at = where(model, kind, {});
        EXPECT_LE(size.width(), pages::kMostSheetSize.width()) << at;
        EXPECT_LE(size.height(), pages::kMostSheetSize.height()) << at;

        // OK and Cancel in view, inside the sheet.
        for (const int id : {res::ctl::kOk, res::ctl::kCancel}) {
            auto* button = sheet.findChild<QPushButton*>(res::idName(id));
            ASSERT_NE(button, nullptr) << at;
            EXPECT_TRUE(button->isVisible()) << at;
            EXPECT_TRUE(sheet.rect().contains(inSheet(button, sheet))) << at;
        }
        // Every tab in view and apart from the others.
        pages::SheetTabs* tabs = sheet.tabs();
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect r = tabs->tabRect(i);
            EXPECT_TRUE(tabs->rect().contains(r)) << at << " tab " << i;
            EXPECT_GE(r.width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
                << at << " tab " << i;
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(r.intersects(tabs->tabRect(j))) << at << " tabs " << i << j;
        }
        EXPECT_LE(tabs->rowCount(), 3) << at;

        for (int i = 0; i < sheet.pageCount(); ++i) {
            sheet.setActivePage(i);
            QApplication::processEvents();
            const std::string on = where(model, kind, tabs->tabText(i));
            ASSERT_EQ(tabs->currentIndex(), i) << on;
            EXPECT_EQ(sheet.size(), size) << on;
            pages::SettingsPage* page = sheet.page(i);
            ASSERT_TRUE(page->isVisible()) << on;
            // A page larger than its room scrolls inside the sheet.
            auto* area = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
            if (area == nullptr) {
                EXPECT_GE(page->width(), page->minimumSizeHint().width()) << on;
                EXPECT_GE(page->height(), page->minimumSizeHint().height()) << on;
            }
            // Every text in full.
            for (QWidget* w : page->findChildren<QWidget*>()) {
                if (!w->isVisible())
                    continue;
                if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                    qobject_cast<QGroupBox*>(w)) {
                    EXPECT_GE(w->width(), w->sizeHint().width())
                        << on << " " << w->objectName().toStdString();
                }
                if (qobject_cast<QLineEdit*>(w) || qobject_cast<pages::CPreview*>(w)) {
                    EXPECT_TRUE(drawsWhole(w)) << on << " " << w->objectName().toStdString();
                }
            }
        }
    });
    // Every model has a setup and a linear sheet; most have a 2D sheet.
    EXPECT_GE(sheets, 2 * kModels + 10);
}

// Controls that belong together and share one box: the box's title.
struct OneBox {
    int model;
    Kind kind;
    int dialog;
    std::vector<int> controls;
    const char* title;
};
const OneBox kOneBox[] = {
    {10, Kind::Linear, 273, {1347, 1348, 1345}, "GS1 DataBar"},
};

// The most room between the widest label of a form column and its fields.
constexpr int kMostLabelGap = 12;

// Where `w` lies in `in`.
QRect inWidget(const QWidget* w, const QWidget* in) {
    return QRect(w->mapTo(in, QPoint(0, 0)), w->size());
}

// The page laid out as a form: labels in columns as wide as their widest
// label with the fields right after, boxes as high as their contents,
// buttons at their natural width at the bottom right of their box.
void expectForm(pages::SettingsPage& page, const std::string& on) {
    // Labels by the box they are in and their left edge (one form column).
    struct Column {
        int widest = 0;
        std::vector<std::pair<QLabel*, QWidget*>> rows;
    };
    std::map<std::pair<QWidget*, int>, Column> columns;
    for (QLabel* label : page.findChildren<QLabel*>()) {
        QWidget* field = label->buddy();
        if (field == nullptr || !label->isVisible() || !field->isVisible())
            continue;
        Column& column = columns[{label->parentWidget(), label->x()}];
        column.widest = std::max(column.widest, label->sizeHint().width());
        column.rows.emplace_back(label, field);
    }
    for (const auto& [at, column] : columns) {
        const int fieldsAt = inWidget(column.rows.front().second, at.first).x();
        for (const auto& [label, field] : column.rows) {
            const std::string what = on + " " + label->text().toStdString();
            EXPECT_EQ(inWidget(field, at.first).x(), fieldsAt) << what;
            EXPECT_GE(fieldsAt, at.second + label->sizeHint().width()) << what;
            EXPECT_LE(fieldsAt - (at.second + column.widest), kMostLabelGap) << what;
        }
    }
    for (QGroupBox* box : page.findChildren<QGroupBox*>()) {
        if (box->isVisible()) {
            EXPECT_LE(box->height(), box->sizeHint().height())
                << on << " " << box->title().toStdString();
        }
    }
    // The buttons of a box: one row at its bottom right.
    std::map<QWidget*, std::vector<QPushButton*>> buttons;
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (button->isVisible())
            buttons[button->parentWidget()].push_back(button);
    }
    for (const auto& [box, row] : buttons) {
        const std::string what = on + " " + row.front()->text().toStdString();
        int right = 0;
        for (QPushButton* button : row) {
            EXPECT_EQ(button->width(), button->sizeHint().width()) << what;
            EXPECT_EQ(button->y(), row.front()->y()) << what;
            right = std::max(right, button->geometry().right());
        }
        ASSERT_NE(box->layout(), nullptr) << what;
        EXPECT_EQ(right, box->contentsRect().right() - box->layout()->contentsMargins().right())
            << what;
        for (QWidget* other : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other->isVisible() && qobject_cast<QPushButton*>(other) == nullptr) {
                EXPECT_LT(other->geometry().bottom(), row.front()->y())
                    << what << " " << other->objectName().toStdString();
            }
        }
    }
}

// Every page of every sheet shows whole without scrolling and is laid out
// as a form.
TEST(SheetSize, EveryPageFitsWithoutScrollingAndIsLaidOutAsAForm) {
    int groupsChecked = 0;
    forEverySheet([&](int model, Kind kind, SettingsSheet& sheet) {
        for (int i = 0; i < sheet.pageCount(); ++i) {
            sheet.setActivePage(i);
            QApplication::processEvents();
            const std::string on = where(model, kind, sheet.tabs()->tabText(i));
            pages::SettingsPage& page = *sheet.page(i);
            EXPECT_FALSE(sheet.book()->scrolls(i)) << on;
            EXPECT_GE(page.height(), page.minimumSizeHint().height()) << on;
            expectForm(page, on);
            for (const OneBox& group : kOneBox) {
                if (group.model != model || group.kind != kind ||
                    page.table().dialogId != group.dialog)
                    continue;
                ++groupsChecked;
                for (const int id : group.controls) {
                    QWidget* control = page.control(id);
                    ASSERT_NE(control, nullptr) << on << " " << id;
                    auto* box = qobject_cast<QGroupBox*>(control->parentWidget());
                    ASSERT_NE(box, nullptr) << on << " " << id;
                    EXPECT_EQ(box->title(), group.title) << on << " " << id;
                }
            }
        }
    });
    EXPECT_EQ(groupsChecked, static_cast<int>(std::size(kOneBox)));
}

// The fields the user types the longest texts into show them whole.
TEST(SheetSize, EditFieldsShowTheirLongestText) {
    struct Case {
        int model;
        Kind kind;
        int dialog;
        int control;
        const char* text;
    };
    const Case cases[] = {
        {17, Kind::Setup, 106, 1100, "\\x1D"},  // MISC: prefix
        {17, Kind::Setup, 106, 1103, "\\x1D"},  // MISC: GS1 character
        {19, Kind::Setup, 106, 1102, "\\x1D"},  // MISC: suffix 2
        {25, Kind::Setup, 106, 1101, "\\xFF"},  // MISC: suffix 1
    };
    for (const Case& c : cases) {
        auto doc = testing::newDocument(c.model);
        testing::SheetDriver run;
        run.sheet = buildSheet(c.kind, *doc, run.ui);
        ASSERT_TRUE(run.sheet);
        run.sheet->show();
        auto* edit = run.get<QLineEdit>(c.dialog, c.control);
        edit->setText(QString::fromLatin1(c.text));
        edit->setCursorPosition(0);
        QApplication::processEvents();
        EXPECT_TRUE(drawsWhole(edit)) << c.model << " " << c.control;
        run.sheet->reject();
    }
}

// The keys that turn the pages, on the tabs or anywhere on a page.
TEST(SheetSize, KeysTurnThePages) {
    struct Case {
        bool fromTabs;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int from;
        int to;
    };
    const Case cases[] = {
        {false, Qt::Key_Tab, Qt::ControlModifier, 0, 1},
        {false, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0, 16},
        {false, Qt::Key_PageDown, Qt::ControlModifier, 16, 0},
        {false, Qt::Key_PageUp, Qt::ControlModifier, 3, 2},
        {true, Qt::Key_Right, Qt::NoModifier, 5, 6},
        {true, Qt::Key_Left, Qt::NoModifier, 0, 16},
        {false, Qt::Key_Tab, Qt::NoModifier, 2, 2},  // Tab alone moves the focus only
    };
    for (const Case& c : cases) {
        auto doc = testing::newDocument(0);
        RecordingInteraction ui;
        auto sheet = buildSheet(Kind::Linear, *doc, ui);
        ASSERT_EQ(sheet->pageCount(), 17);
        sheet->show();
        // The page keys are the sheet's shortcuts: its window is the active one.
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        sheet->setActivePage(c.from);
        QWidget* target = c.fromTabs ? static_cast<QWidget*>(sheet->tabs()) : sheet->page(c.from);
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(sheet->tabs()->currentIndex(), c.to) << c.from << " " << c.key;
        sheet->reject();
    }
}

}  // namespace
}  // namespace brindle::models

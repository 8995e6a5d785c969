// The checks of a sheet's number fields through its widgets, on the roads
// the user takes out of a page (OK and a page change): a value the program
// put there is never refused while its field's range stands, is checked
// again once another control changes that range, and stops being the
// program's once a Default button has put another one there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/document.h"
#include "app/imager_options.h"
#include "app/interaction.h"
#include "app/model_set.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sheet_test_support.h"

namespace brindle {
namespace {

using testing::SheetKind;
using Limits = std::pair<int, int>;

// A number field whose range follows a check box of its page.
struct Follower {
    int model;
    SheetKind sheet;
    int page;
    int field;
    const char* name;
    int option;  // the imager option word the field edits
    int box;     // the check box, and the option word it edits
    int boxOption;
    Limits unchecked;
    Limits checked;
};

// Model 10's Image Transfer Options: the crop edges (option words from
// `kVga` + 6 on) reach 751, but only 639 while "Force VGA Resolution"
// (option word `kVga`) is ticked.
constexpr int kImageTransfer = 281;
constexpr int kVga = imager_option::kMenuIMGVGA;
constexpr Follower cropEdge(int field, const char* name, int word) {
    return {10,   SheetKind::Setup, kImageTransfer, field, name, kVga + word, 1433,
            kVga, {0, 751},         {0, 639}};
}
const Follower kFollowers[] = {
    cropEdge(1103, "Image Cropping Left Edge", 6),
    cropEdge(1104, "Image Cropping Right Edge", 7),
};

std::string rangeText(Limits range) {
    return "Please enter an integer between " + std::to_string(range.first) + " and " +
           std::to_string(range.second) + ".";
}

std::int32_t& option(DocumentData& doc, int index) {
    return doc.imagerOptions[static_cast<std::size_t>(index)];
}

// A sheet on the screen (offscreen) with the page of a follower open, as
// the user has it before the road out of the page; the follower's check
// box and field hold what the document gives them, and so do `words`.
struct OpenPage : testing::SheetDriver {
    std::unique_ptr<CBrindleDoc> doc;
    const Follower& f;

    OpenPage(const Follower& follower, std::int32_t boxStored, std::int32_t stored,
             const std::vector<std::pair<int, std::int32_t>>& words = {})
        : doc(testing::newDocument(follower.model)), f(follower) {
        option(*doc, imager_option::kImageTransferGroupFlag) = 1;
        option(*doc, f.boxOption) = boxStored;
        option(*doc, f.option) = stored;
        for (const auto& [index, value] : words)
            option(*doc, index) = value;
        sheet = testing::buildSheet(f.sheet, *doc, ui);
        open(f.page);
        sheet->show();
        sheet->activateWindow();
        if (!QTest::qWaitForWindowActive(sheet.get()))
            throw std::runtime_error("the sheet never became active");
    }

    QLineEdit* field() { return get<QLineEdit>(f.page, f.field); }
    QCheckBox* box() { return get<QCheckBox>(f.page, f.box); }
    // The user clicks the check box: the focus leaves the field for it.
    void clickBox() {
        box()->setFocus(Qt::MouseFocusReason);
        box()->click();
    }
    // The user types over the whole text of `edit`.
    static void type(QLineEdit* edit, const char* digits) {
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, digits);
    }
    void type(const char* digits) { type(field(), digits); }
    int current() const { return sheet->tabs()->currentIndex(); }
    int indexOf(int dialogId) const {
        for (int i = 0; i < sheet->pageCount(); ++i) {
            if (sheet->page(i)->table().dialogId == dialogId)
                return i;
        }
        return -1;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& m : ui.messages())
            texts.push_back(m.text);
        return texts;
    }
};

enum class Road { Ok, PageChange };

// Leaves the page by `road`; true when the page let the user go. A page
// change that was let through is followed by OK, which then has no page
// left to refuse.
bool leave(OpenPage& run, Road road) {
    if (road == Road::PageChange) {
        const int before = run.current();
        run.sheet->setActivePage(before == 0 ? 1 : 0);
        if (run.current() == before)
            return false;
    }
    bool accepted = false;
    const QMetaObject::Connection seen =
        QObject::connect(run.sheet.get(), &QDialog::accepted, [&accepted] { accepted = true; });
    run.sheet->findChild<QPushButton*>(res::idName(res::ctl::kOk))->click();
    QObject::disconnect(seen);
    return accepted;
}

// Every number field whose range follows another control is one of the
// followers above.
TEST(FieldChecks, TheFollowersAreEveryFieldWhoseRangeFollowsAnotherControl) {
    std::set<std::pair<int, int>> found;
    RecordingInteraction ui;
    for (int model = 0; model < kModelCount; ++model) {
        auto doc = testing::newDocument(model);
        for (const SheetKind kind : testing::kSheetKinds) {
            const auto sheet = testing::buildSheet(kind, *doc, ui);
            for (int i = 0; sheet != nullptr && i < sheet->pageCount(); ++i) {
                const pages::PageSpec& table = sheet->page(i)->table();
                for (const pages::SectionSpec& section : table.sections) {
                    for (const pages::ControlSpec& c : section.controls) {
                        if (c.rangeControl != 0)
                            found.emplace(table.dialogId, c.id);
                    }
                }
            }
        }
    }
    std::set<std::pair<int, int>> listed;
    for (const Follower& f : kFollowers)
        listed.emplace(f.page, f.field);
    EXPECT_EQ(found, listed);
}

// What the check box and the field hold, what the user does, and whether
// the page lets the user go.
struct Case {
    const char* name;
    std::int32_t boxStored;
    std::int32_t stored;
    const char* typedBefore;  // typed before the clicks on the box
    int clicks;
    const char* typedAfter;  // typed after them
    bool refused;
    bool named;  // the refusal names the field: its range changed under it
};

TEST(FieldChecks, AValueIsCheckedAgainstTheRangeOkWritesWith) {
    const Case cases[] = {
        // The program's value fits the range it came with, not the new one.
        {"stored 751, VGA then forced", 0, 751, nullptr, 1, nullptr, true, true},
        {"typed 700, VGA then forced", 0, 500, "700", 1, nullptr, true, true},
        {"VGA forced, then 700 typed", 0, 500, nullptr, 1, "700", true, false},
        // The program's value under the range it came with is its own.
        {"stored 751 with VGA forced, left alone", 1, 751, nullptr, 0, nullptr, false, false},
        {"VGA forced and released again", 0, 751, nullptr, 2, nullptr, false, false},
        {"stored 700 with VGA forced, VGA released", 1, 700, nullptr, 1, nullptr, false, false},
        {"stored 600, fits either range", 0, 600, nullptr, 1, nullptr, false, false},
    };
    for (const Follower& f : kFollowers) {
        for (const Case& c : cases) {
            for (const Road road : {Road::Ok, Road::PageChange}) {
                SCOPED_TRACE(std::string(f.name) + ", " + c.name +
                             (road == Road::Ok ? ", OK" : ", page change"));
                OpenPage run(f, c.boxStored, c.stored);
                if (c.typedBefore != nullptr)
                    run.type(c.typedBefore);
                for (int i = 0; i < c.clicks; ++i)
                    run.clickBox();
                if (c.typedAfter != nullptr)
                    run.type(c.typedAfter);
                const bool vga = run.box()->isChecked();
                const QString shown = run.field()->text();
                ASSERT_TRUE(run.messages().empty()) << run.messages().front();

                const bool left = leave(run, road);
                EXPECT_EQ(left, !c.refused);
                if (!c.refused) {
                    EXPECT_TRUE(run.messages().empty());
                    EXPECT_EQ(option(*run.doc, f.boxOption), vga ? 1 : 0);
                    EXPECT_EQ(option(*run.doc, f.option), shown.toInt());
                    continue;
                }
                const Limits range = vga ? f.checked : f.unchecked;
                EXPECT_EQ(
                    run.messages(),
                    std::vector<std::string>{
                        (c.named ? std::string(f.name) + ": " : std::string()) + rangeText(range)});
                EXPECT_EQ(run.current(), run.indexOf(f.page));
                EXPECT_EQ(QApplication::focusWidget(), run.field());
                EXPECT_EQ(run.field()->selectedText(), shown);
                EXPECT_EQ(option(*run.doc, f.boxOption), c.boxStored);
                EXPECT_EQ(option(*run.doc, f.option), c.stored);
                // The highest value the new range takes goes through.
                run.ui.clear();
                run.type(std::to_string(range.second).c_str());
                EXPECT_TRUE(leave(run, road));
                EXPECT_TRUE(run.messages().empty());
                EXPECT_EQ(option(*run.doc, f.boxOption), vga ? 1 : 0);
                EXPECT_EQ(option(*run.doc, f.option), range.second);
            }
        }
    }
}

// A Default button's value is the program's; the value it replaced is not
// any more: typed back, it is checked. Model 10's JPEG Image Quality
// (0-100) holds 150 and "Ship Default" puts 50 there.
TEST(FieldChecks, ADefaultMakesItsValueTheProgramsOwn) {
    constexpr int kQuality = 1101;
    constexpr int kQualityOption = kVga + 4;
    constexpr int kShipDefault = 1455;
    const struct {
        const char* name;
        bool pressDefault;
        const char* typed;
        std::int32_t written;  // -1: refused
    } cases[] = {
        {"the document's 150 left alone", false, nullptr, 150},
        {"Ship Default", true, nullptr, 50},
        {"Ship Default, then 150 typed back", true, "150", -1},
    };
    for (const auto& c : cases) {
        for (const Road road : {Road::Ok, Road::PageChange}) {
            SCOPED_TRACE(std::string(c.name) + (road == Road::Ok ? ", OK" : ", page change"));
            OpenPage run(kFollowers[0], 1, 0, {{kQualityOption, 150}});
            auto* quality = run.get<QLineEdit>(kImageTransfer, kQuality);
            ASSERT_EQ(quality->text(), "150");
            if (c.pressDefault) {
                qobject_cast<QPushButton*>(run.open(kImageTransfer).control(kShipDefault))->click();
                ASSERT_EQ(quality->text(), "50");
            }
            if (c.typed != nullptr)
                OpenPage::type(quality, c.typed);
            EXPECT_EQ(leave(run, road), c.written >= 0);
            if (c.written >= 0) {
                EXPECT_TRUE(run.messages().empty());
                EXPECT_EQ(option(*run.doc, kQualityOption), c.written);
            } else {
                EXPECT_EQ(run.messages(), std::vector<std::string>{rangeText({0, 100})});
                EXPECT_EQ(QApplication::focusWidget(), quality);
            }
        }
    }
}

}  // namespace
}  // namespace brindle

// What the settings pages tell a screen reader beside the focus, by keys on
// a private desktop (Xvfb with openbox) with an accessibility bus, heard by
// a listener that keeps what it has read, as a screen reader does. A
// Default button tells where the focus stays, on the button, which
// controls it set and to what; a text field that needs no change as the
// focus leaves it is left alone, so that a reader does not read it again.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "accessibility_listener.h"
#include "app/document.h"
#include "app/imager_options.h"
#include "app/interaction.h"
#include "desktop_session.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"
#include "pages/symbology_sheets.h"
#include "sheet_test_support.h"

namespace brindle {
namespace {

using fennick::test::describe;
using fennick::test::HeardEvent;
using fennick::test::Listener;
using fennick::test::pressHeard;
using fennick::test::pressOnDesktop;
using fennick::test::runModal;
using testing::SheetKind;
using namespace fennick::test::keys;

class SheetNews : public ::testing::Test {
protected:
    void SetUp() override { fennick::test::readyToListen(); }
};

// A Default button pressed by Space, twice: what the first press set, and
// that the second set nothing new, are heard on the button, which keeps
// the focus.
struct DefaultCase {
    const char* name;
    int model;
    SheetKind kind;
    int page;
    std::function<void(DocumentData&)> prepare;
    int field;  // typed into, then left by Tab for the button; 0: none
    const char* typed;
    int button;
    QString heard;
};

TEST_F(SheetNews, DefaultTellsWhatItSetWhereTheFocusStays) {
    const DefaultCase cases[] = {
        {"Moltena Code 11 Maximum Length 50", 25, SheetKind::Linear, 369, [](DocumentData&) {},
         1101, "50", 1130, "Defaults set: Maximum Length 80."},
        {"Moltena Code 39 decoded off, Full ASCII on", 25, SheetKind::Linear, 369,
         [](DocumentData& doc) {
             pages::modelBlock(doc)[230] = 0;
             pages::modelBlock(doc)[232] = 1;
         },
         0, nullptr, 1776, "Defaults set: Decoding On checked, Full ASCII Mode not checked."},
        {"Xandrel Communications at 38400 baud", 10, SheetKind::Setup, 264,
         [](DocumentData& doc) {
             doc.imagerOptions[imager_option::kCommunicationsGroupFlag] = 1;
             doc.imagerOptions[imager_option::kMenu232BAD] = 7;
         },
         0, nullptr, 3, "Defaults set: Baud Rate 115200."},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = testing::newDocument(c.model);
        c.prepare(*doc);
        testing::SheetDriver s;
        s.sheet = testing::buildSheet(c.kind, *doc, s.ui);
        auto* button = s.get<QPushButton>(c.page, c.button);
        Listener listener;
        runModal(*s.sheet, [&] {
            if (c.field != 0) {
                auto* field = s.get<QLineEdit>(c.page, c.field);
                ASSERT_TRUE(fennick::test::focusOnDesktop(*field, Qt::TabFocusReason));
                fennick::test::typeOnDesktop(c.typed, *s.sheet);
                pressOnDesktop(kTab, *s.sheet);
                ASSERT_TRUE(button->hasFocus()) << "Tab from the field did not reach Default";
            } else {
                ASSERT_TRUE(fennick::test::focusOnDesktop(*button, Qt::TabFocusReason));
            }
            for (const QString& news : {c.heard, QString("Defaults set: nothing changed.")}) {
                // Told as the button takes the key.
                pressHeard(listener, kSpace, *s.sheet);
                EXPECT_TRUE(listener.heardAt(button, news))
                    << "\"" << news.toStdString() << "\" not heard:" << describe(listener.spoken());
                EXPECT_TRUE(listener.focusAwayFrom(button).empty())
                    << "the focus left Default:" << describe(listener.focusAwayFrom(button));
            }
        });
        EXPECT_TRUE(s.ui.messages().empty());
    }
}

// The Lumivo MISC page's one-character fields, left by Tab: a text that
// needs no change is not set again (a reader would be told it was deleted
// and inserted anew); one cut to its one character is, once.
struct LeaveCase {
    const char* name;
    int field;
    const char* typed;  // nothing: left as it opened
    QString shown;      // after Tab
    bool rewritten;
};

TEST_F(SheetNews, AFieldLeftAsItIsIsNotWrittenAgain) {
    constexpr int kMiscPage = 106;
    const LeaveCase cases[] = {
        {"GS1 char. as stored", 1103, nullptr, "]", false},
        {"Suffix1 as stored", 1101, nullptr, "A", false},
        {"Suffix2 typed AB", 1102, "AB", "A", true},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = testing::newDocument(17);
        pages::modelBlock(*doc)[29] = ']';
        pages::modelBlock(*doc)[23] = 'A';
        testing::SheetDriver s;
        s.sheet = testing::buildSheet(SheetKind::Setup, *doc, s.ui);
        auto* field = s.get<QLineEdit>(kMiscPage, c.field);
        Listener listener({QAccessible::Focus, QAccessible::TextInserted, QAccessible::TextRemoved,
                           QAccessible::TextUpdated});
        runModal(*s.sheet, [&] {
            ASSERT_TRUE(fennick::test::focusOnDesktop(*field, Qt::TabFocusReason));
            if (c.typed != nullptr)
                fennick::test::typeOnDesktop(c.typed, *s.sheet);
            pressHeard(listener, kTab, *s.sheet);
            ASSERT_FALSE(field->hasFocus()) << "Tab did not leave the field";
            EXPECT_EQ(field->text(), c.shown);
            std::vector<HeardEvent> rewrites;
            for (const HeardEvent& e : listener.events()) {
                if (e.type != QAccessible::Focus && e.object == field)
                    rewrites.push_back(e);
            }
            EXPECT_EQ(rewrites.size(), c.rewritten ? 1u : 0u)
                << "the field's text was told changed:" << describe(rewrites);
        });
    }
}

}  // namespace
}  // namespace brindle

// Windows on screens of every size: the offscreen desktop of this test has a
// large screen ("desk"), a 1280 x 720 screen less a 44-pixel panel
// ("laptop") and a 640 x 400 one ("small"). A window opens over a main
// window on one of them; it must lie within the screen's available area,
// keep its buttons and tabs in view and keep the size it has on the large
// screen wherever that fits, scrolling what does not fit.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <map>
#include <memory>
#include <string>

#include "app/interaction.h"
#include "fitted_windows.h"
#include "pages/settings_page.h"
#include "pages/settings_sheet.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sheet_test_support.h"
#include "window_place.h"

namespace brindle {
namespace {

using pages::SettingsSheet;
using Kind = testing::SheetKind;

// The programs' rule for placing and fitting their dialogs, as they set it
// up when they start.
class PlacementRule : public ::testing::Environment {
public:
    void SetUp() override { fennick::placeEveryDialog(); }
};
const ::testing::Environment* const kPlacementRule =
    ::testing::AddGlobalTestEnvironment(new PlacementRule);

QScreen* screenNamed(const char* name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == QLatin1String(name))
            return screen;
    }
    return nullptr;
}

// A main window filling the available area of `screen`.
struct MainWindow {
    explicit MainWindow(QScreen* screen) {
        window.setGeometry(screen->availableGeometry().adjusted(20, 40, -20, -20));
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

// The window, frame included, lies within the available area of the screen
// of its main window.
void expectOnScreen(const QWidget& window, const QScreen& screen, const std::string& at) {
    EXPECT_EQ(window.screen(), &screen) << at;
    EXPECT_TRUE(screen.availableGeometry().contains(window.frameGeometry()))
        << at << ": " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
}

TEST(ScreenFit, TheTestDesktopHasItsThreeScreens) {
    ASSERT_NE(screenNamed("desk"), nullptr) << "run with tests/data/offscreen-screens.json";
    ASSERT_NE(screenNamed("laptop"), nullptr);
    ASSERT_NE(screenNamed("small"), nullptr);
    EXPECT_EQ(screenNamed("laptop")->availableSize(), QSize(1280, 676));
}

// Every sheet of every model on the 1280 x 720 screen: within the screen,
// OK, Cancel and every tab in view; the size it has on the large screen
// where that fits, else as high as the screen allows with the pages that
// are higher scrolling up and down (never sideways) at their full size.
TEST(ScreenFit, EverySheetOfEveryModelFitsA1280By720ScreenWithTabsAndButtonsInView) {
    QScreen* desk = screenNamed("desk");
    QScreen* laptop = screenNamed("laptop");
    ASSERT_TRUE(desk && laptop);
    MainWindow onDesk(desk);
    MainWindow onLaptop(laptop);
    const QRect available = laptop->availableGeometry();
    std::map<std::string, int> scrolled;
    int sheets = 0;
    for (int model = 0; model < kModelCount; ++model) {
        for (const Kind kind : testing::kSheetKinds) {
            const std::string at = testing::sheetName(model, kind);
            auto doc = testing::newDocument(model);
            RecordingInteraction ui;
            auto large = testing::buildSheet(kind, *doc, ui);
            if (!large)
                continue;
            ++sheets;
            large->setParent(&onDesk.window, large->windowFlags());
            large->show();
            const QSize deskSize = large->size();
            large->reject();

            auto sheet = testing::buildSheet(kind, *doc, ui);
            sheet->setParent(&onLaptop.window, sheet->windowFlags());
            sheet->show();
            QApplication::processEvents();
            expectOnScreen(*sheet, *laptop, at);
            // The size on the large screen, frame included, where the
            // screen's available area holds it; else the sheet gives up
            // what that area does not hold.
            const QSize frame = sheet->frameGeometry().size() - sheet->size();
            const QSize deskOuter = deskSize + frame;
            if (deskOuter.width() <= available.width() &&
                deskOuter.height() <= available.height()) {
                EXPECT_EQ(sheet->size(), deskSize) << at;
            } else {
                EXPECT_LE(sheet->frameGeometry().height(), available.height()) << at;
                EXPECT_LE(sheet->frameGeometry().width(), available.width()) << at;
            }
            for (const int id : {res::ctl::kOk, res::ctl::kCancel}) {
                auto* button = sheet->findChild<QPushButton*>(res::idName(id));
                ASSERT_NE(button, nullptr) << at;
                EXPECT_TRUE(sheet->rect().contains(test::inWindow(button))) << at << " " << id;
            }
            EXPECT_TRUE(sheet->rect().contains(test::inWindow(sheet->tabs()))) << at;
            for (int i = 0; i < sheet->pageCount(); ++i) {
                if (!sheet->book()->scrolls(i))
                    continue;
                ++scrolled[at];
                sheet->setActivePage(i);
                pages::SettingsPage* page = sheet->page(i);
                auto* area =
                    qobject_cast<fennick::ScrollingBody*>(page->parentWidget()->parentWidget());
                ASSERT_NE(area, nullptr) << at << " page " << i;
                EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << at << " page " << i;
                EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << at << " page " << i;
                EXPECT_GE(page->height(), page->sizeHint().height()) << at << " page " << i;
                EXPECT_GE(page->width(), page->sizeHint().width()) << at << " page " << i;
            }
            sheet->reject();
        }
    }
    EXPECT_GE(sheets, 2 * kModelCount + 10);
    // The sheets that did not fit such a screen before it scrolled.
    for (const auto& [model, kind] : {std::pair{10, Kind::Linear},
                                      {13, Kind::Setup},
                                      {17, Kind::Setup},
                                      {20, Kind::Setup},
                                      {25, Kind::Setup}})
        EXPECT_GT(scrolled[testing::sheetName(model, kind)], 0) << testing::sheetName(model, kind);
}

// The New dialog, the firmware dialogs, the Imaging window and the
// data-format and prefix/suffix editors on each screen: within it, with
// their buttons in view and all they hold within reach; as they are on the
// large screen wherever that fits, scrolling only on the screen too small
// for them.
TEST(ScreenFit, TheNewFirmwareImagingAndEditorWindowsFitEveryScreen) {
    struct Screen {
        const char* name;
        bool fitsAsOnTheDesk;
    };
    const Screen screens[] = {{"desk", true}, {"laptop", true}, {"small", false}};
    for (const test::FittedWindow& kind : test::fittedWindows()) {
        QSize deskSize;
        for (const Screen& s : screens) {
            const std::string at = std::string(kind.name) + " on " + s.name;
            QScreen* screen = screenNamed(s.name);
            ASSERT_NE(screen, nullptr) << at;
            MainWindow main(screen);
            test::FittedWindowBench bench;
            std::unique_ptr<QDialog> window = kind.make(bench, &main.window);
            window->show();
            QApplication::processEvents();
            expectOnScreen(*window, *screen, at);
            test::expectButtonsInViewAndBodyWhole(*window, kind.buttons, at);
            fennick::ScrollingBody* body = test::scrollingBody(*window);
            ASSERT_NE(body, nullptr) << at;
            if (s.fitsAsOnTheDesk) {
                if (deskSize.isEmpty())
                    deskSize = window->size();
                EXPECT_EQ(window->size(), deskSize) << at;
                EXPECT_FALSE(test::scrolls(*body)) << at;
            }
            test::closeFitted(*window);
            QApplication::processEvents();
        }
    }
}

// A window manager may give a window less than it asked for (openbox gives
// one a device pixel less at some scale factors): the New, firmware,
// Imaging and editor windows, which fit the screen, do not scroll for that.
TEST(ScreenFit, AWindowThatFitsDoesNotScrollWhenGivenAPixelLess) {
    MainWindow main(screenNamed("laptop"));
    for (const test::FittedWindow& kind : test::fittedWindows()) {
        test::FittedWindowBench bench;
        std::unique_ptr<QDialog> window = kind.make(bench, &main.window);
        window->show();
        QApplication::processEvents();
        const QSize asked = window->size();
        window->windowHandle()->resize(asked - QSize(1, 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == asked - QSize(1, 1); }))
            << kind.name << " kept " << window->width() << "x" << window->height();
        QApplication::processEvents();
        fennick::ScrollingBody* body = test::scrollingBody(*window);
        ASSERT_NE(body, nullptr) << kind.name;
        EXPECT_FALSE(test::scrolls(*body)) << kind.name;
        test::closeFitted(*window);
        QApplication::processEvents();
    }
}

// The Imaging window is larger than the small screen both ways: its surface
// scrolls both ways at its full size.
TEST(ScreenFit, TheImagingWindowScrollsBothWaysOnASmallScreen) {
    MainWindow main(screenNamed("small"));
    test::FittedWindowBench bench;
    const test::FittedWindow* imaging = test::fittedWindow("Imaging");
    ASSERT_NE(imaging, nullptr);
    std::unique_ptr<QDialog> window = imaging->make(bench, &main.window);
    ASSERT_EQ(window->windowTitle(), "Imaging");
    window->show();
    QApplication::processEvents();
    fennick::ScrollingBody* body = test::scrollingBody(*window);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(body->verticalScrollBar()->isVisible());
    EXPECT_EQ(body->widget()->size(), body->widget()->minimumSize());
}

}  // namespace
}  // namespace brindle

// Windows at a scale factor (QT_SCALE_FACTOR, as a high-density screen or
// Xft.dpi sets it), on a private desktop (Xvfb with openbox and a panel)
// whose window manager sizes them. On a 2200 x 1200 screen, the New dialog
// and the Imaging window: where the screen has room for a window, it gets
// the size it asked for and nothing in it scrolls, whatever the factor;
// where the screen is too small for it, its body scrolls, with its buttons
// in view. On a 1280 x 720 screen (FENNICK_SCALED_SCREEN=1280x720), the
// windows higher than such a screen lie on it, frame included, over the
// main window as the user left it and maximised, and they reach the X
// server where they are placed, at their size, whatever the server reports
// while the window manager takes them. The program runs once for each
// factor and screen (tests/brindle/CMakeLists.txt).

#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/interaction.h"
#include "desktop_session.h"
#include "fitted_windows.h"
#include "pages/settings_sheet.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sheet_test_support.h"
#include "test_artefacts.h"
#include "window_place.h"
#include "x_window_checks.h"
#include "x_windows.h"

// gtest prints sizes and points as Qt writes them.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << "x" << size.height();
}
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << point.x() << "," << point.y();
}
QT_END_NAMESPACE

namespace brindle {
namespace {

using fennick::test::XRect;

constexpr int kScreenWidth = 2200;
constexpr int kScreenHeight = 1200;
constexpr int kPanelHeight = 60;
// The small screen, as windows_x11_test has it.
constexpr int kSmallScreenWidth = 1280;
constexpr int kSmallScreenHeight = 720;
constexpr int kSmallPanelHeight = 44;

bool onTheSmallScreen() {
    const char* screen = std::getenv("FENNICK_SCALED_SCREEN");
    return screen != nullptr && std::string(screen) == "1280x720";
}

// The scale factor the program runs at.
std::string factorName() {
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    return factor != nullptr ? factor : "1";
}

// `r` for a failure message, as XRect writes it.
std::string text(const QRect& r) {
    return toString(XRect{r.x(), r.y(), r.width(), r.height()});
}

// Where `w` lies within the visible part of its scrolling body.
QRect inViewport(const fennick::ScrollingBody& body, const QWidget& w) {
    return {w.mapTo(body.viewport(), QPoint(0, 0)), w.size()};
}

class ScaledWindows : public ::testing::Test {
protected:
    void SetUp() override {
        x_ = fennick::test::desktopWindows();
        if (x_ == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
        main_.setWindowTitle(QStringLiteral("Main"));
        main_.setGeometry(40, 40, 400, 300);
        main_.show();
        ASSERT_TRUE(fennick::test::placedOnX(*x_, main_));
    }

    // Opens the window named `name` over the main window and waits until it
    // is framed, on the screen and holds the keyboard (the control it opens
    // on has the focus, and is brought into view where the body scrolls).
    std::unique_ptr<QDialog> open(const char* name) {
        for (const test::FittedWindow& kind : test::fittedWindows()) {
            if (std::string(kind.name) != name)
                continue;
            buttons_ = kind.buttons;
            std::unique_ptr<QDialog> window = kind.make(bench_, &main_);
            window->show();
            EXPECT_TRUE(fennick::test::placedOnX(*x_, *window)) << name;
            EXPECT_TRUE(fennick::test::activateOnDesktop(*window)) << name;
            return window;
        }
        ADD_FAILURE() << "no window " << name;
        return nullptr;
    }

    // A picture of the window as it stands, to look at.
    void keepPicture(QDialog& window, const std::string& name) {
        window.repaint();
        const XRect frame = fennick::test::frameOnX(*x_, window);
        const qreal ratio = window.devicePixelRatio();
        const QImage shot =
            window.screen()
                ->grabWindow(0, qRound(frame.x / ratio), qRound(frame.y / ratio),
                             qRound(frame.width / ratio), qRound(frame.height / ratio))
                .toImage();
        const QString screen = onTheSmallScreen() ? QStringLiteral("1280x720-") : QString();
        EXPECT_TRUE(shot.save(
            test::artefactPath(QStringLiteral("%1-%2at-%3.png")
                                   .arg(QString::fromStdString(name).toLower().replace(' ', '-'),
                                        screen, QString::fromStdString(factorName())))));
    }

    fennick::test::XWindows* x_ = nullptr;
    QWidget main_;
    test::FittedWindowBench bench_;
    std::vector<int> buttons_;
};

// The desktop is as the test asks, seen at the factor.
TEST_F(ScaledWindows, TheDesktopIsA2200By1200ScreenWithAPanelSeenAtTheFactor) {
    const XRect area = x_->workArea();
    EXPECT_EQ(area.width, kScreenWidth);
    EXPECT_EQ(area.height, kScreenHeight - kPanelHeight);
    EXPECT_DOUBLE_EQ(main_.devicePixelRatio(), std::atof(factorName().c_str()));
}

// The New dialog and the Imaging window open within the work area with
// their buttons. Where the screen has room for them, they take the size
// they asked for and show no scroll bar; their bodies lie whole in view,
// unscrolled, "Select Model:" at the top of New's. At factor 2 the screen
// is too small for the Imaging window's height: its surface scrolls up and
// down at its full size, never sideways.
TEST_F(ScaledWindows, TheNewAndImagingWindowsScrollOnlyWhereTheScreenIsTooSmall) {
    const struct {
        const char* name;
        const char* tooSmallAt;  // the factor at which the screen is too small for it
    } cases[] = {{"New", ""}, {"Imaging", "2"}};
    const XRect area = x_->workArea();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + factorName());
        std::unique_ptr<QDialog> window = open(c.name);
        ASSERT_NE(window, nullptr);
        keepPicture(*window, c.name);
        const fennick::ScrollingBody* body = test::scrollingBody(*window);
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(area.contains(fennick::test::frameOnX(*x_, *window)));
        test::expectButtonsInViewAndBodyWhole(*window, buttons_, c.name);
        const QScrollBar* down = body->verticalScrollBar();
        const QScrollBar* across = body->horizontalScrollBar();
        if (factorName() == c.tooSmallAt) {
            EXPECT_TRUE(down->isVisible());
            EXPECT_GT(down->maximum(), 0);
            EXPECT_FALSE(across->isVisible());
        } else {
            EXPECT_EQ(window->size(), window->minimumSize()) << "the size it asked for";
            EXPECT_FALSE(down->isVisible());
            EXPECT_FALSE(across->isVisible());
            EXPECT_EQ(body->widget()->pos(), QPoint(0, 0)) << "scrolled";
            EXPECT_TRUE(body->viewport()->rect().contains(inViewport(*body, *body->widget())));
        }
        if (c.name == std::string("New")) {
            auto* label = window->findChild<QLabel*>(res::idName(res::ctl::kNewModelLabel));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), "Select Model:");
            EXPECT_TRUE(body->viewport()->rect().contains(inViewport(*body, *label)));
        }
        test::closeFitted(*window);
    }
}

// The windows higher than a 1280 x 720 screen (the sheets that scroll on
// it, the Imaging window, the editors), over the main window as the user
// left it and maximised (a maximised window's frame has no borders, and is
// no measure of a dialog's): each lies within the work area, frame
// included, with its buttons in the window.
TEST_F(ScaledWindows, HighWindowsLieOnTheScreenOverTheMainWindowAsLeftOrMaximised) {
    const struct {
        const char* name;
        int model;
        testing::SheetKind kind;
    } sheets[] = {{"model10-linear", 10, testing::SheetKind::Linear},
                  {"model10-setup", 10, testing::SheetKind::Setup},
                  {"model13-setup", 13, testing::SheetKind::Setup},
                  {"model17-setup", 17, testing::SheetKind::Setup},
                  {"model20-setup", 20, testing::SheetKind::Setup},
                  {"model25-setup", 25, testing::SheetKind::Setup}};
    const char* const others[] = {"Imaging", "Data Format", "Prefix and Suffix",
                                  "Data Format Command"};
    const XRect area = x_->workArea();
    const auto expectOnScreen = [&](QDialog& window, const std::vector<int>& buttons,
                                    const std::string& name) {
        window.show();
        // Where the program placed it, as the window manager takes it.
        const QRect placed = window.geometry();
        ASSERT_TRUE(fennick::test::placedOnX(*x_, window))
            << name << ", placed at " << text(placed);
        const XRect frame = fennick::test::frameOnX(*x_, window);
        EXPECT_TRUE(area.contains(frame))
            << name << ": " << toString(frame) << " in " << toString(area) << "; placed at "
            << text(placed) << "; " << fennick::test::placementOnX(*x_, window);
        test::expectButtonsInViewAndBodyWhole(window, buttons, name);
    };
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "over the maximised main window" : "over the main window");
        if (maximised) {
            main_.showMaximized();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return main_.isMaximized() && fennick::test::isPlacedOnX(*x_, main_); },
                fennick::test::kDesktopWaitMs))
                << "the main window is " << (main_.isMaximized() ? "" : "not ") << "maximised; "
                << fennick::test::placementOnX(*x_, main_);
        }
        for (const auto& s : sheets) {
            auto doc = testing::newDocument(s.model);
            RecordingInteraction ui;
            std::unique_ptr<pages::SettingsSheet> sheet = testing::buildSheet(s.kind, *doc, ui);
            ASSERT_NE(sheet, nullptr) << s.name;
            sheet->setParent(&main_, sheet->windowFlags());
            expectOnScreen(*sheet, {res::ctl::kOk, res::ctl::kCancel}, s.name);
            if (maximised)
                keepPicture(*sheet, s.name);
            sheet->reject();
        }
        for (const char* name : others) {
            const test::FittedWindow* kind = test::fittedWindow(name);
            ASSERT_NE(kind, nullptr);
            std::unique_ptr<QDialog> window = kind->make(bench_, &main_);
            expectOnScreen(*window, kind->buttons, name);
            if (maximised)
                keepPicture(*window, name);
            test::closeFitted(*window);
        }
    }
}

// The windows that place themselves as they first show (the Imaging window
// and the editors), over the main window as left and maximised.
const char* const kPlacedAsTheyShow[] = {"Imaging", "Data Format", "Prefix and Suffix",
                                         "Data Format Command"};

// Shows the main window as left (`maximised` false) or maximised, and
// waits until Qt has it where the X server has it.
void showMain(QWidget& main, fennick::test::XWindows& x, bool maximised) {
    if (maximised)
        main.showMaximized();
    else
        main.showNormal();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return main.isMaximized() == maximised && fennick::test::isPlacedOnX(x, main); },
        fennick::test::kDesktopWaitMs))
        << fennick::test::placementOnX(x, main);
}

// Each reaches the X server at its place with its size in one request: the
// server never has it at that place at another size (such as the one its
// native window was made at, before its layout sized it), which it would
// report back while the window manager takes the window.
TEST_F(ScaledWindows, HighWindowsReachTheServerAtTheirPlaceOnlyAtTheirSize) {
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "over the maximised main window" : "over the main window");
        showMain(main_, *x_, maximised);
        for (const char* name : kPlacedAsTheyShow) {
            const std::unique_ptr<fennick::test::TopLevelGeometries> given =
                fennick::test::TopLevelGeometries::open(fennick::test::desktopDisplay());
            ASSERT_NE(given, nullptr);
            std::unique_ptr<QDialog> window = test::fittedWindow(name)->make(bench_, &main_);
            window->show();
            ASSERT_TRUE(fennick::test::placedOnX(*x_, *window)) << name;
            const XRect client = x_->rect(window->winId());
            std::string sizes;
            for (const XRect& r : given->of(window->winId())) {
                if (r.x == client.x && r.y == client.y &&
                    (r.width != client.width || r.height != client.height))
                    sizes += " " + toString(r);
            }
            EXPECT_EQ(sizes, "") << name << " was given its place " << toString(client)
                                 << " at another size";
            test::closeFitted(*window);
        }
    }
}

// A report of another geometry that comes while the window manager is
// taking the window (here, while it waits: a narrow window in the screen's
// corner, as the window had for a moment) is not answered with a
// geometry of the program's, which would carry the place Qt holds from
// that report: the window stays where it was placed, and Qt knows it.
TEST_F(ScaledWindows, HighWindowsStayWherePlacedWhateverTheServerReportsMeanwhile) {
    const XRect reported{0, 0, 100, 30};
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "over the maximised main window" : "over the main window");
        showMain(main_, *x_, maximised);
        for (const char* name : kPlacedAsTheyShow) {
            std::unique_ptr<QDialog> window = test::fittedWindow(name)->make(bench_, &main_);
            QRect placed;
            {
                const fennick::test::WindowManagerPause pause;
                ASSERT_TRUE(pause.held()) << name;
                window->show();
                placed = window->geometry();
                x_->reportGeometry(window->winId(), reported);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return window->windowHandle()->geometry().topLeft() == QPoint(0, 0); },
                    fennick::test::kDesktopWaitMs))
                    << name << ": Qt never took the report";
            }
            ASSERT_TRUE(fennick::test::placedOnX(*x_, *window))
                << name << ", placed at " << text(placed);
            const XRect client = x_->rect(window->winId());
            const qreal ratio = window->devicePixelRatio();
            EXPECT_TRUE(fennick::test::sameLength(placed.x(), client.x, ratio) &&
                        fennick::test::sameLength(placed.y(), client.y, ratio))
                << name << ", placed at " << text(placed) << "; "
                << fennick::test::placementOnX(*x_, *window);
            test::closeFitted(*window);
        }
    }
}

}  // namespace
}  // namespace brindle

// A 2200 x 1200 screen, or a 1280 x 720 one, with a panel along its bottom.
fennick::test::DesktopShape fennick::test::desktopShape() {
    if (brindle::onTheSmallScreen())
        return screenWithPanel(brindle::kSmallScreenWidth, brindle::kSmallScreenHeight,
                               brindle::kSmallPanelHeight);
    return screenWithPanel(brindle::kScreenWidth, brindle::kScreenHeight, brindle::kPanelHeight);
}

// The New dialog and the Imaging window at a scale factor (QT_SCALE_FACTOR,
// as a high-density screen or Xft.dpi sets it), on a private desktop
// (Xvfb with openbox and a panel) whose window manager sizes them: where
// the screen has room for a window, it gets the size it asked for and
// nothing in it scrolls, whatever the factor; where the screen is too
// small for it, its body scrolls, with its buttons in view. The program
// runs once for each factor (tests/brindle/CMakeLists.txt).

#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "desktop_session.h"
#include "fitted_windows.h"
#include "res/id_name.h"
#include "res/ids.h"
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

// The scale factor the program runs at.
std::string factorName() {
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    return factor != nullptr ? factor : "1";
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
    void keepPicture(QDialog& window, const char* name) {
        window.repaint();
        const XRect frame = fennick::test::frameOnX(*x_, window);
        const qreal ratio = window.devicePixelRatio();
        const QImage shot =
            window.screen()
                ->grabWindow(0, qRound(frame.x / ratio), qRound(frame.y / ratio),
                             qRound(frame.width / ratio), qRound(frame.height / ratio))
                .toImage();
        EXPECT_TRUE(shot.save(test::artefactPath(
            QStringLiteral("%1-at-%2.png")
                .arg(QString::fromLatin1(name).toLower(), QString::fromStdString(factorName())))));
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

}  // namespace
}  // namespace brindle

// A 2200 x 1200 screen with a panel along its bottom.
fennick::test::DesktopShape fennick::test::desktopShape() {
    return screenWithPanel(brindle::kScreenWidth, brindle::kScreenHeight, brindle::kPanelHeight);
}

// Where the rules the programs set up place a dialog, on a private desktop
// (Xvfb with openbox), read back from the X window tree: a dialog is
// centred over its window, frame over frame, each time it is shown, also
// after its window has moved while it was hidden, unless its program placed
// it, and then it opens where it was put each time; a message box is
// centred with the size its text gives it, which it takes only as it is
// shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>

#include "desktop_session.h"
#include "x_window_checks.h"
#include "x_windows.h"

namespace {

using fennick::test::desktopWindows;
using fennick::test::XRect;

// Shows `window` and waits until the window manager has framed it and Qt
// knows where.
void showPlaced(QWidget& window) {
    window.show();
    ASSERT_TRUE(fennick::test::placedOnX(*desktopWindows(), window));
}

XRect frameOf(const QWidget& window) {
    return fennick::test::frameOnX(*desktopWindows(), window);
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        if (desktopWindows() == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
        main_.setWindowTitle(QStringLiteral("Main"));
        main_.setGeometry(80, 80, 560, 420);
        showPlaced(main_);
    }
    QWidget main_;
};

TEST_F(Placement, ADialogIsCentredOverItsWindowEachTimeItIsShown) {
    QDialog dialog(&main_);
    dialog.setWindowTitle(QStringLiteral("Dialog"));
    dialog.resize(220, 140);
    showPlaced(dialog);
    EXPECT_TRUE(fennick::test::centredOver(frameOf(dialog), frameOf(main_)));
    dialog.hide();
    main_.move(main_.pos() + QPoint(200, 120));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frameOf(main_).x > 200; }, fennick::test::kDesktopWaitMs))
        << "the main window did not move: "
        << fennick::test::placementOnX(*desktopWindows(), main_);
    ASSERT_TRUE(fennick::test::placedOnX(*desktopWindows(), main_));
    showPlaced(dialog);
    EXPECT_TRUE(fennick::test::centredOver(frameOf(dialog), frameOf(main_)))
        << "shown again after its window moved";
}

TEST_F(Placement, ADialogItsProgramPlacedOpensWhereItWasPutEachTime) {
    QDialog dialog(&main_);
    dialog.setWindowTitle(QStringLiteral("Placed"));
    dialog.resize(220, 140);
    dialog.move(500, 400);
    showPlaced(dialog);
    const XRect first = frameOf(dialog);
    EXPECT_FALSE(fennick::test::centredOver(first, frameOf(main_)));
    EXPECT_NEAR(first.x, 500, fennick::test::kCentredWithin);
    EXPECT_NEAR(first.y, 400, fennick::test::kCentredWithin);
    dialog.hide();
    showPlaced(dialog);
    const XRect second = frameOf(dialog);
    EXPECT_EQ(second.x, first.x);
    EXPECT_EQ(second.y, first.y);
}

TEST_F(Placement, AMessageBoxIsCentredWithTheSizeOfItsText) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Box"),
                    QStringLiteral("A text long enough to make the box wider than it starts "
                                   "out, and a second sentence after it.\nA third line."),
                    QMessageBox::Ok, &main_);
    showPlaced(box);
    EXPECT_TRUE(fennick::test::centredOver(frameOf(box), frameOf(main_)));
}

}  // namespace

// Where the rules the programs set up place a dialog, on a private desktop
// (Xvfb with openbox), read back from the X window tree: a dialog is
// centred over its window, frame over frame, each time it is shown, also
// after its window has moved while it was hidden, unless its program placed
// it, and then it opens where it was put each time; a message box is
// centred with the size its text gives it, which it takes only as it is
// shown. When the active window closes, the window it was opened over, or
// the modal window still open, gets the keyboard back, however many close
// together; but never from another program the user moved to.

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "desktop_session.h"
#include "x_window_checks.h"
#include "x_windows.h"
#include "xkeys.h"
// Xlib's macros clash with GoogleTest and Qt: include it last.
#include <X11/Xlib.h>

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

using namespace fennick::test::keys;
using fennick::test::pressOnDesktop;
using fennick::test::waitFor;

// The window that has the keyboard after each way the active window closes
// by keys: the window under it is the active one again, Qt's and the X
// server's (the key pressed next reaches it), whatever closed with it.
TEST_F(Placement, TheWindowUnderAClosingOneGetsTheKeyboardBack) {
    struct Row {
        const char* name;
        // Builds what is opened over the main window and returns the
        // window that should have the keyboard at the end.
        std::function<QWidget*(QDialog& dialog, std::list<QTimer>& waits)> act;
    };
    const std::vector<Row> rows = {
        {"a box answered over its dialog",
         [](QDialog& dialog, std::list<QTimer>& waits) -> QWidget* {
             QTimer& wait = waits.emplace_back();
             fennick::test::whenBoxIsActive(wait,
                                            [](QMessageBox& box) { pressOnDesktop(kReturn, box); });
             QMessageBox::information(&dialog, QStringLiteral("Box"), QStringLiteral("Told."));
             return &dialog;
         }},
        {"a dialog that closes as its question is answered",
         [this](QDialog& dialog, std::list<QTimer>& waits) -> QWidget* {
             QTimer& wait = waits.emplace_back();
             fennick::test::whenBoxIsActive(
                 wait, [](QMessageBox& box) { pressOnDesktop(alt('y'), box); });
             if (QMessageBox::question(&dialog, QStringLiteral("Question"),
                                       QStringLiteral("Replace it?")) == QMessageBox::Yes)
                 dialog.accept();
             return &main_;
         }},
        {"a dialog closed by Escape",
         [this](QDialog& dialog, std::list<QTimer>&) -> QWidget* {
             pressOnDesktop(kEscape, dialog);
             return &main_;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(fennick::test::activateOnDesktop(main_));
        QDialog dialog(&main_);
        dialog.setWindowTitle(QStringLiteral("Dialog"));
        auto* field = new QLineEdit(&dialog);
        field->resize(200, 30);
        dialog.resize(240, 120);
        std::list<QTimer> waits;
        QWidget* expected = nullptr;
        bool activeAtTheEnd = false;
        fennick::test::runModal(dialog, [&] {
            expected = row.act(dialog, waits);
            if (expected == &dialog)
                activeAtTheEnd = waitFor([&] { return dialog.isActiveWindow(); });
        });
        if (expected == &main_)
            activeAtTheEnd = waitFor([&] { return main_.isActiveWindow(); });
        const QWidget* active = QApplication::activeWindow();
        EXPECT_TRUE(activeAtTheEnd)
            << "the keyboard went to "
            << (active != nullptr ? active->windowTitle().toStdString() : "no window");
        if (HasFailure())
            return;
    }
}

// A dialog that closes while the user works in another program's window (it
// ends on its own, as one for a finished task does) gives that program's
// keyboard to no window of ours: the other window keeps it, also once the
// window manager has handled whatever the program asked of it meanwhile.
TEST_F(Placement, AClosingDialogTakesNoKeyboardFromAnotherProgram) {
    std::string why;
    const auto other = fennick::test::KeyWindow::open(fennick::test::desktopDisplay(), &why);
    ASSERT_TRUE(other) << why;
    const unsigned long otherWindow = other->window();
    QDialog dialog(&main_);
    dialog.setWindowTitle(QStringLiteral("Dialog"));
    dialog.resize(240, 120);
    showPlaced(dialog);
    ASSERT_TRUE(fennick::test::activateOnDesktop(dialog));
    // The user moves to the other program's window.
    desktopWindows()->activate(otherWindow);
    ASSERT_TRUE(waitFor([&] {
        return desktopWindows()->hasInputFocus(otherWindow) &&
               QGuiApplication::applicationState() != Qt::ApplicationActive;
    })) << "the other program's window never got the keyboard";

    dialog.accept();
    // The rules' work for the closing runs once the events of the moment
    // have; what it asked of the X server and the window manager then goes
    // out, and is handled.
    bool rulesRan = false;
    QTimer::singleShot(0, &main_, [&] { rulesRan = true; });
    ASSERT_TRUE(waitFor([&] { return rulesRan; }));
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    XSync(x11->display(), False);
    ASSERT_TRUE(desktopWindows()->windowManagerCaughtUp()) << "the window manager never answered";
    QCoreApplication::processEvents();
    const QWidget* active = QApplication::activeWindow();
    EXPECT_TRUE(desktopWindows()->hasInputFocus(otherWindow))
        << "the other program's window lost the keyboard to "
        << (active != nullptr ? active->windowTitle().toStdString() : "no window of ours");
    EXPECT_EQ(active, nullptr);
}

}  // namespace

// Entry point of the test programs that run windows on a private desktop
// (desktop_session.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <memory>

#include "desktop_session.h"
#include "desktop_windows.h"
#include "run_tests.h"
#include "x_windows.h"
#include "xvfb.h"

namespace fennick::test {
namespace {

std::unique_ptr<KeyPresser> keyboard;
std::unique_ptr<XWindows> windowTree;
const XDesktop* theDesktop = nullptr;
std::string display;
std::string why;

}  // namespace

// The desktop of a program that does not ask for another.
__attribute__((weak)) DesktopShape desktopShape() {
    return {};
}

KeyPresser* desktopKeys() {
    return keyboard.get();
}

XWindows* desktopWindows() {
    return windowTree.get();
}

WindowManagerPause::WindowManagerPause() {
    if (theDesktop != nullptr)
        theDesktop->pauseWindowManager(true);
}

WindowManagerPause::~WindowManagerPause() {
    if (theDesktop != nullptr)
        theDesktop->pauseWindowManager(false);
}

const std::string& desktopDisplay() {
    return display;
}

const std::string& noDesktopReason() {
    return why;
}

}  // namespace fennick::test

int main(int argc, char** argv) {
    using namespace fennick::test;
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<XDesktop> desktop;
    std::unique_ptr<BottomPanel> panel;
    if (XDesktop::installed(&why)) {
        const DesktopShape shape = desktopShape();
        desktop = XDesktop::start(&why, shape.screen);
        if (desktop && shape.panelHeight > 0)
            panel = BottomPanel::open(desktop->display(), shape.panelHeight, &why);
        if (desktop && (panel || shape.panelHeight == 0))
            keyboard = KeyPresser::open(desktop->display(), &why);
        if (keyboard) {
            windowTree = XWindows::open(desktop->display());
            if (!windowTree)
                why = "cannot open display " + desktop->display();
        }
        if (!windowTree) {
            std::fprintf(stderr, "no desktop for the tests: %s\n", why.c_str());
            return 1;
        }
        display = desktop->display();
        theDesktop = desktop.get();
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", QByteArray::fromStdString(display));
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        // The window rules the programs set up as they start (each program's
        // icon is its own).
        fennick::setUpDesktopWindows(QIcon());
        result = fennick::test::runAllTests();
    }
    // The connections go before the desktop does.
    theDesktop = nullptr;
    windowTree.reset();
    keyboard.reset();
    return result;
}

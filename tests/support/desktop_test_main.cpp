// Entry point of the test programs that run windows on a private desktop
// (desktop_session.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// A thread that lets the window manager go on once the pause's time is up,
// should the test still hold it then (its own thread waiting on something
// that waits for the window manager).
struct WindowManagerPause::Watch {
    std::string refused;  // why the window manager was not stopped
    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;
    bool timedOut = false;
    std::thread thread;
};

WindowManagerPause::WindowManagerPause() : watch_(std::make_unique<Watch>()) {
    if (theDesktop == nullptr) {
        watch_->refused = "there is no desktop";
        return;
    }
    watch_->refused = theDesktop->pauseWindowManager();
    if (!watch_->refused.empty())
        return;
    Watch& watch = *watch_;
    const XDesktop& desktop = *theDesktop;
    watch.thread = std::thread([&watch, &desktop] {
        std::unique_lock lock(watch.mutex);
        if (!watch.ended.wait_for(lock, std::chrono::milliseconds(kWindowManagerPauseMs),
                                  [&watch] { return watch.over; })) {
            watch.timedOut = true;
            desktop.resumeWindowManager();
        }
    });
}

WindowManagerPause::~WindowManagerPause() {
    if (!watch_->thread.joinable())
        return;
    {
        const std::lock_guard lock(watch_->mutex);
        watch_->over = true;
    }
    watch_->ended.notify_one();
    watch_->thread.join();
    if (watch_->timedOut) {
        ADD_FAILURE() << "the window manager was held still for " << kWindowManagerPauseMs / 1000
                      << " s, until the pause's time was up: something the test did waited for "
                         "it meanwhile";
    } else {
        theDesktop->resumeWindowManager();
    }
}

::testing::AssertionResult WindowManagerPause::held() const {
    if (watch_->refused.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the window manager could not be held still: " << watch_->refused;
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

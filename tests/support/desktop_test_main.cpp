// Entry point of the test programs that run windows on a private desktop
// (desktop_session.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <memory>

#include "desktop_session.h"
#include "dialog_keys.h"
#include "xvfb.h"

namespace fennick::test {
namespace {

std::unique_ptr<KeyPresser> keyboard;
std::string display;
std::string why;

}  // namespace

KeyPresser* desktopKeys() {
    return keyboard.get();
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
    if (XDesktop::installed(&why)) {
        desktop = XDesktop::start(&why);
        if (desktop)
            keyboard = KeyPresser::open(desktop->display(), &why);
        if (!keyboard) {
            std::fprintf(stderr, "no desktop for the tests: %s\n", why.c_str());
            return 1;
        }
        display = desktop->display();
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", QByteArray::fromStdString(display));
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        fennick::setUpDialogKeys();
        result = RUN_ALL_TESTS();
    }
    keyboard.reset();
    return result;
}

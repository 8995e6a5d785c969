#pragma once
// A test program whose windows run on a private desktop: an Xvfb server with
// a window manager, Qt's X11 platform on it, the programs' dialog keys set up
// (fennick::setUpDialogKeys), and a keyboard that presses real keys there.
// desktop_test_main.cpp starts it all before the tests run; where Xvfb or
// openbox is missing the tests skip (the application then runs offscreen).

#include <ostream>
#include <string>
#include <vector>

#include "xkeys.h"

class QWidget;

namespace fennick::test {

// The keyboard on the desktop; null where there is no desktop.
KeyPresser* desktopKeys();
// The desktop's display (":N"); empty where there is none.
const std::string& desktopDisplay();
// Why there is no desktop.
const std::string& noDesktopReason();

// A key as the desktop's keyboard presses it and as Qt then names it.
struct DesktopKey {
    const char* name;
    const char* id;  // the name as a test's name may hold it
    unsigned long symbol;
    std::vector<unsigned long> modifiers;
    int qtKey;
};
void PrintTo(const DesktopKey& key, std::ostream* out);

namespace keys {
extern const DesktopKey kReturn;
extern const DesktopKey kKeypadEnter;
extern const DesktopKey kSpace;
extern const DesktopKey kTab;
extern const DesktopKey kCtrlTab;
extern const DesktopKey kCtrlShiftTab;
extern const DesktopKey kCtrlPageDown;
extern const DesktopKey kCtrlPageUp;
}  // namespace keys

// Presses `key` on the desktop and returns once Qt has taken its press and
// its release, or `window` has closed (or has given way to a dialog of its
// own, which then takes the release). A key that never comes is a test
// failure.
void pressOnDesktop(const DesktopKey& key, const QWidget& window);

}  // namespace fennick::test

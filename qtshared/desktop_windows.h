#pragma once
// What every top-level window of the two programs does on a desktop: it
// shows its program's icon (set once for the application, so dialogs and
// message boxes get it too) and it is wide enough for the window manager to
// show its whole title.

#include <QIcon>

class QWidget;

namespace fennick {

// The width a window needs for its title bar to show the whole title: the
// title in the title-bar font, drawn bold as window managers draw it, plus
// room for the window's icon and its buttons.
int titleBarWidth(const QWidget& window);

// The height of a title bar that shows the window's title: the title-bar
// font or the style's title bar, whichever is higher.
int titleBarHeight(const QWidget& window);

// Raises the window's width (its minimum, or its fixed width) to
// titleBarWidth() when it is narrower.
void fitTitle(QWidget& window);

// What both programs set up as they start, and the test desktop with them:
// `icon` becomes the icon of every window of the application
// (QGuiApplication::setWindowIcon), and every window follows the rules, in
// this order: every group box is named by its own title (groupNameRule()),
// every button that shows only "..." is named (ellipsisButtonRule()),
// every dialog is fitted to its title whenever it is shown or its title
// changes while shown, every dialog and message box is placed
// (placementRule()), the window under one that closes gets the keyboard
// back, every window takes the keys of dialogKeysRule(), and a
// screen reader holds of every combo box what it shows (comboTextRule(),
// comboTypeAheadRule()), of every menu item and of every widget's tip
// what it is now (menuItemRule(), tipDescriptionRule()) and of every list
// it enters by keys the current item (currentItemRule()).
// Needs a QApplication, before the first window is made; calling it again
// only changes the icon.
void setUpDesktopWindows(const QIcon& icon);

}  // namespace fennick

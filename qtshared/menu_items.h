#pragma once
// What a screen reader keeps of the items of menus, kept to what they are.
//
// A screen reader keeps what it read of a menu item (its name, whether it
// is available, whether it is checked) and reads it again only when told
// that it changed. Qt tells a widget's changes of state, but of a menu
// item it tells none: an item enabled after it was read would be heard as
// unavailable, one greyed as available, a choice checked since as not
// checked. (A tool bar button that shows the same command is a widget:
// Qt tells its name and states, and tipDescriptionRule() its tip.)

class QEvent;
class QObject;

namespace fennick {

// The rule that tells assistive technology of every change of an item of
// any menu or menu bar of the application as it happens, whoever makes it:
// of its name (its text), of its enabled and of its checked state, both
// ways. An action is watched from the moment it is first added to a widget
// (a menu, a menu bar, a tool bar). It is among the rules
// setUpDesktopWindows() sets up.
void menuItemRule(QObject* watched, QEvent* event);

}  // namespace fennick

#pragma once
// Keys that every window of the two programs takes alike. Qt's dialogs
// already press the focused push button on Enter and Space, press the
// default button on Enter elsewhere and cancel on Esc; this adds what Qt
// leaves out:
//
// - Enter in an editable field or editable combo box whose inline completion
//   is showing (its text selected to the end, as it is when the field is
//   reached by Tab) takes the text as it shows and goes on to the dialog's
//   default button at once. Qt's completer would take that first Enter for
//   itself, and put its own first match into the field.
// - Tab and Shift+Tab leave every table and list for the next or previous
//   control; the arrow keys move inside it. (A table view would otherwise
//   walk its cells with Tab and wrap round at the end, so the keyboard never
//   gets out.)
// - Tab and Shift+Tab enter a group of exclusive radio buttons at its
//   checked button; the arrow keys move within the group. Qt keeps one Tab
//   stop per group only once a button of it has had the focus, and until
//   then Tab lands on the group's first button whichever is checked. A group
//   whose checked button cannot take the focus (disabled or hidden) is
//   entered at its first button that can. (A group is a QButtonGroup, as
//   every group of radio buttons in the programs is.)
//
// Each is set once, where Qt announces the change, not at each key: a table
// or list gives up Tab when it is polished, and a group's Tab stop follows
// its checked button as the button is polished, is toggled, or is enabled,
// shown or hidden, and as the focus leaves it.

class QEvent;
class QObject;

namespace fennick {

// The rule for every window of the application (setUpDesktopWindows()
// lists it among the others): called with each event of the application
// before its object receives it, and never keeps it from the object.
void dialogKeysRule(QObject* watched, QEvent* event);

}  // namespace fennick

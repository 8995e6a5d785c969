#pragma once
// Lists, tables and trees as a screen reader meets them.
//
// Qt tells a reader the focus is on a list's current item when the current
// item changes, and on the list itself when the list takes the focus. On
// the first entry by keys, the list makes its first item the current one
// before it is told to have the focus, so the reader ends on the list
// alone; on a later entry the current item does not change and is not told
// at all. Either way the reader does not hear where in the list the keys
// now act.

class QEvent;
class QObject;

namespace fennick {

// The rule that makes every list, table and tree (every item view) that
// takes the focus by keys (Tab, Shift+Tab, an access key, its window
// activated, or the program) tell a screen reader, once Qt has told of the
// list, that the focus is on its current item, where it has one. A click
// tells the item it chooses itself, and the list of a combo box is left to
// the box. It is among the rules setUpDesktopWindows() sets up.
void currentItemRule(QObject* watched, QEvent* event);

}  // namespace fennick

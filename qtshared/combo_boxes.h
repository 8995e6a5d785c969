#pragma once
// What a screen reader holds of a combo box, kept to what the box shows.
//
// On this platform Qt names a combo box by the text it shows (an editable
// one by the text in its field) and tells a new item as the box's new
// value, which the AT-SPI bridge passes on as a change of its name; it
// tells nothing when only the text of an editable box changes, so a reader
// that keeps what it read still says the item the box showed before. And
// as the user types ahead in a closed box (a letter or digit picks the next
// item that starts with it), Qt moves its list's current item, and its
// list view tells each move as the focus of an item of the hidden list: the
// reader's focus leaves the box, and the box's changes after that go
// unheard.

class QEvent;
class QObject;

namespace fennick {

// The rule that makes every editable combo box tell a screen reader its
// new name whenever its text changes other than by a new item (which Qt
// tells itself): as the user types, and as the program sets the text. It
// acts as a combo box is polished. It is among the rules
// setUpDesktopWindows() sets up.
void comboTextRule(QObject* watched, QEvent* event);

// The rule that keeps a screen reader on a closed combo box while the user
// types ahead in it: for that key, the box's list keeps its news to itself
// (its selection model's signals are held back), so that only the box
// tells its new item. The list is the same as Qt leaves it after the key;
// a key that opens the list (Space) is left alone, and so is every key
// while the list is open. It is among the rules setUpDesktopWindows() sets
// up.
void comboTypeAheadRule(QObject* watched, QEvent* event);

}  // namespace fennick

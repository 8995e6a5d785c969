#pragma once
// News for a screen reader about a result that shows away from the focus:
// a value that a worker puts into a field the user is not on, a picture
// that arrives while the focus is on a button. A screen reader on this
// platform speaks what changes on the object that has the focus, and stays
// silent about the rest of the window; so the news becomes, for as long as
// the focus stays there, the description of the control that has it.

class QString;
class QWidget;

namespace fennick {

// Tells `news` at the focus of `window` (its focus widget; the window itself
// when none): that control's accessible description is `news` until the
// focus leaves it, when its own description comes back. The same news
// twice is heard twice.
void tellAtFocus(QWidget& window, const QString& news);

}  // namespace fennick

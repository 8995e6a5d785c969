#pragma once
// Items of the program's menus for assistive technology. A menu text
// carries its accelerator behind a tab ("&New\tCtrl+N"), which the menu
// shows in a column of its own; read whole, the item would be named
// "New<tab>Ctrl+N". An item marked here is named by its text up to the tab,
// without access-key markers, and gives what follows the tab (or its
// shortcut) as its accelerator and as the key binding of its action.
//
// An item that opens a menu (a title of the menu bar, or an item that
// opens a submenu) says so: it is expandable, collapsed while its menu is
// closed and expanded while it is open, has the menu as its one child and
// the action that shows it. The AT-SPI bridge of Qt 6.4 leaves Qt's popup
// state out of what it sends, but sends these. When a submenu closes and
// leaves the menu it came from open on its item (Left or Esc), the focus is
// told to be back on that item, as Qt does for every other move in a menu.
// Changes of an item's text and states are told as they happen by the
// application's menu rule (menu_items.h), as for every other menu item.
// Everything else reads as Qt's own menu items do.

class QAction;

namespace brindle {

// Marks `action`, an item of the menus (a command, or the menu action of a
// menu or submenu), to be read so (before anything asks for its item).
void readAsMenuItem(QAction* action);

}  // namespace brindle

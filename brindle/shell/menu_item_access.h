#pragma once
// Menu items of the program's commands for assistive technology. A menu
// text carries its accelerator behind a tab ("&New\tCtrl+N"), which the menu
// shows in a column of its own; read whole, the item would be named
// "New<tab>Ctrl+N". An item of a command marked here is named by its text
// up to the tab, without access-key markers, and gives what follows the tab
// as its accelerator. Everything else reads as Qt's own menu items do.

class QAction;

namespace brindle {

// Marks `action`, a command of the menus, to be read so (before anything
// asks for its item).
void readAsMenuCommand(QAction* action);

}  // namespace brindle

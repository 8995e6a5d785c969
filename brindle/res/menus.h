#pragma once
// The main menu and the two toolbars as data.

#include <span>

#include "res/strings.h"

namespace brindle::res {

struct MenuNode {
    enum class Kind { Command, Separator, Submenu, RecentFiles };
    Kind kind;
    int id = 0;  // command id; the first recent-file id for RecentFiles
    Text text;   // for RecentFiles: the text shown while the list is empty
    std::span<const MenuNode> children = {};
};

// Menu 128: the top-level submenus in order.
std::span<const MenuNode> mainMenu();

// Where menu 128 keeps Tool > "&Download Firmware..." > "Download Quillon":
// item 4 of the submenu at position 3 of the submenu at position 2.
inline constexpr int kToolMenuPosition = 2;
inline constexpr int kDownloadFirmwarePosition = 3;
inline constexpr int kDownloadQuillonPosition = 4;

// The buttons of toolbar 128 or 399 by command id; 0 is a separator.
std::span<const int> toolbarButtons(int toolbarId);

// The menu text of command `id` (searching menu 128), or of a toolbar-only
// command its tooltip text; null when the command has neither.
const Text* commandText(int id);

// `text` without "&" markers, without the accelerator behind a tab and
// without a trailing "...".
QString plainCommandText(std::string_view text);

// What the toolbar button of command `id` is called (its name for
// assistive technology and its tooltip): its menu text, plain, or for a
// command whose menu text names it only under its menu ("Selected..." under
// Print) the command's whole name.
QString toolbarButtonName(int id, Language language);

// What the status bar says while the pointer rests on a command (menu item
// or toolbar button): the string table's description of the command when
// it has one (its first line), else the command's own text, plain.
QString commandPrompt(int id, std::string_view commandText, Language language);

}  // namespace brindle::res

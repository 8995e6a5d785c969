#pragma once
// Toolbar icons, drawn as small pictograms.

#include <QIcon>

namespace brindle::res {

// The icon of a toolbar command; a null icon for a command without one.
QIcon commandIcon(int commandId);
// The program's own icon (window and desktop entry).
QIcon applicationIcon();

}  // namespace brindle::res

#pragma once
// Toolbar icons, drawn as small pictograms.

#include <QIcon>
#include <QImage>

namespace brindle::res {

// The icon of a toolbar command; a null icon for a command without one.
// Drawn for the size and device pixel ratio it is shown at.
QIcon commandIcon(int commandId);
// Its picture at `pixels` device pixels: what the icon shows at that size.
QImage commandIconPicture(int commandId, int pixels);
// The program's own icon (window and desktop entry), drawn so too.
QIcon applicationIcon();
QImage applicationIconPicture(int pixels);

}  // namespace brindle::res

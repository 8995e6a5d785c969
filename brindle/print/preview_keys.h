#pragma once
// Qt's print preview window made usable by keys and heard by a screen
// reader. As Qt builds it, its commands are tool bar buttons, which Tab
// never reaches (Print and Page setup among them); the focus starts on the
// unnamed box that holds the page view; the page field and the zoom box have
// no name, the page count beside the field ("/ 7") is read as the window's
// description, and the zoom box is never heard to change when a command
// zooms. This works on the window as Qt documents it: its tool bar and the
// tool bar's widgets, found by their types.

class QPrintPreviewDialog;

namespace brindle {

// Before the preview is shown: every tool bar button is a Tab stop, in the
// bar's order (Space runs its command); the page view, which scrolls by the
// arrow keys, takes the first focus and is heard as "Page preview"; the
// page field is heard as "Page", described by the page count ("of 7"); the
// zoom box is heard as "Zoom", and each change of the zoom it shows is told
// as a change of its value; the page count is heard as "7 pages", which is
// then the window's description.
void prepareForKeys(QPrintPreviewDialog& preview);

}  // namespace brindle

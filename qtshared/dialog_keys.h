#pragma once
// Keys that every dialog of the two programs takes alike. Qt's dialogs
// already press the focused push button on Enter and Space, press the
// default button on Enter elsewhere and cancel on Esc; this adds what Qt
// leaves out:
//
// - Enter in an editable field or editable combo box whose inline completion
//   is showing (its text selected to the end, as it is when the field is
//   reached by Tab) takes the text as it shows and goes on to the dialog's
//   default button at once. Qt's completer would take that first Enter for
//   itself, and put its own first match into the field.

namespace fennick {

// Installs the handling for every dialog of the application. Needs a
// QApplication; calling it again does nothing.
void setUpDialogKeys();

}  // namespace fennick

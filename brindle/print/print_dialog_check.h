#pragma once
// Print to a file from Qt's print dialog, checked as the save will follow
// the path. Qt's print dialog (Qt 6 on Linux) tests the output file of
// "Print to File (PDF)" itself as Print is pressed: it opens the file for
// appending, through any link on its path, creating it where it was not,
// and removes it by its path again. The dialog's Print button is given the
// program's check in its place.
//
// That reaches into Qt's dialog, which documents none of it. What it relies
// on (print_runner_test checks each on the Qt it is built with):
// - the dialog's own button box, a direct child QDialogButtonBox with an Ok
//   button (Print), whose accepted() runs the dialog's private slot
//   _q_checkFields(), Qt's check, through one connection made by the slot's
//   name;
// - the output file's field, a QLineEdit named "filename", enabled exactly
//   when "Print to File (PDF)" is chosen;
// - a relative file name given to the printer from the home folder;
// - the option QAbstractPrintDialog::PrintToFile, which offers the file
//   choice (public).
// Each is found before anything is changed. Where one is not as expected
// nothing is changed and the caller refuses Print to a file: the dialog
// then offers printers alone, or the program says why it prints nothing.

#include <QString>
#include <functional>
#include <string>

class QPrintDialog;
class QWidget;

namespace brindle {

// Whether a PDF may be printed to `path` (absolute): refused (and told)
// where the save would fail, asked where a file is there.
using PrintFileCheck = std::function<bool(const QString& path)>;

// The output file as the print dialog gives it to the printer: a relative
// name is taken from the home folder, not from the current folder.
QString printDialogOutputPath(const QString& typed);

// Gives the Print button of `dialog` the program's file check in place of
// Qt's: with "Print to File (PDF)" chosen, Print asks `mayPrintTo` about
// the file's absolute path (printDialogOutputPath()) and closes the dialog
// (accepting it) only on yes; with a printer chosen, Qt's own check runs,
// which tests no file. False, with the dialog as it was, where its parts
// are not as this relies on.
bool takeOverFileCheck(QPrintDialog& dialog, PrintFileCheck mayPrintTo);

// Whether takeOverFileCheck() took `dialog` over.
bool fileCheckTakenOver(const QPrintDialog& dialog);

// Watches `window` for print dialogs that open over it and were not taken
// over (the print preview's own Print, should its button not be found as
// expected): each is taken over as it first shows; one that cannot be is
// closed again each time it shows, before it takes any input, and
// `refused` is called to say why.
void guardPrintDialogsOver(QWidget& window, PrintFileCheck mayPrintTo,
                           std::function<void()> refused);

// Why Print to a file is not offered: the Qt version, and what follows
// (`followingText`, such as "Choose a printer.").
std::string printToFileRefusedText(const std::string& followingText);

}  // namespace brindle

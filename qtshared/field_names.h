#pragma once
// Names of fields for assistive technology. A field beside a label takes
// its name from the label (the label's buddy); a field without a label of
// its own is given a name that says what it holds. An editable combo box
// shows a text entry of its own, which a screen reader names apart: it gets
// the same name.

#include <QString>

class QEvent;
class QFormLayout;
class QGroupBox;
class QLabel;
class QObject;
class QWidget;

namespace fennick {

// `text` as a listener hears it: without access-key markers ("&&" is one
// "&"), with each line break or tab and the blanks around it turned into
// one blank.
QString spokenText(const QString& text);

// `text` with its Windows line breaks ("\r\n", or a "\r" alone) turned into
// the line breaks a Qt label shows and a screen reader reads as one: the
// programs' own texts carry them, as they are.
QString shownText(const QString& text);

// Makes `label` the label of `field`. A label text that reads badly as a
// name (broken over lines) names the field in one line.
void labelField(QLabel* label, QWidget* field);

// Names `field`, which has no label: `name` as a listener hears it. A
// combo box gets a hidden label of its own that says it, since that is
// where a screen reader on this platform takes a combo box's name from.
void nameField(QWidget* field, const QString& name);

// labelField() for every row of `form` that has a label and a field.
void labelFormFields(QFormLayout* form);

// Names `box` by its own title as a listener hears it (an empty title
// leaves the name alone).
void nameGroup(QGroupBox* box);

// The rule that makes every titled group box of the application heard by
// its own title, not by the title of a group box it sits in: nameGroup()
// before it is first shown and whenever it is shown again. It is among the
// rules setUpDesktopWindows() sets up.
void groupNameRule(QObject* watched, QEvent* event);

// The rule that names every button that shows only an ellipsis ("...", as
// the file chooser of Qt's own Print dialog does), which a listener would
// otherwise hear as its dots: by its tool tip, else as "Browse", before it
// is first shown. A button with a name of its own keeps it. It is among the
// rules setUpDesktopWindows() sets up.
void ellipsisButtonRule(QObject* watched, QEvent* event);

// The rule that tells assistive technology of every new tip of a widget
// that is described by its tip (one without a description of its own, as a
// tool bar button that shows a command): a screen reader keeps the
// description it read. It is among the rules setUpDesktopWindows() sets up.
void tipDescriptionRule(QObject* watched, QEvent* event);

// The texts a dialog shows that name no field, as a listener hears them
// (the window's description): each static text (a label without a field
// of its own, a drawn message) shown in `dialog`, on whichever page of it,
// in the order the dialog holds them. A text that a label names reads
// "Label: text"; a text alone in a titled box with no field reads
// "Title: text". Empty when there is none.
QString staticTexts(QWidget* dialog);

// Makes every dialog of the application heard with its static texts as its
// description (staticTexts()), unless it has a description of its own: a
// screen reader hears where the user is and why a page is greyed, though
// Tab never reaches those texts. Calling it again does nothing.
void setUpStaticTexts();

// groupNameRule() alone, for tests of widgets without the other rules.
// Needs a QCoreApplication; calling it again does nothing.
void setUpGroupNames();

}  // namespace fennick

#pragma once
// Names of fields for assistive technology. A field beside a label takes
// its name from the label (the label's buddy); a field without a label of
// its own is given a name that says what it holds. An editable combo box
// shows a text entry of its own, which a screen reader names apart: it gets
// the same name.

#include <QString>

class QFormLayout;
class QLabel;
class QWidget;

namespace fennick {

// `text` as a listener hears it: without access-key markers ("&&" is one
// "&"), with each line break or tab and the blanks around it turned into
// one blank.
QString spokenText(const QString& text);

// Makes `label` the label of `field`. A label text that reads badly as a
// name (broken over lines) names the field in one line.
void labelField(QLabel* label, QWidget* field);

// Names `field`, which has no label: `name` as a listener hears it.
void nameField(QWidget* field, const QString& name);

// labelField() for every row of `form` that has a label and a field.
void labelFormFields(QFormLayout* form);

}  // namespace fennick

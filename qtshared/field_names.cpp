#include "field_names.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace fennick {

namespace {

// The text entry of an editable combo box hears the combo box's name.
void nameEntry(QWidget* field, const QString& name) {
    if (auto* combo = qobject_cast<QComboBox*>(field); combo != nullptr && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(name);
}

}  // namespace

QString spokenText(const QString& text) {
    QString spoken;
    spoken.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;  // the marker goes; "&&" leaves one "&"
        spoken += text[i];
    }
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\t\\r\\n]+\\s*"));
    return spoken.replace(breaks, QStringLiteral(" ")).trimmed();
}

void labelField(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    const QString spoken = spokenText(label->text());
    // The label's own text names the field unless it is broken over lines.
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]"));
    field->setAccessibleName(label->text().contains(breaks) ? spoken : QString());
    nameEntry(field, spoken);
}

void nameField(QWidget* field, const QString& name) {
    const QString spoken = spokenText(name);
    field->setAccessibleName(spoken);
    nameEntry(field, spoken);
}

void labelFormFields(QFormLayout* form) {
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
        auto* text = label != nullptr ? qobject_cast<QLabel*>(label->widget()) : nullptr;
        if (text != nullptr && field != nullptr && field->widget() != nullptr)
            labelField(text, field->widget());
    }
}

}  // namespace fennick

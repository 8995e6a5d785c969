#include "field_names.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVariant>

#include "application_watch.h"

namespace fennick {

namespace {

// The text entry of an editable combo box hears the combo box's name.
void nameEntry(QWidget* field, const QString& name) {
    if (auto* combo = qobject_cast<QComboBox*>(field); combo != nullptr && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(name);
}

const char* const kNameLabel = "fennick-name-label";

// The hidden label that names a combo box which has no label on screen. Qt
// relates a label to its buddy only while the two share a parent, so it
// follows the combo box when a layout moves the combo box into a box, and it
// goes with the combo box.
class NameLabel final : public QLabel {
public:
    explicit NameLabel(QComboBox* combo) : QLabel(combo->parentWidget()) {
        setObjectName(QLatin1String(kNameLabel));
        setTextFormat(Qt::PlainText);
        hide();
        setBuddy(combo);
        combo->installEventFilter(this);
        combo->setProperty(kNameLabel, QVariant::fromValue<QObject*>(this));
        connect(combo, &QObject::destroyed, this, &QObject::deleteLater);
    }

    ~NameLabel() override {
        if (QWidget* combo = buddy(); combo != nullptr)
            combo->setProperty(kNameLabel, QVariant());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ParentChange && watched == buddy()) {
            setParent(buddy()->parentWidget());
            hide();
        }
        return false;
    }
};

// The label of `combo` that nameField() made, if any.
NameLabel* nameLabelOf(const QComboBox* combo) {
    return dynamic_cast<NameLabel*>(combo->property(kNameLabel).value<QObject*>());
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

QString shownText(const QString& text) {
    return QString(text)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

void labelField(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    const QString spoken = spokenText(label->text());
    // The label's own text names the field unless it is broken over lines;
    // then the field, and the label itself, are read in one line.
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]"));
    const QString oneLine = label->text().contains(breaks) ? spoken : QString();
    field->setAccessibleName(oneLine);
    label->setAccessibleName(oneLine);
    nameEntry(field, spoken);
}

void nameField(QWidget* field, const QString& name) {
    const QString spoken = spokenText(name);
    field->setAccessibleName(spoken);
    nameEntry(field, spoken);
    // On this platform Qt reports a combo box's current item as its name
    // and leaves the accessible name out; the AT-SPI bridge names it by the
    // labelled-by relation to a label whose buddy it is. A combo box without
    // a label on screen gets a hidden one (its "&" doubled, so that it takes
    // no access key).
    if (auto* combo = qobject_cast<QComboBox*>(field); combo != nullptr) {
        NameLabel* label = nameLabelOf(combo);
        if (label == nullptr)
            label = new NameLabel(combo);
        label->setText(QString(spoken).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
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

void nameGroup(QGroupBox* box) {
    if (!box->title().isEmpty())
        box->setAccessibleName(spokenText(box->title()));
}

// Qt names a group box that sits in another one by the outer box's title
// (the title of a widget's group box names the widget unless the widget has
// an accessible name of its own).
void groupNameRule(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Polish && event->type() != QEvent::Show)
        return;
    if (auto* box = qobject_cast<QGroupBox*>(watched); box != nullptr)
        nameGroup(box);
}

void setUpGroupNames() {
    watchApplication({groupNameRule});
}

}  // namespace fennick

#include "field_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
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
    Q_OBJECT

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

// Whether `w` shows on its page of `window`: neither it nor a box it sits
// in is hidden there, a page of a stack counting as shown whichever page
// the stack shows.
bool shownOnItsPage(const QWidget* w, const QWidget* window) {
    for (; w != nullptr && w != window; w = w->parentWidget()) {
        if (w->isHidden() && qobject_cast<const QStackedWidget*>(w->parentWidget()) == nullptr)
            return false;
    }
    return w == window;
}

// Whether `w` is a piece of a control that speaks for itself (a combo
// box's, a spin box's, a list's) or one of Qt's own helpers.
bool insideControl(const QWidget* w, const QWidget* window) {
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    for (const QWidget* up = w->parentWidget(); up != nullptr && up != window;
         up = up->parentWidget()) {
        if (qobject_cast<const QComboBox*>(up) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(up) != nullptr ||
            qobject_cast<const QAbstractItemView*>(up) != nullptr)
            return true;
    }
    return false;
}

// The label of `window` whose field is `w`, if any.
const QLabel* labelOf(const QWidget* w, const QWidget* window) {
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() == w)
            return label;
    }
    return nullptr;
}

// Whether `box` holds nothing the keyboard reaches.
bool holdsNoField(const QWidget* box) {
    for (const QWidget* w : box->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            return false;
    }
    return true;
}

// `part` ended as a sentence, so that the next reads apart from it.
QString sentence(const QString& part) {
    static const QRegularExpression ended(QStringLiteral("[.!?:]$"));
    return part.contains(ended) ? part : part + QLatin1Char('.');
}

// A dialog for assistive technology as Qt's own, with its static texts as
// its description where it has none of its own.
class DescribedDialog final : public QAccessibleWidget {
public:
    explicit DescribedDialog(QWidget* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return staticTexts(widget());
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* describedDialog(const QString& className, QObject* object) {
    auto* dialog = qobject_cast<QDialog*>(object);
    if (dialog == nullptr || className != QLatin1String("QDialog") || !dialog->isWindow())
        return nullptr;
    return new DescribedDialog(dialog);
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

void ellipsisButtonRule(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Polish)
        return;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !button->accessibleName().isEmpty())
        return;
    const QString shown = spokenText(button->text());
    if (shown != QLatin1String("...") && shown != QString(QChar(0x2026)))
        return;
    const QString tip = spokenText(button->toolTip());
    button->setAccessibleName(tip.isEmpty() ? QStringLiteral("Browse") : tip);
}

// Qt sends the widget a ToolTipChange once its new tip is set, and tells
// assistive technology nothing of it.
void tipDescriptionRule(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTipChange || !watched->isWidgetType() ||
        !QAccessible::isActive())
        return;
    auto* widget = static_cast<QWidget*>(watched);
    // A widget not shown has not been read.
    if (!widget->accessibleDescription().isEmpty() || !widget->isVisible())
        return;
    QAccessibleEvent told(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&told);
}

QString staticTexts(QWidget* dialog) {
    QStringList parts;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(w);
        if ((label != nullptr && label->buddy() != nullptr) || insideControl(w, dialog) ||
            !shownOnItsPage(w, dialog))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (face == nullptr || face->role() != QAccessible::StaticText)
            continue;
        const QString text = spokenText(face->text(QAccessible::Name));
        if (text.isEmpty())
            continue;
        const auto* box = qobject_cast<const QGroupBox*>(w->parentWidget());
        if (const QLabel* named = labelOf(w, dialog); named != nullptr) {
            QString name = spokenText(named->text());
            if (name.endsWith(QLatin1Char(':')))
                name.chop(1);
            parts << name.trimmed() + QStringLiteral(": ") + text;
        } else if (box != nullptr && !box->title().isEmpty() && holdsNoField(box)) {
            parts << spokenText(box->title()) + QStringLiteral(": ") + text;
        } else {
            parts << text;
        }
    }
    for (QString& part : parts)
        part = sentence(part);
    return parts.join(QLatin1Char(' '));
}

void setUpStaticTexts() {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(describedDialog);
        return true;
    }();
}

void setUpGroupNames() {
    watchApplication({groupNameRule});
}

}  // namespace fennick

#include "field_names.moc"

#include "pages/settings_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/cp1252.h"
#include "app/interaction.h"
#include "pages/page_text.h"
#include "pages/preview.h"
#include "pages/supplementary_dialog.h"
#include "pages/text_normalize.h"
#include "res/id_name.h"
#include "res/ids.h"

namespace brindle::pages {

struct SettingsPage::Bound {
    const ControlSpec* spec = nullptr;
    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    std::optional<FieldRef> ref;
    std::optional<FieldRange> range;
    bool shown = true;
    bool enabled = true;
    // The control's state right after it was filled from the document.
    int loadedIndex = -1;
    bool loadedChecked = false;
    QString loadedText;
};

namespace {

QString toQString(const std::string& bytes) {
    return QString::fromStdU16String(cp1252ToUtf16(bytes));
}

std::string toBytes(const QString& text) {
    return utf16ToCp1252(text.toStdU16String());
}

bool isEdit(ControlKind kind) {
    return kind == ControlKind::Number || kind == ControlKind::CodeId ||
           kind == ControlKind::OneChar;
}

}  // namespace

SettingsPage::SettingsPage(const PageSpec& spec, SettingsRecords& records, std::int32_t model,
                           Interaction& ui, QWidget* parent)
    : QWidget(parent), spec_(spec), records_(records), model_(model), ui_(ui) {
    setObjectName(res::idName(spec.dialogId));
    // The write-through fields as they are before the sheet opens.
    for (const SectionSpec& section : spec_.sections) {
        for (const ControlSpec& c : section.controls) {
            const std::optional<FieldRef>& ref = c.field.forModel(model_);
            if (c.writeThrough && ref)
                restore_.emplace_back(*ref, wordAt(records_, *ref));
        }
    }
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::build() {
    auto* grid = new QGridLayout(this);
    const int perRow = std::max(1, spec_.sectionsPerRow);
    int sectionIndex = 0;
    for (const SectionSpec& section : spec_.sections) {
        QWidget* box = nullptr;
        if (section.title.empty()) {
            box = new QWidget(this);
        } else {
            box = new QGroupBox(resolve(section.title), this);
        }
        auto* layout = new QGridLayout(box);
        int row = 0;
        for (const ControlSpec& c : section.controls) {
            Bound b;
            b.spec = &c;
            b.ref = c.field.forModel(model_);
            if (b.ref)
                b.range = fieldInfo(*b.ref).range;
            b.shown = c.shownOn.contains(model_);
            const QString text = resolve(c.label.forModel(model_));
            switch (c.kind) {
                case ControlKind::Check: {
                    auto* check = new QCheckBox(text, box);
                    layout->addWidget(check, row++, 0, 1, 3);
                    b.widget = check;
                    if (c.writeThrough) {
                        connect(check, &QCheckBox::clicked, this, [this, &c](bool on) {
                            if (auto ref = c.field.forModel(model_))
                                wordAt(records_, *ref) = on ? 1 : 0;
                        });
                    }
                    break;
                }
                case ControlKind::Combo:
                    b.widget = new QComboBox(box);
                    break;
                case ControlKind::Number: {
                    auto* edit = new QLineEdit(box);
                    edit->setValidator(new QRegularExpressionValidator(
                        QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
                    if (b.range && b.ref) {
                        edit->setProperty("minimum", b.range->lo);
                        edit->setProperty("maximum", b.range->hiFor(model_));
                    }
                    b.widget = edit;
                    break;
                }
                case ControlKind::CodeId:
                case ControlKind::OneChar: {
                    auto* edit = new QLineEdit(box);
                    edit->setMaxLength(c.kind == ControlKind::CodeId ? 8 : 4);
                    b.widget = edit;
                    break;
                }
                case ControlKind::Button: {
                    auto* button = new QPushButton(text, box);
                    layout->addWidget(button, row++, 0, 1, 3);
                    connect(button, &QPushButton::clicked, this, [this, &c] {
                        if (actionHandler_) {
                            actionHandler_(c.action, *this);
                        } else if (c.action == PageAction::Supplementary) {
                            CSupplementary dialog(records_, ui_, this);
                            dialog.exec();
                        }
                    });
                    b.widget = button;
                    break;
                }
                case ControlKind::Preview: {
                    auto* preview = new CPreview(box);
                    preview->SetMode(static_cast<std::int32_t>(PreviewMode::Message));
                    layout->addWidget(preview, row++, 0, 1, 3);
                    b.widget = preview;
                    break;
                }
            }
            b.widget->setObjectName(res::idName(c.id));
            if (b.ref)
                b.widget->setProperty("field", QString::fromStdString(qualifiedName(*b.ref)));
            if (c.kind == ControlKind::Combo || isEdit(c.kind)) {
                if (c.besidePrevious && row > 0) {
                    layout->addWidget(b.widget, row - 1, 2);
                } else {
                    b.label = new QLabel(text, box);
                    b.label->setBuddy(b.widget);
                    if (c.labelId != 0)
                        b.label->setObjectName(res::idName(c.labelId));
                    layout->addWidget(b.label, row, 0);
                    layout->addWidget(b.widget, row++, 1);
                }
                b.widget->installEventFilter(this);
            }
            if (!b.shown) {
                b.widget->hide();
                if (b.label != nullptr)
                    b.label->hide();
            }
            bound_.push_back(b);
            if (c.kind == ControlKind::Preview)
                static_cast<CPreview*>(b.widget)->SetText(text);
        }
        layout->setRowStretch(row, 1);
        grid->addWidget(box, sectionIndex / perRow, sectionIndex % perRow);
        ++sectionIndex;
    }
    for (Bound& b : bound_)
        load(b);
    built_ = true;
}

void SettingsPage::load(Bound& b) {
    const ControlSpec& c = *b.spec;
    if (c.kind == ControlKind::Combo) {
        auto* combo = static_cast<QComboBox*>(b.widget);
        for (const PageText& item : c.items.forModel(model_))
            combo->addItem(resolve(item));
    }
    if (!b.ref)
        return;
    switch (c.kind) {
        case ControlKind::Check: {
            auto* check = static_cast<QCheckBox*>(b.widget);
            check->setChecked(wordAt(records_, *b.ref) != 0);
            b.loadedChecked = check->isChecked();
            break;
        }
        case ControlKind::Combo: {
            auto* combo = static_cast<QComboBox*>(b.widget);
            const std::int32_t value = wordAt(records_, *b.ref);
            combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
            b.loadedIndex = combo->currentIndex();
            break;
        }
        case ControlKind::Number: {
            auto* edit = static_cast<QLineEdit*>(b.widget);
            edit->setText(QString::number(wordAt(records_, *b.ref)));
            b.loadedText = edit->text();
            break;
        }
        case ControlKind::CodeId:
        case ControlKind::OneChar: {
            auto* edit = static_cast<QLineEdit*>(b.widget);
            edit->setText(toQString(textAt(records_, *b.ref)));
            b.loadedText = edit->text();
            break;
        }
        case ControlKind::Button:
        case ControlKind::Preview:
            break;
    }
}

void SettingsPage::activate() {
    if (!built_)
        build();
    applyEnabling();
}

void SettingsPage::applyEnabling() {
    for (Bound& b : bound_) {
        const ControlSpec& c = *b.spec;
        bool on = c.enabledOn.contains(model_);
        if (on && c.flag)
            on = wordAt(records_, field(*c.flag, "selected")) != 0;
        b.enabled = on;
        b.widget->setEnabled(on);
    }
}

SettingsPage::Bound* SettingsPage::find(QObject* widget) {
    for (Bound& b : bound_) {
        if (b.widget == widget)
            return &b;
    }
    return nullptr;
}

QWidget* SettingsPage::control(int id) const {
    for (const Bound& b : bound_) {
        if (b.spec->id == id)
            return b.widget;
    }
    return nullptr;
}

QLabel* SettingsPage::labelOf(int id) const {
    for (const Bound& b : bound_) {
        if (b.spec->id == id)
            return b.label;
    }
    return nullptr;
}

bool SettingsPage::validate() {
    if (!built_)
        return true;
    for (Bound& b : bound_) {
        if (b.spec->kind != ControlKind::Number || !b.shown || !b.enabled || !b.range)
            continue;
        auto* edit = static_cast<QLineEdit*>(b.widget);
        bool ok = false;
        const qlonglong value = edit->text().toLongLong(&ok);
        const std::int32_t lo = b.range->lo;
        const std::int32_t hi = b.range->hiFor(model_);
        std::string message;
        if (!ok) {
            message = "Please enter an integer.";
        } else if (value < lo || value > hi) {
            message = "Please enter an integer between " + std::to_string(lo) + " and " +
                      std::to_string(hi) + ".";
        } else {
            continue;
        }
        checking_ = true;
        ui_.message(message, res::loadStringBytes(res::str::kAppTitle), MessageIcon::Warning);
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        checking_ = false;
        return false;
    }
    return true;
}

bool SettingsPage::changed(const Bound& b) const {
    switch (b.spec->kind) {
        case ControlKind::Check:
            return static_cast<QCheckBox*>(b.widget)->isChecked() != b.loadedChecked;
        case ControlKind::Combo:
            return static_cast<QComboBox*>(b.widget)->currentIndex() != b.loadedIndex;
        case ControlKind::Number:
        case ControlKind::CodeId:
        case ControlKind::OneChar:
            return static_cast<QLineEdit*>(b.widget)->text() != b.loadedText;
        case ControlKind::Button:
        case ControlKind::Preview:
            return false;
    }
    return false;
}

void SettingsPage::write(const Bound& b) {
    const FieldRef ref = *b.ref;
    switch (b.spec->kind) {
        case ControlKind::Check:
            wordAt(records_, ref) = static_cast<QCheckBox*>(b.widget)->isChecked() ? 1 : 0;
            break;
        case ControlKind::Combo: {
            const int index = static_cast<QComboBox*>(b.widget)->currentIndex();
            if (index >= 0)
                wordAt(records_, ref) = index;
            break;
        }
        case ControlKind::Number:
            wordAt(records_, ref) = static_cast<QLineEdit*>(b.widget)->text().toInt();
            break;
        case ControlKind::CodeId:
            textAt(records_, ref) =
                normalizeCodeIdText(toBytes(static_cast<QLineEdit*>(b.widget)->text()));
            break;
        case ControlKind::OneChar:
            textAt(records_, ref) =
                normalizeOneCharText(toBytes(static_cast<QLineEdit*>(b.widget)->text()));
            break;
        case ControlKind::Button:
        case ControlKind::Preview:
            break;
    }
}

void SettingsPage::commit() {
    if (!built_)
        return;
    // The flags as the enable page left them decide what is still enabled.
    applyEnabling();
    for (const Bound& b : bound_) {
        if (!b.ref || b.spec->writeThrough || !b.shown || !b.enabled)
            continue;
        if (changed(b))
            write(b);
    }
}

void SettingsPage::cancel() {
    for (const auto& [ref, value] : restore_)
        wordAt(records_, ref) = value;
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusOut || checking_)
        return QWidget::eventFilter(watched, event);
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return QWidget::eventFilter(watched, event);
    // Leaving for Cancel checks nothing: the sheet is about to discard it all.
    if (QWidget* next = QApplication::focusWidget();
        next != nullptr && next->objectName() == res::idName(res::ctl::kCancel)) {
        return QWidget::eventFilter(watched, event);
    }
    Bound* b = find(watched);
    if (b != nullptr) {
        auto* edit = qobject_cast<QLineEdit*>(b->widget);
        switch (b->spec->kind) {
            case ControlKind::CodeId:
                edit->setText(toQString(normalizeCodeIdText(toBytes(edit->text()))));
                break;
            case ControlKind::OneChar:
                edit->setText(toQString(normalizeOneCharText(toBytes(edit->text()))));
                break;
            case ControlKind::Number:
                validate();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace brindle::pages

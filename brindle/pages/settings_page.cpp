#include "pages/settings_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "app/cp1252.h"
#include "app/interaction.h"
#include "app/settings_fields.h"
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
    QButtonGroup* radios = nullptr;
    std::optional<FieldRef> ref;
    const BlockBinding* block = nullptr;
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
           kind == ControlKind::OneChar || kind == ControlKind::Text ||
           kind == ControlKind::CharCode;
}

bool holds(const FieldCondition& condition, const SettingsRecords& records, std::int32_t model) {
    const std::vector<std::int32_t>& values = condition.values.forModel(model);
    return std::find(values.begin(), values.end(), wordAt(records, condition.field)) !=
           values.end();
}

// The character a stored code stands for, and back (Windows-1252, 0 = none).
QString charOfCode(std::int32_t code) {
    if (code <= 0 || code > 255)
        return {};
    return QString(QChar(static_cast<char16_t>(cp1252ToUnicode(static_cast<std::uint8_t>(code)))));
}

std::int32_t codeOfText(const QString& text) {
    if (text.isEmpty())
        return 0;
    const std::string bytes = toBytes(text.left(1));
    return bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
}

}  // namespace

SettingsPage::SettingsPage(const PageSpec& spec, SettingsRecords& records, std::int32_t model,
                           Interaction& ui, QWidget* parent, std::span<std::uint8_t> block)
    : QWidget(parent), spec_(spec), records_(records), model_(model), ui_(ui), block_(block) {
    setObjectName(res::idName(spec.dialogId));
    // The write-through values as they are before the sheet opens.
    for (const SectionSpec& section : spec_.sections) {
        for (const ControlSpec& c : section.controls) {
            if (!c.writeThrough)
                continue;
            if (const BlockBinding* binding = blockBinding(c)) {
                if (binding->offset >= 0 &&
                    static_cast<std::size_t>(binding->offset) < block_.size())
                    restoreBlock_.emplace_back(binding->offset,
                                               block_[static_cast<std::size_t>(binding->offset)]);
            } else if (const std::optional<FieldRef>& ref = c.field.forModel(model_)) {
                restore_.emplace_back(*ref, wordAt(records_, *ref));
            }
        }
    }
}

const BlockBinding* SettingsPage::blockBinding(const ControlSpec& c) const {
    for (const BlockBinding& binding : c.blocks) {
        if (binding.model == model_)
            return &binding;
    }
    return nullptr;
}

bool SettingsPage::hasValue(const Bound& b) {
    return b.ref.has_value() || b.block != nullptr;
}

std::int32_t SettingsPage::readWord(const Bound& b) const {
    if (b.block != nullptr)
        return readBlockValue(block_, *b.block);
    return wordAt(records_, *b.ref);
}

void SettingsPage::writeWord(const Bound& b, std::int32_t value) {
    if (b.block == nullptr) {
        wordAt(records_, *b.ref) = value;
        return;
    }
    switch (b.block->codec) {
        case ByteCodec::FrameParity:
        case ByteCodec::FrameData:
        case ByteCodec::FrameStop: {
            // The three parts share one byte: the code of what all three show.
            int parts[3] = {-1, -1, -1};
            for (const Bound& other : bound_) {
                if (other.block == nullptr || other.block->offset != b.block->offset ||
                    other.radios == nullptr)
                    continue;
                const int shown = other.radios->checkedId();
                const int part = shown >= 0 ? shown : readBlockValue(block_, *other.block);
                if (other.block->codec == ByteCodec::FrameData)
                    parts[0] = part;
                else if (other.block->codec == ByteCodec::FrameParity)
                    parts[1] = part;
                else if (other.block->codec == ByteCodec::FrameStop)
                    parts[2] = part;
            }
            if (parts[0] < 0 || parts[1] < 0 || parts[2] < 0)
                return;
            block_[static_cast<std::size_t>(b.block->offset)] =
                static_cast<std::uint8_t>(frameCode(parts[0], parts[1], parts[2]));
            return;
        }
        default:
            writeBlockValue(block_, *b.block, value);
            return;
    }
}

std::string SettingsPage::readText(const Bound& b) const {
    if (b.block != nullptr)
        return readBlockText(block_, b.block->offset);
    return textAt(records_, *b.ref);
}

void SettingsPage::writeText(const Bound& b, const std::string& text) {
    if (b.block != nullptr) {
        writeBlockText(block_, b.block->offset, text);
        return;
    }
    textAt(records_, *b.ref) = text;
}

SettingsPage::~SettingsPage() = default;

// Makes the widget of one control; controls that carry their own text (check
// boxes, radio groups, buttons, the preview) take a whole row.
void SettingsPage::makeControl(const ControlSpec& c, Bound& b, QWidget* box, QGridLayout* layout,
                               int& row) {
    const QString text = resolve(c.label.forModel(model_));
    switch (c.kind) {
        case ControlKind::Check: {
            auto* check = new QCheckBox(text, box);
            layout->addWidget(check, row++, 0, 1, 3);
            b.widget = check;
            connect(check, &QCheckBox::clicked, this, [this, &c](bool on) {
                if (c.writeThrough) {
                    if (const Bound* self = boundOf(c))
                        writeWord(*self, on ? 1 : 0);
                }
                // A group flag on the page enables the page's controls.
                applyEnabling();
            });
            break;
        }
        case ControlKind::Combo: {
            auto* combo = new QComboBox(box);
            b.widget = combo;
            if (!c.follows.empty()) {
                connect(combo, &QComboBox::activated, this,
                        [this, &c](int index) { applyFollows(c, index); });
            }
            break;
        }
        case ControlKind::Number: {
            auto* edit = new QLineEdit(box);
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
            if (b.range && b.ref) {
                edit->setProperty("minimum", b.range->loFor(model_));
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
        case ControlKind::Text:
            b.widget = new QLineEdit(box);
            break;
        case ControlKind::CharCode: {
            auto* edit = new QLineEdit(box);
            edit->setMaxLength(1);
            b.widget = edit;
            break;
        }
        case ControlKind::Radio: {
            auto* group = new QGroupBox(text, box);
            auto* column = new QVBoxLayout(group);
            b.radios = new QButtonGroup(group);
            const ItemList& labels = c.items.forModel(model_);
            for (std::size_t i = 0; i < c.radioIds.size(); ++i) {
                auto* radio =
                    new QRadioButton(i < labels.size() ? resolve(labels[i]) : QString(), group);
                radio->setObjectName(res::idName(c.radioIds[i]));
                b.radios->addButton(radio, static_cast<int>(i));
                column->addWidget(radio);
                for (const RadioRule& rule : c.radioRules) {
                    if (rule.index == static_cast<int>(i) && rule.hiddenOn.contains(model_))
                        radio->hide();
                }
            }
            layout->addWidget(group, row++, 0, 1, 3);
            b.widget = group;
            connect(b.radios, &QButtonGroup::idClicked, this, [this, &c](int index) {
                if (c.writeThrough) {
                    if (const Bound* self = boundOf(c); self != nullptr && hasValue(*self))
                        writeWord(*self, storedValue(c, index));
                }
                applyFollows(c, index);
                applyEnabling();
            });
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
}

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
            b.block = blockBinding(c);
            b.ref = b.block != nullptr ? std::nullopt : c.field.forModel(model_);
            if (b.ref)
                b.range = fieldInfo(*b.ref).range;
            b.shown = c.shownOn.contains(model_);
            makeControl(c, b, box, layout, row);
            if (c.kind != ControlKind::Radio)
                b.widget->setObjectName(res::idName(c.id));
            if (b.ref)
                b.widget->setProperty("field", QString::fromStdString(qualifiedName(*b.ref)));
            if (c.kind == ControlKind::Combo || isEdit(c.kind)) {
                if (c.besidePrevious && row > 0) {
                    layout->addWidget(b.widget, row - 1, 2);
                } else {
                    b.label = new QLabel(resolve(c.label.forModel(model_)), box);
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
                static_cast<CPreview*>(b.widget)->SetText(resolve(c.label.forModel(model_)));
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
    if (!hasValue(b))
        return;
    switch (c.kind) {
        case ControlKind::Check: {
            auto* check = static_cast<QCheckBox*>(b.widget);
            check->setChecked(readWord(b) != 0);
            b.loadedChecked = check->isChecked();
            break;
        }
        case ControlKind::Combo: {
            auto* combo = static_cast<QComboBox*>(b.widget);
            const int index = shownIndex(c, readWord(b));
            combo->setCurrentIndex(index < combo->count() ? index : -1);
            b.loadedIndex = combo->currentIndex();
            break;
        }
        case ControlKind::Radio: {
            const int index = shownIndex(c, readWord(b));
            if (QAbstractButton* radio = b.radios->button(index))
                radio->setChecked(true);
            b.loadedIndex = b.radios->checkedId();
            break;
        }
        case ControlKind::CharCode: {
            auto* edit = static_cast<QLineEdit*>(b.widget);
            edit->setText(charOfCode(readWord(b)));
            b.loadedText = edit->text();
            break;
        }
        case ControlKind::Number: {
            auto* edit = static_cast<QLineEdit*>(b.widget);
            edit->setText(QString::number(readWord(b)));
            b.loadedText = edit->text();
            break;
        }
        case ControlKind::CodeId:
        case ControlKind::OneChar:
        case ControlKind::Text: {
            auto* edit = static_cast<QLineEdit*>(b.widget);
            edit->setText(toQString(readText(b)));
            b.loadedText = edit->text();
            break;
        }
        case ControlKind::Button:
        case ControlKind::Preview:
            break;
    }
}

int SettingsPage::shownIndex(const ControlSpec& c, std::int32_t stored) const {
    const std::vector<std::int32_t>& map = c.valueMap.forModel(model_);
    if (map.empty())
        return stored >= 0 ? stored : -1;
    const auto found = std::find(map.begin(), map.end(), stored);
    return found == map.end() ? -1 : static_cast<int>(found - map.begin());
}

std::int32_t SettingsPage::storedValue(const ControlSpec& c, int index) const {
    const std::vector<std::int32_t>& map = c.valueMap.forModel(model_);
    if (map.empty())
        return index;
    return index >= 0 && index < static_cast<int>(map.size()) ? map[static_cast<std::size_t>(index)]
                                                              : index;
}

std::string SettingsPage::normalized(const ControlSpec& c, const std::string& text) const {
    switch (c.kind) {
        case ControlKind::CodeId:
            return normalizeCodeIdText(text);
        case ControlKind::OneChar:
            return normalizeOneCharText(text);
        case ControlKind::Text:
            return normalizeEscapedText(text, c.textLimit.forModel(model_));
        default:
            return text;
    }
}

void SettingsPage::activate() {
    if (!built_)
        build();
    // A group flag whose condition does not hold (the interface chosen on
    // the interface page, say) is cleared; OK then writes it as 0.
    for (Bound& b : bound_) {
        if (b.spec->condition && b.spec->kind == ControlKind::Check && b.block == nullptr &&
            !holds(*b.spec->condition, records_, model_))
            static_cast<QCheckBox*>(b.widget)->setChecked(false);
    }
    applyEnabling();
}

bool SettingsPage::flagSet(FieldRef flag) const {
    // A flag shown on this page counts as it is ticked there.
    for (const Bound& b : bound_) {
        if (b.spec->field.base == flag && b.spec->kind == ControlKind::Check &&
            !b.spec->writeThrough)
            return static_cast<const QCheckBox*>(b.widget)->isChecked();
    }
    return wordAt(records_, flag) != 0;
}

// Choosing an item of a control that others follow.
void SettingsPage::applyFollows(const ControlSpec& c, int index) {
    for (const FollowRule& rule : c.follows) {
        if ((rule.whenIndex != index && rule.whenIndex != -1) || !rule.on.contains(model_))
            continue;
        QWidget* target = control(rule.control);
        if (auto* combo = qobject_cast<QComboBox*>(target))
            combo->setCurrentIndex(rule.setIndex);
        for (const Bound& b : bound_) {
            if (b.radios != nullptr && b.spec->id == rule.control) {
                if (QAbstractButton* radio = b.radios->button(rule.setIndex))
                    radio->setChecked(true);
            }
        }
    }
}

int SettingsPage::checkedIndex(int radioGroup) const {
    for (const Bound& b : bound_) {
        if (b.radios != nullptr && b.spec->id == radioGroup)
            return b.radios->checkedId();
    }
    return -1;
}

const SettingsPage::Bound* SettingsPage::boundOf(const ControlSpec& c) const {
    for (const Bound& b : bound_) {
        if (b.spec == &c)
            return &b;
    }
    return nullptr;
}

void SettingsPage::applyEnabling() {
    for (Bound& b : bound_) {
        const ControlSpec& c = *b.spec;
        bool on = c.enabledOn.contains(model_);
        const bool flagged = on && c.flag && c.flagOn.contains(model_);
        const BlockBinding* flagByte = nullptr;
        for (const BlockBinding& binding : c.flagBlocks) {
            if (binding.model == model_)
                flagByte = &binding;
        }
        if (flagged && flagByte != nullptr)
            on = readBlockValue(block_, *flagByte) != 0;
        else if (flagged)
            on = flagSet(*c.flag);
        if (on && c.condition)
            on = holds(*c.condition, records_, model_);
        b.enabled = on;
        if (b.radios == nullptr) {
            b.widget->setEnabled(on);
            continue;
        }
        // Radio buttons follow the group, except those the model disables or
        // leaves free of the flag.
        for (QAbstractButton* radio : b.radios->buttons()) {
            const int index = b.radios->id(radio);
            bool enabled = on;
            for (const RadioRule& rule : c.radioRules) {
                if (rule.index != index)
                    continue;
                if (rule.freeOn.contains(model_))
                    enabled = true;
                if (rule.disabledOn.contains(model_))
                    enabled = false;
                if (rule.requiresOn.contains(model_) &&
                    checkedIndex(rule.requiresControl) != rule.requiresIndex)
                    enabled = false;
            }
            radio->setEnabled(enabled);
        }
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
        if (b.spec->id == id && b.radios == nullptr)
            return b.widget;
        if (b.radios != nullptr) {
            for (std::size_t i = 0; i < b.spec->radioIds.size(); ++i) {
                if (b.spec->radioIds[i] == id)
                    return b.radios->button(static_cast<int>(i));
            }
        }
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
        const std::int32_t lo = b.range->loFor(model_);
        const std::int32_t hi = b.range->hiFor(model_);
        if (ok && value >= lo && value <= hi)
            continue;
        refuseNumber(edit, lo, hi, ok);
        return false;
    }
    return true;
}

void SettingsPage::refuseNumber(QWidget* widget, std::int32_t lo, std::int32_t hi, bool parsed) {
    const std::string message = parsed ? "Please enter an integer between " + std::to_string(lo) +
                                             " and " + std::to_string(hi) + "."
                                       : std::string("Please enter an integer.");
    checking_ = true;
    ui_.message(message, res::loadStringBytes(res::str::kAppTitle), MessageIcon::Warning);
    widget->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    checking_ = false;
}

bool SettingsPage::changed(const Bound& b) const {
    switch (b.spec->kind) {
        case ControlKind::Check:
            return static_cast<QCheckBox*>(b.widget)->isChecked() != b.loadedChecked;
        case ControlKind::Combo:
            return static_cast<QComboBox*>(b.widget)->currentIndex() != b.loadedIndex;
        case ControlKind::Radio:
            return b.radios->checkedId() != b.loadedIndex;
        case ControlKind::Number:
        case ControlKind::CodeId:
        case ControlKind::OneChar:
        case ControlKind::Text:
        case ControlKind::CharCode:
            return static_cast<QLineEdit*>(b.widget)->text() != b.loadedText;
        case ControlKind::Button:
        case ControlKind::Preview:
            return false;
    }
    return false;
}

void SettingsPage::write(const Bound& b) {
    switch (b.spec->kind) {
        case ControlKind::Check:
            writeWord(b, static_cast<QCheckBox*>(b.widget)->isChecked() ? 1 : 0);
            break;
        case ControlKind::Combo: {
            const int index = static_cast<QComboBox*>(b.widget)->currentIndex();
            if (index >= 0)
                writeWord(b, storedValue(*b.spec, index));
            break;
        }
        case ControlKind::Radio: {
            const int index = b.radios->checkedId();
            if (index >= 0)
                writeWord(b, storedValue(*b.spec, index));
            break;
        }
        case ControlKind::CharCode:
            writeWord(b, codeOfText(static_cast<QLineEdit*>(b.widget)->text()));
            break;
        case ControlKind::Number:
            writeWord(b, static_cast<QLineEdit*>(b.widget)->text().toInt());
            break;
        case ControlKind::CodeId:
        case ControlKind::OneChar:
        case ControlKind::Text:
            writeText(b, normalized(*b.spec, toBytes(static_cast<QLineEdit*>(b.widget)->text())));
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
        // A group flag that its page cleared because the interface does not
        // use the group is written as cleared, although it is disabled.
        const bool clearedFlag = b.spec->condition && b.spec->enabledOn.contains(model_);
        if (!hasValue(b) || b.spec->writeThrough || !b.shown || !(b.enabled || clearedFlag))
            continue;
        if (changed(b))
            write(b);
    }
}

void SettingsPage::cancel() {
    for (const auto& [ref, value] : restore_)
        wordAt(records_, ref) = value;
    for (const auto& [offset, byte] : restoreBlock_)
        block_[static_cast<std::size_t>(offset)] = byte;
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
            case ControlKind::OneChar:
            case ControlKind::Text:
                edit->setText(toQString(normalized(*b->spec, toBytes(edit->text()))));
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
